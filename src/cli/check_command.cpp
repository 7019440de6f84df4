/*
 * Checks one circuit file against the design its header names and reports the result as text,
 * JSON, pictures or an S-parameter file. The helpers at the top turn a finished FileCheck into
 * report lines, a JSON object or a single failure line; runCheck does the rest in a fixed order.
 * It refuses bad options first, then reads the text, decides which of two readers describes it,
 * computes the response and the check, and builds every output in memory. Files are written only
 * after all refusals are past, so a refused run leaves the disk as it was. Status 2 means refused,
 * 1 a failed write, 3 a file that fails its check.
 */
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <numbers>

#include "cli/built_filter.h"
#include "cli/built_outputs.h"
#include "cli/built_response.h"
#include "cli/command_outputs.h"
#include "cli/design_options.h"
#include "cli/file_check.h"
#include "cli/general_check.h"
#include "cli/general_design.h"
#include "cli/html_report.h"
#include "cli/mask_plot.h"
#include "cli/mask_run.h"
#include "cli/option_words.h"
#include "cli/picture_options.h"
#include "cli/report.h"
#include "cli/schematic_output.h"
#include "core/circuit/circuit_files.h"
#include "core/circuit/circuit_reader.h"
#include "core/circuit/written_numbers.h"
#include "core/design/design.h"
#include "core/ladder/ladder_files.h"
#include "core/ladder/ladder_reader.h"
#include "core/ladder/sparameter_file.h"
#include "core/prototype/prototype_design.h"
#include "core/transform/prototype_circuit.h"
#include "core/transform/transformations.h"
#include "numtext/number_text.h"
#include "platform/file_writing.h"

namespace korvel::cli {
namespace {

// What is wrong with a text that is no 8-bit text with LF or CR LF line
// ends, or empty: UTF-16 (a byte-order mark, or a zero byte beside every
// character) and lines ended by CR alone.
std::string textFormProblem(const std::string& text) {
  // A byte-order mark is FF FE or FE FF. Without one, plain ASCII in UTF-16 still shows a zero in
  // one of its first two bytes: "*" is 2A 00 or 00 2A. The size test keeps a text of one byte, or
  // none, from being indexed past its end.
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
      (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0'))) {
    return "the file is UTF-16 text; KORVEL reads 8-bit text (ASCII or code "
           "page 437), as it writes it";
  }
  // One LF anywhere is enough to pass: "a\rb\r" is refused and "a\rb\n" is not. A text with
  // neither character, such as a single line without an end, passes too.
  if (text.find('\r') != std::string::npos &&
      text.find('\n') == std::string::npos) {
    return "the lines end in CR alone; KORVEL reads lines ended by CR LF or "
           "LF";
  }
  // The empty text means no problem was found; the caller tests it with empty().
  return "";
}

// A frequency of the check in the file's shown unit (rad/s for a
// prototype), four decimals: "   88.0000".
std::string checkFrequency(const CircuitRecord& circuit, double hertz) {
  // The kind is held as a floating-point number, so it is rounded before it is compared with a
  // whole one.
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  // Kind 1 shows angular frequency: 0.159155 Hz times 2 pi prints as "1.0000".
  double shown = hertz * 2 * std::numbers::pi;
  if (kind != 1) {
    // With a multiplier of 1E6, 88000000 Hz prints as "88.0000". A multiplier of 0 or less would
    // divide badly, so the frequency is then shown undivided, in hertz.
    const double multiplier = unitMultiplier(circuit.frequencyUnit);
    shown = hertz / (multiplier > 0 ? multiplier : 1);
  }
  // snprintf stops at 63 characters and the closing zero, so a huge frequency is cut short rather
  // than written past the buffer.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", shown);
  return buffer;
}

// Tests the same kind as checkFrequency, and has to: the two results are printed side by side, and
// a number in rad/s must not be followed by the file's frequency unit.
std::string checkUnit(const CircuitRecord& circuit) {
  return std::lround(circuit.circuitKind) == 1 ? "rad/s"
                                               : circuit.frequencyUnit;
}

// Rounds to four decimals, so a departure of 0.00004 dB prints as "0.0000" although it is above 0
// and still gets its place printed in checkText.
std::string dbText(double db) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", db);
  return buffer;
}

// Picks a fixed word instead of formatting the number. Only a value exactly equal to
// kPassBandLimitDb gives "0.05"; every other value gives "1". Whoever changes either limit has to
// change these words with it.
std::string limitText(double db) {
  return db == kPassBandLimitDb ? "0.05" : "1";
}

// The check as lines of the report.
std::string checkText(const FileCheck& check, const CircuitRecord& circuit) {
  // The leading line end sets the check apart from the response table printed before it.
  std::string text = "\nCheck against the design the header names";
  // An unchecked file gets its reason and no Result line, so a reader of the text is not told that
  // it passed.
  if (!check.checked) {
    return text + ": not checked; " + check.notChecked + "\n";
  }
  text += " (" + check.response;
  if (check.rippleDb) {
    char ripple[32];
    // to_chars writes the shortest digits that read back as the same number, so 0.5 prints as
    // "0.5" without padding zeros. It adds no closing zero byte, which is why the string is built
    // from the range up to end.
    const auto end =
        std::to_chars(ripple, ripple + sizeof ripple, *check.rippleDb).ptr;
    text += ", ripple " + std::string(ripple, end) + " dB read from the values";
  }
  text += "), designed again:\n";
  // A mismatch replaces the band lines: the function returns here, before the bands and the
  // rounding cost are looked at.
  if (!check.mismatch.empty()) {
    return text + "  " + check.mismatch + "\nResult: FAILED\n";
  }
  const std::string unit = checkUnit(circuit);
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  // Builds one line for a band. The caller passes the range as text because some kinds have a band
  // in two pieces. The place of the worst departure is left out where worstDb is 0, as there is
  // none to name.
  const auto band = [&](const char* name, const BandComparison& b,
                        const std::string& range) {
    return std::string("  ") + name + " " + range + " " + unit +
           ": worst departure " + dbText(b.worstDb) + " dB" +
           (b.worstDb > 0
                ? " at " + trimmed(checkFrequency(circuit, b.atHz)) + " " + unit
                : "") +
           " (limit " + limitText(b.limitDb) + " dB)\n";
  };
  const auto f = [&](double hertz) {
    return trimmed(checkFrequency(circuit, hertz));
  };
  // A bandstop passes on both sides of its stop band.
  text += band(
      "pass band", check.passBand,
      kind == 5 ? f(check.passBand.fromHz) + " to " + f(check.stopBand.fromHz) +
                      " and " + f(check.stopBand.toHz) + " to " +
                      f(check.passBand.toHz)
                : f(check.passBand.fromHz) + " to " + f(check.passBand.toHz));
  // For kind 4 the stop band lies on both sides of the pass band, and its two inner edges come
  // from passBand. With stopBand 44 to 216 and passBand 88 to 108 the range reads "44.0000 to
  // 88.0000 and 108.0000 to 216.0000".
  text += band(
      "stop band", check.stopBand,
      kind == 4 ? f(check.stopBand.fromHz) + " to " + f(check.passBand.fromHz) +
                      " and " + f(check.passBand.toHz) + " to " +
                      f(check.stopBand.toHz)
                : f(check.stopBand.fromHz) + " to " + f(check.stopBand.toHz));
  // The rounding cost is printed as information beside the verdict; the Result line below comes
  // from passed() alone.
  text += "  the files' rounding costs " + dbText(check.roundingCostDb) +
          " dB in the pass band against the unrounded design\n";
  return text + (check.passed() ? "Result: passed\n" : "Result: FAILED\n");
}

// Gives the band in hertz whatever unit the file shows, unlike checkText, so a script need not
// know the file's unit. The place is null where worstDb is 0.
nlohmann::ordered_json bandJson(const BandComparison& band) {
  // No place is the worst where the curves agree everywhere.
  const nlohmann::ordered_json at =
      band.worstDb > 0 ? nlohmann::ordered_json(band.atHz) : nullptr;
  return {{"fromHz", band.fromHz},
          {"toHz", band.toHz},
          {"limitDb", band.limitDb},
          {"worstDb", band.worstDb},
          {"atHz", at},
          {"passed", band.passed()}};
}

// Builds the same facts as checkText for a program to read. Keys are added in the order they
// should appear, since ordered_json keeps insertion order.
nlohmann::ordered_json checkJson(const FileCheck& check) {
  nlohmann::ordered_json json;
  json["checked"] = check.checked;
  if (!check.checked) {
    json["notChecked"] = check.notChecked;
    // A file that could not be checked counts as passed, so a script that reads "passed" should
    // read "checked" as well to tell the two cases apart.
    json["passed"] = true;
    return json;
  }
  json["response"] = check.response;
  if (check.rippleDb) json["rippleDb"] = *check.rippleDb;
  // The object holds either a mismatch or the two bands with the rounding cost, not both; a reader
  // of the JSON must be ready for either set of keys.
  if (!check.mismatch.empty()) {
    json["mismatch"] = check.mismatch;
  } else {
    json["passBand"] = bandJson(check.passBand);
    json["stopBand"] = bandJson(check.stopBand);
    json["roundingCostDb"] = check.roundingCostDb;
  }
  json["passed"] = check.passed();
  return json;
}

// The one line on standard error for a file that fails its check.
std::string checkFailure(const FileCheck& check, const CircuitRecord& circuit) {
  // Expects a check that did not pass. A mismatch is already a full sentence and needs no band
  // beside it.
  if (!check.mismatch.empty()) return check.mismatch;
  // The pass band is reported first, so when both bands fail, the stop band's failure shows only
  // in the report. This stays a reference, not a copy: the message below finds the band's name by
  // comparing addresses.
  const BandComparison& band =
      check.passBand.passed() ? check.stopBand : check.passBand;
  return "S21 departs from the design by " + dbText(band.worstDb) + " dB at " +
         trimmed(checkFrequency(circuit, band.atHz)) + " " +
         checkUnit(circuit) + " in the " +
         (&band == &check.passBand ? "pass band" : "stop band") + " (limit " +
         limitText(band.limitDb) + " dB)";
}

// The words people try for the check's options, for the refusal of an
// unknown one.
constexpr OptionRow kCheckAliases[] = {
    {"--plot", "FILE.svg", "", OptionTakes::kValue, "svg"},
    {"--s2p", "FILE", "", OptionTakes::kValue, "sparameters"},
};

}  // namespace

// Runs the command on its arguments, without the word "check" itself, and returns the exit status.
// A failed check does not suppress the report: the outputs are written and the text or JSON
// printed before the failure is named on standard error.
int runCheck(const std::vector<std::string>& arguments, CommandIo& io) {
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
  std::string file, plot, s2p, sweepText, schematic, reportFile;
  bool json = false, extendedResponse = false;
  app.add_option("FILE", file, "the circuit file")->required();
  app.add_flag("--json", json,
               "print the ladder, the response and the check as JSON");
  app.add_option("--plot", plot,
                 "write an SVG plot of S21 and S11, the pass band and the "
                 "group delay across the sweep")
      ->type_name("FILE.svg");
  app.add_flag("--response", extendedResponse,
               "add the group delay and return loss at the response points, "
               "the 3 dB edges, the insertion loss and the worst pass-band "
               "return loss");
  app.add_option("--sweep", sweepText,
                 "the frequencies of --plot, --s2p and the JSON (default 401 "
                 "points, log, a decade either side of the cut-off, or a "
                 "third of the lower edge to 3 times the upper edge)")
      ->type_name("F1:F2[:POINTS[:log|lin]]");
  app.add_option("--s2p", s2p,
                 "write the file's response across the sweep as a Touchstone "
                 "S-parameter file ('-': standard output instead of the "
                 "report)")
      ->type_name("FILE");
  app.add_option("--schematic", schematic,
                 "write the file's ladder as an SVG schematic")
      ->type_name("FILE.svg");
  app.add_option("--report", reportFile,
                 "write one self-contained HTML page: the command line, the "
                 "schematic, the components, the response plot, the check "
                 "and the files written")
      ->type_name("FILE.html");
  // Runs on the raw arguments before CLI11 parses them, so an unknown option is answered with this
  // command's own message, helped by the alias table, instead of the library's.
  if (const std::string unknown =
          unknownOptionIn(app, kCheckAliases, arguments, "check");
      !unknown.empty()) {
    io.err << "korvel check: " << unknown << "\n";
    return 2;
  }
  // CLI11 takes the first entry as the program's name, so the arguments start at the second. The
  // pointers stay valid because arguments outlives argv and is not changed.
  std::vector<const char*> argv{"korvel check"};
  for (const std::string& argument : arguments)
    argv.push_back(argument.c_str());
  // The order of the handlers matters. CallForHelp and ExtrasError both derive from ParseError, so
  // with ParseError first a request for help would be reported as an error with status 2.
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    io.out << app.help();
    return finish(io, "check", 0);
  } catch (const CLI::ExtrasError&) {
    io.err << "korvel check: unexpected argument '" << echoed(firstStray(app))
           << "'; check reads one FILE\n";
    return 2;
  } catch (const CLI::ParseError& error) {
    io.err << "korvel check: " << error.what() << "\n";
    return 2;
  }
  // The count tells a given option from an absent one whatever its value, which a test for an
  // empty string would not.
  const bool plotGiven = app.get_option("--plot")->count() > 0;
  const bool s2pGiven = app.get_option("--s2p")->count() > 0;
  std::optional<Sweep> askedSweep;
  if (app.get_option("--sweep")->count() > 0) {
    std::string refusal;
    askedSweep = sweepOption(sweepText, refusal);
    if (!askedSweep) {
      io.err << "korvel check: " << refusal << "\n";
      return 2;
    }
    // A sweep that nothing would use is refused rather than ignored. --report counts as a use too,
    // since its page holds a plot over the sweep.
    if (!plotGiven && !s2pGiven && !json &&
        app.get_option("--report")->count() == 0) {
      io.err << "korvel check: --sweep sets the frequencies of --plot, --s2p "
                "and --json; give one of them\n";
      return 2;
    }
  }
  if (s2pGiven) {
    if (const std::string problem = fileNameRefusal("--s2p", s2p, false);
        !problem.empty()) {
      io.err << "korvel check: " << problem << "\n";
      return 2;
    }
    // Two documents on one stream could not be told apart by whoever reads it.
    if (s2p == "-" && json) {
      io.err << "korvel check: --s2p - and --json both write to standard "
                "output; give the file a name\n";
      return 2;
    }
  }
  // Tested ahead of the general name check so that "-" gets an answer that explains the reason and
  // suggests a name.
  if (plotGiven && plot == "-") {
    io.err << "korvel check: --plot - would mix the plot into the report; "
              "give it a file name such as plot.svg\n";
    return 2;
  }
  if (plotGiven) {
    if (const std::string problem = fileNameRefusal("--plot", plot, true);
        !problem.empty()) {
      io.err << "korvel check: " << problem << "\n";
      return 2;
    }
  }

  // --schematic and --report as --plot: a named file, never standard
  // output beside the report.
  std::vector<std::pair<std::string, std::string>> pictures;
  // The list puts --schematic before --report, and both pictures and outputs keep that order,
  // which is what places the report last however the user ordered the options.
  for (const auto& [name, value] :
       {std::pair<const char*, const std::string*>{"--schematic", &schematic},
        {"--report", &reportFile}}) {
    if (app.get_option(name)->count() == 0) continue;
    if (*value == "-") {
      io.err << "korvel check: " << name
             << " - would mix the picture into the report; give it a file "
                "name such as "
             << (std::string(name) == "--report" ? "check.html" : "ladder.svg")
             << "\n";
      return 2;
    }
    if (const std::string problem = pictureFileRefusal(name, *value);
        !problem.empty()) {
      io.err << "korvel check: " << problem << "\n";
      return 2;
    }
    pictures.emplace_back(name, *value);
  }

  std::string reason;
  // A readFile set in io takes the place of the disk. Either way the whole text is in memory
  // before any output is written.
  const std::optional<std::string> text =
      io.readFile ? io.readFile(file, reason) : readDiskFile(file, reason);
  if (!text) {
    io.err << "korvel check: cannot read '" << file << "': " << reason << "\n";
    return 2;
  }
  // Compares the files' identities instead of the typed names, so two spellings of one path are
  // caught. Without this the plot would replace the circuit file the user asked to check.
  if (plotGiven && sameFile(io.identify(plot), io.identify(file))) {
    io.err << "korvel check: --plot '" << echoed(plot)
           << "' names the file being checked\n";
    return 2;
  }
  if (s2pGiven && s2p != "-" && sameFile(io.identify(s2p), io.identify(file))) {
    io.err << "korvel check: --s2p '" << echoed(s2p)
           << "' names the file being checked\n";
    return 2;
  }
  for (const auto& [name, value] : pictures) {
    if (sameFile(io.identify(value), io.identify(file))) {
      io.err << "korvel check: " << name << " '" << echoed(value)
             << "' names the file being checked\n";
      return 2;
    }
  }
  // Comes before both readers: they would otherwise refuse such a text at some line with a message
  // about its content, not its form.
  if (const std::string problem = textFormProblem(*text); !problem.empty()) {
    io.err << "korvel check: " << file << ": " << problem << "\n";
    return 2;
  }
  // What the file holds: a record of the screens' designs, or the ladder
  // of a general design (a synthesized response, a bandstop) with the
  // stand-in record of the design its header names.
  CircuitRecord circuit;
  FilterDesign design;
  CircuitFormat format = CircuitFormat::kTouchstone;
  std::vector<std::string> readerWarnings;
  std::optional<std::string> generalTable;
  nlohmann::ordered_json generalJson;
  FileCheck check;
  Ladder fileLadder;
  // Both readers get the same text, and which one's result is used is settled below. A ladder that
  // could not be read is not searched for a design.
  const LadderFileReading ladderReading = readLadderFile(*text);
  GeneralFileDesign named = ladderReading.ok()
                                ? generalFileDesign(ladderReading)
                                : GeneralFileDesign{};
  // A file of the screens' designs that is no record (a build with its
  // loss resistors) is still a ladder the check can show and compare.
  const CircuitFileReading recordReading = readCircuitFile(*text);
  // The second attempt, with the extra argument true, is made only when the header gave no general
  // design, the record's reader refused the text and the ladder's reader took it.
  if (!named.general && !recordReading.ok() && ladderReading.ok()) {
    named = generalFileDesign(ladderReading, true);
  }
  std::optional<GeneralFileCheck> general;
  if (named.general) {
    general = checkGeneralFile(ladderReading, named);
    // A header naming a general design whose band cannot be read leaves
    // the file to the record's reader, if it is a record at all.
    if (!general->designed && recordReading.ok()) general.reset();
  }
  if (general) {
    if (!general->designed) {
      io.err << "korvel check: " << file << ": the header names the filter '"
             << echoed(ladderReading.header.titleLines.front()) << "' but "
             << (named.notChecked.empty() ? "no band it can have"
                                          : named.notChecked)
             << "; the file cannot be shown\n";
      return 2;
    }
    // The record and the design come from the design the header names, but the ladder below comes
    // from the file, so what is shown and compared is the file's own network.
    circuit = general->designed->record;
    design = general->designed->design;
    const std::string& title = ladderReading.header.titleLines.front();
    // Cuts the filter title off the end by length: a title of 20 characters with a filterTitle of
    // 12 keeps its first 8. The min keeps the unsigned subtraction from wrapping when the title is
    // the shorter; the name is then empty.
    design.responseName = title.substr(
        0, title.size() - std::min(title.size(), circuit.filterTitle.size()));
    format = ladderReading.format;
    readerWarnings = ladderReading.warnings;
    fileLadder = ladderReading.ladder;
    check = general->check;
    const bool seriesFirst =
        !fileLadder.branches.empty() && fileLadder.branches[0].series;
    // From here on generalTable also marks the general case: the response, the check, the report
    // page and the JSON each test it to choose between the ladder and the record.
    generalTable = ladderPartsText(circuit, fileLadder);
    generalJson = ladderJson(circuit, fileLadder, title,
                             static_cast<int>(std::lround(design.poleCount)),
                             seriesFirst);
  } else {
    const CircuitFileReading& reading = recordReading;
    if (!reading.ok()) {
      // Of the two readers' refusals, the one that read further says what
      // is wrong (a general ladder's file refused by the record's reader at
      // its first unusual line, or the other way round).
      const bool ladderFurther =
          !ladderReading.ok() && ladderReading.errorLine > reading.errorLine;
      io.err << "korvel check: " << file << ":"
             << (ladderFurther ? ladderReading.errorLine : reading.errorLine)
             << ": " << (ladderFurther ? ladderReading.error : reading.error)
             << "\n";
      return 2;
    }
    circuit = reading.circuit;
    design = reading.design;
    format = reading.format;
    readerWarnings = reading.warnings;
    // The file's own values, as a simulator reads them.
    fileLadder = circuitLadder(circuit, design, ValueSource::kAsWritten);
  }
  // What the reader noticed although it read the file (a value in another
  // unit than the file's others), on standard error before the report.
  for (const std::string& warning : readerWarnings) {
    io.err << "korvel check: " << file << ": warning: " << warning << "\n";
  }
  const ResponseTable response = generalTable
                                     ? ladderResponseTable(circuit, fileLadder)
                                     : responseTable(circuit, design, false);
  // Stops before any output is made, so no plot or S-parameter file is drawn from numbers that do
  // not exist. Minus infinity, a perfect match, is let through.
  if (hasNaN(response)) {
    io.err << "korvel check: " << file
           << ": the response of this ladder cannot be computed\n";
    return 2;
  }
  // A general file already has its check from checkGeneralFile; running this one would overwrite
  // it.
  if (!generalTable) check = checkCircuitFile(circuit, design);

  // The key "files" is used again below to pick this ladder for the text report and the sweep
  // section, so the names must stay equal.
  const std::vector<NamedLadder> ladders = {{"files", fileLadder}};
  const Sweep sweep = shownSweep(askedSweep, circuit);
  std::vector<Output> outputs;
  if (plotGiven) {
    outputs.push_back(
        {"--plot", "plot", plot, plotOf(circuit, design, ladders, sweep)});
  }
  if (s2pGiven) {
    const std::vector<std::string> comments =
        sParameterComments("KORVEL check of " + utf8Text(file), circuit, design,
                           "the values the file holds", nullptr, sweep);
    outputs.push_back({"--s2p", "S-parameter file", s2p,
                       sParameterFileText(ladders.front().ladder,
                                          sweepFrequencies(sweep), comments)});
  }
  // The pictures of what the file holds; the report last, since it lists
  // every file written, its own name too.
  for (const auto& [name, value] : pictures) {
    // The text is left empty here and filled in by the loop below, once the list of outputs is
    // complete.
    outputs.push_back(
        {name, name == "--report" ? "report" : "schematic", value, ""});
  }
  // Nothing may be added to outputs inside this loop, as that could move the elements under the
  // reference. The report's page lists all of them, itself included.
  for (Output& output : outputs) {
    if (output.option == "--schematic") {
      output.text =
          fileSchematicSvg(file, circuit, design, ladders.front().ladder);
    }
    if (output.option != "--report") continue;
    std::vector<std::string> words = {"korvel", "check"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    ReportPage page;
    page.title = file + ": " + plotTitle(circuit, design);
    page.commandLine = shellCommandLine(words);
    page.schematicSvg =
        fileSchematicSvg(file, circuit, design, ladders.front().ladder);
    page.componentsHtml =
        fileComponentsHtml(circuit, design, ladders.front().ladder,
                           generalTable ? &*generalTable : nullptr);
    page.plotSvg = plotOf(circuit, design, ladders, sweep);
    // The warnings go in front of the check in its section, so the page also shows what standard
    // error said while the command ran.
    std::string warnings;
    for (const std::string& warning : readerWarnings) {
      warnings += "warning: " + warning + "\n";
    }
    page.extraSections.push_back(
        {"check", "Check against the design",
         std::string("<p class=\"verdict-") +
             (check.passed() ? "passed\">Result: passed"
                             : "failed\">Result: FAILED") +
             "</p>\n" +
             preformattedHtml(warnings + checkText(check, circuit))});
    for (const Output& written : outputs) {
      page.files.push_back({written.option, written.name});
    }
    output.text = reportHtml(page);
  }
  if (const std::string clash = clashingOutputs(outputs, io); !clash.empty()) {
    io.err << "korvel check: " << clash << "\n";
    return 2;
  }
  // Worked out before the writes, so an exception here leaves no file behind. It stays empty
  // without --response, and the two places that read it test the same flag.
  const BuiltResponse extended =
      extendedResponse ? builtResponse(circuit, ladders) : BuiltResponse{};
  // A failed write sets status 1 but does not end the command; the report is still printed.
  int status = writeOutputs(outputs, io, "check");
  if (json) {
    nlohmann::ordered_json report;
    report["file"] = {{"name", utf8Text(file)}, {"format", formatName(format)}};
    if (generalTable) {
      report["ladder"] = generalJson;
    } else {
      report["circuit"] = circuitJson(circuit, design);
    }
    report["response"] = responseJson(response);
    // Adds to the points already in report["response"], so it has to follow the line that sets it.
    if (extendedResponse) addBuiltResponseJson(report["response"], extended);
    nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
    for (const std::string& warning : readerWarnings) {
      warnings.push_back(utf8Text(warning));
    }
    report["warnings"] = warnings;
    report["check"] = checkJson(check);
    // --plot alone does not add this section; an explicit sweep or an S-parameter file does.
    if (askedSweep || s2pGiven) {
      report["sweep"] = sweepSectionJson(sweep, ladders, "files");
    }
    io.out << jsonText(report) << "\n";
  } else if (!(s2pGiven && s2p == "-")) {
    io.out << file << ": " << formatName(format) << " file, "
           << trimmed(design.responseName + circuit.filterTitle)
           << ", N=" << std::lround(design.poleCount) << "\n\n"
           << (generalTable ? *generalTable
                            : componentTableText(circuit, design))
           << "\n"
           << responseText(response);
    if (extendedResponse) {
      io.out << "\n" << builtResponseText(extended, {"files"});
    }
    io.out << checkText(check, circuit);
  }
  if (!check.passed()) {
    io.err << "korvel check: " << file
           << " fails its check: " << checkFailure(check, circuit) << "\n";
    // Status 3 is set only where nothing went wrong before: a write that failed keeps its 1 even
    // when the check fails as well.
    if (status == 0) status = 3;
  }
  return finish(io, "check", status);
}

}  // namespace korvel::cli
