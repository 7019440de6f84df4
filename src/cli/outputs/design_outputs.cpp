/*
 * Turns a finished design result into what the command delivers: console text, a JSON document, an
 * HTML report and the content of each requested file. analyseDesign has to run first, because it
 * fills the step times and the sensitivity table that the text, JSON and report read.
 * requestedOutputs then lists the files with empty texts and makeOutputTexts fills them by option
 * name, except the report, which reportText makes from the result and a list of files. Two
 * conditions steer much of the code: whether the design is a specified one, with a record and
 * component table, or a general ladder, and whether a built ladder exists to take the place of the
 * ideal one.
 */
#include "cli/outputs/design_outputs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/outputs/bench_outputs.h"
#include "cli/outputs/built_filter.h"
#include "cli/outputs/built_outputs.h"
#include "cli/outputs/coupled_outputs.h"
#include "cli/outputs/general_design.h"
#include "cli/outputs/html_report.h"
#include "cli/outputs/mask_plot.h"
#include "cli/outputs/schematic_output.h"
#include "cli/text/shell_text.h"
#include "core/check/record_bands.h"
#include "core/circuit/circuit_files.h"
#include "core/ladder/ladder_comparison.h"
#include "core/ladder/ladder_files.h"
#include "core/ladder/sparameter_file.h"
#include "core/prototype/prototype_design.h"
#include "numtext/engineering_units.h"

namespace korvel::cli {
namespace {

// Echoes the request as JSON. Keys depend on the choices made, so a reader must expect many of
// them to be absent. A synthesized response takes precedence over the prototype's own: exactly one
// of the two switches below names the response.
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
        // The key carries the unit: without a band transformation the stop edge is an angular
        // frequency, otherwise it is in Hz.
        inputs[options.transformation == BandTransformation::kNone
                   ? "stopEdgeRadPerSecond"
                   : "stopEdgeHz"] = *options.stopEdge;
      }
      break;
  }
  // A synthesized response states its first element here, as seriesFirstFor settles it; the others
  // state theirs further down, and only when the user had a choice.
  if (options.synthesized != SynthesizedResponse::kNone) {
    inputs["first"] = seriesFirstFor(options) ? "series" : "shunt";
  } else
    switch (request.response) {
      case PrototypeResponse::kButterworth:
        inputs["response"] = "butterworth";
        break;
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
        // typedValues is read from index 1: three poles take entries 1, 2 and 3, and entry 0 is
        // never part of the output.
        for (int i = 1; i <= static_cast<int>(request.poleCount); ++i) {
          values.push_back(request.typedValues[static_cast<std::size_t>(i)]);
        }
        inputs["values"] = values;
        break;
      }
    }
  // The ratio of load to source can settle which element leads. The request's leadingElement is
  // echoed only when the ratio leaves that open, since otherwise it would show a setting that had
  // no effect.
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
  if (options.coupled) {
    const DesignRequest::Coupled& coupled = *options.coupled;
    // The automatic flag is tested first because the form is not the user's choice then. The last
    // branch takes every form other than top-C and top-L, so a new form needs a branch of its own.
    inputs["coupled"] = coupled.automatic                    ? "auto"
                        : coupled.form == CoupledForm::kTopC ? "top-c"
                        : coupled.form == CoupledForm::kTopL ? "top-l"
                                                             : "shunt-c";
    if (coupled.inductor) inputs["inductorH"] = *coupled.inductor;
    if (coupled.capacitor) inputs["resonatorCapacitorF"] = *coupled.capacitor;
  }
  return inputs;
}

// Draws the limits over the curves only when the specification has bands. The overlay is passed by
// address and stays alive until plotOf has returned its string.
std::string plotText(const DesignResult& result) {
  const Design& design = result.design;
  if (result.request.spec.bands.empty()) {
    return plotOf(design.record, design.design, result.shown, result.sweep);
  }
  const PlotOverlay overlay = specOverlay(result.request, result.spec);
  return plotOf(design.record, design.design, result.shown, result.sweep,
                &overlay);
}

// The S-parameter file, made piece by piece as it is written.
bool writeSParameters(const DesignResult& result, const TextSink& sink) {
  // The ladder and the description in the comments below both depend on filter.built and must keep
  // choosing alike, or the file would describe values it does not hold.
  const BuiltFilter& filter = result.filter;
  const Ladder& ladder = filter.built ? *filter.built : filter.files;
  const std::vector<std::string> comments = sParameterComments(
      "KORVEL design", result.design.record, result.design.design,
      filter.built ? builtDescription(filter)
                   : "the values as the circuit files write them",
      &filter, result.sweep);
  return writeSParameterFile(ladder, sweepFrequencies(result.sweep), comments,
                             sink);
}

std::string schematicText(const DesignResult& result) {
  return designSchematicSvg(result.design.record, result.design.design,
                            result.filter);
}

// Reuses the plot's marks, but samples the ladders at the frequencies smithSweep derives from the
// sweep, not at the sweep's own.
std::string smithText(const DesignResult& result) {
  std::vector<SmithMark> marks;
  for (const PlotMark& mark : plotMarks(result.design.record)) {
    marks.push_back({mark.label, mark.hertz});
  }
  return smithChartSvg(plotTitle(result.design.record, result.design.design),
                       result.shown, sweepFrequencies(smithSweep(result.sweep)),
                       marks);
}

// Reads result.times, which analyseDesign fills only when the step response or the report is asked
// for.
std::string stepText(const DesignResult& result) {
  return stepResponseSvg(plotTitle(result.design.record, result.design.design),
                         result.times);
}

// The trials among which the failing ones are examined, part by part.
constexpr long long kFailingSharesTrials = 1000;

// The unit the response table shows frequencies in: the record's, or
// rad/s for a prototype.
std::string shownUnit(const DesignResult& result) {
  return responsePoints(result.design.record).shownUnit;
}

// The name the sensitivity table gives the filter it measures.
std::string sensitivityWhich(const DesignResult& result) {
  // Has to match the ladder analyseDesign measures: the built one where it exists, otherwise the
  // designed one.
  return result.filter.built ? "as built" : "as designed";
}

}  // namespace

// Gathers the page's parts and leaves the assembly to reportHtml. A caller that has already drawn
// the plot passes it in plotSvg; null has it drawn here. result.times must be filled beforehand,
// as the time section is always added.
std::string reportText(const DesignResult& result,
                       const std::vector<ReportFile>& files,
                       const std::string* plotSvg) {
  const Design& design = result.design;
  std::vector<std::string> words = {"korvel", "design"};
  words.insert(words.end(), result.arguments.begin(), result.arguments.end());
  ReportPage page;
  page.title = plotTitle(design.record, design.design);
  page.commandLine = shellCommandLine(words);
  page.schematicSvg = schematicText(result);
  // Held in a local because designComponentsHtml takes its address. A specified design passes null
  // instead and is described by its record.
  const std::string generalTable =
      design.specified ? std::string() : generalTableText(design);
  page.componentsHtml =
      designComponentsHtml(design.record, design.design, result.filter,
                           design.specified ? nullptr : &generalTable);
  page.plotSvg = plotSvg != nullptr ? *plotSvg : plotText(result);
  page.extraSections = maskReportSections(result.request, result.spec);
  // This section and the sensitivity one appear only when their data exist; the Smith chart and
  // time sections are unconditional.
  if (result.filter.fit) {
    page.extraSections.push_back({"standard-values", "Standard values",
                                  preformattedHtml(fitText(result.filter))});
  }
  page.extraSections.push_back(smithReportSection(smithText(result)));
  page.extraSections.push_back(
      timeReportSection(stepText(result), result.times));
  if (result.sensitivity) {
    page.extraSections.push_back(sensitivityReportSection(sensitivityText(
        *result.sensitivity, sensitivityWhich(result), shownUnit(result))));
  }
  page.files = files;
  return reportHtml(page);
}

// Makes one entry per option that was given a file name, in the order of the calls below.
// makeOutputTexts finds its work by comparing these option strings, so a new output needs the same
// spelling in both places.
std::vector<Output> requestedOutputs(const DesignOutputs& asked) {
  std::vector<Output> outputs;
  const auto add = [&](const std::optional<std::string>& name,
                       const char* option, const char* what) {
    if (name) outputs.push_back({option, what, *name, ""});
  };
  add(asked.touchstone, "--touchstone", "TOUCHSTONE file");
  add(asked.mmicad, "--mmicad", "MMICAD file");
  add(asked.spice, "--spice", "PSPICE file");
  add(asked.plot, "--plot", "plot");
  add(asked.s2p, "--s2p", "S-parameter file");
  add(asked.schematic, "--schematic", "schematic");
  add(asked.smith, "--smith", "Smith chart");
  add(asked.step, "--step", "step response");
  add(asked.bom, "--bom", "bill of materials");
  add(asked.subckt, "--subckt", "SPICE subcircuit");
  add(asked.kicad, "--kicad", "KiCad schematic");
  add(asked.report, "--report", "report");
  return outputs;
}

// Picks the content in three steps: a general design writes a ladder, a specified design with
// losses writes its built ladder, and any other specified design writes its record. The name
// affects only the header; nothing is written to disk here.
std::string circuitFileText(const DesignResult& result, CircuitFormat format,
                            const std::string& name) {
  const Design& design = result.design;
  const BuiltFilter& filter = result.filter;
  // Each file names itself in its header as the interactive program's
  // would under the same name; standard output keeps the default name.
  CircuitRecord record = filter.writtenRecord;
  // The record is a copy, so naming it leaves the result untouched and each format can carry its
  // own name. SPICE has a name field to itself; the other two formats share one.
  if (name != "-") {
    (format == CircuitFormat::kSpice ? record.spiceFileName
                                     : record.circuitFileName) = name;
  }
  // Both pointers are chosen by the same format, one writer for records and one for ladders.
  // Anything but Touchstone and MMICAD falls through to SPICE, so a new format needs a branch in
  // both, and a look at the name field above.
  std::string (*const recordText)(const CircuitRecord&, const FilterDesign&) =
      format == CircuitFormat::kTouchstone ? touchstoneText
      : format == CircuitFormat::kMmicad   ? mmicadText
                                           : spiceText;
  std::string (*const ladderText)(const Ladder&, const LadderFileHeader&) =
      format == CircuitFormat::kTouchstone ? ladderTouchstoneText
      : format == CircuitFormat::kMmicad   ? ladderMmicadText
                                           : ladderSpiceText;
  // A build's ladder files name the build after the design.
  const auto named = [&](const LadderFileHeader& header) {
    return filter.built ? builtFileHeader(header, filter.request.series,
                                          filter.q, design.rippleDb)
                        : header;
  };
  // A general design has no record to write from, so its ladder is used, built or designed, with a
  // header made from the design.
  if (!design.specified) {
    return ladderText(filter.built ? *filter.built : filter.designed,
                      named(generalFileHeader(design, record)));
  }
  // With a Q option the files carry the built ladder itself, each loss
  // resistor beside its part; otherwise the record's own files, with the
  // standard values in its fields where --series asks for them.
  if (filter.request.lossy()) {
    // Relies on a lossy request having produced a built ladder, which is dereferenced without a
    // test.
    return ladderText(*filter.built,
                      named(recordFileHeader(record, filter.writtenDesign)));
  }
  return recordText(record, filter.writtenDesign);
}

// Fills the entries in place. An option without a branch, such as --report, keeps its empty text
// and has to be supplied by the caller.
void makeOutputTexts(const DesignResult& result, std::vector<Output>& outputs) {
  for (Output& output : outputs) {
    if (output.option == "--touchstone") {
      output.text =
          circuitFileText(result, CircuitFormat::kTouchstone, output.name);
    } else if (output.option == "--mmicad") {
      output.text =
          circuitFileText(result, CircuitFormat::kMmicad, output.name);
    } else if (output.option == "--spice") {
      output.text = circuitFileText(result, CircuitFormat::kSpice, output.name);
    } else if (output.option == "--plot") {
      output.text = plotText(result);
    } else if (output.option == "--s2p") {
      // The S-parameter file gets a stream in place of a text, so a long sweep need not be held in
      // memory as one string. The lambda keeps a reference to the result, which must outlive the
      // outputs until the stream has run.
      output.stream = [&result](const TextSink& sink) {
        return writeSParameters(result, sink);
      };
    } else if (output.option == "--schematic") {
      output.text = schematicText(result);
    } else if (output.option == "--smith") {
      output.text = smithText(result);
    } else if (output.option == "--step") {
      output.text = stepText(result);
    } else if (output.option == "--bom") {
      output.text = billOfMaterialsText(result);
    } else if (output.option == "--subckt") {
      output.text = subcircuitFileText(result);
    } else if (output.option == "--kicad") {
      output.text = kicadFileText(result);
    }
  }
}

// Joins the sections in a fixed order. The response, sweep, step and sensitivity sections get a
// blank line in front here; the built table and the specification text are appended as they come.
std::string designText(const DesignResult& result) {
  const Design& design = result.design;
  const BuiltFilter& filter = result.filter;
  std::string text = design.specified
                         ? componentTableText(design.record, design.design)
                         : generalTableText(design);
  text += builtTableText(filter);
  if (result.request.outputs.response) {
    // The keys name the ladders whose columns are wanted: two side by side with a build, otherwise
    // one.
    text += "\n" + responseText(result.response) + "\n" +
            builtResponseText(result.extended,
                              filter.built
                                  ? std::vector<std::string>{"design", "built"}
                                  : std::vector<std::string>{"files"});
    // Nested in the response branch because the table uses the response's points for its unit. A
    // sweep without --response therefore adds nothing to the text, though designJson still reports
    // it.
    if (result.request.sweep) {
      text += "\n" + sweepResponseText(result.shown, result.sweep,
                                       result.extended.points);
    }
  }
  text += specText(result.request, result.spec);
  if (result.request.outputs.step) {
    text += "\n" + stepFiguresText(result.times);
  }
  if (result.sensitivity) {
    text += "\n" + sensitivityText(*result.sensitivity,
                                   sensitivityWhich(result), shownUnit(result));
  }
  return text;
}

// Mirrors designText for programs. The object keeps insertion order, so the order of the
// statements is the order of the keys in the output.
nlohmann::ordered_json designJson(const DesignResult& result,
                                  const std::vector<Output>& outputs) {
  const Design& design = result.design;
  const BuiltFilter& filter = result.filter;
  const DesignRequest& request = result.request;
  nlohmann::ordered_json json;
  json["inputs"] = inputsJson(request);
  // Readers can tell the two kinds of design apart by their keys: "circuit" for a specified one,
  // "ladder" and "figures" for a general one.
  if (design.specified) {
    json["circuit"] = circuitJson(design.record, design.design);
  } else {
    json["ladder"] = generalLadderJson(design);
    json["figures"] = generalFiguresJson(design);
    if (design.coupled) json["coupled"] = coupledJson(design);
  }
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const Output& output : outputs) {
    // File names may hold bytes that are not UTF-8, and the JSON library by default throws on
    // those when it serialises a string, hence the conversion.
    files.push_back(
        {{"option", output.option}, {"name", utf8Text(output.name)}});
  }
  json["files"] = files;
  if (filter.built) json["built"] = builtJson(filter);
  if (request.outputs.response) {
    json["response"] = responseJson(result.response);
    // Extends the object stored on the line before, so the two calls cannot be swapped.
    addBuiltResponseJson(json["response"], result.extended);
  }
  // An S-parameter file is sampled at the sweep's frequencies, so asking for one brings this
  // section in even without an explicit sweep.
  if (request.sweep || request.outputs.s2p) {
    json["sweep"] = sweepSectionJson(result.sweep, result.shown,
                                     filter.built ? "built" : "files");
  }
  addSpecJson(request, result.spec, json);
  if (request.outputs.step) json["step"] = stepJson(result.times);
  if (result.sensitivity) {
    json["sensitivity"] =
        sensitivityJson(*result.sensitivity, sensitivityWhich(result));
  }
  // Judges the designed values, not the built ones. The key is absent when there is nothing to
  // warn about.
  if (const std::vector<std::string> warnings =
          strayWarnings(request, filter.designed);
      !warnings.empty()) {
    json["warnings"] = warnings;
  }
  return json;
}

// Computes the costlier figures only when an output needs them and stores them in the result. The
// report asks for the step times too, because it always shows the step response.
void analyseDesign(DesignResult& result) {
  const DesignRequest& request = result.request;
  const Passband passband = recordPassband(result.design.record);
  if (request.outputs.step || request.outputs.report) {
    result.times = ladderTimes(result.shown, bandHertz(passband));
  }
  if (request.outputs.sensitivity) {
    const Ladder& ladder =
        result.filter.built ? *result.filter.built : result.filter.designed;
    const std::vector<MaskBand> mask = request.spec.mask();
    result.sensitivity = sensitivityTable(ladder, passband, mask);
    // The failing trials made again, part by part: not after a run the
    // user stopped, which asks for no more trials.
    const std::optional<YieldResult>& yield = result.spec.yield;
    // The shares need a tolerance to vary the parts by, a mask to fail against and a completed
    // yield run. They are added to the table assigned above, so that assignment must come first.
    if (request.spec.tolerance && !mask.empty() && yield &&
        !yield->interrupted) {
      addFailingShares(*result.sensitivity, ladder, mask,
                       *request.spec.tolerance, kFailingSharesTrials);
    }
  }
}

// Returns an empty string when no circuit file is asked for or when the rounding does not matter;
// otherwise one complete line, prefix and line end included.
std::string roundingWarning(const DesignResult& result) {
  const DesignOutputs& asked = result.request.outputs;
  if (!asked.touchstone && !asked.mmicad && !asked.spice) return "";
  const Design& design = result.design;
  const BuiltFilter& filter = result.filter;
  // A design's own values: the ladders the build already made of them.
  const double cost =
      design.specified
          ? filter.built
                ? roundingCostDb(filter.writtenRecord, filter.writtenDesign)
                : roundingCostDb(filter.writtenRecord, filter.files,
                                 filter.designed)
      : filter.built ? 0.0
                     : design.filesRoundingCostDb;
  // Written as a negated comparison so that a cost that is not a number also stays quiet, as does
  // one exactly at the limit.
  if (!(cost > kPassBandLimitDb)) return "";
  return "korvel design: warning: the files' rounding moves S21 by up to " +
         unitText(cost, "dB", Digits::decimals(4)) +
         " in the pass band against the design (see --response)\n";
}

}  // namespace korvel::cli
