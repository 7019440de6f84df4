#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/design/design_request.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/sweep.h"
#include "core/mask/mask.h"
#include "core/mask/smallest_order.h"
#include "core/mask/tolerance_yield.h"

namespace korvel {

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

// How the tolerance trials are run: toleranceYield, or a shell's run of it
// that shows its progress and stops at an interrupt.
using YieldRun = std::function<YieldResult(const Ladder& ladder,
                                           const std::vector<MaskBand>& mask,
                                           const ToleranceSpec& spec)>;

// Evaluates the mask on the `designed` ladder (unrounded; and on `built`,
// when given) and runs the tolerance trials around the one the status
// follows through `runTrials`. The envelope for the plot is taken across
// the plot's `sweep` when a plot is asked for. Nothing is evaluated
// without a mask.
SpecEvaluation evaluateSpec(const DesignRequest& options,
                            const Ladder& designed,
                            std::optional<OrderSearch> order,
                            const std::optional<Ladder>& built,
                            const Sweep& sweep, const YieldRun& runTrials);

// The frequencies, in hertz, at which the envelope is taken for a plot
// across `sweep`: the sweep's own points above 0 Hz, every k-th of them
// where it has more than `most` (the last always among them).
std::vector<double> envelopeHertz(const Sweep& sweep, int most);

}  // namespace korvel
