#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "cli/design_options.h"
#include "cli/mask_plot.h"
#include "core/circuit/circuit_record.h"
#include "core/ladder/ladder_response.h"
#include "core/mask/smallest_order.h"
#include "core/prototype/filter_design.h"

namespace korvel::cli {

// A design judged against its mask: the order search (with --poles auto),
// the mask on the filter as designed and, when the command builds one, as
// built, and the tolerance yield.
struct SpecEvaluation {
  std::optional<OrderSearch> order;
  std::optional<MaskResult> designed;
  std::optional<MaskResult> built;
  std::optional<YieldResult> yield;
  // The filter the exit status and the yield follow: "as built" when there
  // is one, else "as designed".
  std::string which;
};

// With --poles auto: the smallest pole count from 2 to 20 whose design
// (the command's own, for that count) meets the mask. Nothing without
// --poles auto.
std::optional<OrderSearch> searchPoles(const DesignRequest& options);

// Evaluates the mask on the `designed` ladder (unrounded; and on `built`,
// when given)
// and runs the tolerance trials around the one the status follows, with
// progress on `progress` when `showProgress`. The envelope for the plot is
// taken across the plot's `sweep` when a plot is asked for. Nothing is
// evaluated without a mask.
SpecEvaluation evaluateSpec(const DesignRequest& options,
                            const Ladder& designed,
                            std::optional<OrderSearch> order,
                            const std::optional<Ladder>& built,
                            const Sweep& sweep, std::ostream& progress,
                            bool showProgress);

// What the plot draws over its curves: the mask and the envelope.
PlotOverlay specOverlay(const DesignRequest& options,
                        const SpecEvaluation& evaluation);

// The report's text after the table, or empty without a mask.
std::string specText(const DesignRequest& options,
                     const SpecEvaluation& evaluation);

// Adds "order", "mask" and "yield" to the command's JSON report.
void addSpecJson(const DesignRequest& options, const SpecEvaluation& evaluation,
                 nlohmann::ordered_json& report);

// The exit status after the evaluation, from the status the files left
// (0 or 1), with a line on `err` for each reason: 130 when the trials were
// interrupted; else 1 when a file failed; else 3 when the filter the status
// follows fails its mask or the yield is below --min-yield; else 0.
int specStatus(const DesignRequest& options, const SpecEvaluation& evaluation,
               int fileStatus, std::ostream& err);

// The report of a search in which no pole count meets the mask, and the
// line on `err`; the status is 3.
int reportNoOrder(const DesignRequest& options, const OrderSearch& search,
                  std::ostream& out, std::ostream& err);

}  // namespace korvel::cli
