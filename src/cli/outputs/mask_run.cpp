/*
 * Carries the outcome of judging a design against its mask to the plot, the text report, the JSON
 * report and the exit status. The request supplies the bands and limits; the evaluation's optional
 * parts say what was judged, and an absent part is left out of the reports. Where one verdict is
 * needed, the filter as built takes precedence over the filter as designed. reportNoOrder serves
 * the separate case of a search that found no passing order.
 */
#include "cli/outputs/mask_run.h"

#include <cstdio>

#include "cli/outputs/mask_report.h"
#include "numtext/engineering_units.h"

namespace korvel::cli {
PlotOverlay specOverlay(const DesignRequest& options,
                        const SpecEvaluation& evaluation) {
  PlotOverlay overlay;
  overlay.mask = options.spec.mask();
  if (evaluation.yield) overlay.envelope = evaluation.yield->envelope;
  return overlay;
}

std::string specText(const DesignRequest& options,
                     const SpecEvaluation& evaluation) {
  const SpecOptions& spec = options.spec;
  if (spec.bands.empty()) return "";
  // The leading line break sets this text apart from the table before it.
  std::string text = "\n";
  if (evaluation.order) text += orderText(spec.bands, *evaluation.order);
  if (evaluation.designed) {
    text += maskText(spec.bands, *evaluation.designed, "as designed");
  }
  if (evaluation.built) {
    text += maskText(spec.bands, *evaluation.built, "as built");
  }
  if (evaluation.yield && spec.tolerance) {
    text += yieldText(spec.bands, *spec.tolerance, *evaluation.yield,
                      evaluation.which);
  }
  return text;
}

void addSpecJson(const DesignRequest& options, const SpecEvaluation& evaluation,
                 nlohmann::ordered_json& report) {
  const SpecOptions& spec = options.spec;
  if (spec.bands.empty()) return;
  if (evaluation.order)
    report["order"] = orderJson(spec.bands, *evaluation.order);
  nlohmann::ordered_json mask;
  if (evaluation.designed) {
    mask["designed"] = maskJson(spec.bands, *evaluation.designed);
  }
  if (evaluation.built) mask["built"] = maskJson(spec.bands, *evaluation.built);
  // Points into the evaluation without copying. If the design passes but the build fails, "passed"
  // below is false although the designed entry says true; with neither judged it is true.
  const MaskResult* followed =
      evaluation.built
          ? &*evaluation.built
          : (evaluation.designed ? &*evaluation.designed : nullptr);
  mask["filter"] = evaluation.built ? "built" : "designed";
  mask["passed"] = followed == nullptr || followed->passes;
  report["mask"] = mask;
  if (evaluation.yield && spec.tolerance) {
    nlohmann::ordered_json yield =
        yieldJson(spec.bands, *spec.tolerance, *evaluation.yield);
    yield["filter"] = evaluation.built ? "built" : "designed";
    if (spec.minYieldPercent) {
      yield["minYieldPercent"] = *spec.minYieldPercent;
    }
    report["yield"] = yield;
  }
}

int specStatus(const DesignRequest& options, const SpecEvaluation& evaluation,
               int fileStatus, std::ostream& err) {
  const SpecOptions& spec = options.spec;
  bool fails = false;
  const MaskResult* followed =
      evaluation.built
          ? &*evaluation.built
          : (evaluation.designed ? &*evaluation.designed : nullptr);
  if (followed != nullptr && !followed->passes) {
    err << "korvel design: "
        << maskFailure(spec.bands, *followed, evaluation.which) << "\n";
    fails = true;
  }
  if (evaluation.yield) {
    const YieldResult& yield = *evaluation.yield;
    if (yield.interrupted) {
      err << "korvel design: interrupted; " << yield.trialsDone << " of "
          << (spec.tolerance ? spec.tolerance->trials : yield.trialsDone)
          << " trials counted\n";
      // Returns before the yield is compared with its minimum, as the count is only partial, and
      // takes precedence over a file's failure. A mask failure has already been reported by then.
      return 130;
    }
    // The yield is a fraction and the limit a percentage: 0.948 counts as 94.8 and fails a minimum
    // of 95. A yield equal to the limit passes.
    if (spec.minYieldPercent && 100 * yield.yield < *spec.minYieldPercent) {
      err << "korvel design: the yield "
          << unitText(100 * yield.yield, "%", Digits::decimals(4))
          << " is below --min-yield "
          << unitText(*spec.minYieldPercent, "%", Digits::significant(6))
          << "\n";
      fails = true;
    }
  }
  // Tested last, so the reasons above still reach err even when a file's status decides the
  // result.
  if (fileStatus != 0) return fileStatus;
  return fails ? 3 : 0;
}

int reportNoOrder(const DesignRequest& options, const OrderSearch& search,
                  std::ostream& out, std::ostream& err) {
  const SpecOptions& spec = options.spec;
  if (options.outputs.json) {
    nlohmann::ordered_json report;
    report["order"] = orderJson(spec.bands, search);
    report["mask"] = {{"passed", false}};
    // The replace handler substitutes bytes that are not valid UTF-8; the default one would throw
    // and lose the report.
    out << report.dump(2, ' ', false,
                       nlohmann::ordered_json::error_handler_t::replace)
        << "\n";
  } else {
    out << orderText(spec.bands, search);
  }
  std::string line = orderText(spec.bands, search);
  // Only the first line goes to err, without the skipped orders. "Order: " is seven characters
  // long, so the message goes on with "no N from".
  line = line.substr(0, line.find('\n'));
  if (line.starts_with("Order: ")) line = line.substr(7);
  err << "korvel design: " << line << "\n";
  return 3;
}

}  // namespace korvel::cli
