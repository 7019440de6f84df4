#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "cli/outputs/mask_plot.h"
#include "core/circuit/circuit_record.h"
#include "core/design/design_request.h"
#include "core/judge/mask_judgement.h"
#include "core/ladder/ladder_response.h"
#include "core/mask/smallest_order.h"
#include "core/prototype/filter_design.h"

namespace korvel::cli {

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
