/*
 * Turns the words typed after "korvel design" into a checked DesignRequest, the help text or a
 * one-line refusal. parseDesignCommand registers the options with CLI11, which fills RawOptions
 * with plain strings and flags; interpret then settles which options may stand together and passes
 * the texts to the small readers, such as frequency or poleCount. Those readers throw Refusal
 * through refuse, and parseDesignCommand catches it and stores its message. Order matters in
 * interpret, because later readers rely on fields set by earlier ones: --stop-edge needs the
 * transformation and --q-at needs the Q options. The functions outside the unnamed namespaces that
 * word refusals return text instead of throwing, with an empty string for no problem where there
 * may be none.
 */
#include "cli/design_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <map>
#include <string_view>

#include "cli/built_filter.h"
#include "cli/mask_options.h"
#include "cli/option_words.h"
#include "cli/picture_options.h"
#include "cli/report.h"
#include "core/ladder/prototype_ladders.h"
#include "core/transform/transformations.h"
#include "numtext/engineering_number.h"

namespace korvel::cli {
namespace {

// The footer of the help text. Its rounding example works out as follows: the geometric mean of
// 1.5 and 2.2 is about 1.817, so 1.82 goes up to 2.2, though the arithmetic mean of 1.85 would
// have sent it down to 1.5.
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
    "filter as built.\n";

// A refusal: the one line the user sees.
struct Refusal {
  std::string message;
};

// The noreturn mark matters to the readers below: after a refused check they go on to use the
// value as present, without an else branch.
[[noreturn]] void refuse(std::string message) {
  throw Refusal{std::move(message)};
}

std::string quoted(const std::string& text) { return "'" + echoed(text) + "'"; }

// Keeps empty parts, so "1,,2" gives three parts and an empty text gives one empty part. The
// number readers and the count checks then judge them. For the last part comma is npos, and substr
// cuts the oversized length at the end of the text.
std::vector<std::string> splitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// The band edges of --bandpass: "88MHz,108MHz", or the two words
// "88MHz 108MHz" joined by a blank when they came as two arguments.
std::vector<std::string> bandEdges(const std::string& text) {
  // A comma anywhere decides the split, and blanks then stay inside the parts. Otherwise each
  // single blank separates, so two blanks in a row give an empty middle edge and a count of three,
  // which bandOption refuses.
  if (text.find(',') != std::string::npos) return splitCommas(text);
  std::vector<std::string> edges;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = text.find(' ', start);
    edges.push_back(text.substr(start, blank - start));
    if (blank == std::string::npos) return edges;
    start = blank + 1;
  }
}

// Sorts the text three ways: not a resistance at all, a number outside the limits, or a usable
// value. The reader gives no value in the first case and also for a number it cannot hold, so
// isOutOfRangeNumber picks the message. The other number readers below follow the same pattern.
float resistance(const std::string& option, const std::string& text) {
  const std::optional<double> value = readEngineeringNumber(text, "ohm");
  if (!value && !isOutOfRangeNumber(text, "ohm")) {
    refuse(option + " " + quoted(text) +
           " is not a resistance (such as 50, 75 or 1k)");
  }
  // The range is tested on the float that is returned, so rounding cannot carry the result past a
  // limit after the test. The 0.0f only fills the variable when there is no value; the next check
  // refuses that case.
  const auto ohms = value ? static_cast<float>(*value) : 0.0f;
  // Written as a negated "inside the range", so that a NaN, for which each comparison is false, is
  // refused too.
  if (!value || !(kLowestResistance <= ohms && ohms <= kHighestResistance)) {
    refuse(option + " " + echoed(text) +
           " is out of range; use 0.001 to 1E9 ohms (0.001 to 1G)");
  }
  return ohms;
}

// Returns hertz as a float, checked after the narrowing as in resistance. The option name is
// passed in because the cut-offs, the band edges and --stop-edge share this reader and its limits.
float frequency(const std::string& option, const std::string& text) {
  const std::optional<double> value = readEngineeringNumber(text, "Hz");
  if (!value && !isOutOfRangeNumber(text, "Hz")) {
    refuse(option + " " + quoted(text) +
           " is not a frequency (such as 100MHz, 2.4G, 15k or 1e9)");
  }
  const auto hertz = value ? static_cast<float>(*value) : 0.0f;
  if (!value || !(kLowestFrequency <= hertz && hertz <= kHighestFrequency)) {
    refuse(option + " " + echoed(text) +
           " is out of range; use 0.001 Hz to 1E12 Hz (1mHz to 1THz)");
  }
  return hertz;
}

// Returns the count as a float that is known to be whole. The word "auto" must not reach this
// function; interpret sorts it out first.
float poleCount(const std::string& text) {
  const std::optional<double> value = readPlainNumber(text);
  if (!value && !isOutOfRangeNumber(text)) {
    refuse("--poles " + quoted(text) + " is not a number");
  }
  const auto n = value ? static_cast<float>(*value) : 0.0f;
  // The range comes before the whole-number test, so 20.5 is called out of range while 2.5 is told
  // that it is not whole.
  if (!value || !(kFewestPoles <= n && n <= kMostPoles)) {
    refuse("--poles " + echoed(text) + " is out of range; use 2 to 20");
  }
  if (!isWholeNumber(n)) {
    refuse("--poles " + echoed(text) + " is not a whole number; use 2 to 20");
  }
  return n;
}

// The threeDb flag adds a second, tighter limit to the usual range: a ripple of 5 dB passes
// without --3db and is refused with it.
float ripple(const std::string& text, bool threeDb) {
  const std::optional<double> value = readPlainNumber(text, "dB");
  if (!value && !isOutOfRangeNumber(text, "dB")) {
    refuse("--chebyshev " + quoted(text) + " is not a ripple in dB");
  }
  const auto db = value ? static_cast<float>(*value) : 0.0f;
  if (!value || !(kSmallestRipple <= db && db <= kLargestRipple)) {
    refuse("--chebyshev " + echoed(text) +
           " is out of range; use 0.0001 to 10 dB");
  }
  // The limit of 3.0103 dB is 10 log10(2), the ripple at which the ripple factor reaches 1. With a
  // larger ripple the response is already more than 3 dB down inside the ripple band, so no 3 dB
  // point lies beyond its edge.
  if (threeDb && !hasThreeDbFrequency(rippleFactor(db))) {
    refuse("--chebyshev " + echoed(text) +
           " is too large for --3db; a 3 dB design takes at most 3.0103 dB");
  }
  return db;
}

// The elliptic passband ripple: what the synthesis takes, 0.001 to 10 dB.
double ellipticRipple(const std::string& text) {
  // Stays in double from the text to the result, unlike the --chebyshev ripple, and has its own
  // lower limit of 0.001 dB.
  const std::optional<double> value = readPlainNumber(text, "dB");
  if (!value && !isOutOfRangeNumber(text, "dB")) {
    refuse("--elliptic " + quoted(text) + " is not a ripple in dB");
  }
  if (!value || !(0.001 <= *value && *value <= 10)) {
    refuse("--elliptic " + echoed(text) +
           " is out of range; use 0.001 to 10 dB");
  }
  return *value;
}

// The least stop-band attenuation: above the ripple, at most 300 dB.
double stopAttenuation(const std::string& text, double rippleDb,
                       const std::string& rippleText) {
  // rippleDb must already have passed ellipticRipple; rippleText is the same ripple as typed and
  // serves only the message.
  const std::optional<double> value = readPlainNumber(text, "dB");
  if (!value && !isOutOfRangeNumber(text, "dB")) {
    refuse("--stop-db " + quoted(text) + " is not an attenuation in dB");
  }
  // Tested before the upper limit so that a low value gets the message that explains the relation:
  // with --elliptic 0.5, a --stop-db of 0.5 or less ends here, while 301 goes on to the range
  // refusal.
  if (value && *value <= rippleDb) {
    refuse("--stop-db " + echoed(text) + " must exceed the ripple " +
           echoed(rippleText) +
           " dB of --elliptic; the stop band lies below the passband");
  }
  if (!value || !(*value <= 300)) {
    refuse("--stop-db " + echoed(text) +
           " is out of range; use more than the ripple, up to 300 dB");
  }
  return *value;
}

// The two edges of --bandpass or --bandstop, as one word "88MHz,108MHz"
// or as two words, in order.
void bandOption(DesignRequest& options, const std::string& option,
                const std::string& text) {
  // Writes the edges straight into the request before comparing them. That does no harm on a
  // refusal, since the exception discards the whole request.
  const std::vector<std::string> edges = bandEdges(text);
  if (edges.size() != 2) {
    refuse(option + " " + quoted(text) +
           " needs two band edges, such as 88MHz,108MHz or 88MHz 108MHz");
  }
  options.lowerEdge = frequency(option, edges[0]);
  options.upperEdge = frequency(option, edges[1]);
  // Compares the edges after they were rounded to float, so two that differ only below float
  // precision count as equal and are refused. Near 100 MHz neighbouring floats are 8 Hz apart, so
  // 100MHz,100.000001MHz is refused. Equal edges would give a band of no width.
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
  // Without a transformation the result is in rad/s, in all other cases it is in hertz; the reader
  // of stopEdge has to look at the transformation to know which. The transformation and its
  // cut-off or edges must therefore be set before this call.
  if (options.transformation == BandTransformation::kNone) {
    const std::optional<double> value = readPlainNumber(text, "rad/s");
    if (!value && !isOutOfRangeNumber(text, "rad/s")) {
      refuse("--stop-edge " + quoted(text) +
             " is not a frequency in rad/s; a prototype's cut-off is 1");
    }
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
  std::optional<FrequencyBand> band;
  std::string side;
  // Each case supplies the band to map with and the words for the refusal. The kNone label only
  // completes the list of enumerators, since that case has returned above.
  switch (options.transformation) {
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
  // Mapping the edge back to the prototype's frequency lets one test serve the four
  // transformations: the stop band is where the prototype frequency exceeds 1. The upper bound
  // keeps out a bandstop's centre, where the mapping grows without limit.
  const double omega = prototypeFrequency(*band, hertz);
  if (!(omega > 1 && omega < 1E12)) {
    refuse("--stop-edge " + echoed(text) + " must lie " + side);
  }
  return hertz;
}

// The typed-in values g(1..N).
PrototypeValues typedValues(const std::vector<std::string>& texts) {
  // The values sit at index 1 to N and index 0 keeps its zero, so that the index matches the g
  // number in the messages. The caller must have checked that there are at most 20 texts, as
  // nothing here bounds the index.
  PrototypeValues values{};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string label = "G(" + std::to_string(i + 1) + ")";
    const std::optional<double> value = readPlainNumber(texts[i]);
    if (!value && !isOutOfRangeNumber(texts[i])) {
      refuse("--values: " + label + " " + quoted(texts[i]) +
             " is not a number");
    }
    // An empty part, as from "1,,2", is judged as text by the check above; this one is for numbers
    // that cannot serve as an element value, such as 0.
    if (!value || !isUsableElementValue(*value)) {
      refuse("--values: " + label + "=" + echoed(texts[i]) +
             " is out of range; use values above 0");
    }
    values[i + 1] = *value;
  }
  return values;
}

// The letters of an option name that say which it is: no dashes or
// underscores, lower case: "--Low-Pass" -> "lowpass".
std::string normalizedOption(std::string_view name) {
  std::string letters;
  for (const char c : name) {
    if (c == '-' || c == '_') continue;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold for bytes outside ASCII.
    letters.push_back(
        static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return letters;
}

// Counts the fewest single-letter insertions, deletions and replacements that turn a into b;
// "chebishev" and "chebyshev" are 1 apart. A single row of the usual table is kept, and after
// round i, row[j] is the distance from the first i letters of a to the first j of b.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous round's value of row[j - 1], which has been overwritten by the time
    // row[j] needs it. Hence above is saved before row[j] changes and handed on afterwards.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Words people try for an option, by what they mean.
constexpr std::pair<const char*, const char*> kAliases[] = {
    {"ripple", "chebyshev"},
    {"cheby", "chebyshev"},
    {"cheb", "chebyshev"},
    {"chebychev", "chebyshev"},
    {"tschebyscheff", "chebyshev"},
    {"butter", "butterworth"},
    {"maxflat", "butterworth"},
    {"order", "poles"},
    {"n", "poles"},
    {"pole", "poles"},
    {"source", "rs"},
    {"rsource", "rs"},
    {"load", "rl"},
    {"rload", "rl"},
    {"lp", "lowpass"},
    {"hp", "highpass"},
    {"bp", "bandpass"},
    {"bs", "bandstop"},
    {"notch", "bandstop"},
    {"bandreject", "bandstop"},
    {"cauer", "elliptic"},
    {"ellip", "elliptic"},
    {"thomson", "bessel"},
    {"stopband", "stopdb"},
    {"attenuation", "stopdb"},
    {"band", "bandpass"},
    {"g", "values"},
    {"gvalues", "values"},
    {"svg", "plot"},
    {"pspice", "spice"},
    {"cir", "spice"},
    {"ckt", "touchstone"},
    {"sparameters", "s2p"},
    {"eseries", "series"},
    {"q", "qinductor"},
    {"ql", "qinductor"},
    {"qc", "qcapacitor"},
    {"3dbcutoff", "3db"},
};

// A value that looks like a frequency's start: a digit, or a point or sign
// before one.
bool looksLikeNumber(const std::string& text) {
  // Steps over one sign and one point, then asks for a digit: "-.5" moves i to 2 and finds the 5.
  // A lone "-" or "." runs out of text and is no number.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

// An argument that is an option's name rather than a value: "-x", "--x",
// not "-", "-5" or "-.5".
bool isOptionWord(const std::string& text) {
  // A lone "-" is a value because it stands for standard output as a file name, and "--" is the
  // end-of-options mark.
  return text.size() >= 2 && text[0] == '-' && !looksLikeNumber(text) &&
         text != "--";
}

}  // namespace

// Looks for the option that was meant in three passes, each used only if the one before found
// nothing: the same letters apart from case, dashes and underscores, then an alias, then the
// nearest spelling. The command name is used only to point to its help.
std::string unknownOptionRefusal(const std::string& option,
                                 const std::vector<OptionName>& known,
                                 const std::string& command) {
  // Drops an "=value" part so that only the name is compared. Without an equals sign find gives
  // npos and the whole text is kept.
  const std::string word = normalizedOption(option.substr(0, option.find('=')));
  const OptionName* best = nullptr;
  for (const OptionName& name : known) {
    if (normalizedOption(name.name) == word) best = &name;
  }
  for (const auto& [alias, meant] : kAliases) {
    // An alias counts only if the option it means is among the known ones, so a command without
    // that option is not told to use it. The second word of each pair must be in normalized form,
    // such as "stopdb", or it would never match.
    if (best != nullptr || word != alias) continue;
    for (const OptionName& name : known) {
      if (normalizedOption(name.name) == meant) best = &name;
    }
  }
  if (best == nullptr) {
    // Allows up to a third of the word's letters to be wrong, and at least one. The added 1
    // belongs to the strict comparison below: a word of 9 letters starts nearest at 4, so 3 edits
    // still pass. On a tie the option listed first wins.
    std::size_t nearest = std::max<std::size_t>(1, word.size() / 3) + 1;
    for (const OptionName& name : known) {
      const std::size_t d = editDistance(word, normalizedOption(name.name));
      if (d < nearest) {
        nearest = d;
        best = &name;
      }
    }
  }
  const std::string shown = echoed(option);
  if (best == nullptr) {
    return shown + " is not an option; see korvel " + command + " --help";
  }
  return shown + " is not an option; did you mean " + best->name +
         (best->typeName.empty() ? "" : " " + best->typeName) + "?";
}

// Returns the refusal, or an empty string for a usable name. Only the text of the name is looked
// at; the file system is not touched. The plot flag adds the demand for an .svg ending.
std::string fileNameRefusal(const std::string& option, const std::string& name,
                            bool plot) {
  // Covers the empty name as well as one of blanks only. The calls to front and back below need at
  // least one character, so this test has to come first.
  if (name.find_first_not_of(' ') == std::string::npos) {
    return option + " needs a file name";
  }
  if (name.front() == ' ' || name.back() == ' ') {
    return option + " " + quoted(name) +
           ": a file name may not begin or end with a blank";
  }
  for (const char c : name) {
    const auto code = static_cast<unsigned char>(c);
    // Through the unsigned cast, bytes from 0x80 up, as in UTF-8 names, count as large codes and
    // pass. As negative char values they would fall below 0x20.
    if (code < 0x20 || code == 0x7F) {
      return option + " " + quoted(name) +
             ": a file name may not hold a control character";
    }
  }
  if (plot && name != "-") {
    // A name of fewer than four characters would make the start position wrap around, so it is
    // given an empty ending, which then fails. The ending is compared in lower case, so "LP.SVG"
    // is accepted, and "-" for standard output needs no ending.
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

// Meant for use after a parse has failed with leftover arguments, which CLI11 keeps in the app.
// Gives an empty string when nothing is left over.
std::string firstStray(const CLI::App& app) {
  const std::vector<std::string> left = app.remaining();
  return left.empty() ? std::string() : left.front();
}

namespace {

std::vector<OptionName> optionNames(const CLI::App& app) {
  std::vector<OptionName> names;
  for (const CLI::Option* option : app.get_options()) {
    std::string type = option->get_type_name();
    // An option that can stand without a value, as a flag does, is suggested without a type word:
    // "did you mean --json?", but "did you mean --rs OHMS?".
    if (option->get_expected_min() == 0) type.clear();
    for (const std::string& name : option->get_lnames()) {
      names.push_back({"--" + name, type});
    }
  }
  return names;
}

}  // namespace

// Checks the arguments against the registered names without parsing them, so it must run after the
// last option has been added. Returns the refusal for the first unknown name, or an empty string.
std::string unknownOptionIn(const CLI::App& app,
                            const std::vector<std::string>& arguments,
                            const std::string& command) {
  std::vector<std::string> known;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) {
      known.push_back("--" + name);
    }
    for (const std::string& name : option->get_snames()) {
      known.push_back("-" + name);
    }
  }
  for (const std::string& argument : arguments) {
    // After "--" the arguments are no longer options, so their dashes mean nothing.
    if (argument == "--") break;
    // Negative numbers and the "-" of standard output are passed over here. A value that starts
    // with a dash and a letter does count as an option name, even right after an option that takes
    // a value.
    if (!isOptionWord(argument)) continue;
    // "--rs=50" is looked up as "--rs", but the full argument goes to the refusal so that the user
    // sees what was typed.
    const std::string name = argument.substr(0, argument.find('='));
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      return unknownOptionRefusal(argument, optionNames(app), command);
    }
  }
  return "";
}

std::string strayArgumentRefusal(const std::string& argument) {
  return "unexpected argument " + quoted(argument) +
         "; each value follows its option, such as --spice " + echoed(argument);
}

namespace {

// The values as typed, bound by reference to the CLI11 options, so the object has to live through
// the parse. An empty string does not show that an option was absent; the code asks the app for
// the option's count instead.
struct RawOptions {
  std::string rs, rl, poles, chebyshev, values, first;
  std::string lowpass, highpass, bandpass, bandstop;
  std::string elliptic, stopDb, stopEdge;
  std::string touchstone, mmicad, spice, plot, s2p;
  std::string schematic, report;
  std::string series, qInductor, qCapacitor, qAt, sweep;
  bool butterworth = false, threeDb = false, json = false, response = false;
  bool bessel = false, gaussian = false, legendre = false;
};

// Works in three steps: check each name by itself, look for clashes between them, and only then
// store them in the request. The list of names fixes the order, so a clash message names the
// options in that order and not as typed.
void checkOutputs(const CLI::App& app, DesignRequest& options) {
  // option -> file name
  std::vector<std::pair<std::string, std::string>> outputs;
  for (const char* name : {"--touchstone", "--mmicad", "--spice", "--plot",
                           "--s2p", "--schematic", "--report"}) {
    const CLI::Option* option = app.get_option(name);
    if (option->count() == 0) continue;
    const std::string file = option->as<std::string>();
    const bool picture =
        std::string(name) == "--schematic" || std::string(name) == "--report";
    if (const std::string problem =
            picture
                ? pictureFileRefusal(name, file)
                : fileNameRefusal(name, file, std::string(name) == "--plot");
        !problem.empty()) {
      refuse(problem);
    }
    outputs.emplace_back(name, file);
  }
  std::string toStandardOutput;
  std::map<std::string, std::string> byFile;
  for (const auto& [name, file] : outputs) {
    // Standard output can take only one document, so the first option that names "-" is remembered
    // and a second one is refused. These entries stay out of byFile, which is for real files.
    if (file == "-") {
      if (!toStandardOutput.empty()) {
        refuse(toStandardOutput + " - and " + name +
               " - both write to standard output; give one of them a file");
      }
      toStandardOutput = name;
      continue;
    }
    // emplace leaves an existing entry alone, so it->second is the option that claimed the file
    // first. With --spice a.cir --touchstone a.cir the refusal reads "--touchstone and --spice
    // name the same file".
    const auto [it, inserted] = byFile.emplace(file, name);
    if (!inserted) {
      refuse(it->second + " and " + name + " name the same file " +
             quoted(file));
    }
  }
  // --json and --response print to standard output as well, and their text would run into the
  // document written there.
  if (!toStandardOutput.empty()) {
    for (const char* flag : {"--json", "--response"}) {
      if (app.get_option(flag)->count() > 0) {
        refuse(toStandardOutput + " - and " + flag +
               " both write to standard output; give the file a name");
      }
    }
  }
  for (const auto& [name, file] : outputs) {
    if (name == "--touchstone") options.outputs.touchstone = file;
    if (name == "--mmicad") options.outputs.mmicad = file;
    if (name == "--spice") options.outputs.spice = file;
    if (name == "--plot") options.outputs.plot = file;
    if (name == "--s2p") options.outputs.s2p = file;
    if (name == "--schematic") options.outputs.schematic = file;
    if (name == "--report") options.outputs.report = file;
  }
}

// A value read by one of the readers of built_options.h, or the refusal.
template <typename T>
T accepted(std::optional<T> value, const std::string& refusal) {
  // The refusal has to be taken by reference. The callers pass a reader's call and the string that
  // this call fills as arguments of one call, whose order of evaluation is not fixed; a copy could
  // be made before the reader has written its message.
  if (!value) refuse(refusal);
  return *value;
}

// --series, --q-inductor, --q-capacitor, --q-at and --sweep.
void interpretBuilt(const CLI::App& app, const RawOptions& raw,
                    DesignRequest& options) {
  // Shared by the readers below, which put their message here when they return no value.
  std::string refusal;
  const auto givenOption = [&](const char* name) {
    return app.get_option(name)->count() > 0;
  };
  if (givenOption("--series")) {
    options.built.series = accepted(seriesOption(raw.series, refusal), refusal);
  }
  if (givenOption("--q-inductor")) {
    options.built.inductorQ =
        accepted(qOption("--q-inductor", raw.qInductor, refusal), refusal);
  }
  if (givenOption("--q-capacitor")) {
    options.built.capacitorQ =
        accepted(qOption("--q-capacitor", raw.qCapacitor, refusal), refusal);
  }
  if (givenOption("--q-at")) {
    // Asks the request rather than the command line, so both Q options must have been stored
    // before this point. --q-at 10MHz by itself is refused, because there is no Q for it to apply
    // to.
    if (!options.built.lossy()) {
      refuse(
          "--q-at needs --q-inductor or --q-capacitor; it says at which "
          "frequency their Q holds");
    }
    options.built.qAtHertz = accepted(qAtOption(raw.qAt, refusal), refusal);
  }
  if (givenOption("--sweep")) {
    options.sweep = accepted(sweepOption(raw.sweep, refusal), refusal);
    // A sweep is refused unless some output makes use of it. --report counts too, as its page
    // carries the response plot.
    if (!givenOption("--plot") && !givenOption("--s2p") &&
        !givenOption("--json") && !givenOption("--report")) {
      refuse(
          "--sweep sets the frequencies of --plot, --s2p and --json; give one "
          "of them");
    }
  }
}

// The options given, among `names`, in the order of `names`.
std::vector<std::string> given(const CLI::App& app,
                               std::initializer_list<const char*> names) {
  // get_option throws for a name that was never registered, so the names passed in must match
  // those in parseDesignCommand or addSpecOptions.
  std::vector<std::string> result;
  for (const char* name : names) {
    if (app.get_option(name)->count() > 0) result.emplace_back(name);
  }
  return result;
}

// Settles repeated and conflicting options before it reads the values, so --lowpass x --highpass y
// is refused for the conflict and not for the bad numbers. After that the order of the blocks
// follows what each needs from the ones before.
DesignRequest interpret(const CLI::App& app, const RawOptions& raw,
                        const RawSpecOptions& rawSpec) {
  // Each option at most once.
  for (const CLI::Option* option : app.get_options()) {
    // The parser itself lets a repeated option through because of its take-last policy, so this
    // loop is what refuses --rs 50 --rs 75. The repeatable mask options are exempt.
    if (option->count() > 1 && !isRepeatableSpecOption(option->get_name())) {
      refuse(option->get_name() + " is given more than once; give it once");
    }
  }
  const auto responses =
      given(app, {"--butterworth", "--chebyshev", "--values", "--bessel",
                  "--gaussian", "--legendre", "--elliptic"});
  // The first two in list order are enough for the message, even if three or more were given. The
  // if-else chain further down relies on at most one response being left after this check.
  if (responses.size() > 1) {
    refuse(responses[0] + " and " + responses[1] +
           " choose two responses; give one of --butterworth, --chebyshev, "
           "--bessel, --gaussian, --legendre, --elliptic or --values");
  }
  const auto transformations =
      given(app, {"--lowpass", "--highpass", "--bandpass", "--bandstop"});
  if (transformations.size() > 1) {
    refuse(transformations[0] + " and " + transformations[1] +
           " are two transformations; give at most one of --lowpass, "
           "--highpass, --bandpass or --bandstop");
  }
  if (raw.threeDb && app.get_option("--chebyshev")->count() == 0) {
    refuse("--3db applies to --chebyshev only");
  }
  const auto stopOptions = given(app, {"--stop-db", "--stop-edge"});
  // The elliptic design needs exactly one of the two stop-band options: with none the stop band is
  // open, with both it is fixed twice. Without --elliptic neither makes sense.
  if (app.get_option("--elliptic")->count() == 0) {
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

  DesignRequest options;
  // A reference, so that what is written to request lands in options.prototype.
  PrototypeRequest& request = options.prototype;
  if (app.get_option("--rs")->count() > 0) {
    request.rSource = resistance("--rs", raw.rs);
  }
  if (app.get_option("--rl")->count() > 0) {
    request.rLoad = resistance("--rl", raw.rl);
  }
  // "--poles auto": the mask's options choose the count.
  const bool polesAuto =
      app.get_option("--poles")->count() > 0 && raw.poles == "auto";
  // "auto" does not count as a given number: request.poleCount keeps its default here, and the
  // word is passed on to interpretSpecOptions near the end.
  const bool polesGiven = app.get_option("--poles")->count() > 0 && !polesAuto;
  if (polesGiven) request.poleCount = poleCount(raw.poles);

  // --butterworth has no branch of its own; like giving no response at all, it leaves the defaults
  // of the request in place.
  if (app.get_option("--chebyshev")->count() > 0) {
    request.response = raw.threeDb ? PrototypeResponse::kChebyshevThreeDb
                                   : PrototypeResponse::kChebyshevRippleBand;
    request.rippleDb = ripple(raw.chebyshev, raw.threeDb);
  } else if (app.get_option("--values")->count() > 0) {
    request.response = PrototypeResponse::kTypedIn;
    const std::vector<std::string> texts = splitCommas(raw.values);
    const auto count = static_cast<float>(texts.size());
    const std::string gives = "--values gives " + std::to_string(texts.size()) +
                              (texts.size() == 1 ? " value" : " values");
    // Only a number given with --poles can contradict the list: --poles 5 --values 1,2,1 compares
    // 3 with 5 and is refused. Without --poles, or with "auto", the length of the list sets the
    // count.
    if (polesGiven && count != request.poleCount) {
      refuse(gives + " but --poles is " + echoed(raw.poles) +
             "; give one value per pole");
    }
    // Has to come before typedValues, which writes one entry per text and relies on this limit.
    if (!(kFewestPoles <= count && count <= kMostPoles)) {
      refuse(gives + "; a prototype takes 2 to 20");
    }
    request.poleCount = count;
    request.typedValues = typedValues(texts);
  } else if (raw.bessel) {
    options.synthesized = SynthesizedResponse::kBessel;
  } else if (raw.gaussian) {
    options.synthesized = SynthesizedResponse::kGaussian;
  } else if (raw.legendre) {
    options.synthesized = SynthesizedResponse::kLegendre;
  } else if (app.get_option("--elliptic")->count() > 0) {
    options.synthesized = SynthesizedResponse::kElliptic;
    options.ellipticRippleDb = ellipticRipple(raw.elliptic);
    // stopAttenuation compares with the ripple stored just above. --stop-edge cannot be read yet,
    // because the transformation is not known at this point.
    if (app.get_option("--stop-db")->count() > 0) {
      options.stopDb =
          stopAttenuation(raw.stopDb, options.ellipticRippleDb, raw.elliptic);
    }
  }
  const bool synthesized = options.synthesized != SynthesizedResponse::kNone;

  const bool equalTerminations =
      leadingElementForLoad(request.rLoad / request.rSource) ==
      kUserChoosesLeadingElement;
  // Uses the terminations and the response settled above. With --rs 50 --rl 75, --first series is
  // refused for a Chebyshev design but accepted with --bessel, because the synthesized responses
  // leave the choice open.
  if (app.get_option("--first")->count() > 0) {
    if (raw.first != "series" && raw.first != "shunt") {
      refuse("--first " + quoted(raw.first) + " must be series or shunt");
    }
    if (!equalTerminations && !synthesized) {
      refuse(
          "--first needs equal terminations (--rs equal to --rl); with "
          "unequal ones the design fixes the leading element");
    }
    options.first = raw.first;
    request.leadingElement =
        raw.first == "series" ? kSeriesInductorFirst : kShuntCapacitorFirst;
  }

  // At most one of these was given, so the order of the branches has no effect. If none was, the
  // transformation keeps its default and the prototype itself is the result.
  if (app.get_option("--lowpass")->count() > 0) {
    options.transformation = BandTransformation::kLowpass;
    options.cutoff = frequency("--lowpass", raw.lowpass);
  } else if (app.get_option("--highpass")->count() > 0) {
    options.transformation = BandTransformation::kHighpass;
    options.cutoff = frequency("--highpass", raw.highpass);
  } else if (app.get_option("--bandpass")->count() > 0) {
    options.transformation = BandTransformation::kBandpass;
    bandOption(options, "--bandpass", raw.bandpass);
  } else if (app.get_option("--bandstop")->count() > 0) {
    options.transformation = BandTransformation::kBandstop;
    bandOption(options, "--bandstop", raw.bandstop);
  }
  // Must follow the transformation block, since stopEdge chooses the unit and the permitted side
  // from the transformation and its edges.
  if (app.get_option("--stop-edge")->count() > 0) {
    options.stopEdge = stopEdge(options, raw.stopEdge);
  }

  interpretBuilt(app, raw, options);
  checkOutputs(app, options);
  // Fills options.spec and returns a message instead of throwing, so the message is turned into a
  // Refusal here. It is told whether the pole count is left to the mask and whether the element
  // values were typed in.
  if (std::string problem = interpretSpecOptions(
          app, rawSpec, polesAuto ? "auto" : "",
          request.response == PrototypeResponse::kTypedIn, options.spec);
      !problem.empty()) {
    refuse(problem);
  }
  options.outputs.json = raw.json;
  options.outputs.response = raw.response;
  return options;
}

}  // namespace

// Exactly one outcome is recorded: options when interpret returns normally, the help text when
// help was asked for, or an error line. Nothing is printed here, and the parser's errors and
// refusals do not leave as exceptions.
DesignCommandLine parseDesignCommand(
    const std::vector<std::string>& arguments) {
  CLI::App app{
      "Designs a lumped-element LC ladder filter as the interactive program "
      "does, and writes its circuit files.\nWithout a transformation the "
      "normalized lowpass prototype (1 ohm, 1 rad/s) is the result.",
      "korvel design"};
  app.footer(kExamples);
  RawOptions raw;
  // Under this policy CLI11 accepts a repeated option and keeps each occurrence in its count,
  // which lets interpret refuse the repetition in its own words.
  const auto keepLast = CLI::MultiOptionPolicy::TakeLast;
  // Numbers are bound as strings too, so that texts such as "1k", "100MHz" or "auto" get past the
  // parser and the readers above can word the refusals. The ranges in the help texts are not
  // enforced here and must be kept in step with those readers.
  app.add_option("--rs", raw.rs,
                 "source resistance, 0.001 to 1E9 ohms (default 50)")
      ->type_name("OHMS")
      ->multi_option_policy(keepLast);
  app.add_option("--rl", raw.rl,
                 "load resistance, 0.001 to 1E9 ohms (default 50)")
      ->type_name("OHMS")
      ->multi_option_policy(keepLast);
  app.add_option("--poles", raw.poles,
                 "number of poles, a whole number from 2 to 20 (default 5), "
                 "or auto: the smallest that meets the mask")
      ->type_name("N")
      ->multi_option_policy(keepLast);
  app.add_flag("--butterworth", raw.butterworth,
               "maximally flat response (the default)");
  app.add_option("--chebyshev", raw.chebyshev,
                 "equal-ripple response with this passband ripple, 0.0001 to "
                 "10 dB; the cut-off is the edge of the ripple band")
      ->type_name("DB")
      ->multi_option_policy(keepLast);
  app.add_flag("--3db", raw.threeDb,
               "with --chebyshev: the cut-off is the 3 dB point (ripple at "
               "most 3.0103 dB)");
  app.add_flag("--bessel", raw.bessel,
               "maximally flat delay (Bessel-Thomson); the cut-off is the 3 dB "
               "point");
  app.add_flag("--gaussian", raw.gaussian,
               "Gaussian response; the cut-off is the 3 dB point");
  app.add_flag("--legendre", raw.legendre,
               "Legendre (optimum monotonic) response; the cut-off is the "
               "3 dB point");
  app.add_option("--elliptic", raw.elliptic,
                 "elliptic (Cauer) response with this passband ripple, 0.001 "
                 "to 10 dB, and the stop band of --stop-db or --stop-edge; the "
                 "cut-off is the edge of the ripple band")
      ->type_name("DB")
      ->multi_option_policy(keepLast);
  app.add_option("--stop-db", raw.stopDb,
                 "with --elliptic: the least attenuation of the stop band, "
                 "above the ripple, up to 300 dB; its edge is reported")
      ->type_name("AS")
      ->multi_option_policy(keepLast);
  app.add_option("--stop-edge", raw.stopEdge,
                 "with --elliptic: where the stop band begins (rad/s for a "
                 "prototype; either stop edge of a band, the other by "
                 "geometric symmetry); its attenuation is reported")
      ->type_name("F")
      ->multi_option_policy(keepLast);
  app.add_option("--values", raw.values,
                 "typed-in prototype element values g1..gN, positive, "
                 "normalized to 1 ohm and 1 rad/s")
      ->type_name("G1,G2,...")
      ->multi_option_policy(keepLast);
  app.add_option("--first", raw.first,
                 "the element next to the source, a series inductor or a shunt "
                 "capacitor: with equal terminations, or any for --bessel, "
                 "--gaussian, --legendre and --elliptic (default shunt, or "
                 "series for a load above the source)")
      ->type_name("series|shunt")
      ->multi_option_policy(keepLast);
  app.add_option("--lowpass", raw.lowpass,
                 "lowpass with this cut-off, 0.001 Hz to 1E12 Hz (100MHz, "
                 "2.4G, 15k, 1e9)")
      ->type_name("F")
      ->multi_option_policy(keepLast);
  app.add_option("--highpass", raw.highpass, "highpass with this cut-off")
      ->type_name("F")
      ->multi_option_policy(keepLast);
  // Registered with a single value; the form with two words works only because they are joined
  // before the parse, further down.
  app.add_option("--bandpass", raw.bandpass,
                 "bandpass between these band edges (88MHz,108MHz or 88MHz "
                 "108MHz)")
      ->type_name("F1,F2")
      ->multi_option_policy(keepLast);
  app.add_option("--bandstop", raw.bandstop,
                 "bandstop between these edges of its stop band, the 3 dB (or "
                 "ripple) points; the notch at their geometric mean")
      ->type_name("F1,F2")
      ->multi_option_policy(keepLast);
  app.add_option("--touchstone", raw.touchstone,
                 "write the TOUCHSTONE circuit file ('-': standard output)")
      ->type_name("FILE")
      ->multi_option_policy(keepLast);
  app.add_option("--mmicad", raw.mmicad, "write the MMICAD circuit file")
      ->type_name("FILE")
      ->multi_option_policy(keepLast);
  app.add_option("--spice", raw.spice, "write the PSPICE circuit file")
      ->type_name("FILE")
      ->multi_option_policy(keepLast);
  app.add_flag("--json", raw.json,
               "print the inputs, the units and the components as JSON "
               "instead of the table");
  app.add_flag("--response", raw.response,
               "print S21 and S11 in dB at the cut-off or the band edges and "
               "around them, then the group delay and return loss (the built "
               "filter beside the design), the 3 dB edges, the insertion "
               "loss and the worst pass-band return loss");
  app.add_option("--plot", raw.plot,
                 "write an SVG plot of S21 and S11, the pass band and the "
                 "group delay across the sweep")
      ->type_name("FILE.svg")
      ->multi_option_policy(keepLast);
  app.add_option("--series", raw.series,
                 "build with the nearest standard values of this series "
                 "(nearest in log sense: E6 and 1.82 gives 2.2); the table "
                 "shows designed, standard and the difference in percent")
      ->type_name("E6|E12|E24|E48|E96|E192")
      ->multi_option_policy(keepLast);
  app.add_option("--q-inductor", raw.qInductor,
                 "unloaded Q of the inductors, 1 to 1E6: a resistor "
                 "2 pi F L / Q in series with each")
      ->type_name("Q")
      ->multi_option_policy(keepLast);
  app.add_option("--q-capacitor", raw.qCapacitor,
                 "unloaded Q of the capacitors, 1 to 1E6: a conductance "
                 "2 pi F C / Q across each")
      ->type_name("Q")
      ->multi_option_policy(keepLast);
  // The figure for the prototype is 1 rad/s expressed in hertz: 1 / (2 pi) = 0.159155.
  app.add_option("--q-at", raw.qAt,
                 "the frequency F at which the Q holds (default the cut-off, "
                 "or a bandpass's centre; a prototype's 1 rad/s is "
                 "0.159155 Hz)")
      ->type_name("F")
      ->multi_option_policy(keepLast);
  app.add_option("--sweep", raw.sweep,
                 "the frequencies of --plot, --s2p and the JSON (default 401 "
                 "points, log, a decade either side of the cut-off, or a "
                 "third of the lower edge to 3 times the upper edge)")
      ->type_name("F1:F2[:POINTS[:log|lin]]")
      ->multi_option_policy(keepLast);
  app.add_option("--s2p", raw.s2p,
                 "write the response across the sweep as a Touchstone "
                 "S-parameter file ('-': standard output)")
      ->type_name("FILE")
      ->multi_option_policy(keepLast);
  app.add_option("--schematic", raw.schematic,
                 "write the ladder's schematic as SVG: the filter as built "
                 "with --series or a Q option (designed values in "
                 "brackets), else as designed")
      ->type_name("FILE.svg")
      ->multi_option_policy(keepLast);
  app.add_option("--report", raw.report,
                 "write one self-contained HTML page: the command line, the "
                 "schematic, the components, the response plot and the "
                 "files written")
      ->type_name("FILE.html")
      ->multi_option_policy(keepLast);
  RawSpecOptions rawSpec;
  // The mask options join the same app, and must do so before the search for unknown names, or
  // they would be reported as unknown themselves.
  addSpecOptions(app, rawSpec);

  DesignCommandLine result;
  // Runs ahead of the parse so that a misspelt name gets a suggestion. It sees the arguments as
  // typed, before the band edges are joined.
  if (std::string unknown = unknownOptionIn(app, arguments, "design");
      !unknown.empty()) {
    result.error = std::move(unknown);
    return result;
  }
  // "--bandpass 88MHz 108MHz": the two words become one value (and so for
  // --bandstop).
  std::vector<std::string> words = arguments;
  // Needs the option and two more words, hence i + 2. "--bandpass 88MHz 108MHz" becomes
  // "--bandpass" and "88MHz 108MHz", which bandEdges splits again at the blank. The size is read
  // afresh each round because the erase shortens the list.
  for (std::size_t i = 0; i + 2 < words.size(); ++i) {
    if ((words[i] == "--bandpass" || words[i] == "--bandstop") &&
        words[i + 1].find(',') == std::string::npos &&
        looksLikeNumber(words[i + 2])) {
      words[i + 1] += " " + words[i + 2];
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    }
  }
  // The first entry takes the place of the program name, which CLI11 skips. The pointers refer
  // into words, so that list must not change from here until the parse is done.
  std::vector<const char*> argv{"korvel design"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  // interpret stands inside the try block because its refusals are exceptions as well. The
  // handlers for help and for leftover arguments must come before ParseError, their base class,
  // which would otherwise catch both. Refusal is unrelated to them, so its place does not matter.
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
    result.options = interpret(app, raw, rawSpec);
  } catch (const CLI::CallForHelp&) {
    result.help = app.help();
  } catch (const CLI::ExtrasError&) {
    // The app still holds the leftover arguments after the throw, and the first of them is the one
    // shown to the user.
    result.error = strayArgumentRefusal(firstStray(app));
  } catch (const CLI::ParseError& error) {
    result.error = error.what();
  } catch (const Refusal& refusal) {
    result.error = refusal.message;
  }
  return result;
}

}  // namespace korvel::cli
