/*
 * Reads the arguments after "check" into a CheckRequest, a help text or a one-line error. The
 * option table is registered with CLI11, unknown options are refused, the words are parsed, and
 * the parsed texts are copied into the request. Only then are --sweep and the output names judged,
 * because those rules compare several fields of the filled request. The helpers return their
 * refusal as text, empty meaning accepted, and the first one found ends the reading.
 */
#include "cli/options/check_options.h"

#include <CLI/CLI.hpp>
#include <utility>

#include "cli/options/built_options.h"
#include "cli/options/design_options.h"
#include "cli/options/option_words.h"
#include "cli/options/picture_options.h"
#include "cli/text/shell_text.h"

namespace korvel::cli {
namespace {

// The check command's options, in the order its help lists them (after
// its one FILE).
constexpr OptionRow kCheckOptions[] = {
    {"--json", "", "print the ladder, the response and the check as JSON",
     OptionTakes::kFlag},
    {"--plot", "FILE.svg",
     "write an SVG plot of S21 and S11, the pass band and the group delay "
     "across the sweep",
     OptionTakes::kValue, "svg"},
    {"--response", "",
     "add the group delay and return loss at the response points, the 3 dB "
     "edges, the insertion loss and the worst pass-band return loss",
     OptionTakes::kFlag},
    {"--sweep", "F1:F2[:POINTS[:log|lin]]",
     "the frequencies of --plot, --s2p, the JSON and --response's table "
     "(default 401 points, "
     "log, a decade either side of the cut-off, or a third of the lower edge "
     "to 3 times the upper edge; a bandpass whose band holds fewer than 100 "
     "of them has its band swept by 101 evenly spaced points instead)"},
    {"--s2p", "FILE",
     "write the file's response across the sweep as a Touchstone "
     "S-parameter file ('-': standard output instead of the report)",
     OptionTakes::kValue, "sparameters"},
    {"--schematic", "FILE.svg", "write the file's ladder as an SVG schematic"},
    {"--report", "FILE.html",
     "write one self-contained HTML page: the command line, the schematic, "
     "the components, the response plot, the check and the files written"},
    // The analyses of the ladder the file holds.
    {"--smith", "FILE.svg",
     "write S11 (and S22 where the terminations differ) across the sweep on "
     "a Smith chart as SVG",
     OptionTakes::kValue, "smithchart"},
    {"--step", "FILE.svg",
     "write the step and impulse response as SVG, and print the rise time, "
     "the overshoot and the delay to 50 %",
     OptionTakes::kValue, "stepresponse impulse transient"},
    {"--sensitivity", "",
     "print, for +1 % of each part, the change of the band edges and the "
     "insertion loss, sorted by influence",
     OptionTakes::kFlag, "tune tuning"},
};

// The value of `option` where it was given.
std::optional<std::string> given(const OptionWords& words, const char* option) {
  // Keeps an option that was not given apart from one given with some text, which the later tests
  // on the request's optional fields rely on.
  if (!words.given(option)) return std::nullopt;
  return words.text(option);
}

// Reads --sweep into the request: its refusal, or empty.
std::string sweepRefusal(const std::string& text, CheckRequest& request) {
  std::string refusal;
  request.sweep = sweepOption(text, refusal);
  if (!request.sweep) return refusal;
  // Looks at the output fields of the request, so they must be filled in before this is called.
  // The sweep itself is read first: a malformed one is reported even when no output would use it.
  if (!request.plot && !request.s2p && !request.json && !request.report &&
      !request.response && !request.smith) {
    return "--sweep sets the frequencies of --plot, --s2p, --json and "
           "--response; give one of them";
  }
  return "";
}

// The refusal of an output's name, or empty; in the order the options
// are checked: --s2p, --plot, --schematic, --report.
std::string outputRefusal(const CheckRequest& request) {
  if (request.s2pToStandardOutput() && request.sensitivity) {
    return "--s2p - and --sensitivity both write to standard output; give "
           "the file a name";
  }
  if (request.s2p) {
    // Passing false leaves out the .svg test, so the file may have any ending; blanks and control
    // characters are still refused.
    if (std::string problem = fileNameRefusal("--s2p", *request.s2p, false);
        !problem.empty()) {
      return problem;
    }
    if (request.s2pToStandardOutput() && request.json) {
      return "--s2p - and --json both write to standard output; give the "
             "file a name";
    }
  }
  // This has to come before fileNameRefusal, which lets "-" pass without asking for an .svg
  // ending.
  if (request.plot && *request.plot == "-") {
    return "--plot - would mix the plot into the report; give it a file name "
           "such as plot.svg";
  }
  if (request.plot) {
    if (std::string problem = fileNameRefusal("--plot", *request.plot, true);
        !problem.empty()) {
      return problem;
    }
  }
  // --schematic and --report as --plot: a named file, never standard
  // output beside the report.
  for (const auto& [name, value] :
       {std::pair<const char*, const std::optional<std::string>*>{
            "--schematic", &request.schematic},
        {"--report", &request.report},
        {"--smith", &request.smith},
        {"--step", &request.step}}) {
    // `value` points at a field of the request, so the first star reaches the optional and the
    // second its text. An option that was not given is skipped.
    if (!*value) continue;
    if (**value == "-") {
      return std::string(name) +
             " - would mix the picture into the report; give it a file name "
             "such as " +
             (std::string(name) == "--report"      ? "check.html"
              : std::string(name) == "--schematic" ? "ladder.svg"
                                                   : "chart.svg");
    }
    if (std::string problem = pictureFileRefusal(name, **value);
        !problem.empty()) {
      return problem;
    }
  }
  return "";
}

}  // namespace

CheckCommandLine parseCheckCommand(const std::vector<std::string>& arguments) {
  CheckCommandLine line;
  CLI::App app{
      "Reads a TOUCHSTONE, MMICAD or PSPICE circuit file as KORVEL writes "
      "them (a regular file of at most 4 MiB), prints its ladder and its "
      "response, and checks it against the design its header names: exit "
      "status 3 when it departs from it.",
      "korvel check"};
  app.footer(
      "Examples:\n"
      "  korvel check fm.cir\n"
      "  korvel check lowpass.ckt --json\n"
      "  korvel check bandpass.ckt --plot bandpass.svg\n"
      "  korvel check fm.cir --response --sweep 50MHz:150MHz:1001:lin "
      "--s2p fm.s2p\n");
  std::string file;
  app.add_option("FILE", file, "the circuit file")->required();
  OptionWords words;
  // Registration must precede the parse, since `words` is what the options are read from
  // afterwards. Repeats are left to the parser here, whereas the design command counts them
  // itself.
  words.addTo(app, kCheckOptions, arguments,
              OptionWords::kParserRefusesRepeats);
  // Runs on the raw words before CLI11 sees them, so an unknown option gets this refusal instead
  // of the parser's, even with --help on the same line.
  if (std::string unknown = unknownOptionIn(kCheckOptions, arguments, "check");
      !unknown.empty()) {
    line.error = std::move(unknown);
    return line;
  }
  // The first entry takes the place of the program name, which CLI11 does not read as an argument.
  // The other pointers refer to the strings in `arguments`, which must stay unchanged until the
  // parse is over.
  std::vector<const char*> argv{"korvel check"};
  for (const std::string& argument : arguments)
    argv.push_back(argument.c_str());
  try {
    // CallForHelp and ExtrasError both derive from ParseError, so the general handler has to stay
    // last; placed earlier, it would turn a request for help into an error.
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    line.help = app.help();
    return line;
  } catch (const CLI::ExtrasError&) {
    line.error = "unexpected argument '" + echoed(firstStray(app)) +
                 "'; check reads one FILE";
    return line;
  } catch (const CLI::ParseError& error) {
    line.error = error.what();
    return line;
  }
  CheckRequest& request = line.request;
  request.file = file;
  request.json = words.flag("--json");
  request.response = words.flag("--response");
  request.plot = given(words, "--plot");
  request.s2p = given(words, "--s2p");
  request.schematic = given(words, "--schematic");
  request.report = given(words, "--report");
  request.smith = given(words, "--smith");
  request.step = given(words, "--step");
  request.sensitivity = words.flag("--sensitivity");
  request.arguments = arguments;
  // Stands after the output fields are set, because sweepRefusal asks whether one of them can use
  // the sweep.
  if (words.given("--sweep")) {
    line.error = sweepRefusal(words.text("--sweep"), request);
    if (!line.error.empty()) return line;
  }
  // An empty result leaves `error` empty, which is how the caller learns that the request is
  // usable.
  line.error = outputRefusal(request);
  return line;
}

}  // namespace korvel::cli
