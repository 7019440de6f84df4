#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "cli/commands/command_outputs.h"
#include "cli/commands/yield_run.h"
#include "cli/options/design_options.h"
#include "cli/outputs/built_outputs.h"
#include "cli/outputs/built_response.h"
#include "cli/outputs/coupled_outputs.h"
#include "cli/outputs/design_outputs.h"
#include "cli/outputs/general_design.h"
#include "cli/outputs/mask_run.h"
#include "core/design/build.h"
#include "core/design/design.h"

namespace korvel::cli {

// The design command, one stage after another: the command line read into
// a request (every refusal of its options decided there); the order, where
// --poles auto asks for the smallest that meets the mask; the design; the
// filter as built; the refusals that need the design (a value no file can
// carry, two outputs that are one file, a response that cannot be
// computed); the response and the mask judged; then every output written
// from the one result.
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
  DesignResult result;
  result.request = line.options;
  result.arguments = arguments;
  DesignRequest& request = result.request;
  const auto refuse = [&](const std::string& message) {
    io.err << "korvel design: " << message << "\n";
    return 2;
  };

  // --poles auto: the smallest pole count that meets the mask.
  std::optional<OrderSearch> order = searchPoles(request);
  if (order && !order->chosen) {
    return finish(io, "design", reportNoOrder(request, *order, io.out, io.err));
  }
  if (order) {
    request.prototype.poleCount = static_cast<float>(order->chosen->order);
  }
  DesignOutcome outcome = designFilter(
      request, static_cast<int>(std::lround(request.prototype.poleCount)));
  if (!outcome.design) return refuse(outcome.error);
  result.design = std::move(*outcome.design);
  const Design& design = result.design;

  // The filter as built: with --series the circuit files carry the
  // standard values, with a Q option the loss resistors too.
  if (request.built.fit || request.built.retune) {
    request.built.fitMask = request.spec.mask();
  }
  // --fix names parts of this design's ladder, each once.
  for (std::size_t i = 0; i < request.built.fixOrder.size(); ++i) {
    const std::string& name = request.built.fixOrder[i];
    bool found = false;
    for (const Part& part : ladderParts(generalLadder(design.ladder))) {
      found = found || (part.kind != PartKind::kResistor && part.name == name);
    }
    if (!found) {
      return refuse("--fix names " + name +
                    ", which is no inductor or capacitor of this design");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (request.built.fixOrder[j] == name) {
        return refuse("--fix names " + name + " twice");
      }
    }
  }
  result.filter = buildFilter(design, request.built);
  const BuiltFilter& filter = result.filter;
  if (const auto part = unwritablePart(design, filter)) {
    return refuse(*part +
                  " is 0 or not a number; no circuit file can carry it, so "
                  "nothing is written");
  }
  std::vector<Output> outputs = requestedOutputs(request.outputs);
  if (const std::string clash = clashingOutputs(outputs, io); !clash.empty()) {
    return refuse(clash);
  }

  // The response at the table's points, the files' values beside the
  // unrounded design's, and the figures measured on every ladder.
  result.sweep = shownSweep(request.sweep, design.record);
  result.shown = shownLadders(filter);
  if (request.outputs.response) {
    result.response =
        ladderResponseTable(design.record, filter.files, &filter.designed);
    if (hasNaN(result.response)) {
      return refuse(
          "the response of this filter cannot be computed; nothing written");
    }
    std::vector<NamedLadder> every = {{"files", filter.files},
                                      {"design", filter.designed}};
    if (filter.built) every.push_back({"built", *filter.built});
    std::vector<MaskBand> passBands;
    for (const SpecBand& band : request.spec.bands) {
      if (band.band.kind == BandKind::kPass) passBands.push_back(band.band);
    }
    result.extended = builtResponse(design.record, std::move(every),
                                    passbandLevelDb(request), passBands);
  }
  // The mask, judged on the filter, and the tolerance trials; the plot
  // draws the mask and the trials' envelope.
  const bool showProgress = &io.err == &std::cerr && isatty(STDERR_FILENO);
  result.spec = evaluateSpec(
      request, filter.designed, std::move(order), filter.built, result.sweep,
      [&](const Ladder& ladder, const std::vector<MaskBand>& mask,
          const ToleranceSpec& spec) {
        return runTolerance(ladder, mask, spec, io.err, showProgress);
      });

  // The fit's gain in yield: plain rounding's build, as the command builds
  // it without --fit or --retune, on the same trials.
  if (result.filter.fit && result.spec.yield && request.spec.tolerance &&
      !result.spec.yield->interrupted) {
    BuiltRequest plain = request.built;
    plain.fit = false;
    plain.retune = false;
    const BuiltFilter rounded = buildFilter(design, plain);
    if (rounded.built) {
      const YieldResult roundedYield =
          runTolerance(*rounded.built, request.spec.mask(),
                       *request.spec.tolerance, io.err, showProgress);
      if (!roundedYield.interrupted) {
        result.filter.fit->yields = StandardFit::Yields{
            result.spec.yield->trialsDone, request.spec.tolerance->seed,
            roundedYield.yield, result.spec.yield->yield};
      }
    }
  }
  analyseDesign(result);
  makeOutputTexts(result, outputs);
  // The report shows the plot --plot already made.
  const auto plot = std::find_if(
      outputs.begin(), outputs.end(),
      [](const Output& output) { return output.option == "--plot"; });
  const std::string* plotSvg = plot == outputs.end() ? nullptr : &plot->text;
  const int status = writeOutputs(outputs, io, "design",
                                  [&](const std::vector<ReportFile>& files) {
                                    return reportText(result, files, plotSvg);
                                  });
  // A narrow band can lose the filter to the files' four decimals: say so
  // beside the files that carry them.
  io.err << roundingWarning(result);
  // Parts the layout's strays would swamp: a warning, never a refusal.
  for (const std::string& warning :
       strayWarnings(request, result.filter.designed)) {
    io.err << "korvel design: warning: " << warning << "\n";
  }
  const bool fileToStandardOutput =
      std::any_of(outputs.begin(), outputs.end(),
                  [](const Output& output) { return output.name == "-"; });
  if (!fileToStandardOutput) {
    io.out << (request.outputs.json
                   ? jsonText(designJson(result, outputs)) + "\n"
                   : designText(result));
  }
  return finish(io, "design", specStatus(request, result.spec, status, io.err));
}

}  // namespace korvel::cli
