#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands/command_outputs.h"
#include "cli/options/check_options.h"
#include "cli/options/picture_options.h"
#include "cli/outputs/analysis_outputs.h"
#include "cli/outputs/bench_outputs.h"
#include "cli/outputs/built_outputs.h"
#include "cli/outputs/built_response.h"
#include "cli/outputs/general_design.h"
#include "cli/outputs/html_report.h"
#include "cli/outputs/plot.h"
#include "cli/outputs/report.h"
#include "cli/outputs/schematic_output.h"
#include "cli/text/shell_text.h"
#include "core/check/check_request.h"
#include "core/check/file_check.h"
#include "core/check/file_reading.h"
#include "core/circuit/circuit_reader.h"
#include "core/circuit/written_numbers.h"
#include "core/ladder/ladder_comparison.h"
#include "core/ladder/sparameter_file.h"
#include "core/ladder/sweep.h"
#include "platform/file_identity.h"

namespace korvel::cli {
namespace {

// A frequency of the check in the file's shown unit (rad/s for a
// prototype), four decimals: "   88.0000".
std::string checkFrequency(const CircuitRecord& circuit, double hertz) {
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  double shown = hertz * 2 * std::numbers::pi;
  if (kind != 1) {
    const double multiplier = unitMultiplier(circuit.frequencyUnit);
    shown = hertz / (multiplier > 0 ? multiplier : 1);
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", shown);
  return buffer;
}

std::string checkUnit(const CircuitRecord& circuit) {
  return std::lround(circuit.circuitKind) == 1 ? "rad/s"
                                               : circuit.frequencyUnit;
}

std::string dbText(double db) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", db);
  return buffer;
}

std::string limitText(double db) {
  return db == kPassBandLimitDb ? "0.05" : "1";
}

// The check as lines of the report.
std::string checkText(const FileCheck& check, const CircuitRecord& circuit) {
  std::string text = "\nCheck against the design the header names";
  if (!check.checked) {
    return text + ": not checked; " + check.notChecked + "\n";
  }
  text += " (" + check.response;
  if (check.rippleDb) {
    char ripple[32];
    const auto end = std::to_chars(ripple, ripple + sizeof ripple,
                                   decimalOf(*check.rippleDb))
                         .ptr;
    text += ", ripple " + std::string(ripple, end) + " dB read from the values";
  }
  text += "), designed again:\n";
  if (!check.mismatch.empty()) {
    return text + "  " + check.mismatch + "\nResult: FAILED\n";
  }
  const std::string unit = checkUnit(circuit);
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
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
  text += band(
      "stop band", check.stopBand,
      kind == 4 ? f(check.stopBand.fromHz) + " to " + f(check.passBand.fromHz) +
                      " and " + f(check.passBand.toHz) + " to " +
                      f(check.stopBand.toHz)
                : f(check.stopBand.fromHz) + " to " + f(check.stopBand.toHz));
  text += "  the files' rounding costs " + dbText(check.roundingCostDb) +
          " dB in the pass band against the unrounded design\n";
  return text + (check.passed() ? "Result: passed\n" : "Result: FAILED\n");
}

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

nlohmann::ordered_json checkJson(const FileCheck& check) {
  nlohmann::ordered_json json;
  json["checked"] = check.checked;
  if (!check.checked) {
    json["notChecked"] = check.notChecked;
    json["passed"] = true;
    return json;
  }
  json["response"] = check.response;
  if (check.rippleDb) json["rippleDb"] = decimalOf(*check.rippleDb);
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
  if (!check.mismatch.empty()) return check.mismatch;
  const BandComparison& band =
      check.passBand.passed() ? check.stopBand : check.passBand;
  return "S21 departs from the design by " + dbText(band.worstDb) + " dB at " +
         trimmed(checkFrequency(circuit, band.atHz)) + " " +
         checkUnit(circuit) + " in the " +
         (&band == &check.passBand ? "pass band" : "stop band") + " (limit " +
         limitText(band.limitDb) + " dB)";
}

// The refused file's one line on standard error, after "korvel check: ".
std::string refusalText(const std::string& file, const FileRefusal& refusal) {
  switch (refusal.kind) {
    case FileRefusalKind::kTextForm:
      break;
    case FileRefusalKind::kUnreadable:
      return file + ":" + std::to_string(refusal.line) + ": " + refusal.reason;
    case FileRefusalKind::kNoBand:
      return file + ": the header names the filter '" + echoed(refusal.title) +
             "' but " + refusal.reason + "; the file cannot be shown";
  }
  return file + ": " + refusal.reason;
}

// The file to check, or nothing when it cannot be read or an output names
// it (each said on standard error).
std::optional<std::string> readInput(const CheckRequest& request,
                                     CommandIo& io) {
  const std::string& file = request.file;
  std::string reason;
  std::optional<std::string> text =
      io.readFile ? io.readFile(file, reason) : readDiskFile(file, reason);
  if (!text) {
    io.err << "korvel check: cannot read '" << visible(file) << "': " << reason
           << "\n";
    return std::nullopt;
  }
  const auto namesTheFile = [&](const char* option,
                                const std::optional<std::string>& name) {
    if (!name || !sameFile(io.identify(*name), io.identify(file))) {
      return false;
    }
    io.err << "korvel check: " << option << " '" << echoed(*name)
           << "' names the file being checked\n";
    return true;
  };
  if (namesTheFile("--plot", request.plot) ||
      (!request.s2pToStandardOutput() && namesTheFile("--s2p", request.s2p)) ||
      namesTheFile("--schematic", request.schematic) ||
      namesTheFile("--report", request.report) ||
      namesTheFile("--smith", request.smith) ||
      namesTheFile("--step", request.step)) {
    return std::nullopt;
  }
  return text;
}

// What the outputs show of a file: its table and JSON where it is read as
// a ladder, its response at the response points, and across the sweep.
struct ShownFile {
  std::optional<std::string> generalTable;
  ResponseTable response;
  std::vector<NamedLadder> ladders;
  Sweep sweep;
  // The step response (with --step or --report) and the sensitivity table
  // (with --sensitivity) of the ladder.
  std::vector<LadderTime> times;
  std::optional<SensitivityTable> sensitivity;
};

// The Smith chart of the file's ladder.
std::string smithOf(const CircuitRecord& circuit, const FilterDesign& design,
                    const ShownFile& shown) {
  std::vector<SmithMark> marks;
  for (const PlotMark& mark : plotMarks(circuit)) {
    marks.push_back({mark.label, mark.hertz});
  }
  return smithChartSvg(plotTitle(circuit, design), shown.ladders,
                       sweepFrequencies(smithSweep(shown.sweep)), marks);
}

// The file's ladder moves into the ShownFile (a large file's is held
// once): `file.ladder` is empty after it.
ShownFile shownFile(const CheckRequest& request, CheckedFile& file) {
  ShownFile shown;
  if (file.general) {
    shown.generalTable = ladderPartsText(file.ladder);
  }
  shown.response = file.general
                       ? ladderResponseTable(file.circuit, file.ladder)
                       : responseTable(file.circuit, file.design, false);
  shown.ladders = {{"files", std::move(file.ladder)}};
  shown.sweep = shownSweep(request.sweep, file.circuit);
  return shown;
}

// The analyses of a ladder whose response can be computed: the response in
// time (with --step or --report) and the sensitivity table, or why the
// table is refused.
std::string analyseFile(const CheckRequest& request, const CheckedFile& file,
                        ShownFile& shown) {
  const Passband passband = recordPassband(file.circuit);
  if (request.sensitivity) {
    const Ladder& ladder = shown.ladders.front().ladder;
    const std::size_t parts = ladderParts(ladder).size();
    if (parts > kMostAnalysedParts) {
      return "--sensitivity measures the ladder again for each part; this "
             "one has " +
             std::to_string(parts) + " parts, more than " +
             std::to_string(kMostAnalysedParts);
    }
    shown.sensitivity = sensitivityTable(ladder, passband, {});
  }
  if (request.step || request.report) {
    shown.times = ladderTimes(shown.ladders, bandHertz(passband));
  }
  return "";
}

// The report page of the check: the file's schematic, components and
// plot, the check's verdict and lines, and every file written.
std::string reportPage(const CheckRequest& request, const CheckedFile& file,
                       const ShownFile& shown, const FileCheck& check,
                       const std::vector<ReportFile>& files,
                       const std::string* plotSvg) {
  const CircuitRecord& circuit = file.circuit;
  const FilterDesign& design = file.design;
  const Ladder& ladder = shown.ladders.front().ladder;
  std::vector<std::string> words = {"korvel", "check"};
  words.insert(words.end(), request.arguments.begin(), request.arguments.end());
  ReportPage page;
  page.title = request.file + ": " + plotTitle(circuit, design);
  page.commandLine = shellCommandLine(words);
  page.schematicSvg = fileSchematicSvg(request.file, circuit, design, ladder);
  page.componentsHtml =
      fileComponentsHtml(circuit, design, ladder,
                         shown.generalTable ? &*shown.generalTable : nullptr);
  page.plotSvg = plotSvg != nullptr
                     ? *plotSvg
                     : plotOf(circuit, design, shown.ladders, shown.sweep);
  std::string warnings;
  for (const std::string& warning : file.warnings) {
    warnings += "warning: " + warning + "\n";
  }
  page.extraSections.push_back(
      {"check", "Check against the design",
       std::string("<p class=\"verdict-") +
           (check.passed() ? "passed\">Result: passed"
                           : "failed\">Result: FAILED") +
           "</p>\n" + preformattedHtml(warnings + checkText(check, circuit))});
  page.extraSections.push_back(
      smithReportSection(smithOf(circuit, design, shown)));
  page.extraSections.push_back(timeReportSection(
      stepResponseSvg(plotTitle(circuit, design), shown.times), shown.times));
  if (shown.sensitivity) {
    page.extraSections.push_back(sensitivityReportSection(
        sensitivityText(*shown.sensitivity, "the file holds",
                        responsePoints(circuit).shownUnit)));
  }
  page.files = files;
  return reportHtml(page);
}

// The files asked for: the plot, the S-parameter file, then the pictures
// of what the file holds; the report last, since it lists every file
// written, its own name too (its text made when its turn comes).
std::vector<Output> checkOutputs(const CheckRequest& request,
                                 const CheckedFile& file,
                                 const ShownFile& shown) {
  const CircuitRecord& circuit = file.circuit;
  const FilterDesign& design = file.design;
  const Ladder& ladder = shown.ladders.front().ladder;
  std::vector<Output> outputs;
  if (request.plot) {
    outputs.push_back({"--plot", "plot", *request.plot,
                       plotOf(circuit, design, shown.ladders, shown.sweep)});
  }
  if (request.s2p) {
    const std::vector<std::string> comments = sParameterComments(
        "KORVEL check of " + utf8Text(request.file), circuit, design,
        "the values the file holds", nullptr, shown.sweep);
    outputs.push_back({"--s2p", "S-parameter file", *request.s2p, "",
                       [&ladder, comments, &shown](const TextSink& sink) {
                         return writeSParameterFile(
                             ladder, sweepFrequencies(shown.sweep), comments,
                             sink);
                       }});
  }
  if (request.schematic) {
    outputs.push_back(
        {"--schematic", "schematic", *request.schematic,
         fileSchematicSvg(request.file, circuit, design, ladder)});
  }
  if (request.smith) {
    outputs.push_back({"--smith", "Smith chart", *request.smith,
                       smithOf(circuit, design, shown)});
  }
  if (request.step) {
    outputs.push_back(
        {"--step", "step response", *request.step,
         stepResponseSvg(plotTitle(circuit, design), shown.times)});
  }
  if (request.report) {
    outputs.push_back({"--report", "report", *request.report, ""});
  }
  return outputs;
}

// Where the JSON report's "branches" go: written one branch at a time by
// writeJsonReport, never held whole (a tree of some kilobytes a part).
// No text of the file can stand for it: a name or title that holds it
// has its quotes escaped.
constexpr std::string_view kBranchesMark = "\"branches\": \"@branches@\"";

// The JSON report `text` (jsonText) on `out`, its ladder's branches in
// place of the mark, each made, written and let go in turn: the bytes
// jsonText would give for the whole tree, in the memory of one branch.
void writeJsonReport(std::ostream& out, const std::string& text,
                     const CheckedFile& file, const Ladder& ladder) {
  const std::size_t at = text.find(kBranchesMark);
  if (at == std::string::npos) {
    out << text << "\n";
    return;
  }
  const std::size_t lineStart = text.rfind('\n', at);
  const std::size_t indent =
      lineStart == std::string::npos ? at : at - lineStart - 1;
  out.write(text.data(), static_cast<std::streamsize>(at));
  out << "\"branches\": ";
  const std::vector<LadderBranch>& branches = ladder.branches;
  if (branches.empty()) {
    out << "[]";
  } else {
    const std::string inner(indent + 2, ' ');
    out << "[\n";
    int node = 1;
    for (std::size_t i = 0; i < branches.size(); ++i) {
      std::string branch = jsonText(ladderBranchJson(
          file.circuit, branches[i], static_cast<int>(i) + 1, node));
      if (branches[i].series) ++node;
      out << inner;
      for (const char c : branch) {
        out << c;
        if (c == '\n') out << inner;
      }
      out << (i + 1 < branches.size() ? ",\n" : "\n");
    }
    out << std::string(indent, ' ') << "]";
  }
  const std::size_t rest = at + kBranchesMark.size();
  out.write(text.data() + rest,
            static_cast<std::streamsize>(text.size() - rest));
  out << "\n";
}

// The report on standard output: the JSON, or the table, the response
// and the check (nothing where the S-parameter file takes standard
// output).
void printReport(const CheckRequest& request, const CheckedFile& file,
                 const ShownFile& shown, const FileCheck& check,
                 CommandIo& io) {
  const CircuitRecord& circuit = file.circuit;
  const FilterDesign& design = file.design;
  // The worst return loss is judged over the band the design's own
  // response judges it in, its level found on the design the header names
  // (a lossy build's file may lose more than the level everywhere).
  const Ladder* named =
      file.general && file.designed.designed && !file.designed.standIn
          ? &file.designed.designed->ladder
          : nullptr;
  const BuiltResponse extended =
      request.response
          ? builtResponse(circuit, shown.ladders,
                          checkedPassbandLevelDb(file, check), {}, named)
          : BuiltResponse{};
  if (request.json) {
    nlohmann::ordered_json report;
    report["file"] = {{"name", utf8Text(request.file)},
                      {"format", formatName(file.format)}};
    if (file.general) {
      // The ladder's head; its branches are written in place of the mark.
      const Ladder& ladder = shown.ladders.front().ladder;
      const bool seriesFirst =
          !ladder.branches.empty() && ladder.branches[0].series;
      report["ladder"] = ladderJson(
          circuit, ladder, file.title,
          static_cast<int>(std::lround(design.poleCount)), seriesFirst, false);
      report["ladder"]["branches"] = "@branches@";
    } else {
      report["circuit"] = circuitJson(circuit, design);
    }
    report["response"] = responseJson(shown.response);
    if (request.response) addBuiltResponseJson(report["response"], extended);
    nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
    for (const std::string& warning : file.warnings) {
      warnings.push_back(utf8Text(warning));
    }
    report["warnings"] = warnings;
    report["check"] = checkJson(check);
    if (request.sweep || request.s2p) {
      report["sweep"] = sweepSectionJson(shown.sweep, shown.ladders, "files");
    }
    if (request.step) report["step"] = stepJson(shown.times);
    if (shown.sensitivity) {
      report["sensitivity"] =
          sensitivityJson(*shown.sensitivity, "the file holds");
    }
    writeJsonReport(io.out, jsonText(report), file,
                    shown.ladders.front().ladder);
  } else if (!request.s2pToStandardOutput()) {
    // The file's own texts (its name, its title) reach the terminal with
    // their control characters visible. Written piece by piece: a large
    // file's table is held once.
    io.out << visible(
        request.file + ": " + formatName(file.format) + " file, " +
        trimmed(design.responseName + circuit.filterTitle) +
        ", N=" + std::to_string(std::lround(design.poleCount)) + "\n\n");
    // A large file's table goes out a piece at a time (visible() works a
    // byte at a time, so the pieces join as the whole would).
    const std::string table = shown.generalTable
                                  ? std::string()
                                  : componentTableText(circuit, design);
    const std::string_view whole =
        shown.generalTable ? std::string_view(*shown.generalTable) : table;
    constexpr std::size_t kPiece = 1 << 16;
    for (std::size_t at = 0; at < whole.size(); at += kPiece) {
      io.out << visible(whole.substr(at, kPiece));
    }
    std::string text = "\n" + responseText(shown.response);
    if (request.response) {
      text += "\n" + builtResponseText(extended, {"files"});
      if (request.sweep) {
        text += "\n" +
                sweepResponseText(shown.ladders, shown.sweep, extended.points);
      }
    }
    text += checkText(check, circuit);
    if (request.step) text += "\n" + stepFiguresText(shown.times);
    if (shown.sensitivity) {
      text += "\n" + sensitivityText(*shown.sensitivity, "the file holds",
                                     responsePoints(circuit).shownUnit);
    }
    io.out << visible(text);
  }
}

}  // namespace

// read -> verdict -> outputs: the file read into the ladder it holds and
// the design its header names, checked against that design, and every
// output written from the finished verdict.
int runCheck(const std::vector<std::string>& arguments, CommandIo& io) {
  const CheckCommandLine line = parseCheckCommand(arguments);
  if (line.help) {
    io.out << *line.help;
    return finish(io, "check", 0);
  }
  if (!line.error.empty()) {
    io.err << "korvel check: " << line.error << "\n";
    return 2;
  }
  const CheckRequest& request = line.request;
  std::optional<std::string> text = readInput(request, io);
  if (!text) return 2;
  // A subcircuit is read as the PSPICE file it carries, with its own
  // parts; every line named is the subcircuit's.
  const std::optional<SubcircuitDeck> deck = subcircuitDeck(*text);
  // What a file the readers refuse looks like (a bill of materials, a
  // KiCad schematic): said in place of the reader's refusal. A file the
  // readers take is checked whatever its first line says (a PSPICE file's
  // first line is its title, whatever it holds).
  const std::string bench = deck ? "" : benchFileCheckRefusal(*text);
  const auto sourceLine = [&](int deckLine) {
    return deck && deckLine >= 1 &&
                   deckLine <= static_cast<int>(deck->lines.size())
               ? deck->lines[static_cast<std::size_t>(deckLine - 1)]
               : deckLine;
  };
  CheckedFile file = readCheckedFile(deck ? deck->text : *text);
  // The file's text is done with once read.
  text.reset();
  if (file.refusal && !bench.empty()) {
    io.err << "korvel check: " << visible(request.file + ": " + bench) << "\n";
    return 2;
  }
  if (file.refusal) {
    file.refusal->line = sourceLine(file.refusal->line);
    io.err << "korvel check: "
           << visible(refusalText(request.file, *file.refusal)) << "\n";
    return 2;
  }
  // What the reader noticed although it read the file (a value in another
  // unit than the file's others), on standard error before the report.
  for (std::string warning : file.warnings) {
    int at = 0;
    if (deck && std::sscanf(warning.c_str(), "line %d:", &at) == 1) {
      warning = "line " + std::to_string(sourceLine(at)) +
                warning.substr(warning.find(':'));
    }
    io.err << "korvel check: "
           << visible(request.file + ": warning: " + warning) << "\n";
  }
  // The verdict first: the ladder moves into what is shown.
  const FileCheck check = checkFile(file);
  ShownFile shown = shownFile(request, file);
  if (hasNaN(shown.response)) {
    io.err << "korvel check: " << visible(request.file)
           << ": the response of this ladder cannot be computed\n";
    return 2;
  }
  if (const std::string refusal = analyseFile(request, file, shown);
      !refusal.empty()) {
    io.err << "korvel check: " << visible(request.file) << ": " << refusal
           << "\n";
    return 2;
  }
  std::vector<Output> outputs = checkOutputs(request, file, shown);
  if (const std::string clash = clashingOutputs(outputs, io); !clash.empty()) {
    io.err << "korvel check: " << clash << "\n";
    return 2;
  }
  // The report shows the plot --plot already made.
  const auto plot = std::find_if(
      outputs.begin(), outputs.end(),
      [](const Output& output) { return output.option == "--plot"; });
  const std::string* plotSvg = plot == outputs.end() ? nullptr : &plot->text;
  int status = writeOutputs(
      outputs, io, "check", [&](const std::vector<ReportFile>& files) {
        return reportPage(request, file, shown, check, files, plotSvg);
      });
  printReport(request, file, shown, check, io);
  if (!check.passed()) {
    io.err << "korvel check: "
           << visible(request.file +
                      " fails its check: " + checkFailure(check, file.circuit))
           << "\n";
    if (status == 0) status = 3;
  }
  return finish(io, "check", status);
}

}  // namespace korvel::cli
