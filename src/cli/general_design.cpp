/*
 * Turns design options and a pole count into a ladder filter, then describes it as text, JSON and
 * file headers and compares ladders by response. generalDesign comes first: it gets a prototype
 * ladder, scales it to the band and fills the GeneralDesign that most of the other functions read.
 * Part values reach a file rounded by the tolerance held in that design, so generalDesign itself
 * runs generalFileHeader, asWrittenLadder and ladderRoundingCostDb in a trial loop to settle it.
 * generalBuiltFilter then derives the exact, written and built ladders from the result. The text
 * and JSON listings walk the branches with the same node numbering.
 */
#include "cli/general_design.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>

#include "cli/design_path.h"
#include "core/circuit/circuit_files.h"
#include "core/circuit/written_numbers.h"
#include "core/ladder/component_loss.h"
#include "core/ladder/standard_values.h"
#include "core/prototype/prototype_design.h"
#include "core/prototype/prototypes.h"
#include "core/transform/transformations.h"
#include "numtext/number_text.h"

namespace korvel::cli {
namespace {

// Hertz times this gives rad/s. A prototype's cut-off of 1 rad/s is therefore held as 1 / kTwoPi,
// about 0.159 Hz, and multiplied back when shown.
constexpr double kTwoPi = 2 * std::numbers::pi;

// Each name ends in a blank because callers join it directly to the filter title or the word
// "filter". The empty text for kNone lets them join it without a test.
const char* responseNameOf(SynthesizedResponse response) {
  switch (response) {
    case SynthesizedResponse::kBessel:
      return "Bessel ";
    case SynthesizedResponse::kGaussian:
      return "Gaussian ";
    case SynthesizedResponse::kLegendre:
      return "Legendre ";
    case SynthesizedResponse::kElliptic:
      return "Elliptic ";
    case SynthesizedResponse::kNone:
      break;
  }
  return "";
}

// The band of the command's transformation; a prototype's is a lowpass cut
// off at 1 rad/s.
FrequencyBand commandBand(const DesignOptions& options) {
  // The bandstop case leaves the switch for the return at the end, so the function returns a band
  // whatever the value.
  switch (options.transformation) {
    case Transformation::kNone:
      return lowpassTransformation(1 / kTwoPi);
    case Transformation::kLowpass:
      return lowpassTransformation(options.cutoff);
    case Transformation::kHighpass:
      return highpassTransformation(options.cutoff);
    case Transformation::kBandpass:
      return bandpassTransformation(options.lowerEdge, options.upperEdge);
    case Transformation::kBandstop:
      break;
  }
  return bandstopTransformation(options.lowerEdge, options.upperEdge);
}

// A load range of the synthesis (ratios to the source) in ohms.
std::string loadRangeRefusal(const char* response, const DesignOptions& options,
                             const PrototypeSynthesis& synthesis,
                             bool seriesFirst) {
  // The synthesis gives its load limits as ratios to the source, so they are multiplied by rs
  // before being shown: with a 50 ohm source, ratios 0.5 to 2 read as 25 to 100 ohms.
  const double rs = options.prototype.rSource;
  std::string text =
      std::string("this ") + response + "filter cannot be built for --rl " +
      trimmed(printedNumber(options.prototype.rLoad)) + " ohms in the " +
      (seriesFirst ? "series-first" : "shunt-first") + " form";
  // A maxLoad of zero means there is no range to offer. The message then suggests only the other
  // form, which is appended in both cases.
  if (synthesis.maxLoad > 0) {
    text += "; choose --rl from " + sixDigits(synthesis.minLoad * rs) + " to " +
            sixDigits(synthesis.maxLoad * rs) + " ohms";
  }
  return text + ", or --first " + (seriesFirst ? "shunt" : "series");
}

// A frequency in the header's displayed unit, four decimals.
std::string headerFrequency(double hertz, const CircuitRecord& record) {
  // The kind is rounded to an integer before it is compared. Kind 1 is shown in rad/s without the
  // record's frequency scale; the other kinds are divided by that scale.
  if (std::lround(record.circuitKind) == 1) {
    return writtenNumber(hertz * kTwoPi, "#####.####") + " rad/s";
  }
  // The division is done in double and the result narrowed to float only for printing, so the
  // scale adds no rounding of its own.
  return writtenNumber(static_cast<float>(
                           hertz / static_cast<double>(record.frequencyScale)),
                       "#####.####") +
         " " + record.frequencyUnit;
}

// A frequency as the tables show it: a prototype's in rad/s, others in
// the unit engineers write.
std::string shownHertz(double hertz, const CircuitRecord& record) {
  if (std::lround(record.circuitKind) == 1) {
    return sixDigits(hertz * kTwoPi) + " rad/s";
  }
  return engineeringHertz(hertz);
}

// A network as a formula: "+" for parts in series, "||" in parallel.
std::string networkFormula(const Network& network, bool nested) {
  // A single part returns before `nested` is looked at, so parentheses go only around joined
  // groups. A part A in series with B and C in parallel gives "A + (B || C)"; the outermost call
  // passes false and gets no parentheses.
  if (network.join == Join::kPart) return network.part.name;
  std::string text;
  for (const Network& member : network.members) {
    if (!text.empty()) text += network.join == Join::kSeries ? " + " : " || ";
    text += networkFormula(member, true);
  }
  return nested ? "(" + text + ")" : text;
}

// Follows the same recursion as networkFormula but keeps the tree. Leaves hold only the part's
// name; its value is found under that name in the "parts" list that ladderJson writes beside the
// network.
nlohmann::ordered_json networkJson(const Network& network) {
  if (network.join == Join::kPart) {
    return {{"join", "part"}, {"part", network.part.name}};
  }
  nlohmann::ordered_json members = nlohmann::ordered_json::array();
  for (const Network& member : network.members) {
    members.push_back(networkJson(member));
  }
  return {{"join", network.join == Join::kSeries ? "series" : "parallel"},
          {"members", members}};
}

// A part's value in the units the files use: its number and unit text.
std::pair<double, std::string> displayedPart(const Part& part,
                                             const CircuitRecord& record) {
  // Part values are held in SI units and divided by what one file unit is worth: 1E-8 H with a
  // unit worth 1E-9 H gives 10. Resistors have no scale and stay in ohms.
  switch (part.kind) {
    case PartKind::kInductor:
      return {
          part.value / unitValue(record.inductanceUnit, record.inductanceScale),
          record.inductanceUnit};
    case PartKind::kCapacitor:
      return {part.value /
                  unitValue(record.capacitanceUnit, record.capacitanceScale),
              record.capacitanceUnit};
    case PartKind::kResistor:
      break;
  }
  return {part.value, "ohms"};
}

}  // namespace

// A given form wins over the load rule, and any non-empty text other than "series" counts as shunt
// first. Otherwise only the ratio of load to source decides, so 50 into 100 ohms is treated like 1
// into 2.
bool seriesFirstFor(const DesignOptions& options) {
  if (!options.first.empty()) return options.first == "series";
  return leadingElementForLoad(options.prototype.rLoad /
                               options.prototype.rSource) ==
         kSeriesInductorFirst;
}

// Each early return sets the error and leaves the design unset; the design is moved into the
// outcome only at the very end. Callers can therefore tell a refusal from a result without meeting
// a half-filled design.
GeneralOutcome generalDesign(const DesignOptions& options, int poles) {
  GeneralOutcome outcome;
  PrototypeRequest request = options.prototype;
  // The order comes from the argument and replaces the count in the options. Working on a copy
  // leaves the caller's options unchanged.
  request.poleCount = static_cast<float>(poles);
  const bool synthesized = options.synthesized != SynthesizedResponse::kNone;
  // The screens' design: the response itself, or a Butterworth of the same
  // order for the names and labels a synthesized response shares with it.
  PrototypeRequest screens = request;
  // An elliptic borrows the labels of a Chebyshev ripple band design, the other synthesized
  // responses those of a Butterworth. The 0.1 dB set here does not reach the elliptic synthesis,
  // which takes ellipticRippleDb.
  if (synthesized) {
    screens.response = options.synthesized == SynthesizedResponse::kElliptic
                           ? PrototypeResponse::kChebyshevRippleBand
                           : PrototypeResponse::kButterworth;
    screens.rippleDb = 0.1f;
  }
  const PrototypeOutcome screensOutcome = prototypeDesign(screens);
  // Only a response designed by prototypeDesign is refused here. A synthesized one takes its
  // ladder from its own synthesis, so an unrealizable design of the borrowed response does not
  // stop it.
  if (!screensOutcome.realizable && !synthesized) {
    outcome.error = unrealizableRefusal(screensOutcome);
    return outcome;
  }

  GeneralDesign general;
  general.design = screensOutcome.design;
  general.band = commandBand(options);
  // The syntheses take the load as a ratio to the source: 100 ohms on a 50 ohm source gives 2.
  const double r =
      static_cast<double>(request.rLoad) / static_cast<double>(request.rSource);
  if (synthesized) {
    general.seriesFirst = seriesFirstFor(options);
    // Replaces only the borrowed name; the labels of the design behind it are kept.
    general.design.responseName = responseNameOf(options.synthesized);
    PrototypeSynthesis synthesis;
    switch (options.synthesized) {
      case SynthesizedResponse::kBessel:
        synthesis = besselLadder(poles, r, general.seriesFirst);
        break;
      case SynthesizedResponse::kGaussian:
        synthesis = gaussianLadder(poles, r, general.seriesFirst);
        break;
      case SynthesizedResponse::kLegendre:
        synthesis = legendreLadder(poles, r, general.seriesFirst);
        break;
      case SynthesizedResponse::kElliptic:
      // kNone is listed to complete the switch. The test for `synthesized` around it has already
      // excluded that value.
      case SynthesizedResponse::kNone: {
        // A given attenuation takes precedence over a stop edge. A prototype's edge is already on
        // the prototype's own frequency scale and goes in as typed, while the edge of a real band
        // is first mapped back to that scale through the band.
        const EllipticStopband stopband =
            options.stopDb
                ? ellipticStopbandForAttenuation(
                      poles, options.ellipticRippleDb, *options.stopDb)
                : ellipticStopbandForEdge(
                      poles, options.ellipticRippleDb,
                      options.transformation == Transformation::kNone
                          ? options.stopEdge.value_or(0)
                          : prototypeFrequency(general.band,
                                               options.stopEdge.value_or(0)));
        if (!stopband.ok()) {
          outcome.error =
              "--elliptic: N=" + std::to_string(poles) + ": " + stopband.error;
          return outcome;
        }
        // This is the only place that sets the stop band, so its presence marks an elliptic design
        // for the header, the table and the JSON figures.
        general.stopband = stopband;
        general.rippleDb = options.ellipticRippleDb;
        synthesis = ellipticLadder(poles, options.ellipticRippleDb,
                                   stopband.stopEdge, r, general.seriesFirst);
        break;
      }
    }
    if (!synthesis.ok()) {
      // "Elliptic " is no name: in a sentence it takes lower case.
      std::string lowered = general.design.responseName;
      if (options.synthesized == SynthesizedResponse::kElliptic) {
        lowered = "elliptic ";
      }
      const char* name = lowered.c_str();
      // Exhausted precision is tested first, so it is reported even when load limits are present
      // as well. The load case is recognized partly by how the synthesis words its error:
      // rewording those openings would send such a refusal to the general message below.
      if (synthesis.precisionExhausted) {
        outcome.error = std::string("this ") + name +
                        "filter, N=" + std::to_string(poles) +
                        ", lies beyond the precision of its synthesis (its "
                        "stop band too close to the passband for the order); "
                        "widen the stop band or lower --poles";
      } else if (synthesis.maxLoad > 0 || synthesis.minLoad > 0 ||
                 synthesis.error.starts_with("load ") ||
                 synthesis.error.starts_with("no reflection")) {
        outcome.error =
            loadRangeRefusal(name, options, synthesis, general.seriesFirst);
      } else {
        outcome.error = std::string("this ") + name +
                        "filter cannot be designed: " + synthesis.error;
      }
      return outcome;
    }
    // The ladder and its zeros are moved out only after the synthesis has passed its check; the
    // synthesis is not read again after this.
    general.prototype = std::move(synthesis.ladder);
    general.prototypeZeros = std::move(synthesis.transmissionZeros);
  } else {
    general.prototype = designPrototypeLadder(general.design);
    // Only the two Chebyshev responses record a ripple here. The header writes its ripple line
    // only for a positive value, so it depends on this field being left alone for the others.
    if (request.response == PrototypeResponse::kChebyshevRippleBand ||
        request.response == PrototypeResponse::kChebyshevThreeDb) {
      general.rippleDb = static_cast<double>(request.rippleDb);
    }
    // Here the form is read from the finished design, whereas a synthesized response has its form
    // chosen beforehand by seriesFirstFor and passed into the synthesis.
    general.seriesFirst = general.design.leadingElement == kSeriesInductorFirst;
  }

  // The stand-in record: the screens' transformation of the same band (a
  // bandstop's is the bandpass record of its edges, made kind 5).
  DesignOptions recordOptions = options;
  if (options.transformation == Transformation::kBandstop) {
    recordOptions.transformation = Transformation::kBandpass;
  }
  FilterDesign recordDesign = screensOutcome.design;
  if (!screensOutcome.realizable) {
    // Only the band's units and names are taken: any realizable design of
    // the order gives them.
    PrototypeRequest butterworth = request;
    butterworth.response = PrototypeResponse::kButterworth;
    recordDesign = prototypeDesign(butterworth).design;
  }
  general.record = transformedCircuit(recordOptions, recordDesign);
  if (options.transformation == Transformation::kBandstop) {
    general.record.circuitKind = 5;
    general.record.filterTitle = "Band Stop Filter";
    general.record.circuitFileName = "BANDSTOP.CKT";
    general.record.spiceFileName = "BANDSTOP.CIR";
    const bool ripple =
        options.synthesized == SynthesizedResponse::kElliptic ||
        request.response == PrototypeResponse::kChebyshevRippleBand;
    // The edge labels are changed on the design and not on the record, since recordFileHeader is
    // given both. A 3 dB Chebyshev gets the 3 dB wording, because its edges are not at the ripple
    // level.
    general.design.lowerEdgeLabel =
        ripple ? "Lower ripple stop band edge" : "Lower 3 dB stop band edge";
    general.design.upperEdgeLabel =
        ripple ? "Upper ripple stop band edge" : "Upper 3 dB stop band edge";
  }
  // A prototype keeps a 1 ohm source whatever source was asked for, so its ladder stays
  // normalized. The requested source still enters through the load ratio r.
  const double rSource = options.transformation == Transformation::kNone
                             ? 1.0
                             : static_cast<double>(request.rSource);
  general.ladder =
      prototypeBandLadder(general.prototype, general.band, rSource);
  if (options.transformation != Transformation::kNone) {
    // The units of the ladder's own first inductor and capacitor, as the
    // screens choose them from their first values.
    CircuitRecord& record = general.record;
    // Inductors and capacitors are searched separately because the first of each may sit in
    // different branches. A ladder without one kind keeps the record's unit for it. Both units
    // must be settled before the tolerance and the trial headers below, which read them from the
    // record.
    for (const Part& part : ladderParts(general.ladder)) {
      if (part.kind == PartKind::kInductor) {
        const UnitPair pair = chooseInductanceUnit(
            part.value, {record.inductanceScale, record.inductanceUnit});
        record.inductanceScale = pair.scale;
        record.inductanceUnit = pair.unit;
        break;
      }
    }
    for (const Part& part : ladderParts(general.ladder)) {
      if (part.kind == PartKind::kCapacitor) {
        const UnitPair pair = chooseCapacitanceUnit(
            part.value, {record.capacitanceScale, record.capacitanceUnit});
        record.capacitanceScale = pair.scale;
        record.capacitanceUnit = pair.unit;
        break;
      }
    }
  }
  // The figures must be set before the loop below, because generalFileHeader writes its stop edge
  // and notch lines from them.
  general.figures =
      bandFigures(general.band, general.prototypeZeros, general.stopband);
  // Steep designs lose their pass band to the files' four decimals: their
  // files carry as many digits as the plain form holds instead.
  general.valueTolerance = valueTolerance(general.record);
  // Each pass rebuilds the header, since it carries the tolerance under trial. A start of 0 is
  // tried as it is, then 1E-6 is tried if the cost is too high, and 1E-9 is the last step, taken
  // without a further trial. The minimum keeps a tolerance that is already finer than the step
  // from being loosened.
  for (const double tolerance : {1E-6, 1E-9}) {
    const Ladder written = asWrittenLadder(
        general.ladder, generalFileHeader(general, general.record));
    if (ladderRoundingCostDb(general.band, written, general.ladder) <=
        kDigitsCostDb) {
      break;
    }
    // A smaller tolerance asks for more digits; 0 asks for none.
    general.valueTolerance = general.valueTolerance > 0
                                 ? std::min(general.valueTolerance, tolerance)
                                 : tolerance;
  }
  outcome.design = std::move(general);
  return outcome;
}

// The two suggested loads bound a gap between them that the filter cannot serve, hence the wording
// "to" the lower one or "greater than" the upper one.
std::string unrealizableRefusal(const PrototypeOutcome& outcome) {
  return "this even-order Chebyshev filter is not realizable; choose --rl "
         "from 0.01 to " +
         trimmed(printedNumber(outcome.suggestedLoads.below)) +
         " or greater than " +
         trimmed(printedNumber(outcome.suggestedLoads.above)) +
         " ohms, or an odd --poles, or a smaller ripple";
}

// Two records take part: `named` goes to recordFileHeader together with the design, while the edge
// and notch frequencies are printed in the unit of general.record. The design's settled tolerance
// then replaces whatever recordFileHeader put there.
LadderFileHeader generalFileHeader(const GeneralDesign& general,
                                   const CircuitRecord& named) {
  LadderFileHeader header = recordFileHeader(named, general.design);
  header.valueTolerance = general.valueTolerance;
  const CircuitRecord& record = general.record;
  if (general.rippleDb > 0) {
    header.titleLines.push_back(
        "Passband ripple=" + writtenNumber(general.rippleDb, "#####.####") +
        " dB");
  }
  if (general.stopband) {
    const BandFigures& figures = general.figures;
    // With two stop edges the labels go by index, so the list must hold the lower edge first. With
    // one edge the plain label is used.
    const bool two = figures.stopEdgesHz.size() == 2;
    for (std::size_t i = 0; i < figures.stopEdgesHz.size(); ++i) {
      header.titleLines.push_back(
          std::string(
              two ? (i == 0 ? "Lower stop band edge=" : "Upper stop band edge=")
                  : "Stop band edge=") +
          headerFrequency(figures.stopEdgesHz[i], record));
    }
    header.titleLines.push_back(
        "Stop band attenuation=" +
        writtenNumber(general.stopband->attenuationDb, "#####.####") + " dB");
  }
  // Tested apart from the stop band because a design can have notches without being elliptic, as a
  // bandstop has at its centre. They share one title line, separated by commas.
  if (!general.figures.notchesHz.empty()) {
    std::string line = "Notches at";
    for (std::size_t i = 0; i < general.figures.notchesHz.size(); ++i) {
      line += (i == 0 ? "" : ",") +
              headerFrequency(general.figures.notchesHz[i], record);
    }
    header.titleLines.push_back(line);
  }
  return header;
}

// Gives the ladder as a reader of the file would get it back, working on a copy. Converting to the
// general form first gives every branch the network that the loop below edits.
Ladder asWrittenLadder(const Ladder& ladder, const LadderFileHeader& header) {
  Ladder written = generalLadder(ladder);
  const double henries =
      unitValue(header.inductanceUnit, header.inductanceScale);
  const double farads =
      unitValue(header.capacitanceUnit, header.capacitanceScale);
  const double tolerance = header.valueTolerance;
  // The terminations take another route than the parts: they are printed as floats and read back,
  // and the tolerance plays no role. If the text does not read back as a number, the original ohms
  // are kept.
  const auto terminal = [](double ohms) {
    return readWrittenNumber(printedNumber(static_cast<float>(ohms)))
        .value_or(ohms);
  };
  written.rSource = terminal(ladder.rSource);
  written.rLoad = terminal(ladder.rLoad);
  for (LadderBranch& branch : written.branches) {
    // A value is rounded in the file's unit and not in SI units, since that is the number the file
    // holds: 1.23456E-8 H in a unit of 1E-9 H is rounded as 12.3456 and then scaled back.
    eachPart(*branch.network, [&](Part& part) {
      const double unit = part.kind == PartKind::kInductor    ? henries
                          : part.kind == PartKind::kCapacitor ? farads
                                                              : 1.0;
      part.value = asWrittenValue(part.value / unit, tolerance) * unit;
    });
    // The branch is made anew from its edited network, so that nothing in it still rests on the
    // unrounded values.
    branch = networkBranch(branch.series, *branch.network);
  }
  return written;
}

// Keeps three ladders apart: `designed` is exact, `files` is the design as written to a file, and
// `built` has standard values and losses. Both roundings use one header, so they share units and
// tolerance.
BuiltFilter generalBuiltFilter(const GeneralDesign& general,
                               const BuiltRequest& request) {
  BuiltFilter filter;
  filter.request = request;
  filter.designed = generalLadder(general.ladder);
  const LadderFileHeader header = generalFileHeader(general, general.record);
  filter.files = asWrittenLadder(general.ladder, header);
  filter.writtenRecord = general.record;
  filter.writtenDesign = general.design;
  // When the request changes nothing, `built` stays unset, which tells callers that there is no
  // separate built ladder to show.
  if (!request.differs()) return filter;
  Ladder built = filter.designed;
  if (request.series) {
    StandardValueLadder standard =
        standardValueLadder(filter.designed, *request.series);
    filter.changes = std::move(standard.changes);
    built = std::move(standard.ladder);
  }
  // Rounding comes before the losses, so the loss resistors are worked out from the values the
  // file will hold. The second rounding below then covers those added resistors.
  built = asWrittenLadder(built, header);
  if (request.lossy()) {
    // A Q that was not given becomes infinite, which means no loss: asking only for an inductor Q
    // leaves the capacitors ideal.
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

// Nodes count from 1 at the source, and 0 is ground. A series branch runs from the current node to
// the next one, a shunt branch from the current node to 0: series, shunt, series gives 1-2, 2-0,
// 2-3.
std::string ladderPartsText(const CircuitRecord& record, const Ladder& ladder) {
  std::string text;
  char line[200];
  std::snprintf(line, sizeof line, "%-8s%-8s%-11s%-8s%18s   %s\n", "Branch",
                "Arm", "Nodes", "Part", "Value", "Network");
  text += line;
  int node = 1;
  int position = 0;
  for (const LadderBranch& branch : ladder.branches) {
    ++position;
    const Network network = branchNetwork(branch, position);
    const std::string nodes = std::to_string(node) + "-" +
                              std::to_string(branch.series ? node + 1 : 0);
    bool first = true;
    // A branch with several parts takes several rows. Its position, arm, nodes and formula stand
    // only on the first, and the formula is left out for a single part, where it would only repeat
    // the name.
    for (const Part& part : networkParts(network)) {
      const auto [value, unit] = displayedPart(part, record);
      std::snprintf(line, sizeof line, "%-8s%-8s%-11s%-8s%18s   %s\n",
                    first ? std::to_string(position).c_str() : "",
                    first ? (branch.series ? "series" : "shunt") : "",
                    first ? nodes.c_str() : "", part.name.c_str(),
                    (sixDigits(value) + " " + unit).c_str(),
                    first && network.join != Join::kPart
                        ? networkFormula(network, false).c_str()
                        : "");
      text += line;
      first = false;
    }
    // Only a series branch moves on to a new node; shunt branches that follow one another hang on
    // the same node.
    if (branch.series) ++node;
  }
  return text;
}

// N is counted from the branches of the prototype, not of the band ladder, so a bandpass shows the
// order of the lowpass it came from.
std::string generalTableText(const GeneralDesign& general) {
  const CircuitRecord& record = general.record;
  const Ladder& ladder = general.ladder;
  std::string text =
      general.design.responseName + record.filterTitle +
      ", N=" + std::to_string(general.prototype.branches.size()) + ", Rs " +
      sixDigits(ladder.rSource) + " ohms, RL " + sixDigits(ladder.rLoad) +
      " ohms, " + (general.seriesFirst ? "series" : "shunt") + " first\n";
  // Leaving out the first letter matches both "Ripple" and "ripple" in the label. An elliptic is
  // caught by its stop band, whatever its label says.
  const bool ripple = general.stopband || general.design.cutoffLabel.find(
                                              "ipple") != std::string::npos;
  const std::string at = ripple ? "ripple band edge" : "3 dB";
  const std::string edges = ripple ? "ripple" : "3 dB";
  // There is no case for a prototype: commandBand has made it a lowpass, and shownHertz turns its
  // cut-off back into rad/s by the record's kind.
  switch (general.band.transformation) {
    case korvel::Transformation::kLowpass:
    case korvel::Transformation::kHighpass:
      text +=
          "Cut-off (" + at + ") " + shownHertz(general.band.cutoffHz, record);
      break;
    case korvel::Transformation::kBandpass:
      text += "Passband edges (" + edges + ") " +
              engineeringHertz(general.band.lowerHz) + " and " +
              engineeringHertz(general.band.upperHz) + ", centre " +
              engineeringHertz(general.figures.centreHz);
      break;
    case korvel::Transformation::kBandstop:
      text += "Stop band edges (" + edges + ") " +
              engineeringHertz(general.band.lowerHz) + " and " +
              engineeringHertz(general.band.upperHz) +
              ", notch at the centre " +
              engineeringHertz(general.figures.centreHz);
      break;
  }
  if (general.stopband)
    text += ", ripple " + sixDigits(general.rippleDb) + " dB";
  text += "\n";
  if (general.stopband) {
    text += "Stop band from";
    for (std::size_t i = 0; i < general.figures.stopEdgesHz.size(); ++i) {
      text += (i == 0 ? " " : " and ") +
              shownHertz(general.figures.stopEdgesHz[i], record);
    }
    text +=
        ", at least " + sixDigits(general.stopband->attenuationDb) + " dB\n";
  }
  // As in the header, notches are listed whether or not there is a stop band, because a bandstop
  // has them too.
  if (!general.figures.notchesHz.empty()) {
    text += "Notches at";
    for (std::size_t i = 0; i < general.figures.notchesHz.size(); ++i) {
      text += (i == 0 ? " " : ", ") +
              shownHertz(general.figures.notchesHz[i], record);
    }
    text += "\n";
  }
  return text + ladderPartsText(record, ladder);
}

// Works for any ladder given with a record of its units, since the title, pole count and form are
// passed in and not derived. Nodes are numbered as in ladderPartsText, so the two outputs can be
// matched.
nlohmann::ordered_json ladderJson(const CircuitRecord& record,
                                  const Ladder& ladder,
                                  const std::string& title, int poles,
                                  bool seriesFirst) {
  // ordered_json keeps keys in the order they are inserted, so moving these statements changes the
  // order of the output.
  nlohmann::ordered_json json;
  json["kind"] = recordKindName(record);
  // JSON text must be UTF-8, and the library by default throws on other bytes when it writes the
  // document out.
  json["title"] = utf8Text(title);
  json["poles"] = poles;
  json["sourceOhms"] = ladder.rSource;
  json["loadOhms"] = ladder.rLoad;
  json["first"] = seriesFirst ? "series" : "shunt";
  json["units"] = {{"frequency",
                    {{"unit", record.frequencyUnit},
                     {"scale", decimalOf(record.frequencyScale)}}},
                   {"inductance",
                    {{"unit", record.inductanceUnit},
                     {"scale", decimalOf(record.inductanceScale)}}},
                   {"capacitance",
                    {{"unit", record.capacitanceUnit},
                     {"scale", decimalOf(record.capacitanceScale)}}}};
  nlohmann::ordered_json branches = nlohmann::ordered_json::array();
  int node = 1;
  int position = 0;
  for (const LadderBranch& branch : ladder.branches) {
    ++position;
    const Network network = branchNetwork(branch, position);
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    for (const Part& part : networkParts(network)) {
      const auto [value, unit] = displayedPart(part, record);
      // Each part carries its value twice, in SI units for calculation and in the file's unit for
      // display, so a reader need not apply the scales given under "units".
      parts.push_back({{"name", part.name},
                       {"kind", partKindName(part.kind)},
                       {"si", part.value},
                       {"siUnit", part.kind == PartKind::kInductor    ? "H"
                                  : part.kind == PartKind::kCapacitor ? "F"
                                                                      : "ohm"},
                       {"displayed", value},
                       {"unit", unit}});
    }
    // A braced list becomes an object only if all its elements are pairs led by a string, so the
    // two node numbers stay an array while the named pairs around them form an object.
    branches.push_back({{"position", position},
                        {"arm", branch.series ? "series" : "shunt"},
                        {"nodes", {node, branch.series ? node + 1 : 0}},
                        {"parts", parts},
                        {"network", networkJson(network)}});
    if (branch.series) ++node;
  }
  json["branches"] = branches;
  return json;
}

nlohmann::ordered_json generalLadderJson(const GeneralDesign& general) {
  return ladderJson(general.record, general.ladder,
                    general.design.responseName + general.record.filterTitle,
                    static_cast<int>(general.prototype.branches.size()),
                    general.seriesFirst);
}

// The ripple and stop band keys appear only for an elliptic design, so readers must treat them as
// optional. The notch and zero lists are written even when empty.
nlohmann::ordered_json generalFiguresJson(const GeneralDesign& general) {
  const BandFigures& figures = general.figures;
  nlohmann::ordered_json json;
  json["centreHz"] = figures.centreHz;
  json["bandwidthHz"] = figures.bandwidthHz;
  json["notchesHz"] = figures.notchesHz;
  if (general.stopband) {
    json["rippleDb"] = general.rippleDb;
    json["stopEdgesHz"] = figures.stopEdgesHz;
    json["stopAttenuationDb"] = general.stopband->attenuationDb;
    json["prototypeStopEdge"] = general.stopband->stopEdge;
  }
  json["prototypeZeros"] = general.prototypeZeros;
  return json;
}

// The frequencies come from the record alone, and both ladders are evaluated at the same points,
// which makes each row a direct comparison. With a null `design` the second response of the row is
// left unset.
ResponseTable ladderResponseTable(const CircuitRecord& record,
                                  const Ladder& files, const Ladder* design) {
  const ResponsePoints points = responsePoints(record);
  ResponseTable table;
  table.shownUnit = points.shownUnit;
  for (const ResponsePoint& point : points.points) {
    ResponseRow row;
    row.point = point;
    row.files = ladderResponse(files, point.hertz);
    if (design != nullptr) row.design = ladderResponse(*design, point.hertz);
    table.rows.push_back(row);
  }
  return table;
}

// Ranges start above zero because s21Departure spaces its points by ratio. A lowpass at 1 MHz is
// judged from 1 kHz to 1 MHz and from 1 to 4 MHz, and a highpass mirrors this. The cut-off or edge
// itself belongs to both bands.
JudgedBands judgedBands(const FrequencyBand& band) {
  JudgedBands bands;
  switch (band.transformation) {
    case korvel::Transformation::kLowpass:
      bands.pass = {{1E-3 * band.cutoffHz, band.cutoffHz}};
      bands.stop = {{band.cutoffHz, 4 * band.cutoffHz}};
      break;
    case korvel::Transformation::kHighpass:
      bands.pass = {{band.cutoffHz, 1E3 * band.cutoffHz}};
      bands.stop = {{0.25 * band.cutoffHz, band.cutoffHz}};
      break;
    case korvel::Transformation::kBandpass: {
      // Edges of 90 and 110 give a width of 20 and a centre near 99.5, so the stop ranges are 30
      // to 90 and 110 to 170. For edges of 10 and 100, three widths below the lower edge would be
      // -260; the maximum starts the range near 3.16 instead.
      const double width = band.upperHz - band.lowerHz;
      const double centre = std::sqrt(band.lowerHz * band.upperHz);
      bands.pass = {{band.lowerHz, band.upperHz}};
      bands.stop = {
          {std::max(band.lowerHz - 3 * width, 0.1 * centre), band.lowerHz},
          {band.upperHz, band.upperHz + 3 * width}};
      break;
    }
    case korvel::Transformation::kBandstop:
      bands.pass = {{1E-3 * band.lowerHz, band.lowerHz},
                    {band.upperHz, 1E3 * band.upperHz}};
      bands.stop = {{band.lowerHz, band.upperHz}};
      break;
  }
  return bands;
}

// Finds the largest difference in S21 between two ladders and the frequency where it occurs.
// `ranges` must not be empty and each lower end must be above zero. On a tie the frequency met
// first is kept.
BandComparison s21Departure(
    const Ladder& file, const Ladder& design,
    const std::vector<std::pair<double, double>>& ranges, double limitDb,
    double floorDb) {
  BandComparison band;
  band.limitDb = limitDb;
  // The reported span runs from the first range to the last, including any gap between them: for a
  // bandpass's stop ranges it covers the pass band too, though no point there is compared.
  band.fromHz = ranges.front().first;
  band.toHz = ranges.back().second;
  constexpr int kPoints = 2001;
  for (const auto& [from, to] : ranges) {
    for (int i = 0; i < kPoints; ++i) {
      // The band's edges exactly: a steep filter's edge is where its
      // digits matter most.
      const double hertz =
          i == kPoints - 1 ? to
                           : from * std::pow(to / from, static_cast<double>(i) /
                                                            (kPoints - 1));
      const double a = ladderResponse(file, hertz).s21Db;
      const double b = ladderResponse(design, hertz).s21Db;
      // Levels under the floor count as the floor: with a floor of -100 dB, -130 against -150
      // gives 0, and -95 against -150 gives 5. NaN is tested separately because it would pass
      // through std::max and fail every comparison, dropping the point unnoticed.
      const double fa = std::isnan(a) ? floorDb : std::max(a, floorDb);
      const double fb = std::isnan(b) ? floorDb : std::max(b, floorDb);
      const double departure = std::abs(fa - fb);
      if (departure > band.worstDb) {
        band.worstDb = departure;
        band.atHz = hertz;
      }
    }
  }
  return band;
}

// Only the pass band is examined, so digits lost in the stop band never tighten the tolerance in
// generalDesign. The limit passed along is merely stored in the comparison and does not affect the
// figure returned.
double ladderRoundingCostDb(const FrequencyBand& band, const Ladder& files,
                            const Ladder& design) {
  return s21Departure(files, design, judgedBands(band).pass, kPassBandLimitDb,
                      kFloorDb)
      .worstDb;
}

}  // namespace korvel::cli
