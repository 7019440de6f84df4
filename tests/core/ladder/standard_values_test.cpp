// The IEC 60063 series and the nearest standard value: the six tables
// against the published lists typed here, the rounding formula where the
// series follow it, the logarithmic boundary between neighbours, decade
// edges, and a ladder moved to standard values.
#include "core/ladder/standard_values.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/ladder/ladder_check.h"

namespace korvel {
namespace {

// The published lists, one decade each, as printed.
struct Published {
  ESeries series;
  const char* name;
  const char* values;
} kPublished[] = {
    {ESeries::kE6, "E6", "1.0 1.5 2.2 3.3 4.7 6.8"},
    {ESeries::kE12, "E12", "1.0 1.2 1.5 1.8 2.2 2.7 3.3 3.9 4.7 5.6 6.8 8.2"},
    {ESeries::kE24, "E24",
     "1.0 1.1 1.2 1.3 1.5 1.6 1.8 2.0 2.2 2.4 2.7 3.0 "
     "3.3 3.6 3.9 4.3 4.7 5.1 5.6 6.2 6.8 7.5 8.2 9.1"},
    {ESeries::kE48, "E48",
     "1.00 1.05 1.10 1.15 1.21 1.27 1.33 1.40 1.47 1.54 1.62 1.69 "
     "1.78 1.87 1.96 2.05 2.15 2.26 2.37 2.49 2.61 2.74 2.87 3.01 "
     "3.16 3.32 3.48 3.65 3.83 4.02 4.22 4.42 4.64 4.87 5.11 5.36 "
     "5.62 5.90 6.19 6.49 6.81 7.15 7.50 7.87 8.25 8.66 9.09 9.53"},
    {ESeries::kE96, "E96",
     "1.00 1.02 1.05 1.07 1.10 1.13 1.15 1.18 1.21 1.24 1.27 1.30 "
     "1.33 1.37 1.40 1.43 1.47 1.50 1.54 1.58 1.62 1.65 1.69 1.74 "
     "1.78 1.82 1.87 1.91 1.96 2.00 2.05 2.10 2.15 2.21 2.26 2.32 "
     "2.37 2.43 2.49 2.55 2.61 2.67 2.74 2.80 2.87 2.94 3.01 3.09 "
     "3.16 3.24 3.32 3.40 3.48 3.57 3.65 3.74 3.83 3.92 4.02 4.12 "
     "4.22 4.32 4.42 4.53 4.64 4.75 4.87 4.99 5.11 5.23 5.36 5.49 "
     "5.62 5.76 5.90 6.04 6.19 6.34 6.49 6.65 6.81 6.98 7.15 7.32 "
     "7.50 7.68 7.87 8.06 8.25 8.45 8.66 8.87 9.09 9.31 9.53 9.76"},
    {ESeries::kE192, "E192",
     "1.00 1.01 1.02 1.04 1.05 1.06 1.07 1.09 1.10 1.11 1.13 1.14 "
     "1.15 1.17 1.18 1.20 1.21 1.23 1.24 1.26 1.27 1.29 1.30 1.32 "
     "1.33 1.35 1.37 1.38 1.40 1.42 1.43 1.45 1.47 1.49 1.50 1.52 "
     "1.54 1.56 1.58 1.60 1.62 1.64 1.65 1.67 1.69 1.72 1.74 1.76 "
     "1.78 1.80 1.82 1.84 1.87 1.89 1.91 1.93 1.96 1.98 2.00 2.03 "
     "2.05 2.08 2.10 2.13 2.15 2.18 2.21 2.23 2.26 2.29 2.32 2.34 "
     "2.37 2.40 2.43 2.46 2.49 2.52 2.55 2.58 2.61 2.64 2.67 2.71 "
     "2.74 2.77 2.80 2.84 2.87 2.91 2.94 2.98 3.01 3.05 3.09 3.12 "
     "3.16 3.20 3.24 3.28 3.32 3.36 3.40 3.44 3.48 3.52 3.57 3.61 "
     "3.65 3.70 3.74 3.79 3.83 3.88 3.92 3.97 4.02 4.07 4.12 4.17 "
     "4.22 4.27 4.32 4.37 4.42 4.48 4.53 4.59 4.64 4.70 4.75 4.81 "
     "4.87 4.93 4.99 5.05 5.11 5.17 5.23 5.30 5.36 5.42 5.49 5.56 "
     "5.62 5.69 5.76 5.83 5.90 5.97 6.04 6.12 6.19 6.26 6.34 6.42 "
     "6.49 6.57 6.65 6.73 6.81 6.90 6.98 7.06 7.15 7.23 7.32 7.41 "
     "7.50 7.59 7.68 7.77 7.87 7.96 8.06 8.16 8.25 8.35 8.45 8.56 "
     "8.66 8.76 8.87 8.98 9.09 9.20 9.31 9.42 9.53 9.65 9.76 9.88"},
};

std::vector<double> valuesOf(const char* text) {
  std::vector<double> values;
  std::istringstream in(text);
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// A value as its decimal text reads: the double nearest to it.
double decimal(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

TEST(StandardValues, TheSixTablesAreThePublishedLists) {
  for (const Published& p : kPublished) {
    SCOPED_TRACE(p.name);
    const std::vector<double> expected = valuesOf(p.values);
    const std::span<const int> table = seriesMantissas(p.series);
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(table[i], std::lround(expected[i] * 100)) << "entry " << i;
    }
    EXPECT_EQ(seriesName(p.series), p.name);
    EXPECT_EQ(seriesNamed(p.name), p.series);
  }
  EXPECT_EQ(seriesNamed("e24"), ESeries::kE24);
  EXPECT_FALSE(seriesNamed("E25").has_value());
  EXPECT_FALSE(seriesNamed("").has_value());
}

TEST(StandardValues, WhereTheSeriesLeaveTheRoundingFormula) {
  // E48 and E96 are 10^(i/n) rounded to three digits throughout; E192
  // everywhere but 9.20 (the formula gives 9.19); E24 (two digits) leaves
  // it at eight places; E12 and E6 take every second and fourth of E24.
  struct Case {
    ESeries series;
    const char* name;
    int n;
    int digits;
    std::vector<int> differing;  // the tables' values where they differ
  } cases[] = {
      {ESeries::kE24, "E24", 24, 2, {270, 300, 330, 360, 390, 430, 470, 820}},
      {ESeries::kE48, "E48", 48, 3, {}},
      {ESeries::kE96, "E96", 96, 3, {}},
      {ESeries::kE192, "E192", 192, 3, {920}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::span<const int> table = seriesMantissas(c.series);
    std::vector<int> differing;
    for (int i = 0; i < c.n; ++i) {
      const double scale = c.digits == 2 ? 10 : 100;
      const int formula = static_cast<int>(
          std::lround(std::pow(10.0, i / static_cast<double>(c.n)) * scale) *
          (c.digits == 2 ? 10 : 1));
      if (table[static_cast<std::size_t>(i)] != formula) {
        differing.push_back(table[static_cast<std::size_t>(i)]);
      }
    }
    EXPECT_EQ(differing, c.differing);
  }
  const std::span<const int> e24 = seriesMantissas(ESeries::kE24);
  const std::span<const int> e12 = seriesMantissas(ESeries::kE12);
  const std::span<const int> e6 = seriesMantissas(ESeries::kE6);
  for (std::size_t i = 0; i < e12.size(); ++i) EXPECT_EQ(e12[i], e24[2 * i]);
  for (std::size_t i = 0; i < e6.size(); ++i) EXPECT_EQ(e6[i], e24[4 * i]);
}

TEST(StandardValues, NearestInTheLogarithmicSense) {
  struct Case {
    ESeries series;
    double value;
    const char* expected;  // as a decimal text
  } cases[] = {
      // The boundary is the geometric mean: √(1.5·2.2) = 1.8166, where the
      // arithmetic mean 1.85 would give 1.5.
      {ESeries::kE6, 1.82, "2.2"},
      {ESeries::kE6, 1.81, "1.5"},
      {ESeries::kE6, 1.84, "2.2"},
      // √(6.8·10) = 8.246: 8.2 goes down, 8.3 up to the next decade.
      {ESeries::kE6, 8.2, "6.8"},
      {ESeries::kE6, 8.3, "10"},
      // E24 at its historical values.
      {ESeries::kE24, 2.69, "2.7"},
      {ESeries::kE24, 3.05, "3.0"},
      {ESeries::kE24, 8.3, "8.2"},
      {ESeries::kE12, 3.6, "3.9"},  // √(3.3·3.9) = 3.587
      {ESeries::kE12, 3.58, "3.3"},
      {ESeries::kE192, 9.2, "9.2"},
      {ESeries::kE192, 9.19, "9.2"},
      {ESeries::kE96, 1.0, "1.0"},
      // Any decade: picofarads, nanohenries, kilohms.
      {ESeries::kE12, 18.5e-12, "18e-12"},
      {ESeries::kE12, 19.8e-12, "18e-12"},  // √(18·22) = 19.90
      {ESeries::kE12, 20.0e-12, "22e-12"},
      {ESeries::kE24, 47.3e-9, "47e-9"},
      {ESeries::kE96, 4.99e3, "4.99e3"},
      {ESeries::kE24, 1e-15 * 5.0, "5.1e-15"},
      // Decade edges: 0.999, 1.0 and 9.99 times a decade.
      {ESeries::kE6, 0.999e-9, "1e-9"},
      {ESeries::kE6, 1.0e-9, "1e-9"},
      {ESeries::kE6, 9.99e-9, "10e-9"},
      {ESeries::kE192, 0.999, "1.0"},
      {ESeries::kE192, 9.99, "10"},
      {ESeries::kE192, 9.93, "9.88"},  // √(9.88·10) = 9.940
      {ESeries::kE192, 9.95, "10"},
      {ESeries::kE24, 0.999e6, "1e6"},
      {ESeries::kE24, 9.99e6, "10e6"},
      {ESeries::kE24, 0.95e6, "0.91e6"},  // √(0.91·1.0) = 0.9539
      {ESeries::kE24, 0.96e6, "1e6"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearestStandardValue(c.value, c.series), decimal(c.expected))
        << seriesName(c.series) << " " << c.value;
  }
  // Over every decade the result is the exact decimal, and a standard value
  // is its own nearest.
  for (int decade = -15; decade <= 6; ++decade) {
    for (int m : seriesMantissas(ESeries::kE96)) {
      const std::string text =
          std::to_string(m) + "e" + std::to_string(decade - 2);
      EXPECT_EQ(nearestStandardValue(decimal(text), ESeries::kE96),
                decimal(text))
          << text;
    }
  }
  // No neighbours: unchanged.
  EXPECT_EQ(nearestStandardValue(0, ESeries::kE6), 0);
  EXPECT_EQ(nearestStandardValue(-2.2, ESeries::kE6), -2.2);
  EXPECT_TRUE(std::isinf(nearestStandardValue(INFINITY, ESeries::kE6)));
  EXPECT_TRUE(std::isnan(nearestStandardValue(NAN, ESeries::kE6)));
}

TEST(StandardValues, TheBoundaryIsTheGeometricMeanInEverySeries) {
  // Just below √(a·b) gives a, just above it b, for every pair of
  // neighbours in every series, the decade's last to the next decade's
  // first included.
  for (const Published& p : kPublished) {
    std::vector<double> values = valuesOf(p.values);
    values.push_back(10.0);
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
      const double a = values[i] * 1e-6;
      const double b = values[i + 1] * 1e-6;
      const double boundary = std::sqrt(a * b);
      EXPECT_NEAR(nearestStandardValue(boundary * (1 - 1e-9), p.series), a,
                  1e-12 * a)
          << p.name << " " << values[i];
      EXPECT_NEAR(nearestStandardValue(boundary * (1 + 1e-9), p.series), b,
                  1e-12 * b)
          << p.name << " " << values[i];
    }
  }
}

TEST(StandardValues, ALadderMovedToStandardValues) {
  // A 5-pole Butterworth lowpass cut off at 100 MHz, 50 ohms, shunt first:
  // C = g/(2π·fc·50), L = 50·g/(2π·fc); g = 0.618, 1.618, 2, 1.618, 0.618.
  const Ladder designed =
      testing::lowpassOf(testing::butterworthG(5), 50, 100e6, false);
  const StandardValueLadder moved =
      standardValueLadder(designed, ESeries::kE12);
  struct Row {
    const char* name;
    PartKind kind;
    double designed;
    const char* standard;
  } rows[] = {
      {"C1", PartKind::kCapacitor, 19.6726e-12, "18e-12"},
      {"L2", PartKind::kInductor, 128.759e-9, "120e-9"},
      {"C3", PartKind::kCapacitor, 63.6620e-12, "68e-12"},
      {"L4", PartKind::kInductor, 128.759e-9, "120e-9"},
      {"C5", PartKind::kCapacitor, 19.6726e-12, "18e-12"},
  };
  ASSERT_EQ(moved.changes.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    const StandardValueChange& change = moved.changes[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(change.name, row.name);
    EXPECT_EQ(change.kind, row.kind);
    EXPECT_NEAR(change.designed, row.designed, 1e-5 * row.designed);
    EXPECT_EQ(change.standard, decimal(row.standard));
    EXPECT_NEAR(change.differencePercent,
                100 * (decimal(row.standard) / row.designed - 1), 1e-3);
  }
  // The moved ladder is built of those values, in the same places, and
  // answers as a ladder of them does.
  const std::vector<Part> parts = ladderParts(moved.ladder);
  ASSERT_EQ(parts.size(), std::size(rows));
  Ladder expected = designed;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].value, decimal(rows[i].standard)) << rows[i].name;
    LadderBranch& branch = expected.branches[i];
    (branch.kind == BranchKind::kInductor ? branch.inductance
                                          : branch.capacitance) =
        decimal(rows[i].standard);
  }
  EXPECT_EQ(moved.ladder.rSource, 50);
  EXPECT_EQ(moved.ladder.rLoad, 50);
  for (double hertz : {10e6, 100e6, 300e6}) {
    EXPECT_EQ(ladderResponse(moved.ladder, hertz).s21Db,
              ladderResponse(expected, hertz).s21Db)
        << hertz;
  }

  // Resonators keep their shape; resistors stay as they are.
  Ladder mixed;
  mixed.rSource = 50;
  mixed.rLoad = 50;
  mixed.branches.push_back(networkBranch(
      true, seriesNetwork({partNetwork(PartKind::kInductor, 1.23e-6, "L1"),
                           partNetwork(PartKind::kCapacitor, 4.4e-12, "C1"),
                           partNetwork(PartKind::kResistor, 3.14, "RL1")})));
  const StandardValueLadder e24 = standardValueLadder(mixed, ESeries::kE24);
  ASSERT_EQ(e24.changes.size(), 2u);
  const std::vector<Part> after = ladderParts(e24.ladder);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].value, decimal("1.2e-6"));
  EXPECT_EQ(after[1].value, decimal("4.3e-12"));
  EXPECT_EQ(after[2].value, 3.14);
  EXPECT_EQ(after[2].name, "RL1");
}

}  // namespace
}  // namespace korvel
