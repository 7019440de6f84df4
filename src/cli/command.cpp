/*
 * Runs the two subcommands, design and check, and turns what happened into an exit status. Both
 * follow one path: parse the arguments, compute everything, collect each file as an Output with
 * its text in memory, refuse outputs that clash, then write them and print the report. runCommand
 * picks the subcommand and catches whatever it throws. Standard output is flushed at the end
 * through finish, so that a report that could not be delivered changes the status to 1. Status 2
 * stands for refused input and 3 for a file that fails its check.
 */
#include "cli/command.h"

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

// Standard output, flushed; false when it could not take the text.
bool flushed(std::ostream& out) {
  // A stream keeps its failed state, so the test after the flush also reports a write that failed
  // earlier in the command, not just the last one.
  out.flush();
  return static_cast<bool>(out);
}

// The last step of a command that got as far as printing. A failed flush replaces the status
// passed in, even a 3 from a failed check, because the caller may not have received the report
// that explains it.
int finish(CommandIo& io, const char* command, int status) {
  if (!flushed(io.out)) {
    io.err << "korvel " << command << ": cannot write to standard output\n";
    return 1;
  }
  return status;
}

// One output of a command: its option, the format named in messages, the
// file name ("-" for standard output) and its text.
struct Output {
  // More than a label for messages: runDesign and runCheck find the outputs whose text they fill
  // in later by comparing this with "--plot", "--schematic" or "--report".
  std::string option;
  std::string what;
  std::string name;
  // May be empty while the outputs are being collected, but has to be complete before writeOutputs
  // runs.
  std::string text;
};

// Writes each output through the one checked write, which leaves an
// existing file as it was when it fails; reports each failure with the
// system's reason.
int writeOutputs(const std::vector<Output>& outputs, CommandIo& io,
                 const char* command) {
  // One failure does not stop the rest: each output is tried, and the status is 1 if at least one
  // file could not be written.
  int status = 0;
  for (const Output& output : outputs) {
    // Text for standard output is only handed to the stream here; whether it arrived is found out
    // by the flush in finish.
    if (output.name == "-") {
      io.out << output.text;
      continue;
    }
    const FileWriteStatus written =
        writeTextFile(io.files, output.name, output.text);
    if (written.written()) continue;
    // Gives a line such as "korvel design: --plot: the plot 'a.svg' could not be written: " and
    // then the reason. Without a reason the colon is dropped too.
    io.err << "korvel " << command << ": " << output.option << ": the "
           << output.what << " '" << output.name << "' could not be written"
           << (written.reason.empty() ? "" : ": " + written.reason)
           << (written.result == FileWriteResult::kFailedIncomplete
                   ? "; an incomplete file could not be removed"
                   : "")
           << "\n";
    status = 1;
  }
  return status;
}

// JSON text, valid whatever bytes its strings hold: each string is already
// UTF-8 (utf8Text); anything that is not is replaced rather than thrown.
std::string jsonText(const nlohmann::ordered_json& json) {
  // Indents by two blanks and leaves characters beyond ASCII as they are. The replace handler puts
  // U+FFFD where bytes are not UTF-8; the default handler would throw after files may already have
  // been written. Numbers that are not finite come out as null.
  return json.dump(2, ' ', false,
                   nlohmann::ordered_json::error_handler_t::replace);
}

// The first pair of outputs that name one file on the disk, as a refusal,
// or empty. Standard output ("-") is no file.
std::string clashingOutputs(const std::vector<Output>& outputs, CommandIo& io) {
  // Holds one identity for each output at the same index. Standard output gets an empty entry so
  // that the indexes still line up in the loops below.
  std::vector<FileIdentity> identities;
  for (const Output& output : outputs) {
    identities.push_back(output.name == "-" ? FileIdentity{}
                                            : io.identify(output.name));
  }
  // Starting j at i + 1 compares each pair once and no output with itself. The first clash found
  // is returned, so the message names the earlier option first.
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (outputs[i].name == "-" || outputs[j].name == "-") continue;
      if (sameFile(identities[i], identities[j])) {
        return outputs[i].option + " '" + echoed(outputs[i].name) + "' and " +
               outputs[j].option + " '" + echoed(outputs[j].name) +
               "' name the same file";
      }
    }
  }
  return "";
}

// True when any S-parameter of the table is not a number (a perfect match,
// -infinity, is one).
bool hasNaN(const ResponseTable& table) {
  // An infinite value is let through, and an empty table counts as having no NaN, which is what
  // runDesign passes when no response was asked for.
  for (const ResponseRow& row : table.rows) {
    if (std::isnan(row.files.s21Db) || std::isnan(row.files.s11Db)) {
      return true;
    }
    // The design's column is optional in a row, so it is tested for presence before it is read.
    if (row.design &&
        (std::isnan(row.design->s21Db) || std::isnan(row.design->s11Db))) {
      return true;
    }
  }
  return false;
}

// Echoes the request as the command understood it, in the order the keys should appear. With
// automatic poles the count shown is the one the search chose, because runDesign stores it in the
// request before calling this.
nlohmann::ordered_json inputsJson(const DesignRequest& options) {
  const PrototypeRequest& request = options.prototype;
  nlohmann::ordered_json inputs;
  inputs["rs"] = decimalOf(request.rSource);
  inputs["rl"] = decimalOf(request.rLoad);
  inputs["poles"] = static_cast<int>(request.poleCount);
  // Names the response only for the synthesized kinds. For kNone the second switch below does it,
  // so exactly one of the two sets "response".
  switch (options.synthesized) {
    case SynthesizedResponse::kNone:
      break;
    case SynthesizedResponse::kBessel:
      inputs["response"] = "bessel";
      break;
    case SynthesizedResponse::kGaussian:
      inputs["response"] = "gaussian";
      break;
    case SynthesizedResponse::kLegendre:
      inputs["response"] = "legendre";
      break;
    case SynthesizedResponse::kElliptic:
      inputs["response"] = "elliptic";
      inputs["rippleDb"] = options.ellipticRippleDb;
      if (options.stopDb) inputs["stopDb"] = *options.stopDb;
      // The key carries the unit: without a band transformation the stop edge belongs to the
      // prototype and is in rad/s, otherwise it is in hertz.
      if (options.stopEdge) {
        inputs[options.transformation == BandTransformation::kNone
                   ? "stopEdgeRadPerSecond"
                   : "stopEdgeHz"] = *options.stopEdge;
      }
      break;
  }
  // For a synthesized response the first element is always reported, as seriesFirstFor decides it.
  // The other responses report it further down, and only under a condition.
  if (options.synthesized != SynthesizedResponse::kNone) {
    inputs["first"] = seriesFirstFor(options) ? "series" : "shunt";
  } else
    switch (request.response) {
      case PrototypeResponse::kButterworth:
        inputs["response"] = "butterworth";
        break;
      case PrototypeResponse::kChebyshevRippleBand:
      // The two Chebyshev cases share name and ripple and differ only in where the cut-off is
      // measured, which "cutoffAt" tells apart.
      case PrototypeResponse::kChebyshevThreeDb:
        inputs["response"] = "chebyshev";
        inputs["rippleDb"] = decimalOf(request.rippleDb);
        inputs["cutoffAt"] =
            request.response == PrototypeResponse::kChebyshevThreeDb
                ? "3 dB"
                : "ripple band edge";
        break;
      case PrototypeResponse::kTypedIn: {
        inputs["response"] = "values";
        nlohmann::ordered_json values = nlohmann::ordered_json::array();
        // The typed values sit in slots 1 to poleCount and slot 0 is skipped: three poles give
        // typedValues[1], [2] and [3]. Starting at 0 would add a value that is not an element and
        // lose the last one.
        for (int i = 1; i <= static_cast<int>(request.poleCount); ++i) {
          values.push_back(request.typedValues[static_cast<std::size_t>(i)]);
        }
        inputs["values"] = values;
        break;
      }
    }
  // The first element is an input only where the ratio of load to source leaves the choice to the
  // user; a load of 75 on a source of 50 asks about 1.5. For other ratios the key is left out,
  // since the request's setting did not decide it.
  if (options.synthesized == SynthesizedResponse::kNone &&
      leadingElementForLoad(request.rLoad / request.rSource) ==
          kUserChoosesLeadingElement) {
    inputs["first"] =
        request.leadingElement == kSeriesInductorFirst ? "series" : "shunt";
  }
  // A lowpass or highpass reports one cut-off, a bandpass or bandstop two edges, and a prototype
  // none of them, so a reader of the JSON should look at "transformation" before the frequencies.
  switch (options.transformation) {
    case BandTransformation::kNone:
      inputs["transformation"] = "none";
      break;
    case BandTransformation::kLowpass:
    case BandTransformation::kHighpass:
      inputs["transformation"] =
          options.transformation == BandTransformation::kLowpass ? "lowpass"
                                                                 : "highpass";
      inputs["cutoffHz"] = decimalOf(options.cutoff);
      break;
    case BandTransformation::kBandpass:
    case BandTransformation::kBandstop:
      inputs["transformation"] =
          options.transformation == BandTransformation::kBandpass ? "bandpass"
                                                                  : "bandstop";
      inputs["lowerEdgeHz"] = decimalOf(options.lowerEdge);
      inputs["upperEdgeHz"] = decimalOf(options.upperEdge);
      break;
  }
  return inputs;
}

// Runs the command on its arguments without the word "design". Everything that can refuse the
// design, from parsing to an unreadable response, comes before writeOutputs, so a refusal leaves
// no files. The order of steps inside matters as well: the mask is evaluated after the plot is
// first drawn and before the report page is put together.
int runDesign(const std::vector<std::string>& arguments, CommandIo& io) {
  const DesignCommandLine line = parseDesignCommand(arguments);
  if (line.help) {
    io.out << *line.help;
    return finish(io, "design", 0);
  }
  if (!line.error.empty()) {
    io.err << "korvel design: " << line.error << "\n";
    return 2;
  }
  // A copy, because the pole count found by the search is stored in it below.
  DesignRequest options = line.options;
  // --poles auto: the smallest pole count that meets the mask.
  std::optional<OrderSearch> order = searchPoles(options);
  // An order without a chosen count means the search ran and nothing met the mask; the command
  // then ends with the status reportNoOrder gives. Read order only above the call of evaluateSpec,
  // which takes it by std::move.
  if (order && !order->chosen) {
    return finish(io, "design", reportNoOrder(options, *order, io.out, io.err));
  }
  if (order)
    options.prototype.poleCount = static_cast<float>(order->chosen->order);
  // Every design is one Design; a design of the screens' responses and
  // transformations also carries the record its table and files need.
  DesignOutcome outcome = designFilter(
      options, static_cast<int>(std::lround(options.prototype.poleCount)));
  if (!outcome.design) {
    io.err << "korvel design: " << outcome.error << "\n";
    return 2;
  }
  // This and the references below point into outcome, which therefore has to live as long as they
  // are used, to the end of the function.
  const Design& designed = *outcome.design;
  // Filled only when designed.specified is not set. Its presence is the switch for the rest of the
  // function: with it, files, tables and figures are made from ladders; without it, from the
  // circuit record.
  const std::optional<Design> general =
      designed.specified ? std::nullopt : std::optional<Design>(designed);
  const CircuitRecord& circuit = designed.record;
  const FilterDesign& design = designed.design;

  // The filter as built: with --series the circuit files carry the
  // standard values, with a Q option the loss resistors too.
  const BuiltFilter filter = buildFilter(designed, options.built);
  const CircuitRecord& writtenRecord = filter.writtenRecord;
  const FilterDesign& writtenDesign = filter.writtenDesign;
  const std::vector<NamedLadder> shown = shownLadders(filter);
  const Sweep sweep = shownSweep(options.sweep, circuit);

  // Each file names itself in its header as the interactive program's
  // would under the same name; standard output keeps the default name.
  std::vector<Output> outputs;
  // Returns a changed copy of the record, so one file's name does not leak into the next. The
  // member pointer says which name field to set. The option must hold a value, as the name is read
  // without a test; each caller checks that first.
  const auto named = [&](const std::optional<std::string>& name,
                         std::string CircuitRecord::*field) {
    CircuitRecord record = writtenRecord;
    if (*name != "-") record.*field = *name;
    return record;
  };
  // With a Q option the files carry the built ladder itself, each loss
  // resistor beside its part; otherwise the record's own files, with the
  // standard values in its fields where --series asks for them.
  const auto fileText =
      [&](const std::optional<std::string>& name,
          std::string CircuitRecord::*field,
          std::string (*recordText)(const CircuitRecord&, const FilterDesign&),
          std::string (*ladderText)(const Ladder&, const LadderFileHeader&)) {
        const CircuitRecord record = named(name, field);
        // A general design is written from its ladder: the built one if there is one, else the
        // exact one. The header still comes from the record, which carries the file's name.
        if (general) {
          return ladderText(filter.built ? *filter.built : filter.designed,
                            generalFileHeader(*general, record));
        }
        // With losses the record has no place for the resistors, so the built ladder is written
        // instead. This reads filter.built without a test and so relies on lossy() being true only
        // when a built ladder exists.
        if (filter.request.lossy()) {
          return ladderText(*filter.built,
                            recordFileHeader(record, writtenDesign));
        }
        return recordText(record, writtenDesign);
      };
  if (options.outputs.touchstone) {
    // The record's writer and the ladder's writer are both passed in; fileText calls one of them,
    // depending on the kind of design.
    outputs.push_back(
        {"--touchstone", "TOUCHSTONE file", *options.outputs.touchstone,
         fileText(options.outputs.touchstone, &CircuitRecord::circuitFileName,
                  touchstoneText, ladderTouchstoneText)});
  }
  if (options.outputs.mmicad) {
    // Uses the same name field as the TOUCHSTONE file. That works because each call of fileText
    // starts from a fresh copy of the record.
    outputs.push_back(
        {"--mmicad", "MMICAD file", *options.outputs.mmicad,
         fileText(options.outputs.mmicad, &CircuitRecord::circuitFileName,
                  mmicadText, ladderMmicadText)});
  }
  if (options.outputs.spice) {
    // The PSPICE file has a name field of its own in the record, hence the different member
    // pointer.
    outputs.push_back(
        {"--spice", "PSPICE file", *options.outputs.spice,
         fileText(options.outputs.spice, &CircuitRecord::spiceFileName,
                  spiceText, ladderSpiceText)});
  }
  if (options.outputs.plot) {
    // Drawn without the mask, which has not been evaluated yet. When the request has mask bands,
    // this text is replaced further down.
    outputs.push_back({"--plot", "plot", *options.outputs.plot,
                       plotOf(circuit, design, shown, sweep)});
  }
  if (options.outputs.s2p) {
    // The response comes from the built filter where there is one, otherwise from the values as
    // the files write them, and the comment lines in the file say which of the two it was.
    const Ladder& ladder = filter.built ? *filter.built : filter.files;
    const std::vector<std::string> comments = sParameterComments(
        "KORVEL design", circuit, design,
        filter.built ? builtDescription(filter)
                     : "the values as the circuit files write them",
        &filter, sweep);
    outputs.push_back(
        {"--s2p", "S-parameter file", *options.outputs.s2p,
         sParameterFileText(ladder, sweepFrequencies(sweep), comments)});
  }
  // The pictures: the schematic, then the report, last, since it lists
  // every file the command writes, its own name too.
  if (options.outputs.schematic) {
    outputs.push_back({"--schematic", "schematic", *options.outputs.schematic,
                       designSchematicSvg(circuit, design, filter)});
  }
  // (Its text follows the mask's evaluation, which it shows.)
  if (options.outputs.report) {
    outputs.push_back({"--report", "report", *options.outputs.report, ""});
  }
  // A value no file can carry (0, or not finite) refuses the design before
  // anything is written.
  if (const auto part =
          general ? unwritableLadderPart(filter.built ? *filter.built
                                                      : filter.designed)
          : filter.request.lossy()
              ? unwritableLadderPart(*filter.built)
              : unwritableComponent(writtenRecord, writtenDesign)) {
    // Only the first such part is named. The test covers the values that would be written, so a
    // part that is fine in the design but becomes 0 in the written record is caught too.
    io.err << "korvel design: " << *part
           << " is 0 or not a number; no circuit file can carry it, so "
              "nothing is written\n";
    return 2;
  }
  // Remembered for the end of the function: when a file goes to standard output, neither the table
  // nor the JSON is printed, as it would mix with the file's text.
  const bool fileToStandardOutput =
      std::any_of(outputs.begin(), outputs.end(),
                  [](const Output& output) { return output.name == "-"; });
  // Checked on the full list, before the first write. Otherwise the later of two outputs with one
  // name would replace the earlier without a word.
  if (const std::string clash = clashingOutputs(outputs, io); !clash.empty()) {
    io.err << "korvel design: " << clash << "\n";
    return 2;
  }
  // Without --response the table stays empty and passes the NaN test below. A general design
  // compares the ladder of the files with the exact one; the record's table gets the same
  // comparison through its last argument.
  const ResponseTable response =
      !options.outputs.response ? ResponseTable{}
      : general ? ladderResponseTable(circuit, filter.files, &filter.designed)
                : responseTable(circuit, design, true);
  if (hasNaN(response)) {
    io.err << "korvel design: the response of this filter cannot be "
              "computed; nothing written\n";
    return 2;
  }
  // The extended figures are computed for every ladder there is, while the text report further
  // down picks some of them by key. The JSON gets them all.
  std::vector<NamedLadder> everyLadder = {{"files", filter.files},
                                          {"design", filter.designed}};
  if (filter.built) everyLadder.push_back({"built", *filter.built});
  // Computed only on request, and read later only under the same option, so the empty value does
  // not reach the report.
  const BuiltResponse extended = options.outputs.response
                                     ? builtResponse(circuit, everyLadder)
                                     : BuiltResponse{};
  // The mask, judged on the filter, and the tolerance trials; the plot
  // draws the mask and the trials' envelope.
  const SpecEvaluation spec = evaluateSpec(
      options, filter.designed, std::move(order), filter.built, sweep, io.err,
      &io.err == &std::cerr && isatty(STDERR_FILENO));
  // Redraws the plot now that spec is known. Without mask bands the first drawing stands.
  if (options.outputs.plot && !options.spec.bands.empty()) {
    const PlotOverlay overlay = specOverlay(options, spec);
    for (Output& output : outputs) {
      if (output.option == "--plot") {
        output.text = plotOf(circuit, design, shown, sweep, &overlay);
      }
    }
  }
  if (options.outputs.report) {
    // Puts the two command words back in front, since arguments no longer has them, so the page
    // shows a line the reader can run again.
    std::vector<std::string> words = {"korvel", "design"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    ReportPage page;
    page.title = plotTitle(circuit, design);
    page.commandLine = shellCommandLine(words);
    page.schematicSvg = designSchematicSvg(circuit, design, filter);
    // Kept in a variable because designComponentsHtml takes a pointer to it; the null pointer
    // tells it to use the record's own table.
    const std::string generalTable =
        general ? generalTableText(*general) : std::string();
    page.componentsHtml = designComponentsHtml(
        circuit, design, filter, general ? &generalTable : nullptr);
    // The page draws its own plot, so it has one even when --plot was not given, and with the mask
    // on it whenever there are mask bands.
    if (options.spec.bands.empty()) {
      page.plotSvg = plotOf(circuit, design, shown, sweep);
    } else {
      const PlotOverlay overlay = specOverlay(options, spec);
      page.plotSvg = plotOf(circuit, design, shown, sweep, &overlay);
    }
    page.extraSections = maskReportSections(options, spec);
    // All outputs are in the list by now, the report included, so the page names each file the
    // command is about to write.
    for (const Output& output : outputs) {
      page.files.push_back({output.option, output.name});
    }
    const std::string html = reportHtml(page);
    for (Output& output : outputs) {
      if (output.option == "--report") output.text = html;
    }
  }
  // The first point at which the disk changes. A failure is kept in status and does not stop the
  // report; specStatus gets it at the end.
  const int status = writeOutputs(outputs, io, "design");
  // A narrow band can lose the filter to the files' four decimals: say so
  // beside the files that carry them.
  const bool circuitFile = options.outputs.touchstone ||
                           options.outputs.mmicad || options.outputs.spice;
  if (circuitFile) {
    // A record design is measured on the written record. A general design compares its file ladder
    // with the exact one, except when a built ladder is written: the cost is then 0 and no warning
    // follows.
    const double cost = !general ? roundingCostDb(writtenRecord, writtenDesign)
                        : filter.built
                            ? 0.0
                            : ladderRoundingCostDb(general->band, filter.files,
                                                   filter.designed);
    // Warns only above the pass-band limit that the check command also uses. It goes to standard
    // error and leaves the exit status alone.
    if (cost > kPassBandLimitDb) {
      char figure[32];
      std::snprintf(figure, sizeof figure, "%.4f", cost);
      io.err << "korvel design: warning: the files' rounding moves S21 "
                "by up to "
             << figure
             << " dB in the pass band against the design (see --response)\n";
    }
  }

  if (!fileToStandardOutput) {
    if (options.outputs.json) {
      nlohmann::ordered_json json;
      // Made from options after the search, so the poles are those of the design shown and can be
      // passed back to get the same filter.
      json["inputs"] = inputsJson(options);
      // A general design gives "ladder" and "figures", a record design "circuit", so a reader can
      // tell the two apart by the keys.
      if (general) {
        json["ladder"] = generalLadderJson(*general);
        json["figures"] = generalFiguresJson(*general);
      } else {
        json["circuit"] = circuitJson(circuit, design);
      }
      nlohmann::ordered_json files = nlohmann::ordered_json::array();
      for (const Output& output : outputs) {
        files.push_back(
            {{"option", output.option}, {"name", utf8Text(output.name)}});
      }
      json["files"] = files;
      if (filter.built) json["built"] = builtJson(filter);
      if (options.outputs.response) {
        json["response"] = responseJson(response);
        // Extends the points inside json["response"], which the line before has just created; the
        // two cannot change places.
        addBuiltResponseJson(json["response"], extended);
      }
      // Added for an explicit sweep or an S-parameter file, but not for a plot alone. The last
      // argument names the ladder that the S-parameter file was made from.
      if (options.sweep || options.outputs.s2p) {
        json["sweep"] =
            sweepSectionJson(sweep, shown, filter.built ? "built" : "files");
      }
      addSpecJson(options, spec, json);
      io.out << jsonText(json) << "\n";
    } else {
      // The table shows the exact design. builtTableText is called in every case, also where
      // nothing was built.
      io.out << (general ? generalTableText(*general)
                         : componentTableText(circuit, design))
             << builtTableText(filter, circuit);
      if (options.outputs.response) {
        // With a built filter the design and the built one stand side by side; without one the
        // single column is the files' ladder. The keys have to match those in everyLadder.
        io.out << "\n"
               << responseText(response) << "\n"
               << builtResponseText(
                      extended,
                      filter.built ? std::vector<std::string>{"design", "built"}
                                   : std::vector<std::string>{"files"});
      }
      io.out << specText(options, spec);
    }
  }
  // The mask's verdict and the write status are joined into one exit status by specStatus, and
  // finish may still turn it into 1.
  return finish(io, "design", specStatus(options, spec, status, io.err));
}

// What is wrong with a text that is no 8-bit text with LF or CR LF line
// ends, or empty: UTF-16 (a byte-order mark, or a zero byte beside every
// character) and lines ended by CR alone.
std::string textFormProblem(const std::string& text) {
  // Looks at the start of the text only. Plain ASCII stored in UTF-16 has a zero in every other
  // byte, so one of the first two gives it away even without a mark; a text shorter than two bytes
  // is not indexed.
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
      (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0'))) {
    return "the file is UTF-16 text; KORVEL reads 8-bit text (ASCII or code "
           "page 437), as it writes it";
  }
  // A text that mixes both characters passes as long as it holds at least one LF; only a text with
  // CR and no LF at all is refused.
  if (text.find('\r') != std::string::npos &&
      text.find('\n') == std::string::npos) {
    return "the lines end in CR alone; KORVEL reads lines ended by CR LF or "
           "LF";
  }
  return "";
}

// A frequency of the check in the file's shown unit (rad/s for a
// prototype), four decimals: "   88.0000".
std::string checkFrequency(const CircuitRecord& circuit, double hertz) {
  // Rounded because the record holds the kind as a floating-point number.
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  // The value for a prototype, in rad/s; for every other kind it is replaced below. A tenth of a
  // hertz gives 0.6283.
  double shown = hertz * 2 * std::numbers::pi;
  if (kind != 1) {
    // With a multiplier of 1E9, 2400000000 Hz prints as "2.4000". If the multiplier is not
    // positive, the division is by 1 and the number stays in hertz.
    const double multiplier = unitMultiplier(circuit.frequencyUnit);
    shown = hertz / (multiplier > 0 ? multiplier : 1);
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", shown);
  return buffer;
}

// Has to branch on the kind just as checkFrequency does, or a number would be printed with the
// wrong unit.
std::string checkUnit(const CircuitRecord& circuit) {
  return std::lround(circuit.circuitKind) == 1 ? "rad/s"
                                               : circuit.frequencyUnit;
}

// Four decimals, to match the other dB figures in the report; a difference too small for them
// shows as "0.0000".
std::string dbText(double db) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", db);
  return buffer;
}

// An exact comparison with the constant, not a conversion of the number: whatever is not
// kPassBandLimitDb prints as "1". New limits need new words here.
std::string limitText(double db) {
  return db == kPassBandLimitDb ? "0.05" : "1";
}

// The check as lines of the report.
std::string checkText(const FileCheck& check, const CircuitRecord& circuit) {
  std::string text = "\nCheck against the design the header names";
  // Leaves before any Result line, so the text says why there was no check instead of giving a
  // verdict.
  if (!check.checked) {
    return text + ": not checked; " + check.notChecked + "\n";
  }
  text += " (" + check.response;
  if (check.rippleDb) {
    char ripple[32];
    // The shortest form that reads back to the same value, so a ripple of 0.1 shows as "0.1". No
    // zero byte ends the buffer, so the string takes its length from end.
    const auto end =
        std::to_chars(ripple, ripple + sizeof ripple, *check.rippleDb).ptr;
    text += ", ripple " + std::string(ripple, end) + " dB read from the values";
  }
  text += "), designed again:\n";
  // The bands are not printed after a mismatch, and the result is FAILED without asking passed().
  if (!check.mismatch.empty()) {
    return text + "  " + check.mismatch + "\nResult: FAILED\n";
  }
  const std::string unit = checkUnit(circuit);
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  // The worst place is printed only for a departure above 0. The range arrives as ready text,
  // since a band in two pieces needs four edges and b holds two.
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
  // A bandpass stops below and above its pass band, so the inner edges are taken from passBand. A
  // stopBand of 1 to 9 around a passBand of 2 to 4 prints "1.0000 to 2.0000 and 4.0000 to 9.0000".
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

// Frequencies stay in hertz here, without the conversion that checkText makes for its reader.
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
    // Not checked is not failed, and "checked" is false beside it for a script that needs the
    // difference.
    json["passed"] = true;
    return json;
  }
  json["response"] = check.response;
  if (check.rippleDb) json["rippleDb"] = *check.rippleDb;
  // After a mismatch the band keys are missing altogether, so a script should test for "mismatch"
  // before it reads them.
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
  // Assumes that one of the bands failed, as the caller asks only after passed() was false. The
  // pass band wins when both did. The message tests which object this refers to, so it must not
  // become a copy.
  const BandComparison& band =
      check.passBand.passed() ? check.stopBand : check.passBand;
  return "S21 departs from the design by " + dbText(band.worstDb) + " dB at " +
         trimmed(checkFrequency(circuit, band.atHz)) + " " +
         checkUnit(circuit) + " in the " +
         (&band == &check.passBand ? "pass band" : "stop band") + " (limit " +
         limitText(band.limitDb) + " dB)";
}

// Returns 0 when the file agrees with its design or cannot be checked, 2 for a refusal, 3 for a
// departure, and 1 when an output could not be written. The option tests come before the file is
// read, so a wrong option is reported even if the file does not exist.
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
  // Done before the parse, so that an unknown option is explained by this program and not by the
  // library's own message.
  if (const std::string unknown = unknownOptionIn(app, arguments, "check");
      !unknown.empty()) {
    io.err << "korvel check: " << unknown << "\n";
    return 2;
  }
  // The first entry fills the place of the program's name, which CLI11 skips. The other entries
  // borrow the strings in arguments, which do not change while argv is in use.
  std::vector<const char*> argv{"korvel check"};
  for (const std::string& argument : arguments)
    argv.push_back(argument.c_str());
  // The two special cases stand before ParseError because they derive from it; the general handler
  // would otherwise catch them first.
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    // Help is a normal result: it goes to standard output and gives 0, unless the flush fails.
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
  const bool plotGiven = app.get_option("--plot")->count() > 0;
  const bool s2pGiven = app.get_option("--s2p")->count() > 0;
  std::optional<Sweep> askedSweep;
  // askedSweep stays empty without the option. That difference is used again at the end, where an
  // asked sweep adds a section to the JSON.
  if (app.get_option("--sweep")->count() > 0) {
    std::string refusal;
    askedSweep = sweepOption(sweepText, refusal);
    if (!askedSweep) {
      io.err << "korvel check: " << refusal << "\n";
      return 2;
    }
    // Accepts --report as well, because the page's plot follows the sweep.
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
    // The JSON and the S-parameter text would run into each other on the same stream.
    if (s2p == "-" && json) {
      io.err << "korvel check: --s2p - and --json both write to standard "
                "output; give the file a name\n";
      return 2;
    }
  }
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
  // Walks the two options in a fixed order, so the report ends up last in outputs whatever the
  // order on the command line.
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
  // Uses the reader supplied in io if there is one, and the disk otherwise. On refusal the reason
  // is in the variable that the message below prints.
  const std::optional<std::string> text =
      io.readFile ? io.readFile(file, reason) : readDiskFile(file, reason);
  if (!text) {
    io.err << "korvel check: cannot read '" << file << "': " << reason << "\n";
    return 2;
  }
  // Looks at what the names lead to, not how they are spelled; otherwise the plot would replace
  // the input. The same test follows for each other output that has a file name.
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
  // Done ahead of the readers, so the user hears about the encoding or line ends instead of an
  // unrecognised first line.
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
  // Neither reader decides alone. The ladder's reading is tried first for a general design, and
  // the record's reading serves as the way back if that fails.
  const LadderFileReading ladderReading = readLadderFile(*text);
  GeneralFileDesign named = ladderReading.ok()
                                ? generalFileDesign(ladderReading)
                                : GeneralFileDesign{};
  // A file of the screens' designs that is no record (a build with its
  // loss resistors) is still a ladder the check can show and compare.
  const CircuitFileReading recordReading = readCircuitFile(*text);
  // Asks again with true only if the first answer was no, the record's reader failed and the
  // ladder could be read.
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
    // Reached only when the record's reader refused the text too, since otherwise general was
    // reset above. Without a design there is no record to show the ladder with.
    if (!general->designed) {
      io.err << "korvel check: " << file << ": the header names the filter '"
             << echoed(ladderReading.header.titleLines.front()) << "' but "
             << (named.notChecked.empty() ? "no band it can have"
                                          : named.notChecked)
             << "; the file cannot be shown\n";
      return 2;
    }
    circuit = general->designed->record;
    design = general->designed->design;
    const std::string& title = ladderReading.header.titleLines.front();
    // Removes as many characters from the end as filterTitle has; the min stops the difference
    // from going below 0 in an unsigned type. The report later joins the two again to print the
    // full title.
    design.responseName = title.substr(
        0, title.size() - std::min(title.size(), circuit.filterTitle.size()));
    format = ladderReading.format;
    readerWarnings = ladderReading.warnings;
    fileLadder = ladderReading.ladder;
    check = general->check;
    const bool seriesFirst =
        !fileLadder.branches.empty() && fileLadder.branches[0].series;
    // A filled generalTable tells the steps below that the ladder, not the record, describes this
    // file.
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
      // Uses the ladder reader's line and message only when that reader failed at a later line; a
      // tie goes to the record's reader.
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
  // Ends the command while nothing has been written yet.
  if (hasNaN(response)) {
    io.err << "korvel check: " << file
           << ": the response of this ladder cannot be computed\n";
    return 2;
  }
  // The general case brought its check along already. For a record it is computed here, after the
  // response is known to be free of NaN.
  if (!generalTable) check = checkCircuitFile(circuit, design);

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
    outputs.push_back(
        {name, name == "--report" ? "report" : "schematic", value, ""});
  }
  // The texts are filled in place, so the vector must not grow in this loop. By now it lists all
  // outputs, which the report's page needs.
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
  // The last refusal: after it the command only computes, writes and prints.
  if (const std::string clash = clashingOutputs(outputs, io); !clash.empty()) {
    io.err << "korvel check: " << clash << "\n";
    return 2;
  }
  const BuiltResponse extended =
      extendedResponse ? builtResponse(circuit, ladders) : BuiltResponse{};
  // Not const, because a failed check may still change it at the end.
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
    if (extendedResponse) addBuiltResponseJson(report["response"], extended);
    nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
    for (const std::string& warning : readerWarnings) {
      warnings.push_back(utf8Text(warning));
    }
    report["warnings"] = warnings;
    report["check"] = checkJson(check);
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
    // Keeps the 1 of a failed write, so status 3 means that the outputs were written and only the
    // check failed. The message on standard error appears either way.
    if (status == 0) status = 3;
  }
  return finish(io, "check", status);
}

}  // namespace

// The only list of command words. A new command needs its word here and its own branch in
// runCommand, which sends every word but "design" to the check.
bool isCommand(const std::string& word) {
  return word == "design" || word == "check";
}

int runCommand(const std::vector<std::string>& arguments, CommandIo& io) {
  // The test for an empty list comes first, so arguments[0] is not read when there is none.
  if (arguments.empty() || !isCommand(arguments[0])) {
    io.err << "korvel: unknown command\n";
    return 2;
  }
  // Drops the command word; both commands expect only what follows it.
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  // Nothing thrown leaves the command: what cannot go on is reported.
  try {
    // Both commands return from inside the try, so the lines after the handlers run only when
    // something was thrown.
    return arguments[0] == "design" ? runDesign(rest, io) : runCheck(rest, io);
  } catch (const std::exception& error) {
    io.err << "korvel " << arguments[0] << ": cannot go on: " << error.what()
           << "\n";
  } catch (...) {
    io.err << "korvel " << arguments[0] << ": cannot go on\n";
  }
  // Pushes the message out before the status goes back to the caller.
  io.err.flush();
  return 1;
}

// Reads a whole file or returns nothing and sets reason, worded to follow "cannot read 'name': ".
// On success reason is left as it was.
std::optional<std::string> readDiskFile(const std::string& name,
                                        std::string& reason) {
  // The reader is given the size limit, so a file that is too large is refused there. The text for
  // kTooLarge spells the limit out, so the constant and the message have to be changed together.
  FileReading reading = readRegularFile(name, kLargestCheckedFile);
  switch (reading.refusal) {
    case ReadRefusal::kNone:
      // Moves the text out of the reading, which saves copying a file that may be megabytes long.
      return std::move(reading.text);
    case ReadRefusal::kNotRegular:
      reason =
          "not a regular file (a device, a folder or a pipe); check reads "
          "circuit files";
      break;
    case ReadRefusal::kTooLarge:
      reason =
          "larger than 4 MiB (4194304 bytes), the most check reads; no "
          "circuit file is that large";
      break;
    case ReadRefusal::kCannotOpen:
    case ReadRefusal::kReadFailed:
      // For a file that cannot be opened or read, the reason found by the reader is passed on
      // instead of a fixed sentence.
      reason = reading.reason;
      break;
  }
  return std::nullopt;
}

}  // namespace korvel::cli
