/*
 * Walks the orders upward, designing and judging each, and returns at the first pass, so later
 * orders are never designed.
 */
#include "core/mask/smallest_order.h"

#include <utility>

namespace korvel {

OrderSearch smallestOrder(const std::vector<MaskBand>& mask,
                          const OrderDesigner& designForOrder) {
  OrderSearch search;
  std::optional<OrderTrial> previous;
  for (int order = kSmallestOrder; order <= kLargestOrder; ++order) {
    OrderDesign design = designForOrder(order);
    if (!design.ladder) {
      search.skipped.push_back({order, std::move(design.reason)});
      continue;
    }
    OrderTrial trial{order, evaluateMask(*design.ladder, mask)};
    if (trial.result.passes) {
      search.chosen = std::move(trial);
      // Skipped orders never reach previous, so it may lie more than one order down.
      search.below = std::move(previous);
      search.best.reset();
      return search;
    }
    if (!search.best ||
        trial.result.worstMarginDb > search.best->result.worstMarginDb) {
      // Copied, not moved, because trial is still moved into previous below.
      search.best = trial;
    }
    previous = std::move(trial);
  }
  return search;
}

}  // namespace korvel
