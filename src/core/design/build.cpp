#include "core/design/build.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/circuit/circuit_files.h"
#include "core/circuit/written_numbers.h"
#include "core/ladder/ladder_files.h"

namespace korvel {
namespace {

// The record and design with the standard value of every part in place of
// its designed one, in the record's displayed units: the slot and the kind
// of part come from the part's name ("L3": the inductance at position 3).
void putStandardValues(const std::vector<StandardValueChange>& changes,
                       CircuitRecord& record, FilterDesign& design) {
  const int kind = static_cast<int>(std::lround(record.circuitKind));
  for (const StandardValueChange& change : changes) {
    const long position = std::strtol(change.name.c_str() + 1, nullptr, 10);
    if (position < 1 || position > 30) continue;
    const auto k = static_cast<std::size_t>(position);
    const bool inductor = change.kind == PartKind::kInductor;
    const double displayed =
        change.standard /
        (inductor ? unitValue(record.inductanceUnit, record.inductanceScale)
                  : unitValue(record.capacitanceUnit, record.capacitanceScale));
    switch (kind) {
      case 1:
        design.prototypeValues[k] = displayed;
        break;
      case 2:
        record.lowpassValues[k] = displayed;
        break;
      case 3:
        record.highpassValues[k] = displayed;
        break;
      default:
        (inductor ? record.bandpassInductance : record.bandpassCapacitance)[k] =
            displayed;
        break;
    }
  }
}

// The Q of the filter as built of `request`, holding at `defaultHz` unless
// --q-at says otherwise.
ComponentQ requestQ(const BuiltRequest& request, double defaultHz) {
  ComponentQ q;
  q.inductorQ =
      request.inductorQ.value_or(std::numeric_limits<double>::infinity());
  q.capacitorQ =
      request.capacitorQ.value_or(std::numeric_limits<double>::infinity());
  q.hertz = request.qAtHertz.value_or(defaultHz);
  return q;
}

// The standard values of `designed`: the nearest, or with --fit those
// chosen together (into filter.fit).
std::vector<StandardValueChange> standardChanges(
    const Ladder& designed, const CircuitRecord& record, BuiltFilter& filter,
    const std::optional<CoupledFigures>& coupled = std::nullopt) {
  const BuiltRequest& request = filter.request;
  if (!request.fit && !request.retune) {
    return standardValueLadder(designed, *request.series).changes;
  }
  StandardFitGoal goal;
  goal.mask = request.fitMask;
  goal.departureRanges = departureRanges(recordPassband(record));
  std::optional<ComponentQ> q;
  if (request.lossy()) q = requestQ(request, defaultQHertz(record));
  if (request.retune) {
    // A coupled-resonator bandpass: its resonators' common part is one
    // value, fixed first, and the rest re-tuned around the part that will
    // really be there.
    std::vector<std::vector<std::string>> groups;
    if (coupled) {
      const PartKind kind = coupled->form == CoupledForm::kTopL
                                ? PartKind::kCapacitor
                                : PartKind::kInductor;
      std::vector<std::string> common;
      for (const Part& part : ladderParts(designed)) {
        if (part.kind == kind &&
            std::abs(part.value - coupled->resonatorValue) <=
                1e-9 * coupled->resonatorValue) {
          common.push_back(part.name);
        }
      }
      if (common.size() > 1) groups.push_back(common);
    }
    filter.fit = retuneStandardValues(designed, *request.series, q, goal,
                                      groups, request.fixOrder);
  } else {
    filter.fit = fitStandardValues(designed, *request.series, q, goal);
  }
  return filter.fit->fitted;
}

}  // namespace

double defaultQHertz(const CircuitRecord& circuit) {
  const Passband band = recordPassband(circuit);
  switch (band.shape) {
    case PassbandShape::kLowpass:
      return band.upperHz;
    case PassbandShape::kHighpass:
      return band.lowerHz;
    case PassbandShape::kBandpass:
      return band.referenceHz();
    case PassbandShape::kBandstop:
      // The notch, whose depth the resonators' Q sets.
      return std::sqrt(band.lowerHz * band.upperHz);
  }
  return band.upperHz;
}

BuiltFilter builtFilter(const CircuitRecord& circuit,
                        const FilterDesign& design, const Ladder& designed,
                        const BuiltRequest& request) {
  BuiltFilter filter;
  filter.request = request;
  // As designed: the design's own ladder (the double-precision one of a
  // Butterworth or Chebyshev design), whose parts are the record's,
  // position for position and named alike; the files, and the filter as
  // built, are the record's as written.
  filter.designed = designed;
  filter.files = circuitLadder(circuit, design, ValueSource::kAsWritten);
  filter.writtenRecord = circuit;
  filter.writtenDesign = design;
  if (!request.differs()) return filter;

  if (request.series) {
    filter.changes = standardChanges(filter.designed, circuit, filter);
    putStandardValues(filter.changes, filter.writtenRecord,
                      filter.writtenDesign);
  }
  // The values as the files for the built filter write them.
  Ladder built = circuitLadder(filter.writtenRecord, filter.writtenDesign,
                               ValueSource::kAsWritten);
  if (request.lossy()) {
    filter.q.inductorQ =
        request.inductorQ.value_or(std::numeric_limits<double>::infinity());
    filter.q.capacitorQ =
        request.capacitorQ.value_or(std::numeric_limits<double>::infinity());
    filter.q.hertz = request.qAtHertz.value_or(defaultQHertz(circuit));
    built = lossyLadder(built, filter.q);
    // The loss resistors as the files write them, in ohms.
    const double tolerance = valueTolerance(filter.writtenRecord);
    for (LadderBranch& branch : built.branches) {
      if (!branch.network) continue;
      eachPart(*branch.network, [&](Part& part) {
        if (part.kind == PartKind::kResistor) {
          part.value = asWrittenValue(part.value, tolerance);
        }
      });
    }
  }
  filter.built = std::move(built);
  return filter;
}

BuiltFilter generalBuiltFilter(const Design& general,
                               const BuiltRequest& request) {
  BuiltFilter filter;
  filter.request = request;
  filter.designed = generalLadder(general.ladder);
  const LadderFileHeader header = generalFileHeader(general, general.record);
  filter.files = asWrittenLadder(general.ladder, header);
  filter.writtenRecord = general.record;
  filter.writtenDesign = general.design;
  if (!request.differs()) return filter;
  Ladder built = filter.designed;
  if (request.series) {
    filter.changes = standardChanges(filter.designed, general.record, filter,
                                     general.coupled);
    built = ladderWithValues(filter.designed, filter.changes);
  }
  built = asWrittenLadder(built, header);
  if (request.lossy()) {
    filter.q.inductorQ =
        request.inductorQ.value_or(std::numeric_limits<double>::infinity());
    filter.q.capacitorQ =
        request.capacitorQ.value_or(std::numeric_limits<double>::infinity());
    filter.q.hertz = request.qAtHertz.value_or(defaultQHertz(general.record));
    built = asWrittenLadder(lossyLadder(built, filter.q), header);
  }
  filter.built = std::move(built);
  return filter;
}

BuiltFilter buildFilter(const Design& design, const BuiltRequest& request) {
  return design.specified
             ? builtFilter(design.record, design.design, design.ladder, request)
             : generalBuiltFilter(design, request);
}

std::vector<LossResistor> lossResistors(const Ladder& ladder) {
  std::vector<LossResistor> resistors;
  for (const Part& part : ladderParts(ladder)) {
    if (part.kind != PartKind::kResistor || part.name.size() < 3 ||
        part.name[0] != 'R' || (part.name[1] != 'L' && part.name[1] != 'C')) {
      continue;
    }
    resistors.push_back(
        {part.name, part.value, part.name.substr(1), part.name[1] == 'L'});
  }
  return resistors;
}

std::optional<std::string> unwritablePart(const Design& design,
                                          const BuiltFilter& filter) {
  // The record's files carry the record's fields, unless the loss
  // resistors make them the ladder's files.
  if (design.specified && !filter.request.lossy()) {
    return unwritableComponent(filter.writtenRecord, filter.writtenDesign);
  }
  return unwritableLadderPart(filter.built ? *filter.built : filter.designed);
}

}  // namespace korvel
