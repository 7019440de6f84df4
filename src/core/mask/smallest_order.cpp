/*
 * Walks the filter orders upward, has each one designed and judged against the mask, and stops at
 * the first that passes.
 */
#include "core/mask/smallest_order.h"

#include <utility>

namespace korvel {

OrderSearch smallestOrder(const std::vector<MaskBand>& mask,
                          const OrderDesigner& designForOrder) {
  OrderSearch search;
  std::optional<OrderTrial> previous;
  for (int order = kSmallestOrder; order <= kLargestOrder; ++order) {
    const std::optional<Ladder> ladder = designForOrder(order);
    if (!ladder) {
      search.unrealizable.push_back(order);
      continue;
    }
    OrderTrial trial{order, evaluateMask(*ladder, mask)};
    if (trial.result.passes) {
      search.chosen = std::move(trial);
      search.below = std::move(previous);
      search.best.reset();
      return search;
    }
    if (!search.best ||
        trial.result.worstMarginDb > search.best->result.worstMarginDb) {
      // Copied rather than moved, because the same trial still has to become previous below, in
      // case the next order passes.
      search.best = trial;
    }
    previous = std::move(trial);
  }
  return search;
}

}  // namespace korvel
