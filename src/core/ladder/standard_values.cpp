/*
 * Rounds the inductors and capacitors of a ladder to a chosen E series and records what changed.
 * Each branch's network is walked down to its single parts, each part's value is rounded on its
 * own, and the branch is rebuilt from the rounded network. The rounding searches the series tables
 * over the decades around the value and picks the nearer neighbour by ratio.
 */
#include "core/ladder/standard_values.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <utility>

namespace korvel {
namespace {

// In these tables a decade runs from 100 up to but not including 1000, so 470 stands for 4.70.
// Each table must stay ascending without repeats: the search in nearestStandardValue takes the
// first entry above the value as its upper neighbour.
constexpr std::array<int, 6> kE6 = {100, 150, 220, 330, 470, 680};

constexpr std::array<int, 12> kE12 = {100, 120, 150, 180, 220, 270,
                                      330, 390, 470, 560, 680, 820};

constexpr std::array<int, 24> kE24 = {100, 110, 120, 130, 150, 160, 180, 200,
                                      220, 240, 270, 300, 330, 360, 390, 430,
                                      470, 510, 560, 620, 680, 750, 820, 910};

// Not a superset of the coarser tables: 330 and 470 are in kE24 but not here, so a value that is
// standard in one series may still move in a finer one.
constexpr std::array<int, 48> kE48 = {
    100, 105, 110, 115, 121, 127, 133, 140, 147, 154, 162, 169,
    178, 187, 196, 205, 215, 226, 237, 249, 261, 274, 287, 301,
    316, 332, 348, 365, 383, 402, 422, 442, 464, 487, 511, 536,
    562, 590, 619, 649, 681, 715, 750, 787, 825, 866, 909, 953};

constexpr std::array<int, 96> kE96 = {
    100, 102, 105, 107, 110, 113, 115, 118, 121, 124, 127, 130, 133, 137,
    140, 143, 147, 150, 154, 158, 162, 165, 169, 174, 178, 182, 187, 191,
    196, 200, 205, 210, 215, 221, 226, 232, 237, 243, 249, 255, 261, 267,
    274, 280, 287, 294, 301, 309, 316, 324, 332, 340, 348, 357, 365, 374,
    383, 392, 402, 412, 422, 432, 442, 453, 464, 475, 487, 499, 511, 523,
    536, 549, 562, 576, 590, 604, 619, 634, 649, 665, 681, 698, 715, 732,
    750, 768, 787, 806, 825, 845, 866, 887, 909, 931, 953, 976};

constexpr std::array<int, 192> kE192 = {
    100, 101, 102, 104, 105, 106, 107, 109, 110, 111, 113, 114, 115, 117, 118,
    120, 121, 123, 124, 126, 127, 129, 130, 132, 133, 135, 137, 138, 140, 142,
    143, 145, 147, 149, 150, 152, 154, 156, 158, 160, 162, 164, 165, 167, 169,
    172, 174, 176, 178, 180, 182, 184, 187, 189, 191, 193, 196, 198, 200, 203,
    205, 208, 210, 213, 215, 218, 221, 223, 226, 229, 232, 234, 237, 240, 243,
    246, 249, 252, 255, 258, 261, 264, 267, 271, 274, 277, 280, 284, 287, 291,
    294, 298, 301, 305, 309, 312, 316, 320, 324, 328, 332, 336, 340, 344, 348,
    352, 357, 361, 365, 370, 374, 379, 383, 388, 392, 397, 402, 407, 412, 417,
    422, 427, 432, 437, 442, 448, 453, 459, 464, 470, 475, 481, 487, 493, 499,
    505, 511, 517, 523, 530, 536, 542, 549, 556, 562, 569, 576, 583, 590, 597,
    604, 612, 619, 626, 634, 642, 649, 657, 665, 673, 681, 690, 698, 706, 715,
    723, 732, 741, 750, 759, 768, 777, 787, 796, 806, 816, 825, 835, 845, 856,
    866, 876, 887, 898, 909, 920, 931, 942, 953, 965, 976, 988};

// hundredths × 10^(decade - 2) as the double nearest to that decimal: one
// correctly rounded product or quotient of exact numbers while the power
// of ten is exact (up to 10^22).
double scaled(int hundredths, int decade) {
  const int exponent = decade - 2;
  const int magnitude = exponent < 0 ? -exponent : exponent;
  // Dividing by an exact power avoids multiplying by an inexact negative one: 470 in decade -9 has
  // exponent -11 and gives 470 / 1e11 = 4.7e-9.
  if (magnitude <= 22) {
    double power = 1;
    for (int i = 0; i < magnitude; ++i) power *= 10;
    return exponent < 0 ? hundredths / power : hundredths * power;
  }
  return hundredths * std::pow(10.0, exponent);
}

}  // namespace

std::span<const int> seriesMantissas(ESeries series) {
  switch (series) {
    case ESeries::kE6:
      return kE6;
    case ESeries::kE12:
      return kE12;
    case ESeries::kE24:
      return kE24;
    case ESeries::kE48:
      return kE48;
    case ESeries::kE96:
      return kE96;
    case ESeries::kE192:
      return kE192;
  }
  return {};
}

std::string_view seriesName(ESeries series) {
  switch (series) {
    case ESeries::kE6:
      return "E6";
    case ESeries::kE12:
      return "E12";
    case ESeries::kE24:
      return "E24";
    case ESeries::kE48:
      return "E48";
    case ESeries::kE96:
      return "E96";
    case ESeries::kE192:
      return "E192";
  }
  return "";
}

std::optional<ESeries> seriesNamed(std::string_view name) {
  for (ESeries series : {ESeries::kE6, ESeries::kE12, ESeries::kE24,
                         ESeries::kE48, ESeries::kE96, ESeries::kE192}) {
    const std::string_view known = seriesName(series);
    // Equal lengths keep known[i] in range below and stop "E1" from matching "E12". Case is
    // ignored, so "e24" finds kE24.
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
      same = same && std::toupper(static_cast<unsigned char>(name[i])) ==
                         static_cast<unsigned char>(known[i]);
    }
    if (same) return series;
  }
  return std::nullopt;
}

double nearestStandardValue(double value, ESeries series) {
  // Written as a negation so that NaN is caught too. Zero, negative and infinite values also come
  // back unchanged, since they have no decade to search.
  if (!(value > 0) || !std::isfinite(value)) return value;
  const std::span<const int> mantissas = seriesMantissas(series);
  // The decade as log10 gives it may be one off at a decade's edge; the
  // search below runs over the decade either side, so it need not be
  // exact. `lower` is the largest series value at or below `value`,
  // `upper` the smallest above it.
  const int decade = static_cast<int>(std::floor(std::log10(value)));
  // Zero means "none found yet", which works because the value is positive here.
  double lower = 0;
  double upper = 0;
  for (int d = decade - 1; d <= decade + 2; ++d) {
    for (int m : mantissas) {
      const double candidate = scaled(m, d);
      if (candidate <= value) {
        // Candidates rise through the loops, so the last one at or below the value is the largest,
        // while upper is set only once. For 980 in E24, lower ends at 910 and upper becomes 1000
        // from the next decade.
        lower = candidate;
      } else if (upper == 0) {
        upper = candidate;
      }
    }
  }
  if (lower == 0) return upper;
  if (upper == 0) return lower;
  // value < √(lower·upper) exactly when value/lower < upper/value, which
  // neither overflows nor underflows.
  return value / lower < upper / value ? lower : upper;
}

namespace {

// Rounds the parts in place, depth first, so the changes are listed in the order the parts stand
// in the network.
void standardize(Network& network, ESeries series,
                 std::vector<StandardValueChange>& changes) {
  if (network.join != Join::kPart) {
    for (Network& member : network.members) {
      standardize(member, series, changes);
    }
    return;
  }
  Part& part = network.part;
  // Resistors keep their value and leave no entry in the changes.
  if (part.kind == PartKind::kResistor) return;
  StandardValueChange change;
  change.name = part.name;
  change.kind = part.kind;
  change.designed = part.value;
  change.standard = nearestStandardValue(part.value, series);
  // Positive when the standard value is the larger: 2.7 to 3.3 gives about +22.2. The equality
  // test also covers a designed value of 0, which is returned unchanged and would otherwise give 0
  // / 0.
  change.differencePercent =
      change.standard == change.designed
          ? 0
          : 100 * (change.standard - change.designed) / change.designed;
  part.value = change.standard;
  // Recorded even when the value did not move, so each inductor and capacitor has an entry.
  changes.push_back(std::move(change));
}

}  // namespace

StandardValueLadder standardValueLadder(const Ladder& ladder, ESeries series) {
  StandardValueLadder result;
  // Work on the general form, where the loop below relies on every branch holding a network. The
  // terminations are carried over unrounded.
  const Ladder general = generalLadder(ladder);
  result.ladder.rSource = general.rSource;
  result.ladder.rLoad = general.rLoad;
  for (const LadderBranch& branch : general.branches) {
    // A copy, so rounding leaves the general ladder as it was.
    Network network = *branch.network;
    standardize(network, series, result.changes);
    // The branch is built only after rounding, so whatever networkBranch derives from the network
    // reflects the standard values.
    result.ladder.branches.push_back(
        networkBranch(branch.series, std::move(network)));
  }
  return result;
}

}  // namespace korvel
