// The smallest order against the textbook order formulas: for Butterworth
// and Chebyshev lowpass, highpass and bandpass masks the order chosen is
// the formula's, rounded up, and the order below it fails its stop band by
// what the attenuation formula says; even Chebyshev orders that cannot be
// realized between equal terminations are skipped and named.
#include "core/mask/smallest_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/prototype/prototypes.h"
#include "textbook_filters.h"

namespace korvel {

// A skipped order as a failure shows it.
void PrintTo(const SkippedOrder& skipped, std::ostream* out) {
  *out << "N = " << skipped.order << " (" << skipped.reason << ")";
}

namespace {

using testing::Shape;

enum class Family { kButterworth, kChebyshev, kChebyshevEqualEnds };

const char* familyName(Family family) {
  switch (family) {
    case Family::kButterworth:
      return "Butterworth";
    case Family::kChebyshev:
      return "Chebyshev";
    case Family::kChebyshevEqualEnds:
      return "Chebyshev, equal terminations";
  }
  return "";
}

const char* shapeName(Shape shape) {
  switch (shape) {
    case Shape::kLowpass:
      return "lowpass";
    case Shape::kHighpass:
      return "highpass";
    case Shape::kBandpass:
      return "bandpass";
  }
  return "";
}

// A mask: the passband edge (or edges) at passDb, the stopband edge at
// Ωs from it (for a bandpass, both stopband edges, geometrically symmetric)
// at stopDb.
struct OrderCase {
  Family family;
  Shape shape;
  double passDb;
  double stopDb;
  double omegaStop;
};

constexpr double kEdge = 10e6;        // lowpass and highpass edge; centre
constexpr double kBandwidth = 2e6;    // of the bandpass passband
constexpr double kCushionDb = 0.001;  // the pass band's level above Ap

std::vector<MaskBand> maskOf(const OrderCase& c) {
  const double level = c.passDb + kCushionDb;
  switch (c.shape) {
    case Shape::kLowpass:
      return {{BandKind::kPass, kEdge / 100, kEdge, level},
              {BandKind::kStop, kEdge * c.omegaStop, 10 * kEdge * c.omegaStop,
               c.stopDb}};
    case Shape::kHighpass:
      return {{BandKind::kPass, kEdge, 100 * kEdge, level},
              {BandKind::kStop, kEdge / c.omegaStop / 10, kEdge / c.omegaStop,
               c.stopDb}};
    case Shape::kBandpass: {
      const double upper =
          testing::frequencyOf(Shape::kBandpass, 1, kEdge, kBandwidth);
      const double lower = kEdge * kEdge / upper;
      const double stopUpper = testing::frequencyOf(
          Shape::kBandpass, c.omegaStop, kEdge, kBandwidth);
      const double stopLower = kEdge * kEdge / stopUpper;
      return {{BandKind::kStop, stopLower / 4, stopLower, c.stopDb},
              {BandKind::kPass, lower, upper, level},
              {BandKind::kStop, stopUpper, 4 * stopUpper, c.stopDb}};
    }
  }
  return {};
}

// The designer a caller would write: the prototype of order n placed so
// that its loss at the passband edge is Ap (a Butterworth's 3 dB point
// moved by (10^(Ap/10) - 1)^(1/2n), a Chebyshev's ripple band edge on it).
constexpr const char* kEvenOrder = "even order";

OrderDesigner designerOf(const OrderCase& c) {
  return [c](int n) -> OrderDesign {
    if (c.family == Family::kChebyshevEqualEnds && n % 2 == 0) {
      return {std::nullopt, kEvenOrder};
    }
    if (c.family != Family::kButterworth) {
      return {testing::textbookLadder(testing::chebyshevValues(n, c.passDb),
                                      c.shape, 50, kEdge, kBandwidth),
              ""};
    }
    const double k = std::pow(10.0, c.passDb / 10) - 1;
    const double shift = std::pow(k, 1.0 / (2 * n));  // edge / f3
    const double edge = c.shape == Shape::kLowpass    ? kEdge / shift
                        : c.shape == Shape::kHighpass ? kEdge * shift
                                                      : kEdge;
    return {testing::textbookLadder(testing::butterworthValues(n), c.shape, 50,
                                    edge, kBandwidth / shift),
            ""};
  };
}

// The formula's attenuation at Ωs of order n designed as above:
// 10 log10(1 + k·Ωs^2n) and 10 log10(1 + k·cosh²(n acosh Ωs)).
double stopLossDb(const OrderCase& c, int n) {
  const double k = std::pow(10.0, c.passDb / 10) - 1;
  if (c.family == Family::kButterworth) {
    return 10 * std::log10(1 + k * std::pow(c.omegaStop, 2 * n));
  }
  const double t = std::cosh(n * std::acosh(c.omegaStop));
  return 10 * std::log10(1 + k * t * t);
}

TEST(SmallestOrderTest, TheOrderIsTheTextbookFormulasRoundedUp) {
  const std::vector<OrderCase> cases = {
      {Family::kButterworth, Shape::kLowpass, 0.5, 40, 2.0},
      {Family::kButterworth, Shape::kLowpass, 3, 20, 1.3},
      {Family::kButterworth, Shape::kLowpass, 0.2, 45, 1.6},
      {Family::kButterworth, Shape::kHighpass, 0.25, 50, 2.5},
      {Family::kButterworth, Shape::kHighpass, 1, 70, 4},
      {Family::kButterworth, Shape::kBandpass, 0.5, 40, 2.29},
      {Family::kButterworth, Shape::kBandpass, 1, 30, 4.9},
      {Family::kChebyshev, Shape::kLowpass, 0.5, 40, 2.0},
      {Family::kChebyshev, Shape::kLowpass, 0.5, 80, 2.2},
      {Family::kChebyshev, Shape::kLowpass, 0.5, 40, 1.2},
      {Family::kChebyshev, Shape::kHighpass, 0.1, 25, 1.8},
      {Family::kChebyshev, Shape::kHighpass, 1, 70, 4},
      {Family::kChebyshev, Shape::kBandpass, 0.5, 40, 2.29},
      {Family::kChebyshev, Shape::kBandpass, 0.1, 50, 2.29},
      {Family::kChebyshev, Shape::kBandpass, 0.5, 40, 4.9},
      {Family::kChebyshevEqualEnds, Shape::kLowpass, 0.5, 80, 2.2},
      {Family::kChebyshevEqualEnds, Shape::kHighpass, 0.1, 25, 1.8},
      {Family::kChebyshevEqualEnds, Shape::kBandpass, 0.1, 50, 2.29},
  };
  for (const OrderCase& c : cases) {
    const double formula =
        c.family == Family::kButterworth
            ? testing::butterworthOrder(c.passDb, c.stopDb, c.omegaStop)
            : testing::chebyshevOrder(c.passDb, c.stopDb, c.omegaStop);
    const std::string label =
        std::string(familyName(c.family)) + " " + shapeName(c.shape) + ", Ap " +
        std::to_string(c.passDb) + " dB, As " + std::to_string(c.stopDb) +
        " dB at Ωs " + std::to_string(c.omegaStop) + ": formula " +
        std::to_string(formula);
    SCOPED_TRACE(label);
    // Far enough from a whole number that the pass band's cushion cannot
    // tip it.
    const double fraction = formula - std::floor(formula);
    ASSERT_GT(fraction, 0.1);
    ASSERT_LT(fraction, 0.9);
    int expected = static_cast<int>(std::ceil(formula));
    const bool oddOnly = c.family == Family::kChebyshevEqualEnds;
    if (oddOnly && expected % 2 == 0) ++expected;

    const OrderSearch search = smallestOrder(maskOf(c), designerOf(c));
    ASSERT_TRUE(search.chosen.has_value());
    EXPECT_EQ(search.chosen->order, expected);
    EXPECT_TRUE(search.chosen->result.passes);
    EXPECT_FALSE(search.best.has_value());

    // The order below fails, in a stop band, by the formula's shortfall.
    const int below = oddOnly ? expected - 2 : expected - 1;
    ASSERT_TRUE(search.below.has_value());
    EXPECT_EQ(search.below->order, below);
    EXPECT_FALSE(search.below->result.passes);
    const std::vector<MaskBand> mask = maskOf(c);
    EXPECT_EQ(mask[search.below->result.worstBand].kind, BandKind::kStop);
    EXPECT_NEAR(search.below->result.worstMarginDb,
                stopLossDb(c, below) - c.stopDb, 0.001);

    std::vector<SkippedOrder> skipped;
    for (int n = 2; oddOnly && n < expected; n += 2) {
      skipped.push_back({n, kEvenOrder});
    }
    EXPECT_EQ(search.skipped, skipped);
  }
}

TEST(SmallestOrderTest, TheProgramsOwnChebyshevDesignsSkipEvenOrders) {
  // The prototype designs as the program makes them, equal terminations:
  // even orders are not realizable there, and the search skips them.
  const OrderCase c{Family::kChebyshevEqualEnds, Shape::kLowpass, 0.5, 80, 2.2};
  const double epsilon = rippleFactor(0.5f);
  const OrderDesigner design = [&](int n) -> OrderDesign {
    const auto poles = static_cast<float>(n);
    if (!isChebyshevRealizable(poles, 1, epsilon)) {
      return {std::nullopt, kEvenOrder};
    }
    const PrototypeValues values =
        korvel::chebyshevValues(poles, 1, epsilon, 1);
    std::vector<double> g(static_cast<std::size_t>(n) + 2, 1.0);
    for (int k = 1; k <= n; ++k) {
      g[static_cast<std::size_t>(k)] = values[static_cast<std::size_t>(k)];
    }
    return {testing::textbookLadder(g, Shape::kLowpass, 50, kEdge), ""};
  };
  const OrderSearch search = smallestOrder(maskOf(c), design);
  ASSERT_TRUE(search.chosen.has_value());
  EXPECT_EQ(search.chosen->order, 9);  // the formula gives 7.69: 8 is even
  EXPECT_EQ(
      search.skipped,
      (std::vector<SkippedOrder>{
          {2, kEvenOrder}, {4, kEvenOrder}, {6, kEvenOrder}, {8, kEvenOrder}}));
  ASSERT_TRUE(search.below.has_value());
  EXPECT_EQ(search.below->order, 7);
  EXPECT_EQ(search.below->result.worstBand, 1u);
  EXPECT_NEAR(search.below->result.worstMarginDb, stopLossDb(c, 7) - 80, 0.01);
}

TEST(SmallestOrderTest, WhenNoOrderPassesTheClosestIsReported) {
  // 200 dB at 1.1 times the edge is beyond any order up to 20; the closest
  // is the highest order, short by the formula's amount.
  const OrderCase c{Family::kButterworth, Shape::kLowpass, 0.5, 200, 1.1};
  const OrderSearch search = smallestOrder(maskOf(c), designerOf(c));
  EXPECT_FALSE(search.chosen.has_value());
  EXPECT_FALSE(search.below.has_value());
  ASSERT_TRUE(search.best.has_value());
  EXPECT_EQ(search.best->order, kLargestOrder);
  EXPECT_FALSE(search.best->result.passes);
  EXPECT_NEAR(search.best->result.worstMarginDb,
              stopLossDb(c, kLargestOrder) - 200, 0.001);
  EXPECT_TRUE(search.skipped.empty());
}

TEST(SmallestOrderTest, EdgeCasesOfTheSearch) {
  struct Case {
    const char* label;
    OrderDesigner design;
    std::optional<int> chosen;
    std::optional<int> below;
    std::optional<int> best;
    std::vector<int> skipped;  // each with the designer's reason
  };
  // The reason of an order without a ladder, one for each parity: the
  // search keeps each order's own.
  const auto reasonOf = [](int n) {
    return std::string(n % 2 == 0 ? "even" : "odd") + " order";
  };
  // An easy mask: order 2 passes it already.
  const OrderCase easy{Family::kButterworth, Shape::kLowpass, 3, 3, 2.0};
  const OrderDesigner butterworth = designerOf(easy);
  const std::vector<Case> cases = {
      {"order 2 passes", butterworth, 2, std::nullopt, std::nullopt, {}},
      {"nothing can be realized",
       [&](int n) -> OrderDesign {
         return {std::nullopt, reasonOf(n)};
       },
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {"only from order 4 up: no order below",
       [&](int n) -> OrderDesign {
         if (n < 4) return {std::nullopt, reasonOf(n)};
         return butterworth(n);
       },
       4,
       std::nullopt,
       std::nullopt,
       {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const OrderSearch search = smallestOrder(maskOf(easy), c.design);
    EXPECT_EQ(
        search.chosen ? std::optional(search.chosen->order) : std::nullopt,
        c.chosen);
    EXPECT_EQ(search.below ? std::optional(search.below->order) : std::nullopt,
              c.below);
    EXPECT_EQ(search.best ? std::optional(search.best->order) : std::nullopt,
              c.best);
    std::vector<SkippedOrder> skipped;
    for (const int n : c.skipped) skipped.push_back({n, reasonOf(n)});
    EXPECT_EQ(search.skipped, skipped);
  }
}

}  // namespace
}  // namespace korvel
