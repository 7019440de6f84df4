/*
 * Carries out the design command from its arguments to an exit status, and builds the JSON record
 * of its inputs. The parsed request gives a Design, the design a BuiltFilter, and from these the
 * text of each output is made and held in a list in memory. The checks that can still refuse the
 * design come next, then the mask evaluation, whose result goes back into the plot and report
 * texts of that list. The files are written after that, and the table or JSON goes to standard
 * output last. A design without a specified circuit record takes the ladder-based branches, marked
 * by `general`.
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

// The request as the JSON's "inputs" object. Which keys appear depends on the choices made: for a
// Butterworth low-pass they are rs, rl, poles, response, first (where the load leaves it open),
// transformation and cutoffHz, in that order, since ordered_json keeps the order of insertion.
nlohmann::ordered_json inputsJson(const DesignRequest& options) {
  const PrototypeRequest& request = options.prototype;
  nlohmann::ordered_json inputs;
  inputs["rs"] = decimalOf(request.rSource);
  inputs["rl"] = decimalOf(request.rLoad);
  inputs["poles"] = static_cast<int>(request.poleCount);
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
      if (options.stopEdge) {
        // The key carries the unit: with no band transformation the edge is recorded in radians
        // per second, otherwise in hertz.
        inputs[options.transformation == BandTransformation::kNone
                   ? "stopEdgeRadPerSecond"
                   : "stopEdgeHz"] = *options.stopEdge;
      }
      break;
  }
  // The else keeps the switch on request.response from overwriting the "response" a synthesized
  // design has just recorded. Such a design records its first element here, whatever the load; the
  // block after the switch does so for the other responses.
  if (options.synthesized != SynthesizedResponse::kNone) {
    inputs["first"] = seriesFirstFor(options) ? "series" : "shunt";
  } else
    switch (request.response) {
      case PrototypeResponse::kButterworth:
        inputs["response"] = "butterworth";
        break;
      // Both Chebyshev forms share one response name, so "cutoffAt" is what tells them apart.
      case PrototypeResponse::kChebyshevRippleBand:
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
        // typedValues is read from index 1: with 3 poles the array holds elements 1, 2 and 3, and
        // element 0 is left out.
        for (int i = 1; i <= static_cast<int>(request.poleCount); ++i) {
          values.push_back(request.typedValues[static_cast<std::size_t>(i)]);
        }
        inputs["values"] = values;
        break;
      }
    }
  // Recorded when the ratio of load to source leaves the choice to the user. Otherwise the key is
  // absent, whatever request.leadingElement holds.
  if (options.synthesized == SynthesizedResponse::kNone &&
      leadingElementForLoad(request.rLoad / request.rSource) ==
          kUserChoosesLeadingElement) {
    inputs["first"] =
        request.leadingElement == kSeriesInductorFirst ? "series" : "shunt";
  }
  switch (options.transformation) {
    case BandTransformation::kNone:
      inputs["transformation"] = "none";
      break;
    // The paired cases share their keys: one cutoff for low-pass and high-pass, two edges for
    // band-pass and band-stop.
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

}  // namespace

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
  // A copy, since `line` is const and --poles auto replaces the pole count. The steps after that,
  // the JSON inputs included, see the count that was found.
  DesignRequest options = line.options;
  // --poles auto: the smallest pole count that meets the mask.
  std::optional<OrderSearch> order = searchPoles(options);
  // Past this return, an `order` that holds a value also holds a chosen entry, which the next
  // statement dereferences.
  if (order && !order->chosen) {
    return finish(io, "design", reportNoOrder(options, *order, io.out, io.err));
  }
  if (order)
    options.prototype.poleCount = static_cast<float>(order->chosen->order);
  // Every design is one Design; a design of the screens' responses and
  // transformations also carries the record its table and files need.
  DesignOutcome outcome = designFilter(
      options, static_cast<int>(std::lround(options.prototype.poleCount)));
  // The refusals return 2 directly and not through finish(), since this function has put nothing
  // on io.out by then.
  if (!outcome.design) {
    io.err << "korvel design: " << outcome.error << "\n";
    return 2;
  }
  // A reference into `outcome`, as are `circuit` and `design` below, so `outcome` must stay in
  // place and unchanged until the function returns.
  const Design& designed = *outcome.design;
  // Holds a copy of the design exactly when `specified` is false. From here on its presence
  // selects the texts, tables and JSON made from a ladder over those made from `circuit` and
  // `design`.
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
  // Gives a copy of the written record with one name field, picked by the pointer to member, set
  // to the output's name. `name` is dereferenced without a test, so it must hold a value; the
  // callers below check the option first.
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
        // Each format brings its name field and two writers, one for a record and one for a
        // ladder. For a file named filter.ckt the copy's field becomes filter.ckt; for "-" it
        // keeps the record's own name.
        const CircuitRecord record = named(name, field);
        if (general) {
          return ladderText(filter.built ? *filter.built : filter.designed,
                            generalFileHeader(*general, record));
        }
        if (filter.request.lossy()) {
          return ladderText(*filter.built,
                            recordFileHeader(record, writtenDesign));
        }
        return recordText(record, writtenDesign);
      };
  if (options.outputs.touchstone) {
    outputs.push_back(
        {"--touchstone", "TOUCHSTONE file", *options.outputs.touchstone,
         fileText(options.outputs.touchstone, &CircuitRecord::circuitFileName,
                  touchstoneText, ladderTouchstoneText)});
  }
  // This uses the same name field as the TOUCHSTONE output. Each call works on its own copy of the
  // record, so neither file name turns up in the other file.
  if (options.outputs.mmicad) {
    outputs.push_back(
        {"--mmicad", "MMICAD file", *options.outputs.mmicad,
         fileText(options.outputs.mmicad, &CircuitRecord::circuitFileName,
                  mmicadText, ladderMmicadText)});
  }
  if (options.outputs.spice) {
    outputs.push_back(
        {"--spice", "PSPICE file", *options.outputs.spice,
         fileText(options.outputs.spice, &CircuitRecord::spiceFileName,
                  spiceText, ladderSpiceText)});
  }
  // Drawn without the mask for now. When the request has mask bands, this text is replaced once
  // they have been evaluated.
  if (options.outputs.plot) {
    outputs.push_back({"--plot", "plot", *options.outputs.plot,
                       plotOf(circuit, design, shown, sweep)});
  }
  if (options.outputs.s2p) {
    // The built ladder is preferred; without one, the ladder with the files' values is used. The
    // comment lines choose their description by the same test, so the two conditions must change
    // together.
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
    io.err << "korvel design: " << *part
           << " is 0 or not a number; no circuit file can carry it, so "
              "nothing is written\n";
    return 2;
  }
  // One output named "-" claims standard output for itself: the table or JSON at the end is then
  // left out, so that the two do not mix.
  const bool fileToStandardOutput =
      std::any_of(outputs.begin(), outputs.end(),
                  [](const Output& output) { return output.name == "-"; });
  // This has to come before writeOutputs: of two outputs that are one file, the later would
  // replace the earlier.
  if (const std::string clash = clashingOutputs(outputs, io); !clash.empty()) {
    io.err << "korvel design: " << clash << "\n";
    return 2;
  }
  // Without --response the table stays empty and passes the check below, as hasNaN then has no row
  // to look at.
  const ResponseTable response =
      !options.outputs.response ? ResponseTable{}
      : general ? ladderResponseTable(circuit, filter.files, &filter.designed)
                : responseTable(circuit, design, true);
  if (hasNaN(response)) {
    io.err << "korvel design: the response of this filter cannot be "
              "computed; nothing written\n";
    return 2;
  }
  std::vector<NamedLadder> everyLadder = {{"files", filter.files},
                                          {"design", filter.designed}};
  if (filter.built) everyLadder.push_back({"built", *filter.built});
  const BuiltResponse extended = options.outputs.response
                                     ? builtResponse(circuit, everyLadder)
                                     : BuiltResponse{};
  // The mask, judged on the filter, and the tolerance trials; the plot
  // draws the mask and the trials' envelope.
  const SpecEvaluation spec = evaluateSpec(
      options, filter.designed, std::move(order), filter.built, sweep, io.err,
      &io.err == &std::cerr && isatty(STDERR_FILENO));
  // Without mask bands the first drawing stands. Otherwise the text is replaced in place, which
  // keeps the plot's position and name in `outputs`.
  if (options.outputs.plot && !options.spec.bands.empty()) {
    const PlotOverlay overlay = specOverlay(options, spec);
    for (Output& output : outputs) {
      if (output.option == "--plot") {
        output.text = plotOf(circuit, design, shown, sweep, &overlay);
      }
    }
  }
  if (options.outputs.report) {
    // `arguments` starts after the command word, so the program's name and the word are put back
    // to show the whole command line.
    std::vector<std::string> words = {"korvel", "design"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    ReportPage page;
    page.title = plotTitle(circuit, design);
    page.commandLine = shellCommandLine(words);
    page.schematicSvg = designSchematicSvg(circuit, design, filter);
    const std::string generalTable =
        general ? generalTableText(*general) : std::string();
    // The null pointer marks a design that has its own record; generalTable is a local, so its
    // address is good for this block only.
    page.componentsHtml = designComponentsHtml(
        circuit, design, filter, general ? &generalTable : nullptr);
    // The report draws its own plot, so it has one even when --plot was not given.
    if (options.spec.bands.empty()) {
      page.plotSvg = plotOf(circuit, design, shown, sweep);
    } else {
      const PlotOverlay overlay = specOverlay(options, spec);
      page.plotSvg = plotOf(circuit, design, shown, sweep, &overlay);
    }
    page.extraSections = maskReportSections(options, spec);
    // The report's own entry is already in `outputs`, so it is listed too. This happens before any
    // write, so the entries carry just the option and the name.
    for (const Output& output : outputs) {
      page.files.push_back({output.option, output.name});
    }
    const std::string html = reportHtml(page);
    // writeOutputs is given no report maker below, so it writes the text set here as it stands.
    for (Output& output : outputs) {
      if (output.option == "--report") output.text = html;
    }
  }
  // A failed write makes the status 1 but does not end the command: the remaining outputs, the
  // warning and the table still follow.
  const int status = writeOutputs(outputs, io, "design");
  // A narrow band can lose the filter to the files' four decimals: say so
  // beside the files that carry them.
  const bool circuitFile = options.outputs.touchstone ||
                           options.outputs.mmicad || options.outputs.spice;
  if (circuitFile) {
    // The figure is worked out from the written record, or taken from the general design, which
    // stores its own. A general design with a built ladder gets 0.0 in place of that stored
    // figure.
    const double cost = !general ? roundingCostDb(writtenRecord, writtenDesign)
                        : filter.built ? 0.0
                                       : general->filesRoundingCostDb;
    if (cost > kPassBandLimitDb) {
      // Four decimals, so 0.01234 prints as 0.0123. A figure too long for the buffer is cut short
      // by snprintf, not written past its end.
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
      // The sections are printed in the order they are added here. Those for the built filter, the
      // response and the sweep are left out when they do not apply, not written as null.
      nlohmann::ordered_json json;
      json["inputs"] = inputsJson(options);
      if (general) {
        json["ladder"] = generalLadderJson(*general);
        json["figures"] = generalFiguresJson(*general);
      } else {
        json["circuit"] = circuitJson(circuit, design);
      }
      nlohmann::ordered_json files = nlohmann::ordered_json::array();
      for (const Output& output : outputs) {
        // A file name may hold any bytes, while JSON strings must be UTF-8, so the name goes
        // through utf8Text first.
        files.push_back(
            {{"option", output.option}, {"name", utf8Text(output.name)}});
      }
      json["files"] = files;
      if (filter.built) json["built"] = builtJson(filter);
      if (options.outputs.response) {
        json["response"] = responseJson(response);
        addBuiltResponseJson(json["response"], extended);
      }
      // --s2p brings in this section even without a sweep option, as its file is computed at the
      // frequencies of the same sweep.
      if (options.sweep || options.outputs.s2p) {
        json["sweep"] =
            sweepSectionJson(sweep, shown, filter.built ? "built" : "files");
      }
      addSpecJson(options, spec, json);
      io.out << jsonText(json) << "\n";
    } else {
      // The first table depends on the kind of design; the built filter's text follows either one,
      // then the response if asked for, then the mask's result.
      io.out << (general ? generalTableText(*general)
                         : componentTableText(circuit, design))
             << builtTableText(filter, circuit);
      if (options.outputs.response) {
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
  // The write status goes into specStatus together with the mask's evaluation. finish() then
  // flushes standard output and returns 1 if that fails, whatever status it was given.
  return finish(io, "design", specStatus(options, spec, status, io.err));
}

}  // namespace korvel::cli
