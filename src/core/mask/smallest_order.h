#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ladder/ladder_response.h"
#include "core/mask/mask.h"

namespace korvel {

// The orders a design can have.
inline constexpr int kSmallestOrder = 2;
inline constexpr int kLargestOrder = 20;

// One order as the caller designs it: the ladder (the prototype and its
// transformation), or none and the reason why that order cannot be
// realized, a phrase that does not name the order, so that the orders
// skipped for one cause can be said together ("an even-order Chebyshev
// filter these terminations cannot realize").
struct OrderDesign {
  std::optional<Ladder> ladder;
  std::string reason;
};
using OrderDesigner = std::function<OrderDesign(int order)>;

// An order the search skipped and the designer's reason.
struct SkippedOrder {
  int order = 0;
  std::string reason;
  bool operator==(const SkippedOrder&) const = default;
};

// One order tried and the mask's result on its ladder.
struct OrderTrial {
  int order = 0;
  MaskResult result;
};

struct OrderSearch {
  // The smallest order whose ladder passes the mask, and its result.
  std::optional<OrderTrial> chosen;
  // The realizable order tried just below the chosen one (N - 1, or the
  // nearest below it that could be realized), which fails: its result
  // names the band that fails worst (worstBand) and by how much
  // (worstMarginDb). Nothing when the chosen order is the smallest order
  // realized.
  std::optional<OrderTrial> below;
  // When no order up to kLargestOrder passes: the one that came closest
  // (the largest smallest margin; the lowest order of equals), and its
  // result. Nothing when an order passes or none could be realized.
  std::optional<OrderTrial> best;
  // The orders skipped as unrealizable, in ascending order, up to the
  // chosen one (or all of them when none passes), each with its reason.
  std::vector<SkippedOrder> skipped;
};

// Tries N = kSmallestOrder, kSmallestOrder + 1, ... kLargestOrder in turn
// and stops at the first whose ladder passes the valid mask (maskError
// gives nothing). A 0.1 dB Chebyshev lowpass asked for 0.1 dB up to fc and
// 30 dB from 2 fc is of order 5 (the textbook formula gives 4.58: order 5
// loses 34.85 dB at 2 fc); order 4, with the load its even order needs,
// loses only 23.43 dB there and fails its stop band.
OrderSearch smallestOrder(const std::vector<MaskBand>& mask,
                          const OrderDesigner& designForOrder);

}  // namespace korvel
