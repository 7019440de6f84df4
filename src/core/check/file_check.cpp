#include "core/check/file_check.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/check/record_bands.h"
#include "core/check/record_design.h"
#include "core/check/record_fit.h"
#include "core/design/build.h"
#include "core/design/design.h"
#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_figures.h"
#include "core/ladder/standard_values.h"

namespace korvel {
namespace {

using record_fit::Family;
using record_fit::RecordModel;
using record_fit::Redesign;

// Why a record's response cannot be checked at all, or empty.
std::string notCheckedRecord(Family family, int kind) {
  if (family == Family::kUnknown) {
    return "the header names no response KORVEL designs";
  }
  if (family == Family::kTypedIn && kind != 4) {
    return "a typed-in prototype's values are the file's own; the header "
           "carries nothing to compare them with";
  }
  return "";
}

// The frequencies the fitted design was made with, in Hz (1 rad/s for a
// prototype): the cut-off twice, or the band's edges.
std::pair<double, double> fittedBand(const RecordModel& model,
                                     const std::vector<double>& x) {
  double lower = 1 / (2 * std::numbers::pi);
  double upper = lower;
  if (model.kind == 4) {
    lower = static_cast<double>(model.singleHertz(x, 0));
    upper = static_cast<double>(model.singleHertz(x, 1));
  } else if (model.kind != 1) {
    lower = upper = static_cast<double>(model.singleHertz(x, 0));
  }
  return {lower, upper};
}

// The record's file against the fitted design, as the files write it and
// unrounded: where the fit could not find the header's frequencies to the
// last digit the files write (a narrow band written with many digits), the
// unrounded design is the nearer one. The nearer of the two counts.
void compareWithDesign(const CircuitRecord& circuit, const FilterDesign& design,
                       const Redesign& again, int kind, FileCheck& check) {
  // The file's values exactly as it holds them, and the design's.
  const Ladder file = record_fit::valueLadder(circuit, design, nullptr);
  const Ladder reference = record_fit::valueLadder(circuit, design, &again);
  const Ladder unrounded =
      circuitLadder(again.circuit, again.design, ValueSource::kUnrounded);
  RecordBands written =
      recordBandDepartures(file, reference, kind, check.lowerHz, check.upperHz);
  const RecordBands exact =
      recordBandDepartures(file, unrounded, kind, check.lowerHz, check.upperHz);
  const auto share = [](const RecordBands& b) {
    return std::max(b.pass.worstDb / b.pass.limitDb,
                    b.stop.worstDb / b.stop.limitDb);
  };
  check.against = "the design as the files write it";
  if (share(exact) < share(written)) {
    written = exact;
    check.against = "the unrounded design";
  }
  BandComparison rounding;
  compareLinearly(reference, unrounded, written.pass.fromHz, written.pass.toHz,
                  2000, rounding);
  check.passBand = written.pass;
  check.stopBand = written.stop;
  check.roundingCostDb = rounding.worstDb;
}

// The floor of a general design's stop band: 40 dB below an elliptic's
// least attenuation, 60 dB below a bandstop's edges, else kFloorDb.
double stopBandFloorDb(const Design& designed) {
  double stopFloor = kFloorDb;
  if (designed.stopband) {
    stopFloor = std::max(stopFloor, -designed.stopband->attenuationDb - 40);
  } else if (designed.band.transformation ==
             korvel::Transformation::kBandstop) {
    stopFloor =
        -60 - (designed.rippleDb > 0 ? designed.rippleDb : kHalfPowerDb);
  }
  return stopFloor;
}

// The ladders a general file is compared with: the design (or the build
// its header names) as the files write it and unrounded.
struct Reference {
  Ladder written;
  Ladder unrounded;
};
Reference referenceOf(const Design& designed, const BuiltRequest& built) {
  Reference reference{
      asWrittenLadder(designed.ladder,
                      generalFileHeader(designed, designed.record)),
      designed.ladder};
  if (!built.differs()) return reference;
  const BuiltFilter filter = buildFilter(designed, built);
  if (!filter.built) return reference;
  reference.written = *filter.built;
  Ladder unrounded = designed.ladder;
  if (built.series) {
    unrounded = standardValueLadder(unrounded, *built.series).ladder;
  }
  if (built.lossy()) unrounded = lossyLadder(unrounded, filter.q);
  reference.unrounded = std::move(unrounded);
  return reference;
}

// The general file's ladder against its design, as the files write it and
// unrounded: the nearer in the pass band counts in both bands.
void compareWithDesign(const Ladder& file, const Design& designed,
                       const BuiltRequest& built, FileCheck& check) {
  const FrequencyBand& band = designed.band;
  const JudgedBands bands = judgedBands(band);
  const Reference reference = referenceOf(designed, built);
  const Ladder& written = reference.written;
  const BandComparison passWritten =
      s21Departure(file, written, bands.pass, kPassBandLimitDb, kFloorDb);
  const BandComparison passUnrounded = s21Departure(
      file, reference.unrounded, bands.pass, kPassBandLimitDb, kFloorDb);
  const bool unrounded = passUnrounded.worstDb < passWritten.worstDb;
  const std::string what = built.differs() ? "build" : "design";
  check.against = unrounded ? "the unrounded " + what
                            : "the " + what + " as the files write it";
  check.passBand = unrounded ? passUnrounded : passWritten;
  check.stopBand =
      s21Departure(file, unrounded ? reference.unrounded : written, bands.stop,
                   kStopBandLimitDb, stopBandFloorDb(designed));
  check.lowerHz =
      band.transformation == korvel::Transformation::kLowpass ||
              band.transformation == korvel::Transformation::kHighpass
          ? band.cutoffHz
          : band.lowerHz;
  check.upperHz = band.upperHz;
  check.roundingCostDb =
      ladderRoundingCostDb(band, written, reference.unrounded);
}

}  // namespace

FileCheck checkFile(const CheckedFile& file) {
  return file.general ? checkGeneralFile(file.ladder, file.named, file.designed)
                      : checkCircuitFile(file.circuit, file.design);
}

double checkedPassbandLevelDb(const CheckedFile& file, const FileCheck& check) {
  if (file.general) {
    return file.named.options ? passbandLevelDb(*file.named.options) : 1;
  }
  const int kind = static_cast<int>(std::lround(file.circuit.circuitKind));
  switch (record_fit::familyOf(file.design, kind)) {
    case Family::kChebyshevRippleBand:
      return 0;
    case Family::kChebyshevThreeDb:
      return check.rippleDb ? static_cast<double>(*check.rippleDb) : 1;
    case Family::kButterworth:
    case Family::kTypedIn:
    case Family::kUnknown:
      break;
  }
  return 1;
}

FileCheck checkCircuitFile(const CircuitRecord& circuit,
                           const FilterDesign& design) {
  FileCheck check;
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  const Family family = record_fit::familyOf(design, kind);
  check.response = record_fit::familyText(family);
  check.notChecked = notCheckedRecord(family, kind);
  if (!check.notChecked.empty()) return check;
  check.checked = true;

  const RecordModel model(circuit, design, kind, family);
  const std::vector<double> x = record_fit::fittedParameters(model);
  const Redesign again = record_fit::redesign(model, x);
  if (!again.ok) {
    check.mismatch = again.mismatch;
    return check;
  }
  if (model.chebyshev()) check.rippleDb = model.ripple(x);
  std::tie(check.lowerHz, check.upperHz) = fittedBand(model, x);
  compareWithDesign(circuit, design, again, kind, check);
  return check;
}

FileCheck checkGeneralFile(const Ladder& file, const GeneralFileDesign& named,
                           const NamedDesign& designed) {
  FileCheck check;
  check.response = named.response;
  if (!named.options) {
    check.notChecked = named.notChecked;
    return check;
  }
  if (designed.standIn) {
    check.checked = true;
    check.mismatch =
        "the design the header names cannot be made: " + designed.error;
    return check;
  }
  if (!named.notChecked.empty()) {
    check.notChecked = named.notChecked;
    return check;
  }
  check.checked = true;
  const Design& design = *designed.designed;
  if (file.branches.size() != design.ladder.branches.size()) {
    check.mismatch = "the file holds " + std::to_string(file.branches.size()) +
                     " branches; the design the header names has " +
                     std::to_string(design.ladder.branches.size());
    return check;
  }
  compareWithDesign(file, design, named.options->built, check);
  return check;
}

}  // namespace korvel
