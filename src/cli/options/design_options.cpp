/*
 * Turns the arguments after "design" into a DesignRequest, a help text or a one-line error.
 * parseDesignCommand registers the option table, refuses unknown options, joins band edges typed
 * as two words and lets CLI11 parse; interpret then reads the options in a fixed order, because
 * later readers use fields that earlier ones set. A bad value is reported by throwing a Refusal
 * through refuse, which ends the reading at the first problem and is caught at the end of
 * parseDesignCommand. fileNameRefusal stands apart: it returns its message, and the check command
 * calls it too.
 */
#include "cli/options/design_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <map>
#include <string_view>

#include "cli/options/mask_options.h"
#include "cli/options/option_words.h"
#include "cli/options/picture_options.h"
#include "cli/text/shell_text.h"
#include "core/ladder/prototype_ladders.h"
#include "core/transform/transformations.h"
#include "numtext/engineering_number.h"

namespace korvel::cli {
namespace {

// The E6 example in this text follows from its own rule: the boundary between 1.5 and 2.2 is
// sqrt(1.5 x 2.2), about 1.817, so 1.82 lies just above it and goes up.
constexpr char kExamples[] =
    "Examples:\n"
    "  korvel design --poles 5 --chebyshev 0.5 --bandpass 88MHz,108MHz "
    "--spice fm.cir\n"
    "  korvel design --rs 50 --rl 75 --poles 3 --lowpass 100MHz --json\n"
    "  korvel design --values 1,2,1 --first series --highpass 2.4G "
    "--touchstone hp.ckt --response\n"
    "  korvel design --poles 5 --lowpass 100MHz --series E12 --q-inductor 100 "
    "--response --plot lp.svg --s2p lp.s2p\n"
    "  korvel design --poles 5 --elliptic 0.1 --stop-db 50 --lowpass 30MHz "
    "--spice lp.cir --response\n"
    "  korvel design --poles 4 --bessel --bandstop 10MHz,12MHz --json\n"
    "\n"
    "The filter as built: --series puts the nearest standard value of the "
    "series in place of every inductor and capacitor, nearest in the "
    "logarithmic sense (the boundary between two neighbours is their "
    "geometric mean: E6 and 1.82 gives 2.2, not 1.5). --q-inductor and "
    "--q-capacitor give the parts an unloaded Q at the frequency F of "
    "--q-at: a resistor 2 pi F L / Q in series with every inductor and a "
    "conductance 2 pi F C / Q across every capacitor, both fixed over "
    "frequency (so Q grows in proportion to frequency). The circuit files "
    "then carry the standard values and the loss resistors, and the "
    "response, the plot, the JSON and the S-parameter file are those of the "
    "filter as built.\n"
    "\n"
    "Numbers take engineering suffixes with no blank before them: 100MHz, "
    "2.4G, 15k, 1e9, 4.7k (ohms), 1.5MEG. The prefixes keep their case: M, "
    "MEG or meg mega, m milli, so 1MHz is a megahertz and 1mHz a "
    "millihertz; only a unit written all in lower case carries the prefix "
    "with it (100mhz is 100 MHz, as 100mhz can mean nothing else), while "
    "100m and 100mHz are 0.1 Hz.\n";

// A refusal: the one line the user sees.
struct Refusal {
  std::string message;
};

// Refusal has no base class, so a handler for std::exception or CLI::ParseError does not catch it.
// Code that calls a reader of this file needs its own handler for Refusal, as parseDesignCommand
// has.
[[noreturn]] void refuse(std::string message) {
  throw Refusal{std::move(message)};
}

// The band edges of --bandpass: "88MHz,108MHz", or the two words
// "88MHz 108MHz" joined by a blank when they came as two arguments.
std::vector<std::string> bandEdges(const std::string& text) {
  // One comma anywhere makes the comma the separator; a blank counts only without one. The number
  // of parts is not checked here: "88MHz" gives one part, which bandOption refuses.
  return splitAt(text, text.find(',') != std::string::npos ? ',' : ' ');
}

// The number an option's text gives, engineering suffixes allowed where
// `engineering`: the refusal "OPTION 'TEXT' is not WHAT" of a text that is
// no number at all, and nothing for a number too large or too small for a
// double (out of the range of every option).
std::optional<double> numberOf(const std::string& option,
                               const std::string& text, bool engineering,
                               std::string_view unit, const std::string& what) {
  const std::optional<double> value = engineering
                                          ? readEngineeringNumber(text, unit)
                                          : readPlainNumber(text, unit);
  // Returning nothing is left for one case, a number that a double cannot hold. Callers must
  // therefore test for a missing value and give their own range message, since this function does
  // not know their limits.
  if (!value && !isOutOfRangeNumber(text, unit)) {
    refuse(option + " " + quoted(text) + " is not " + what);
  }
  return value;
}

// "OPTION TEXT is out of range; use RANGE".
[[noreturn]] void refuseRange(const std::string& option,
                              const std::string& text,
                              const std::string& range) {
  refuse(option + " " + echoed(text) + " is out of range; use " + range);
}

float resistance(const std::string& option, const std::string& text) {
  const std::optional<double> value = numberOf(
      option, text, true, "ohm", "a resistance (such as 50, 75 or 1k)");
  // The text is narrowed to float before the range test, so the test judges the very value the
  // request will store. The 0 used for a missing value is a placeholder; !value refuses that case
  // before the comparison counts.
  const auto ohms = value ? static_cast<float>(*value) : 0.0f;
  if (!value || !(kLowestResistance <= ohms && ohms <= kHighestResistance)) {
    refuseRange(option, text, "0.001 to 1E9 ohms (0.001 to 1G)");
  }
  return ohms;
}

float frequency(const std::string& option, const std::string& text) {
  const std::optional<double> value =
      numberOf(option, text, true, "Hz",
               "a frequency (such as 100MHz, 2.4G, 15k or 1e9)");
  // Narrowed first and compared afterwards, as in resistance. "100MHz" becomes 1E8 and passes,
  // while "0" is a valid number but lies below the lowest frequency and gets the range message.
  const auto hertz = value ? static_cast<float>(*value) : 0.0f;
  if (!value || !(kLowestFrequency <= hertz && hertz <= kHighestFrequency)) {
    refuseRange(option, text, "0.001 Hz to 1E12 Hz (1mHz to 1THz)");
  }
  return hertz;
}

float poleCount(const std::string& text) {
  const std::optional<double> value =
      numberOf("--poles", text, false, "", "a number");
  const auto n = value ? static_cast<float>(*value) : 0.0f;
  // The range is tested before wholeness, so 25.5 is told the range, and 2.5, which lies inside
  // it, is told that it must be whole. The count stays a float because that is how the request
  // holds it.
  if (!value || !(kFewestPoles <= n && n <= kMostPoles)) {
    refuseRange("--poles", text, "2 to 20");
  }
  if (!isWholeNumber(n)) {
    refuse("--poles " + echoed(text) + " is not a whole number; use 2 to 20");
  }
  return n;
}

float ripple(const std::string& text, bool threeDb) {
  const std::optional<double> value =
      numberOf("--chebyshev", text, false, "dB", "a ripple in dB");
  const auto db = value ? static_cast<float>(*value) : 0.0f;
  if (!value || !(kSmallestRipple <= db && db <= kLargestRipple)) {
    refuseRange("--chebyshev", text, "0.0001 to 10 dB");
  }
  // A ripple of 3.0103 dB already reaches half power, as 10^-0.30103 is 0.5. Beyond it the
  // response dips below the 3 dB level inside the ripple band, so no single 3 dB cut-off is left
  // to scale to: 4 dB is accepted alone but refused with --3db.
  if (threeDb && !hasThreeDbFrequency(rippleFactor(db))) {
    refuse("--chebyshev " + echoed(text) +
           " is too large for --3db; a 3 dB design takes at most 3.0103 dB");
  }
  return db;
}

// The elliptic passband ripple: what the synthesis takes, 0.001 to 10 dB.
double ellipticRipple(const std::string& text) {
  const std::optional<double> value =
      numberOf("--elliptic", text, false, "dB", "a ripple in dB");
  // The ripple stays a double here, unlike the Chebyshev one, and its lowest value is 0.001 dB
  // where --chebyshev goes down to 0.0001.
  if (!value || !(0.001 <= *value && *value <= 10)) {
    refuseRange("--elliptic", text, "0.001 to 10 dB");
  }
  return *value;
}

// The least stop-band attenuation: above the ripple, at most 300 dB.
double stopAttenuation(const std::string& text, double rippleDb,
                       const std::string& rippleText) {
  const std::optional<double> value =
      numberOf("--stop-db", text, false, "dB", "an attenuation in dB");
  // Compared with the ripple before the general range, so that 0.05 beside a ripple of 0.1 is told
  // about the ripple. Equal values are refused too. A missing value skips this test and meets the
  // range message below. The ripple is at most 10 dB, so room up to 300 dB remains.
  if (value && *value <= rippleDb) {
    refuse("--stop-db " + echoed(text) + " must exceed the ripple " +
           echoed(rippleText) +
           " dB of --elliptic; the stop band lies below the passband");
  }
  if (!value || !(*value <= 300)) {
    refuseRange("--stop-db", text, "more than the ripple, up to 300 dB");
  }
  return *value;
}

// The two edges of --bandpass or --bandstop, as one word "88MHz,108MHz"
// or as two words, in order.
void bandOption(DesignRequest& options, const std::string& option,
                const std::string& text) {
  const std::vector<std::string> edges = bandEdges(text);
  // Both too few and too many parts end here: "88MHz" gives one and "1k,2k,3k" gives three. Past
  // this test, indexing the two edges is valid.
  if (edges.size() != 2) {
    refuse(option + " " + quoted(text) +
           " needs two band edges, such as 88MHz,108MHz or 88MHz 108MHz");
  }
  options.lowerEdge = frequency(option, edges[0]);
  options.upperEdge = frequency(option, edges[1]);
  // Tested on the stored floats, so two texts that differ but round to the same float count as
  // equal edges and are refused. The strict comparison keeps the bandwidth above zero.
  if (!(options.lowerEdge < options.upperEdge)) {
    refuse(option + " " + echoed(text) + ": the upper edge " +
           echoed(edges[1]) + " must lie above the lower edge " +
           echoed(edges[0]));
  }
}

// The elliptic stop-band edge, on the stop band's side of the band edge
// the transformation has: above a prototype's 1 rad/s (a plain number,
// rad/s) or a lowpass's cut-off, below a highpass's, outside a bandpass's
// passband, inside a bandstop's stop band (not its centre, where the
// stop band is a notch).
double stopEdge(const DesignRequest& options, const std::string& text) {
  // A prototype has no edge in hertz, so its stop edge is a plain number in rad/s and returns from
  // this branch. The rest of the function can then count on a cut-off or a pair of edges.
  if (options.transformation == BandTransformation::kNone) {
    const std::optional<double> value =
        numberOf("--stop-edge", text, false, "rad/s",
                 "a frequency in rad/s; a prototype's cut-off is 1");
    if (!value || !(*value > 1 && *value < 1E12)) {
      refuse("--stop-edge " + echoed(text) +
             " must lie above the prototype's cut-off of 1 rad/s (and below "
             "1E12)");
    }
    return *value;
  }
  const double hertz = frequency("--stop-edge", text);
  const std::string lower = engineeringHertz(options.lowerEdge);
  const std::string upper = engineeringHertz(options.upperEdge);
  // Left empty until the switch assigns it, and dereferenced after it. A new BandTransformation
  // value therefore needs its own case here, with both `band` and `side`, or the dereference below
  // would meet an empty optional.
  std::optional<FrequencyBand> band;
  std::string side;
  switch (options.transformation) {
    // A prototype has already returned above; its label stands here so that the switch names that
    // value too.
    case BandTransformation::kNone:
    case BandTransformation::kLowpass:
      band = lowpassTransformation(options.cutoff);
      side = "above the cut-off " + engineeringHertz(options.cutoff) +
             " of --lowpass";
      break;
    case BandTransformation::kHighpass:
      band = highpassTransformation(options.cutoff);
      side = "below the cut-off " + engineeringHertz(options.cutoff) +
             " of --highpass";
      break;
    case BandTransformation::kBandpass:
      band = bandpassTransformation(options.lowerEdge, options.upperEdge);
      side =
          "outside the passband " + lower + " to " + upper + " of --bandpass";
      break;
    case BandTransformation::kBandstop:
      band = bandstopTransformation(options.lowerEdge, options.upperEdge);
      side = "inside the stop band " + lower + " to " + upper +
             " of --bandstop, away from its centre";
      break;
  }
  // On the prototype's axis the band edge lies at 1 rad/s and the stop band above it, so one
  // comparison serves the four transformations. For a highpass at 100 MHz, a stop edge of 50 MHz
  // corresponds to 100/50 = 2 and passes, while 200 MHz corresponds to 0.5 and is refused. The
  // upper limit shuts out a bandstop's centre, where the value grows without bound.
  const double omega = prototypeFrequency(*band, hertz);
  if (!(omega > 1 && omega < 1E12)) {
    refuse("--stop-edge " + echoed(text) + " must lie " + side);
  }
  return hertz;
}

// The typed-in values g(1..N).
PrototypeValues typedValues(const std::vector<std::string>& texts) {
  // Values are stored from index 1, so "1,2,1" fills entries 1 to 3, and index 0 and the entries
  // past the last value keep their initial zero. There is no bounds check in the loop:
  // readResponse must have limited the number of texts first.
  PrototypeValues values{};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The label counts from 1 as the stored index does, so a bad second value is reported as G(2).
    const std::string label = "G(" + std::to_string(i + 1) + ")";
    const std::optional<double> value =
        numberOf("--values: " + label, texts[i], false, "", "a number");
    if (!value || !isUsableElementValue(*value)) {
      refuse("--values: " + label + "=" + echoed(texts[i]) +
             " is out of range; use values above 0");
    }
    values[i + 1] = *value;
  }
  return values;
}

}  // namespace

std::string fileNameRefusal(const std::string& option, const std::string& name,
                            bool plot) {
  // An empty name and one made of blanks both end here, as the search finds nothing in either.
  // That is also what allows front() and back() below, which need at least one character.
  if (name.find_first_not_of(' ') == std::string::npos) {
    return option + " needs a file name";
  }
  if (name.front() == ' ' || name.back() == ' ') {
    return option + " " + quoted(name) +
           ": a file name may not begin or end with a blank";
  }
  for (const char c : name) {
    // Without the cast, the bytes of a UTF-8 name from 0x80 up would be negative where char is
    // signed, fall below 0x20 and be refused as control characters.
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F) {
      return option + " " + quoted(name) +
             ": a file name may not hold a control character";
    }
  }
  // "-" is exempt from the ending, so whether standard output is allowed is the caller's decision:
  // the check command refuses it for --plot beforehand, and checkOutputs accepts it for one
  // output.
  if (plot && name != "-") {
    // Takes the last four characters in lower case, so "lp.SVG" passes. A name shorter than four
    // characters gives an empty ending and fails the comparison.
    std::string end = name.size() >= 4 ? name.substr(name.size() - 4) : "";
    for (char& c : end) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (end != ".svg") {
      return option + " " + quoted(name) +
             " must name an .svg file; the plot is SVG text";
    }
  }
  return "";
}

namespace {

// The design command's options, in the order its help lists them.
constexpr OptionRow kDesignOptions[] = {
    {"--rs", "OHMS", "source resistance, 0.001 to 1E9 ohms (default 50)",
     OptionTakes::kValue, "source rsource"},
    {"--rl", "OHMS", "load resistance, 0.001 to 1E9 ohms (default 50)",
     OptionTakes::kValue, "load rload"},
    {"--poles", "N",
     "number of poles, a whole number from 2 to 20 (default 5), or auto: the "
     "smallest that meets the mask",
     OptionTakes::kValue, "order n pole"},
    {"--butterworth", "", "maximally flat response (the default)",
     OptionTakes::kFlag, "butter maxflat"},
    {"--chebyshev", "DB",
     "equal-ripple response with this passband ripple, 0.0001 to 10 dB; the "
     "cut-off is the edge of the ripple band",
     OptionTakes::kValue, "ripple cheby cheb chebychev tschebyscheff"},
    {"--3db", "",
     "with --chebyshev: the cut-off is the 3 dB point (ripple at most 3.0103 "
     "dB)",
     OptionTakes::kFlag, "3dbcutoff"},
    {"--bessel", "",
     "maximally flat delay (Bessel-Thomson); the cut-off is the 3 dB point",
     OptionTakes::kFlag, "thomson"},
    {"--gaussian", "", "Gaussian response; the cut-off is the 3 dB point",
     OptionTakes::kFlag},
    {"--legendre", "",
     "Legendre (optimum monotonic) response; the cut-off is the 3 dB point",
     OptionTakes::kFlag},
    {"--elliptic", "DB",
     "elliptic (Cauer) response with this passband ripple, 0.001 to 10 dB, and "
     "the stop band of --stop-db or --stop-edge; the cut-off is the edge of "
     "the ripple band",
     OptionTakes::kValue, "cauer ellip"},
    {"--stop-db", "AS",
     "with --elliptic: the least attenuation of the stop band, above the "
     "ripple, up to 300 dB, counted from the pass band's peak (which lies "
     "below 0 dB with unequal terminations; a mask counts from 0 dB); its "
     "edge is reported",
     OptionTakes::kValue, "stopband attenuation"},
    {"--stop-edge", "F",
     "with --elliptic: where the stop band begins (rad/s for a prototype; "
     "either stop edge of a band, the other by geometric symmetry); its "
     "attenuation is reported",
     OptionTakes::kValue},
    {"--values", "G1,G2,...",
     "typed-in prototype element values g1..gN, positive, normalized to 1 ohm "
     "and 1 rad/s",
     OptionTakes::kValue, "g gvalues"},
    {"--first", "series|shunt",
     "the element next to the source, a series inductor or a shunt capacitor: "
     "with equal terminations, or any for --bessel, --gaussian, --legendre and "
     "--elliptic (default shunt, or series for a load above the source)",
     OptionTakes::kValue},
    {"--lowpass", "F",
     "lowpass with this cut-off, 0.001 Hz to 1E12 Hz (100MHz, 2.4G, 15k, 1e9)",
     OptionTakes::kValue, "lp"},
    {"--highpass", "F", "highpass with this cut-off", OptionTakes::kValue,
     "hp"},
    {"--bandpass", "F1,F2",
     "bandpass between these band edges (88MHz,108MHz or 88MHz 108MHz)",
     OptionTakes::kValue, "bp band"},
    {"--bandstop", "F1,F2",
     "bandstop between these edges of its stop band, the 3 dB (or ripple) "
     "points; the notch at their geometric mean",
     OptionTakes::kValue, "bs notch bandreject"},
    // A bandpass of coupled resonators.
    {"--coupled", "top-c|top-l|shunt-c|auto",
     "with --bandpass of an all-pole response: build it of identical coupled "
     "resonators, shunt ones coupled by series capacitors (top-c) or "
     "inductors (top-l), or series ones coupled by shunt capacitors "
     "(shunt-c); auto takes the form whose smallest parts are largest",
     OptionTakes::kValue, "coupling resonators"},
    {"--inductor", "L",
     "with --coupled top-c, shunt-c or auto: the resonators' one inductor "
     "(default the E12 value of largest parts inside the range that builds)",
     OptionTakes::kValue, "lr"},
    {"--resonator-capacitor", "C",
     "with --coupled top-l or auto: the resonators' one capacitor",
     OptionTakes::kValue, "cr"},
    {"--touchstone", "FILE",
     "write the TOUCHSTONE circuit file ('-': standard output)",
     OptionTakes::kValue, "ckt"},
    {"--mmicad", "FILE", "write the MMICAD circuit file", OptionTakes::kValue},
    {"--spice", "FILE", "write the PSPICE circuit file", OptionTakes::kValue,
     "pspice cir"},
    {"--json", "",
     "print the inputs, the units and the components as JSON instead of the "
     "table",
     OptionTakes::kFlag},
    {"--response", "",
     "print S21 and S11 in dB at the cut-off or the band edges and around "
     "them, then the group delay and return loss (the built filter beside the "
     "design), the 3 dB edges, the insertion loss and the worst pass-band "
     "return loss",
     OptionTakes::kFlag},
    {"--plot", "FILE.svg",
     "write an SVG plot of S21 and S11, the pass band and the group delay "
     "across the sweep",
     OptionTakes::kValue, "svg"},
    {"--series", "E6|E12|E24|E48|E96|E192",
     "build with the nearest standard values of this series (nearest in log "
     "sense: E6 and 1.82 gives 2.2); the table shows designed, standard and "
     "the difference in percent",
     OptionTakes::kValue, "eseries"},
    {"--fit", "",
     "with --series: choose every part's standard value among its two "
     "neighbours together, for the largest worst margin of the mask as "
     "built (or, without a mask, the smallest departure from the design); "
     "the report shows rounding beside the fit",
     OptionTakes::kFlag},
    {"--retune", "",
     "with --series: fix the parts to standard values one at a time, most "
     "sensitive first (a coupled bandpass's common resonator part before "
     "all), re-tuning the free ones after each for the same goal as --fit",
     OptionTakes::kFlag},
    {"--fix", "L1,C2,...",
     "with --retune: the parts to fix first, in this order",
     OptionTakes::kValue},
    {"--q-inductor", "Q",
     "unloaded Q of the inductors, 1 to 1E6: a resistor 2 pi F L / Q in series "
     "with each",
     OptionTakes::kValue, "q ql"},
    {"--q-capacitor", "Q",
     "unloaded Q of the capacitors, 1 to 1E6: a conductance 2 pi F C / Q "
     "across each",
     OptionTakes::kValue, "qc"},
    {"--q-at", "F",
     "the frequency F at which the Q holds (default the cut-off, or a "
     "bandpass's centre; a prototype's 1 rad/s is 0.159155 Hz)",
     OptionTakes::kValue},
    {"--sweep", "F1:F2[:POINTS[:log|lin]]",
     "the frequencies of --plot, --s2p, the JSON and --response's table "
     "(default 401 points, log, "
     "a decade either side of the cut-off, or a third of the lower edge to 3 "
     "times the upper edge; a bandpass whose band holds fewer than 100 of "
     "them has its band swept by 101 evenly spaced points instead)",
     OptionTakes::kValue},
    {"--s2p", "FILE",
     "write the response across the sweep as a Touchstone S-parameter file "
     "('-': standard output)",
     OptionTakes::kValue, "sparameters"},
    {"--schematic", "FILE.svg",
     "write the ladder's schematic as SVG: the filter as built with --series "
     "or a Q option (designed values in brackets), else as designed",
     OptionTakes::kValue},
    {"--report", "FILE.html",
     "write one self-contained HTML page: the command line, the schematic, the "
     "components, the response plot and the files written",
     OptionTakes::kValue},
    // The analyses of the finished filter.
    {"--smith", "FILE.svg",
     "write S11 (and S22 where the terminations differ) across the sweep on "
     "a Smith chart as SVG, the pass band's edges marked; the built filter "
     "beside the design",
     OptionTakes::kValue, "smithchart"},
    {"--step", "FILE.svg",
     "write the step and impulse response as SVG, and print the rise time "
     "(10 to 90 %), the overshoot and the delay to 50 %",
     OptionTakes::kValue, "stepresponse impulse transient"},
    {"--sensitivity", "",
     "print, for +1 % of each part, the change of the band edges, the "
     "insertion loss and each mask band's worst point, sorted by influence; "
     "with a tolerance, each part's share of the failing trials",
     OptionTakes::kFlag, "tune tuning"},
    // The files for the bench: the parts to buy, the filter for a larger
    // simulation, the schematic for the CAD tool.
    {"--bom", "FILE.csv",
     "write the bill of materials as CSV: one row per distinct part, its "
     "references, quantity, value, series, tolerance and Q ('-': standard "
     "output)",
     OptionTakes::kValue, "bill parts partslist"},
    {"--subckt", "FILE.lib",
     "write the filter alone as a SPICE subcircuit .SUBCKT NAME IN OUT GND "
     "(no source, terminations or analysis; loss resistors with a Q option)",
     OptionTakes::kValue, "subcircuit lib"},
    {"--kicad", "FILE.kicad_sch",
     "write the filter as a KiCad 6 schematic, its symbols embedded",
     OptionTakes::kValue, "kicad_sch eeschema"},
    {"--kicad-losses", "",
     "with --kicad and a Q option: draw the loss resistors too (they model "
     "the parts' Q; left out by default)",
     OptionTakes::kFlag},
    // The mask to meet, --poles auto and the tolerance run.
    {"--pass", "F1:F2:DB",
     "mask: insertion loss at most DB from F1 to F2 (repeatable)",
     OptionTakes::kValues},
    {"--stop", "F1:F2:DB",
     "mask: attenuation at least DB from F1 to F2 (repeatable)",
     OptionTakes::kValues},
    {"--return-loss", "F1:F2:DB",
     "mask: return loss at least DB from F1 to F2 (repeatable)",
     OptionTakes::kValues},
    {"--tolerance", "P",
     "yield: every inductor and capacitor within this many percent, 0 to 50",
     OptionTakes::kValue},
    {"--tolerance-l", "P", "yield: the inductors' tolerance in percent",
     OptionTakes::kValue},
    {"--tolerance-c", "P", "yield: the capacitors' tolerance in percent",
     OptionTakes::kValue},
    {"--distribution", "uniform|normal",
     "yield: how the parts spread, uniform (the default) or normal (the "
     "tolerance is 3 sigma)",
     OptionTakes::kValue},
    {"--trials", "N",
     "yield: the number of trials, 1 to 10000000 (default 10000)",
     OptionTakes::kValue},
    {"--seed", "S",
     "yield: the seed of the trials' random numbers (default 1); the same seed "
     "gives the same result",
     OptionTakes::kValue},
    {"--jobs", "N", "yield: worker threads, 1 to 256 (default: every core)",
     OptionTakes::kValue},
    {"--min-yield", "P",
     "yield: exit status 3 when the yield is below P percent",
     OptionTakes::kValue},
};

// Works in stages: each given name is checked by itself, then the names are compared with one
// another and with the flags that print, and then they are copied into the request. The
// --kicad-losses test comes after the copying because it looks at the stored KiCad name.
void checkOutputs(const OptionWords& words, DesignRequest& options) {
  // option -> file name
  std::vector<std::pair<std::string, std::string>> outputs;
  // The order of this list decides which option a refusal names first, whatever the order on the
  // command line. A new file option has to be added here and in the copying loop below, or its
  // name would be neither checked nor stored.
  for (const char* name :
       {"--touchstone", "--mmicad", "--spice", "--plot", "--s2p", "--schematic",
        "--bom", "--subckt", "--kicad", "--report", "--smith", "--step"}) {
    if (!words.given(name)) continue;
    const std::string file = words.text(name);
    const bool picture =
        std::string(name) == "--schematic" || std::string(name) == "--report" ||
        std::string(name) == "--smith" || std::string(name) == "--step";
    const bool bench = std::string(name) == "--bom" ||
                       std::string(name) == "--subckt" ||
                       std::string(name) == "--kicad";
    // Three sets of naming rules apply: the picture and report options, the files for the bench,
    // and the rest. Within the rest, the last argument asks for an .svg ending for --plot alone.
    if (const std::string problem =
            picture ? pictureFileRefusal(name, file)
            : bench
                ? benchFileRefusal(name, file)
                : fileNameRefusal(name, file, std::string(name) == "--plot");
        !problem.empty()) {
      refuse(problem);
    }
    outputs.emplace_back(name, file);
  }
  std::string toStandardOutput;
  std::map<std::string, std::string> byFile;
  for (const auto& [name, file] : outputs) {
    // "-" is kept out of the map of file names. Two outputs sent to standard output would
    // otherwise be refused as naming the same file, which is not what the user did wrong.
    if (file == "-") {
      if (!toStandardOutput.empty()) {
        refuse(toStandardOutput + " - and " + name +
               " - both write to standard output; give one of them a file");
      }
      toStandardOutput = name;
      continue;
    }
    // emplace leaves an existing entry as it is, so it->second is the option that named the file
    // first. The texts are compared as typed: "lp.cir" and "./lp.cir" count as two names here.
    const auto [it, inserted] = byFile.emplace(file, name);
    if (!inserted) {
      refuse(it->second + " and " + name + " name the same file " +
             quoted(file));
    }
  }
  // These flags print to standard output as well, and their text would mix with the file written
  // there. With every output in a named file the test is skipped.
  if (!toStandardOutput.empty()) {
    for (const char* flag : {"--json", "--response", "--sensitivity"}) {
      if (words.given(flag)) {
        refuse(toStandardOutput + " - and " + flag +
               " both write to standard output; give the file a name");
      }
    }
  }
  // A "-" is copied like any other name, so whoever writes the output has to recognise it.
  for (const auto& [name, file] : outputs) {
    if (name == "--touchstone") options.outputs.touchstone = file;
    if (name == "--mmicad") options.outputs.mmicad = file;
    if (name == "--spice") options.outputs.spice = file;
    if (name == "--plot") options.outputs.plot = file;
    if (name == "--s2p") options.outputs.s2p = file;
    if (name == "--schematic") options.outputs.schematic = file;
    if (name == "--report") options.outputs.report = file;
    if (name == "--smith") options.outputs.smith = file;
    if (name == "--step") options.outputs.step = file;
    if (name == "--bom") options.outputs.bom = file;
    if (name == "--subckt") options.outputs.subckt = file;
    if (name == "--kicad") options.outputs.kicad = file;
  }
  if (words.flag("--kicad-losses")) {
    if (!options.outputs.kicad) {
      refuse(
          "--kicad-losses needs --kicad; it says what the KiCad schematic "
          "draws");
    }
    // Either Q option is enough, since either one brings loss resistors into the filter. What is
    // tested is whether the option was given; its value has been read by interpretBuilt before
    // this.
    if (!words.given("--q-inductor") && !words.given("--q-capacitor")) {
      refuse(
          "--kicad-losses needs --q-inductor or --q-capacitor; without "
          "them the filter has no loss resistors");
    }
    options.outputs.kicadLosses = true;
  }
  options.outputs.sensitivity = words.given("--sensitivity");
}

// A value read by one of the readers of built_options.h, or the refusal.
template <typename T>
T accepted(std::optional<T> value, const std::string& refusal) {
  // Callers pass the reader's result and the message it writes in the same call. That works
  // because `refusal` is a reference: the reader has run before this body starts, whichever
  // argument is evaluated first, so the text seen here is the finished one.
  if (!value) refuse(refusal);
  return *value;
}

// --series, --q-inductor, --q-capacitor, --q-at and --sweep.
void interpretBuilt(const OptionWords& words, DesignRequest& options) {
  // One string serves the readers below in turn. It is looked at when a reader returns nothing,
  // and such a reader has just written it. The order of the blocks matters: --fit and --retune
  // look at the series, --fix at --retune, and --q-at at the Q values, each stored by an earlier
  // block.
  std::string refusal;
  const auto givenOption = [&](const char* name) { return words.given(name); };
  if (givenOption("--series")) {
    options.built.series =
        accepted(seriesOption(words.text("--series"), refusal), refusal);
  }
  if (givenOption("--fit")) {
    if (!options.built.series) {
      refuse(
          "--fit needs --series; it chooses among the standard values of a "
          "series");
    }
    options.built.fit = true;
  }
  if (givenOption("--retune")) {
    if (!options.built.series) {
      refuse(
          "--retune needs --series; it fixes the parts to the standard "
          "values of a series");
    }
    // By this point --fit has been stored if it was given, so testing here catches the pair in
    // either order of typing.
    if (options.built.fit) {
      refuse("--fit and --retune are two ways of choosing; give one");
    }
    options.built.retune = true;
  }
  if (givenOption("--fix")) {
    if (!options.built.retune) {
      refuse("--fix needs --retune; it names the parts to fix first");
    }
    const std::string text = words.text("--fix");
    std::size_t start = 0;
    // The comparison is <= so that an empty last name is still seen. "L1,C2" gives L1 from 0 and
    // C2 from 3, then start becomes 6, past the size of 5, and the loop ends. "L1," reaches start
    // 3, equal to its size, cuts out an empty name and is refused, as is an empty text.
    while (start <= text.size()) {
      const std::size_t comma = std::min(text.find(',', start), text.size());
      const std::string name = text.substr(start, comma - start);
      if (name.empty()) refuse("--fix " + quoted(text) + " names no part");
      // Names are kept as typed and in order. Whether the ladder has such a part, or a name occurs
      // twice, is not tested here.
      options.built.fixOrder.push_back(name);
      start = comma + 1;
    }
  }
  if (givenOption("--q-inductor")) {
    options.built.inductorQ = accepted(
        qOption("--q-inductor", words.text("--q-inductor"), refusal), refusal);
  }
  if (givenOption("--q-capacitor")) {
    options.built.capacitorQ =
        accepted(qOption("--q-capacitor", words.text("--q-capacitor"), refusal),
                 refusal);
  }
  if (givenOption("--q-at")) {
    // Asks the stored values rather than the words, so both Q options have to be read before this
    // block.
    if (!options.built.lossy()) {
      refuse(
          "--q-at needs --q-inductor or --q-capacitor; it says at which "
          "frequency their Q holds");
    }
    options.built.qAtHertz =
        accepted(qAtOption(words.text("--q-at"), refusal), refusal);
  }
  if (givenOption("--sweep")) {
    options.sweep =
        accepted(sweepOption(words.text("--sweep"), refusal), refusal);
    // The sweep has been read by now, so a malformed one is reported ahead of a missing output.
    // Any one of these options is enough to give the sweep a use.
    if (!givenOption("--plot") && !givenOption("--s2p") &&
        !givenOption("--json") && !givenOption("--report") &&
        !givenOption("--response") && !givenOption("--smith")) {
      refuse(
          "--sweep sets the frequencies of --plot, --s2p, --json and "
          "--response; give one of them");
    }
  }
}

// The options given, among `names`, in the order of `names`.
std::vector<std::string> given(const OptionWords& words,
                               std::initializer_list<const char*> names) {
  // The result follows `names`, not the command line: "--values 1,2 --butterworth" yields
  // --butterworth first, and the refusals built from entries 0 and 1 name them in that order.
  std::vector<std::string> result;
  for (const char* name : names) {
    if (words.given(name)) result.emplace_back(name);
  }
  return result;
}

// The refusals of options that exclude each other: an option given twice,
// two responses, two transformations, --3db without --chebyshev, the
// elliptic stop band given twice or not at all (or without --elliptic).
void refuseConflicts(const CLI::App& app, const OptionWords& words) {
  // Each option at most once.
  for (const CLI::Option* option : app.get_options()) {
    // The mask options may be repeated, so they are exempt. The two words of "--bandpass 88MHz
    // 108MHz" were joined before the parse and count as one value; left apart, they could not be
    // told from a repeated option.
    if (option->count() > 1 && !isRepeatableSpecOption(option->get_name())) {
      refuse(option->get_name() + " is given more than once; give it once");
    }
  }
  const auto responses =
      given(words, {"--butterworth", "--chebyshev", "--values", "--bessel",
                    "--gaussian", "--legendre", "--elliptic"});
  // Passing this test is what lets readResponse use a plain if-else chain, where a second response
  // would be dropped without a word. Only the first two are named when there are more.
  if (responses.size() > 1) {
    refuse(responses[0] + " and " + responses[1] +
           " choose two responses; give one of --butterworth, --chebyshev, "
           "--bessel, --gaussian, --legendre, --elliptic or --values");
  }
  const auto transformations =
      given(words, {"--lowpass", "--highpass", "--bandpass", "--bandstop"});
  if (transformations.size() > 1) {
    refuse(transformations[0] + " and " + transformations[1] +
           " are two transformations; give at most one of --lowpass, "
           "--highpass, --bandpass or --bandstop");
  }
  if (words.flag("--3db") && !words.given("--chebyshev")) {
    refuse("--3db applies to --chebyshev only");
  }
  const auto stopOptions = given(words, {"--stop-db", "--stop-edge"});
  // Without --elliptic neither stop option may appear; with it exactly one must, as the order, the
  // ripple and one of the two determine the other.
  if (!words.given("--elliptic")) {
    if (!stopOptions.empty()) {
      refuse(stopOptions[0] + " applies to --elliptic only");
    }
  } else if (stopOptions.empty()) {
    refuse(
        "--elliptic needs its stop band: give --stop-db AS (the least "
        "attenuation) or --stop-edge F (where it begins)");
  } else if (stopOptions.size() > 1) {
    refuse(
        "--stop-db and --stop-edge both fix the elliptic stop band; give "
        "one of them, the other follows");
  }
}

// The response: --chebyshev, --values, a synthesized one, or Butterworth.
void readResponse(const OptionWords& words, bool polesGiven,
                  DesignRequest& options) {
  // Choosing no response, or --butterworth, matches no branch and leaves the request's initial
  // response in place. The synthesized responses are recorded in `options`, not in the prototype
  // request, whose response field they do not touch.
  PrototypeRequest& request = options.prototype;
  if (words.given("--chebyshev")) {
    request.response = words.flag("--3db")
                           ? PrototypeResponse::kChebyshevThreeDb
                           : PrototypeResponse::kChebyshevRippleBand;
    request.rippleDb = ripple(words.text("--chebyshev"), words.flag("--3db"));
  } else if (words.given("--values")) {
    request.response = PrototypeResponse::kTypedIn;
    const std::vector<std::string> texts = splitAt(words.text("--values"), ',');
    const auto count = static_cast<float>(texts.size());
    const std::string gives = "--values gives " + std::to_string(texts.size()) +
                              (texts.size() == 1 ? " value" : " values");
    // An exact float comparison is sound here, as both sides are small whole numbers. With
    // "--poles 5 --values 1,2,1" the count is 3 and the pair is refused. It needs poleCount to
    // have been stored already, which interpret does before this call.
    if (polesGiven && count != request.poleCount) {
      refuse(gives + " but --poles is " + echoed(words.text("--poles")) +
             "; give one value per pole");
    }
    // Has to precede typedValues, which writes one entry per text and relies on this limit.
    if (!(kFewestPoles <= count && count <= kMostPoles)) {
      refuse(gives + "; a prototype takes 2 to 20");
    }
    // The number of values becomes the pole count, so --poles can be left out with --values.
    request.poleCount = count;
    request.typedValues = typedValues(texts);
  } else if (words.flag("--bessel")) {
    options.synthesized = SynthesizedResponse::kBessel;
  } else if (words.flag("--gaussian")) {
    options.synthesized = SynthesizedResponse::kGaussian;
  } else if (words.flag("--legendre")) {
    options.synthesized = SynthesizedResponse::kLegendre;
  } else if (words.given("--elliptic")) {
    options.synthesized = SynthesizedResponse::kElliptic;
    // The ripple must be read first, since stopAttenuation compares --stop-db with it. A
    // --stop-edge waits for readTransformation, as it needs the band edges.
    options.ellipticRippleDb = ellipticRipple(words.text("--elliptic"));
    if (words.given("--stop-db")) {
      options.stopDb =
          stopAttenuation(words.text("--stop-db"), options.ellipticRippleDb,
                          words.text("--elliptic"));
    }
  }
}

// --first: the leading element, a choice only where the terminations are
// equal or the response is synthesized.
void readFirst(const OptionWords& words, DesignRequest& options) {
  PrototypeRequest& request = options.prototype;
  const bool synthesized = options.synthesized != SynthesizedResponse::kNone;

  // Depends on the ratio of load to source alone, so both resistances must have been read. With 50
  // and 75 ohms the ratio is 1.5; there the design fixes the first element, unless the response is
  // a synthesized one.
  const bool equalTerminations =
      leadingElementForLoad(request.rLoad / request.rSource) ==
      kUserChoosesLeadingElement;
  if (words.given("--first")) {
    // The word must match exactly, so "Series" is refused. This test comes before the one on
    // terminations, so a wrong word is reported even where --first would not be allowed.
    if (words.text("--first") != "series" && words.text("--first") != "shunt") {
      refuse("--first " + quoted(words.text("--first")) +
             " must be series or shunt");
    }
    if (!equalTerminations && !synthesized) {
      refuse(
          "--first needs equal terminations (--rs equal to --rl); with "
          "unequal ones the design fixes the leading element");
    }
    // The choice is stored twice, as the word and as the prototype's leading element, and the two
    // must agree.
    options.first = words.text("--first");
    request.leadingElement = words.text("--first") == "series"
                                 ? kSeriesInductorFirst
                                 : kShuntCapacitorFirst;
  }
}

// The transformation and its frequencies, and the elliptic stop edge in
// the band it makes.
void readTransformation(const OptionWords& words, DesignRequest& options) {
  // The chain can stop at the first match because refuseConflicts has refused a second
  // transformation. With none given, the request keeps its initial transformation and no frequency
  // is read.
  if (words.given("--lowpass")) {
    options.transformation = BandTransformation::kLowpass;
    options.cutoff = frequency("--lowpass", words.text("--lowpass"));
  } else if (words.given("--highpass")) {
    options.transformation = BandTransformation::kHighpass;
    options.cutoff = frequency("--highpass", words.text("--highpass"));
  } else if (words.given("--bandpass")) {
    options.transformation = BandTransformation::kBandpass;
    bandOption(options, "--bandpass", words.text("--bandpass"));
  } else if (words.given("--bandstop")) {
    options.transformation = BandTransformation::kBandstop;
    bandOption(options, "--bandstop", words.text("--bandstop"));
  }
  // Comes last because stopEdge measures the edge against the transformation, cut-off or band
  // edges set just above.
  if (words.given("--stop-edge")) {
    options.stopEdge = stopEdge(options, words.text("--stop-edge"));
  }
}

// --coupled and its resonator part: a bandpass of an all-pole response.
void readCoupled(const OptionWords& words, DesignRequest& options) {
  const bool inductor = words.given("--inductor");
  const bool capacitor = words.given("--resonator-capacitor");
  // A resonator part without --coupled is refused rather than ignored. Without any of these
  // options the request's coupled field is left as it was.
  if (!words.given("--coupled")) {
    if (inductor || capacitor) {
      refuse(std::string(inductor ? "--inductor" : "--resonator-capacitor") +
             " needs --coupled; it is the part every resonator shares");
    }
    return;
  }
  const std::string form = words.text("--coupled");
  // Collected in a local and stored in the last step, so the request does not receive a half-read
  // choice.
  DesignRequest::Coupled coupled;
  if (form == "auto") {
    coupled.automatic = true;
  } else if (form == "top-c") {
    coupled.form = CoupledForm::kTopC;
  } else if (form == "top-l") {
    coupled.form = CoupledForm::kTopL;
  } else if (form == "shunt-c") {
    coupled.form = CoupledForm::kShuntC;
  } else {
    refuse("--coupled " + quoted(form) +
           " must be top-c, top-l, shunt-c or auto");
  }
  // Needs the transformation and the response in the request, so readResponse and
  // readTransformation must have run.
  if (options.transformation != BandTransformation::kBandpass) {
    refuse(
        "--coupled builds a bandpass of coupled resonators; give "
        "--bandpass, not a lowpass, highpass, bandstop or prototype");
  }
  if (options.synthesized == SynthesizedResponse::kElliptic) {
    refuse(
        "--coupled builds all-pole filters; the transmission zeros of "
        "--elliptic have no place in its forms");
  }
  if (inductor && capacitor) {
    refuse(
        "--inductor and --resonator-capacitor both fix the resonators; "
        "give one of them");
  }
  // With "auto" the form has not been chosen yet and either part is acceptable, so `automatic` is
  // tested before `form`, which holds no choice of the user in that case.
  if (inductor && !coupled.automatic && coupled.form == CoupledForm::kTopL) {
    refuse(
        "--inductor applies to --coupled top-c and shunt-c; the top-l "
        "resonators share --resonator-capacitor");
  }
  // The mirror of the test above: "--coupled top-c --resonator-capacitor 100pF" is refused, and
  // the message repeats the form as typed.
  if (capacitor && !coupled.automatic && coupled.form != CoupledForm::kTopL) {
    refuse("--resonator-capacitor applies to --coupled top-l; the " + form +
           " resonators share --inductor");
  }
  // Reads either resonator part in its own unit with one range for both: "100pF" becomes 1E-10 and
  // passes, while "0" is a number but below 1E-15 and gets the range message.
  const auto part = [&](const char* option, std::string_view unit,
                        const char* what) {
    const std::string text = words.text(option);
    const std::optional<double> value =
        numberOf(option, text, true, unit, what);
    if (!value || !(*value >= 1e-15 && *value <= 1e3)) {
      refuseRange(option, text,
                  std::string("1E-15 to 1000 ") + std::string(unit));
    }
    return *value;
  };
  if (inductor) {
    coupled.inductor =
        part("--inductor", "H", "an inductance (such as 1uH or 470n)");
  }
  if (capacitor) {
    coupled.capacitor = part("--resonator-capacitor", "F",
                             "a capacitance (such as 100pF or 4.7n)");
  }
  options.coupled = coupled;
}

// The order of the calls is part of the logic. Conflicts go first, so the readers can assume at
// most one response and one transformation. The resistances precede readFirst, the pole count
// precedes readResponse, the transformation precedes readCoupled, and the built-filter options
// precede checkOutputs. Moving a call means checking which fields it reads.
DesignRequest interpret(const CLI::App& app, const OptionWords& words) {
  refuseConflicts(app, words);
  DesignRequest options;
  PrototypeRequest& request = options.prototype;
  if (words.given("--rs")) {
    request.rSource = resistance("--rs", words.text("--rs"));
  }
  if (words.given("--rl")) {
    request.rLoad = resistance("--rl", words.text("--rl"));
  }
  // "--poles auto": the mask's options choose the count.
  const bool polesAuto =
      words.given("--poles") && words.text("--poles") == "auto";
  // "auto" must match exactly; "Auto" goes to poleCount and is refused as no number. With "auto"
  // the request keeps its initial pole count, and readResponse is told that no count was given, so
  // --values is not compared with it.
  const bool polesGiven = words.given("--poles") && !polesAuto;
  if (polesGiven) request.poleCount = poleCount(words.text("--poles"));

  readResponse(words, polesGiven, options);
  readFirst(words, options);
  readTransformation(words, options);
  readCoupled(words, options);
  interpretBuilt(words, options);
  checkOutputs(words, options);
  // Reads the mask and yield options into options.spec. It is told whether the count is automatic
  // and whether the values were typed in, so the response must be settled first. It returns its
  // refusal as text, which is thrown here to join the others.
  if (std::string problem = interpretSpecOptions(
          words, polesAuto ? "auto" : "",
          request.response == PrototypeResponse::kTypedIn, options.spec);
      !problem.empty()) {
    refuse(problem);
  }
  options.outputs.json = words.flag("--json");
  options.outputs.response = words.flag("--response");
  return options;
}

}  // namespace

// The result carries one outcome: `error` for a refusal, `help` for a request for help, and
// `options` when neither is set. Exceptions from the parser and from the readers end here and do
// not reach the caller.
DesignCommandLine parseDesignCommand(
    const std::vector<std::string>& arguments) {
  CLI::App app{
      "Designs a lumped-element LC ladder filter as the interactive program "
      "does, and writes its circuit files.\nWithout a transformation the "
      "normalized lowpass prototype (1 ohm, 1 rad/s) is the result.",
      "korvel design"};
  app.footer(kExamples);
  OptionWords words;
  // No repeat policy is passed, unlike in the check command, because refuseConflicts counts the
  // repeats after the parse and words the refusal itself.
  words.addTo(app, kDesignOptions, arguments);

  DesignCommandLine result;
  if (std::string unknown =
          unknownOptionIn(kDesignOptions, arguments, "design");
      !unknown.empty()) {
    result.error = std::move(unknown);
    return result;
  }
  // "--bandpass 88MHz 108MHz": the two words become one value (and so for
  // --bandstop).
  std::vector<std::string> joined = arguments;
  // Joins when the word after the option has no comma and the one after that looks like a number.
  // From "--bandpass 88MHz 108MHz --json", the second word becomes "88MHz 108MHz" and the third is
  // erased. In "--bandpass 88MHz,108MHz 5" the comma prevents it, so the 5 is left over and
  // refused. The bound i + 2 keeps both look-ahead words inside the list, and is tested anew as
  // the list shrinks.
  for (std::size_t i = 0; i + 2 < joined.size(); ++i) {
    if ((joined[i] == "--bandpass" || joined[i] == "--bandstop") &&
        joined[i + 1].find(',') == std::string::npos &&
        looksLikeNumber(joined[i + 2])) {
      joined[i + 1] += " " + joined[i + 2];
      joined.erase(joined.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    }
  }
  // The pointers refer to the strings in `joined`, so they may be taken only after the joining,
  // which changes and moves those strings. `joined` must then stay as it is until the parse is
  // done.
  std::vector<const char*> argv{"korvel design"};
  for (const std::string& word : joined) argv.push_back(word.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
    // Called inside the try block so that a Refusal thrown by any reader ends in `error`. The
    // assignment is then not reached, and `options` stays as it was constructed.
    result.options = interpret(app, words);
  } catch (const CLI::CallForHelp&) {
    result.help = app.help();
  } catch (const CLI::ExtrasError&) {
    result.error = strayArgumentRefusal(firstStray(app));
  } catch (const CLI::ParseError& error) {
    // Must stay below the handlers for CallForHelp and ExtrasError, which are kinds of ParseError
    // and would be caught here first. Its text is CLI11's own, for example for an option without
    // its value.
    result.error = error.what();
  } catch (const Refusal& refusal) {
    result.error = refusal.message;
  }
  return result;
}

}  // namespace korvel::cli
