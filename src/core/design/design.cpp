#include "core/design/design.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numbers>

#include "core/circuit/circuit_files.h"
#include "core/circuit/written_numbers.h"
#include "core/design/coupled_design.h"
#include "core/ladder/ladder_comparison.h"
#include "core/ladder/ladder_files.h"
#include "core/prototype/prototypes.h"
#include "core/transform/prototype_circuit.h"
#include "core/transform/transformations.h"
#include "numtext/engineering_units.h"
#include "numtext/number_text.h"

namespace korvel {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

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
FrequencyBand commandBand(const DesignRequest& options) {
  switch (options.transformation) {
    case BandTransformation::kNone:
      return lowpassTransformation(1 / kTwoPi);
    case BandTransformation::kLowpass:
      return lowpassTransformation(options.cutoff);
    case BandTransformation::kHighpass:
      return highpassTransformation(options.cutoff);
    case BandTransformation::kBandpass:
      return bandpassTransformation(options.lowerEdge, options.upperEdge);
    case BandTransformation::kBandstop:
      break;
  }
  return bandstopTransformation(options.lowerEdge, options.upperEdge);
}

// One synthesis of the design's response: load (a ratio to the source)
// and form.
using Synthesizer = std::function<PrototypeSynthesis(
    double load, bool seriesFirst, LoadSearch search)>;

// The load ratio the command designs for when given --rl `text` with the
// request's --rs: the resistances are read as single floats.
std::optional<double> loadRatioOf(const std::string& text,
                                  const DesignRequest& options) {
  char* end = nullptr;
  const auto ohms = static_cast<float>(std::strtod(text.c_str(), &end));
  if (end == text.c_str() || *end != '\0') return std::nullopt;
  if (!(ohms >= kLowestResistance && ohms <= kHighestResistance)) {
    return std::nullopt;
  }
  return static_cast<double>(ohms) /
         static_cast<double>(options.prototype.rSource);
}

// One end of a suggested --rl range as printed: the value to six digits
// where the design takes that text, else the six digits rounded into the
// range (up for its lower end), where it takes that; nothing where neither
// designs.
std::optional<std::string> loadEnd(double ohms, bool lower,
                                   const DesignRequest& options,
                                   const std::function<bool(double)>& designs) {
  const double scale =
      std::pow(10.0, std::floor(std::log10(ohms)) - 5);  // the sixth digit
  const double inward =
      (lower ? std::ceil(ohms / scale) : std::floor(ohms / scale)) * scale;
  for (const double value : {ohms, inward}) {
    const std::string text = sixDigits(value);
    const std::optional<double> ratio = loadRatioOf(text, options);
    if (ratio && designs(*ratio)) return text;
  }
  return std::nullopt;
}

// The refusal of a load the synthesis cannot build in this form: the range
// of --rl that does (the synthesis's, in ohms, within the loads --rl
// accepts, each printed end tried) and the other form, where it builds
// this load.
std::string loadRangeRefusal(const char* response, const DesignRequest& options,
                             const PrototypeSynthesis& synthesis,
                             bool seriesFirst, const Synthesizer& synthesize) {
  const auto designs = [&](bool form) {
    return [&synthesize, form](double ratio) {
      return synthesize(ratio, form, LoadSearch::kNone).ok();
    };
  };
  const double rs = static_cast<double>(options.prototype.rSource);
  std::string text =
      std::string("this ") + response + "filter cannot be built for --rl " +
      trimmed(printedNumber(options.prototype.rLoad)) + " ohms in the " +
      (seriesFirst ? "series-first" : "shunt-first") + " form";
  std::vector<std::string> ways;
  const double low =
      std::max(synthesis.minLoad * rs, static_cast<double>(kLowestResistance));
  const double high =
      std::min(synthesis.maxLoad * rs, static_cast<double>(kHighestResistance));
  if (synthesis.maxLoad > 0 && low <= high) {
    const auto from = loadEnd(low, true, options, designs(seriesFirst));
    const auto to = loadEnd(high, false, options, designs(seriesFirst));
    if (from && to && *from == *to) {
      ways.push_back("choose --rl " + *from + " ohms");
    } else if (from && to) {
      ways.push_back("choose --rl from " + *from + " to " + *to + " ohms");
    }
  }
  const std::string other =
      std::string("--first ") + (seriesFirst ? "shunt" : "series");
  const double load = static_cast<double>(options.prototype.rLoad) / rs;
  if (designs(!seriesFirst)(load)) ways.push_back(other);
  if (ways.empty()) {
    return text +
           "; no other --rl builds it in this form, and the other form does "
           "not either";
  }
  text += "; " + ways.front();
  if (ways.size() > 1) text += ", or " + ways.back();
  return text;
}

// A frequency in the header's displayed unit, four decimals.
std::string headerFrequency(double hertz, const CircuitRecord& record) {
  if (std::lround(record.circuitKind) == 1) {
    return writtenNumber(hertz * kTwoPi, "#####.####") + " rad/s";
  }
  return writtenNumber(static_cast<float>(
                           hertz / static_cast<double>(record.frequencyScale)),
                       "#####.####") +
         " " + record.frequencyUnit;
}

}  // namespace

bool seriesFirstFor(const DesignRequest& options) {
  if (!options.first.empty()) return options.first == "series";
  return leadingElementForLoad(options.prototype.rLoad /
                               options.prototype.rSource) ==
         kSeriesInductorFirst;
}

std::string unrealizableRefusal(const PrototypeOutcome& outcome) {
  return "this even-order Chebyshev filter is not realizable; choose --rl "
         "from 0.01 to " +
         trimmed(printedNumber(outcome.suggestedLoads.below)) +
         " or greater than " +
         trimmed(printedNumber(outcome.suggestedLoads.above)) +
         " ohms, or an odd --poles, or a smaller ripple";
}

namespace {

// The cause of an even-order Chebyshev design's refusal.
constexpr const char* kChebyshevCause =
    "an even-order Chebyshev filter these terminations cannot realize";

// A refused design: the command's one line, and its cause alone (for the
// order search).
struct Refusal {
  std::string error;
  std::string cause;
  bool refused() const { return !error.empty(); }
};

// Why a synthesis failed, as the command's one line: the precision it ran
// out of, the loads it can be built for, or the synthesis's own reason.
Refusal synthesisRefusal(const DesignRequest& options, int poles,
                         const PrototypeSynthesis& synthesis,
                         const Design& general, const Synthesizer& synthesize) {
  // "Elliptic " is no name: in a sentence it takes lower case.
  const bool elliptic = options.synthesized == SynthesizedResponse::kElliptic;
  const std::string lowered =
      elliptic ? "elliptic " : general.design.responseName;
  const char* name = lowered.c_str();
  if (synthesis.precisionExhausted) {
    // Only a wider stop band or a lower order brings a design back within
    // the digits: neither the other form nor another load does.
    const std::string why =
        elliptic ? " (its stop band too close to the passband for the order)"
                 : "";
    return {std::string("this ") + name + "filter, N=" + std::to_string(poles) +
                ", lies beyond the precision of its synthesis" + why + "; " +
                (elliptic ? "widen the stop band or lower --poles"
                          : "lower --poles"),
            std::string("beyond the precision of the ") + name + "synthesis" +
                (elliptic ? " (the stop band too close to the passband for "
                            "the order)"
                          : "")};
  }
  if (synthesis.maxLoad > 0 || synthesis.minLoad > 0 ||
      synthesis.error.starts_with("load ") ||
      synthesis.error.starts_with("no reflection")) {
    return {
        loadRangeRefusal(name, options, synthesis, general.seriesFirst,
                         synthesize),
        std::string("the ") + name + "filter cannot be built for --rl " +
            trimmed(printedNumber(options.prototype.rLoad)) + " ohms in the " +
            (general.seriesFirst ? "series-first" : "shunt-first") + " form"};
  }
  return {std::string("this ") + name +
              "filter cannot be designed: " + synthesis.error,
          std::string("the ") + name +
              "filter cannot be designed: " + synthesis.error};
}

// The synthesized prototype of a Bessel, Gaussian, Legendre or elliptic
// design into `general` (its ladder, its transmission zeros and, for an
// elliptic one, its stop band and ripple), or the refusal of it.
Refusal synthesizePrototype(const DesignRequest& options, int poles, double r,
                            Design& general) {
  Synthesizer synthesize;
  switch (options.synthesized) {
    case SynthesizedResponse::kBessel:
      synthesize = [poles](double load, bool form, LoadSearch search) {
        return besselLadder(poles, load, form, search);
      };
      break;
    case SynthesizedResponse::kGaussian:
      synthesize = [poles](double load, bool form, LoadSearch search) {
        return gaussianLadder(poles, load, form, search);
      };
      break;
    case SynthesizedResponse::kLegendre:
      synthesize = [poles](double load, bool form, LoadSearch search) {
        return legendreLadder(poles, load, form, search);
      };
      break;
    case SynthesizedResponse::kElliptic:
    case SynthesizedResponse::kNone: {
      const EllipticStopband stopband =
          options.stopDb
              ? ellipticStopbandForAttenuation(poles, options.ellipticRippleDb,
                                               *options.stopDb)
              : ellipticStopbandForEdge(
                    poles, options.ellipticRippleDb,
                    options.transformation == BandTransformation::kNone
                        ? options.stopEdge.value_or(0)
                        : prototypeFrequency(general.band,
                                             options.stopEdge.value_or(0)));
      if (!stopband.ok()) {
        return {
            "--elliptic: N=" + std::to_string(poles) + ": " + stopband.error,
            "--elliptic: " + stopband.error};
      }
      general.stopband = stopband;
      general.rippleDb = options.ellipticRippleDb;
      synthesize = [poles, ripple = options.ellipticRippleDb,
                    edge = stopband.stopEdge](double load, bool form,
                                              LoadSearch search) {
        return ellipticLadder(poles, ripple, edge, load, form, search);
      };
      break;
    }
  }
  PrototypeSynthesis synthesis =
      synthesize(r, general.seriesFirst, LoadSearch::kOnRefusal);
  if (!synthesis.ok()) {
    return synthesisRefusal(options, poles, synthesis, general, synthesize);
  }
  general.prototype = std::move(synthesis.ladder);
  general.prototypeZeros = std::move(synthesis.transmissionZeros);
  return {};
}

// The stand-in record of a general design: the screens' transformation of
// the same band (a bandstop's is the bandpass record of its edges, made
// kind 5, with the labels of its stop band's edges).
void putStandInRecord(const DesignRequest& options,
                      const PrototypeRequest& request,
                      const PrototypeOutcome& screensOutcome, Design& general) {
  DesignRequest recordOptions = options;
  if (options.transformation == BandTransformation::kBandstop) {
    recordOptions.transformation = BandTransformation::kBandpass;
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
  if (options.transformation == BandTransformation::kBandstop) {
    general.record.circuitKind = 5;
    general.record.filterTitle = "Band Stop Filter";
    general.record.circuitFileName = "BANDSTOP.CKT";
    general.record.spiceFileName = "BANDSTOP.CIR";
    const bool ripple =
        options.synthesized == SynthesizedResponse::kElliptic ||
        request.response == PrototypeResponse::kChebyshevRippleBand;
    general.design.lowerEdgeLabel =
        ripple ? "Lower ripple stop band edge" : "Lower 3 dB stop band edge";
    general.design.upperEdgeLabel =
        ripple ? "Upper ripple stop band edge" : "Upper 3 dB stop band edge";
  }
}

// The units of the ladder's own first inductor and capacitor, as the
// screens choose them from their first values.
void takeLadderUnits(const Ladder& ladder, CircuitRecord& record) {
  const auto take = [&](PartKind kind, auto choose, float& scale,
                        std::string& unit) {
    for (const Part& part : ladderParts(ladder)) {
      if (part.kind != kind) continue;
      const UnitPair pair = choose(part.value, UnitPair{scale, unit});
      scale = pair.scale;
      unit = pair.unit;
      return;
    }
  };
  take(PartKind::kInductor, chooseInductanceUnit, record.inductanceScale,
       record.inductanceUnit);
  take(PartKind::kCapacitor, chooseCapacitanceUnit, record.capacitanceScale,
       record.capacitanceUnit);
}

// The prototype ladder of a screens' design: for Butterworth and Chebyshev
// its g values in full double precision (the screens' single pi/2 shifts
// them in the sixth digit), in the design's order and form, between 1 ohm
// and the ratio of the decimals the terminations' singles stand for (as
// the files print them); typed-in values as typed.
PrototypeLadder exactPrototypeLadder(const PrototypeRequest& request,
                                     const FilterDesign& design) {
  if (request.response == PrototypeResponse::kTypedIn) {
    return designPrototypeLadder(design);
  }
  FilterDesign exact = design;
  exact.prototypeValues = exactPrototypeValues(request, design);
  PrototypeLadder prototype = designPrototypeLadder(exact);
  prototype.rLoad =
      singleDecimal(request.rLoad) / singleDecimal(request.rSource);
  return prototype;
}

}  // namespace

DesignOutcome generalDesign(const DesignRequest& options, int poles) {
  DesignOutcome outcome;
  PrototypeRequest request = options.prototype;
  request.poleCount = static_cast<float>(poles);
  const bool synthesized = options.synthesized != SynthesizedResponse::kNone;
  // The screens' design: the response itself, or a Butterworth of the same
  // order for the names and labels a synthesized response shares with it.
  PrototypeRequest screens = request;
  if (synthesized) {
    screens.response = options.synthesized == SynthesizedResponse::kElliptic
                           ? PrototypeResponse::kChebyshevRippleBand
                           : PrototypeResponse::kButterworth;
    screens.rippleDb = 0.1f;
  }
  const PrototypeOutcome screensOutcome = prototypeDesign(screens);
  if (!screensOutcome.realizable && !synthesized) {
    outcome.error = unrealizableRefusal(screensOutcome);
    outcome.cause = kChebyshevCause;
    return outcome;
  }

  Design general;
  general.design = screensOutcome.design;
  general.band = commandBand(options);
  const double r =
      static_cast<double>(request.rLoad) / static_cast<double>(request.rSource);
  if (synthesized) {
    general.seriesFirst = seriesFirstFor(options);
    general.design.responseName = responseNameOf(options.synthesized);
    if (Refusal refusal = synthesizePrototype(options, poles, r, general);
        refusal.refused()) {
      outcome.error = std::move(refusal.error);
      outcome.cause = std::move(refusal.cause);
      return outcome;
    }
  } else {
    general.prototype = exactPrototypeLadder(request, general.design);
    if (request.response == PrototypeResponse::kChebyshevRippleBand ||
        request.response == PrototypeResponse::kChebyshevThreeDb) {
      general.rippleDb = singleDecimal(request.rippleDb);
    }
    general.seriesFirst = general.design.leadingElement == kSeriesInductorFirst;
  }

  putStandInRecord(options, request, screensOutcome, general);
  const double rSource = options.transformation == BandTransformation::kNone
                             ? 1.0
                             : static_cast<double>(request.rSource);
  general.ladder =
      prototypeBandLadder(general.prototype, general.band, rSource);
  general.figures =
      bandFigures(general.band, general.prototypeZeros, general.stopband);
  if (options.coupled) {
    if (std::string refusal = makeCoupled(options, general); !refusal.empty()) {
      outcome.cause = refusal;
      outcome.error = std::move(refusal);
      return outcome;
    }
  }
  if (options.transformation != BandTransformation::kNone) {
    takeLadderUnits(general.ladder, general.record);
  }
  // Steep designs lose their pass band to the files' four decimals: their
  // files carry as many digits as the plain form holds instead.
  // Each tolerance tried is costed once, and the cost of the last one is
  // the figure the command warns with.
  const auto filesCost = [&general] {
    const Ladder written = asWrittenLadder(
        general.ladder, generalFileHeader(general, general.record));
    return ladderRoundingCostDb(general.band, written, general.ladder);
  };
  general.valueTolerance = valueTolerance(general.record);
  general.filesRoundingCostDb = filesCost();
  for (const double tolerance : {1E-6, 1E-9}) {
    if (general.filesRoundingCostDb <= kDigitsCostDb) break;
    // A smaller tolerance asks for more digits; 0 asks for none.
    general.valueTolerance = general.valueTolerance > 0
                                 ? std::min(general.valueTolerance, tolerance)
                                 : tolerance;
    general.filesRoundingCostDb = filesCost();
  }
  outcome.design = std::move(general);
  return outcome;
}

DesignOutcome designFilter(const DesignRequest& request, int poles) {
  if (request.general()) return generalDesign(request, poles);
  DesignOutcome outcome;
  PrototypeRequest prototype = request.prototype;
  prototype.poleCount = static_cast<float>(poles);
  const PrototypeOutcome screens = prototypeDesign(prototype);
  if (!screens.realizable) {
    // The load range the not-realizable screen suggests.
    outcome.error = unrealizableRefusal(screens);
    outcome.cause = kChebyshevCause;
    return outcome;
  }
  Design designed;
  designed.specified = true;
  designed.design = screens.design;
  designed.record = transformedCircuit(request, designed.design);
  designed.band = commandBand(request);
  designed.prototype = exactPrototypeLadder(prototype, designed.design);
  if (prototype.response == PrototypeResponse::kChebyshevRippleBand ||
      prototype.response == PrototypeResponse::kChebyshevThreeDb) {
    designed.rippleDb = singleDecimal(prototype.rippleDb);
  }
  designed.seriesFirst = designed.design.leadingElement == kSeriesInductorFirst;
  if (prototype.response == PrototypeResponse::kTypedIn) {
    designed.ladder = circuitLadder(designed.record, designed.design,
                                    ValueSource::kUnrounded);
  } else {
    // The ladder of the double-precision g values through the core's
    // transformations with the true 2 pi: the record's parts, position for
    // position and named alike, without the screens' single precision.
    // The record itself, which the component table and the circuit files
    // are written from, stays the screens'.
    const double rSource = request.transformation == BandTransformation::kNone
                               ? 1.0
                               : singleDecimal(prototype.rSource);
    designed.ladder =
        prototypeBandLadder(designed.prototype, designed.band, rSource);
  }
  designed.figures = bandFigures(designed.band, {}, std::nullopt);
  designed.valueTolerance = valueTolerance(designed.record);
  outcome.design = std::move(designed);
  return outcome;
}

LadderFileHeader generalFileHeader(const Design& general,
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
  if (general.coupled) {
    // The form and its resonator part, for a check to design it again.
    const CoupledFigures& coupled = *general.coupled;
    header.titleLines.push_back(std::string("Coupled resonators= ") +
                                coupledFormName(coupled.form));
    const bool inductor = resonatorIsInductor(coupled.form);
    const std::string& unit =
        inductor ? header.inductanceUnit : header.capacitanceUnit;
    const double scale = unitValue(
        unit, inductor ? header.inductanceScale : header.capacitanceScale);
    header.titleLines.push_back(
        std::string(inductor ? "Resonator inductance="
                             : "Resonator capacitance=") +
        writtenNumber(coupled.resonatorValue / scale, "#####.####") + " " +
        unit);
  }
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

Ladder asWrittenLadder(const Ladder& ladder, const LadderFileHeader& header) {
  Ladder written = generalLadder(ladder);
  const double henries =
      unitValue(header.inductanceUnit, header.inductanceScale);
  const double farads =
      unitValue(header.capacitanceUnit, header.capacitanceScale);
  const double tolerance = header.valueTolerance;
  const auto terminal = [](double ohms) {
    return readWrittenNumber(ladderTerminationText(ohms)).value_or(ohms);
  };
  written.rSource = terminal(ladder.rSource);
  written.rLoad = terminal(ladder.rLoad);
  for (LadderBranch& branch : written.branches) {
    eachPart(*branch.network, [&](Part& part) {
      const double unit = part.kind == PartKind::kInductor    ? henries
                          : part.kind == PartKind::kCapacitor ? farads
                                                              : 1.0;
      part.value = asWrittenValue(part.value / unit, tolerance) * unit;
    });
    branch = networkBranch(branch.series, *branch.network);
  }
  return written;
}

CircuitRecord transformedCircuit(const DesignRequest& options,
                                 const FilterDesign& design) {
  CircuitRecord circuit = prototypeCircuit(design, CircuitRecord{});
  switch (options.transformation) {
    case BandTransformation::kNone:
      break;
    case BandTransformation::kLowpass:
      circuit = lowpassCircuit(design, options.cutoff, circuit);
      break;
    case BandTransformation::kHighpass:
      circuit = highpassCircuit(design, options.cutoff, circuit);
      break;
    case BandTransformation::kBandpass:
    case BandTransformation::kBandstop:
      circuit = bandpassCircuit(design, options.lowerEdge, options.upperEdge,
                                circuit);
      break;
  }
  return circuit;
}

OrderDesign designedLadder(const DesignRequest& options, int poles) {
  if (options.general()) {
    DesignOutcome outcome = generalDesign(options, poles);
    if (!outcome.design) return {std::nullopt, std::move(outcome.cause)};
    return {std::move(outcome.design->ladder), ""};
  }
  // The order search judges the ladder the design will have.
  DesignOutcome outcome = designFilter(options, poles);
  if (!outcome.design) return {std::nullopt, std::move(outcome.cause)};
  return {std::move(outcome.design->ladder), ""};
}

double ladderRoundingCostDb(const FrequencyBand& band, const Ladder& files,
                            const Ladder& design) {
  return s21Departure(files, design, judgedBands(band).pass, kPassBandLimitDb,
                      kFloorDb)
      .worstDb;
}

double passbandLevelDb(const DesignRequest& request) {
  switch (request.synthesized) {
    case SynthesizedResponse::kElliptic:
      return 0;
    case SynthesizedResponse::kBessel:
    case SynthesizedResponse::kGaussian:
    case SynthesizedResponse::kLegendre:
      return 1;
    case SynthesizedResponse::kNone:
      break;
  }
  switch (request.prototype.response) {
    case PrototypeResponse::kChebyshevRippleBand:
      return 0;
    case PrototypeResponse::kChebyshevThreeDb:
      return static_cast<double>(request.prototype.rippleDb);
    case PrototypeResponse::kButterworth:
    case PrototypeResponse::kTypedIn:
      break;
  }
  return 1;
}

}  // namespace korvel
