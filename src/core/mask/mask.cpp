#include "core/mask/mask.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <string>

#include "core/mask/mask_search.h"

namespace korvel {
namespace {

// A number as the messages show it: the shortest text that reads back as
// the same double ("2e+08", "0.5", "-3").
std::string shortest(double value) {
  std::array<char, 32> text{};
  const auto [end, error] =
      std::to_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return "?";
  return std::string(text.data(), end);
}

// Every other local worst within this ratio (0.01 dB) of the grid's worst
// is refined too, so that two ripple peaks of nearly the same height are
// both looked at.
const double kCandidateRatio = std::pow(10.0, -0.01 / 10.0);
constexpr int kMostCandidates = 4;

// Brent's method (Brent 1973, "localmin"): the maximum of h over [0, 1],
// by parabolic interpolation through the three best points where it
// behaves and golden-section steps where it does not. It starts from three
// points already known (the worst grid point `x` inside, its neighbours at
// 0 and 1), so its first step is the parabola through them; it ends when
// the point is known to kTolerance of the interval (for a grid step of
// 0.23 %, about 5E-9 of the frequency). The best point seen and its value
// come back.
struct Maximum {
  double at = 0;
  double value = 0;
};
template <typename H>
Maximum brentMaximum(H&& h, double x, double hx, double h0, double h1) {
  constexpr double kGolden = 0.3819660112501051;  // (3 - sqrt 5) / 2
  constexpr double kTolerance = 1e-6;
  constexpr int kMostSteps = 60;
  double lo = 0;
  double hi = 1;
  // Minimizing -h: x the best point, w the second best, v the third.
  double fx = -hx;
  double w = h0 >= h1 ? 0.0 : 1.0;
  double fw = -(h0 >= h1 ? h0 : h1);
  double v = 1.0 - w;
  double fv = -(h0 >= h1 ? h1 : h0);
  double d = 0;
  double e = hi - lo;  // lets the first step be parabolic
  for (int step = 0; step < kMostSteps; ++step) {
    const double middle = 0.5 * (lo + hi);
    const double tol1 = kTolerance;
    const double tol2 = 2 * tol1;
    if (std::abs(x - middle) <= tol2 - 0.5 * (hi - lo)) break;
    bool golden = true;
    if (std::abs(e) > tol1) {
      double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2 * (q - r);
      if (q > 0) {
        p = -p;
      } else {
        q = -q;
      }
      r = e;
      e = d;
      if (std::abs(p) < std::abs(0.5 * q * r) && p > q * (lo - x) &&
          p < q * (hi - x)) {
        d = p / q;
        const double u = x + d;
        if (u - lo < tol2 || hi - u < tol2) d = x < middle ? tol1 : -tol1;
        golden = false;
      }
    }
    if (golden) {
      e = (x < middle ? hi : lo) - x;
      d = kGolden * e;
    }
    const double u = x + (std::abs(d) >= tol1 ? d : (d > 0 ? tol1 : -tol1));
    const double fu = -h(u);
    if (fu <= fx) {
      (u < x ? hi : lo) = x;
      v = w;
      fv = fw;
      w = x;
      fw = fx;
      x = u;
      fx = fu;
    } else {
      (u < x ? lo : hi) = u;
      if (fu <= fw || w == x) {
        v = w;
        fv = fw;
        w = u;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  return {x, -fx};
}

// How bad a point is, as a number that grows the worse it gets: the loss
// ratio 1/|S21|^2 for a pass band, minus it for a stop band, |S11|^2 for
// return loss.
double badness(BandKind kind, double loss, double reflected) {
  switch (kind) {
    case BandKind::kPass:
      return loss;
    case BandKind::kStop:
      return -loss;
    case BandKind::kReturnLoss:
      return reflected / loss;
  }
  return 0;
}

// The band's quantity in dB at a point of that badness: the insertion loss
// for pass and stop bands, the return loss.
double bandDb(BandKind kind, double badnessValue) {
  switch (kind) {
    case BandKind::kPass:
      return 10.0 * std::log10(badnessValue);
    case BandKind::kStop:
      return 10.0 * std::log10(-badnessValue);
    case BandKind::kReturnLoss:
      return -10.0 * std::log10(badnessValue);
  }
  return 0;
}

double marginOf(BandKind kind, double levelDb, double worstDb) {
  return kind == BandKind::kPass ? levelDb - worstDb : worstDb - levelDb;
}

}  // namespace

const char* bandKindName(BandKind kind) {
  switch (kind) {
    case BandKind::kPass:
      return "pass";
    case BandKind::kStop:
      return "stop";
    case BandKind::kReturnLoss:
      return "return loss";
  }
  return "";
}

std::optional<std::string> maskError(const std::vector<MaskBand>& mask) {
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const MaskBand& band = mask[i];
    const std::string name =
        "band " + std::to_string(i + 1) + " (" + bandKindName(band.kind) + ")";
    const auto edgeError = [&](const char* which,
                               double hertz) -> std::optional<std::string> {
      if (std::isfinite(hertz) && hertz > 0) return std::nullopt;
      return name + ": " + which + " = " + shortest(hertz) +
             " Hz; a band edge must be a finite frequency above 0 Hz";
    };
    if (auto error = edgeError("F1", band.lowerHz)) return error;
    if (auto error = edgeError("F2", band.upperHz)) return error;
    if (band.lowerHz >= band.upperHz) {
      return name + ": F1 = " + shortest(band.lowerHz) +
             " Hz is not below F2 = " + shortest(band.upperHz) +
             " Hz; F1 must lie below F2";
    }
    if (!std::isfinite(band.db) || band.db <= 0) {
      return name + ": DB = " + shortest(band.db) +
             "; the level must be a finite number of dB above 0";
    }
  }
  return std::nullopt;
}

int bandPoints(double lowerHz, double upperHz) {
  const double decades = std::log10(upperHz / lowerHz);
  const double wanted = std::ceil(decades * kBandPointsPerDecade) + 1;
  return static_cast<int>(std::clamp(wanted,
                                     static_cast<double>(kMinimumBandPoints),
                                     static_cast<double>(kMaximumBandPoints)));
}

MaskSearch::MaskSearch(const std::vector<MaskBand>& mask, int pointsPerBand)
    : mask_(mask) {
  std::size_t longest = 0;
  for (const MaskBand& band : mask_) {
    const int points = pointsPerBand > 0
                           ? std::max(3, pointsPerBand)
                           : bandPoints(band.lowerHz, band.upperHz);
    Grid grid;
    const double first = std::log(band.lowerHz);
    const double last = std::log(band.upperHz);
    for (int i = 0; i < points; ++i) {
      // Both edges exactly as given.
      const double x = first + (last - first) * i / (points - 1);
      const double hertz = i == 0            ? band.lowerHz
                           : i == points - 1 ? band.upperHz
                                             : std::exp(x);
      const double omega = 2.0 * std::numbers::pi * hertz;
      grid.hertz.push_back(hertz);
      grid.logHertz.push_back(i == 0 ? first : i == points - 1 ? last : x);
      grid.omega.push_back(omega);
      grid.inverseOmega.push_back(1.0 / omega);
    }
    longest = std::max(longest, grid.hertz.size());
    grids_.push_back(std::move(grid));
  }
  loss_.resize(longest);
  reflected_.resize(longest);
  badness_.resize(longest);
}

BandResult MaskSearch::evaluateBand(FastLadder& ladder, const MaskBand& band,
                                    const Grid& grid) {
  const std::size_t n = grid.hertz.size();
  const std::span<double> loss(loss_.data(), n);
  const std::span<double> reflected(reflected_.data(), n);
  ladder.evaluate(grid.omega, grid.inverseOmega, loss, reflected);
  double* const bad = badness_.data();
  switch (band.kind) {
    case BandKind::kPass:
      std::copy_n(loss.data(), n, bad);
      break;
    case BandKind::kStop:
      for (std::size_t i = 0; i < n; ++i) bad[i] = -loss[i];
      break;
    case BandKind::kReturnLoss:
      for (std::size_t i = 0; i < n; ++i) bad[i] = reflected[i] / loss[i];
      break;
  }
  std::size_t worst = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (bad[i] > bad[worst]) worst = i;
  }
  double worstBadness = bad[worst];
  double worstHz = grid.hertz[worst];

  // The local worsts near the grid's worst, the highest first. (A stop
  // band's badness is negative: its floor lies below the worst by the
  // same ratio.)
  std::array<std::size_t, kMostCandidates> candidates{};
  int count = 0;
  const double floor = worstBadness >= 0 ? worstBadness * kCandidateRatio
                                         : worstBadness / kCandidateRatio;
  for (std::size_t i = 0; i < n; ++i) {
    const double here = bad[i];
    if (!(here >= floor)) continue;
    if (i > 0 && bad[i - 1] > here) continue;
    if (i + 1 < n && bad[i + 1] > here) continue;
    int at = count < kMostCandidates ? count++ : kMostCandidates;
    while (at > 0 && bad[candidates[static_cast<std::size_t>(at - 1)]] < here) {
      if (at < kMostCandidates) {
        candidates[static_cast<std::size_t>(at)] =
            candidates[static_cast<std::size_t>(at - 1)];
      }
      --at;
    }
    if (at < kMostCandidates) candidates[static_cast<std::size_t>(at)] = i;
  }

  for (int k = 0; k < count; ++k) {
    const std::size_t i = candidates[static_cast<std::size_t>(k)];
    const bool edge = i == 0 || i + 1 == n;
    // Around an inner grid point, its two neighbours; at an edge, the
    // edge and the point next to it.
    const std::size_t left = i == 0 ? 0 : i - 1;
    const std::size_t right = i + 1 == n ? i : i + 1;
    const double lo = grid.logHertz[left];
    const double hi = grid.logHertz[right];
    const auto h = [&](double t) {
      const FastLadder::Ratios r = ladder.at(std::exp(lo + (hi - lo) * t));
      return badness(band.kind, r.loss, r.reflected);
    };
    double x = 0.5;
    double hx = 0;
    if (edge) {
      // Falling away from the edge through the middle of the first step:
      // the edge is the worst point there, as the grid found.
      hx = h(0.5);
      const double atEdge = bad[i];
      const double inner = bad[i == 0 ? 1 : n - 2];
      if (atEdge >= hx && hx >= inner) continue;
    } else {
      hx = bad[i];
    }
    const double h0 = bad[left];
    const double h1 = bad[right];
    if (edge && !(hx >= h0 && hx >= h1)) {
      // The middle is not the best of the three: start from the best.
      x = h0 >= h1 ? 1e-3 : 1 - 1e-3;
      hx = h(x);
    }
    const Maximum found = brentMaximum(h, x, hx, h0, h1);
    if (found.value > worstBadness) {
      worstBadness = found.value;
      worstHz = std::exp(lo + (hi - lo) * found.at);
    }
  }

  BandResult result;
  result.worstDb = bandDb(band.kind, worstBadness);
  result.worstHz = worstHz;
  result.marginDb = marginOf(band.kind, band.db, result.worstDb);
  result.passes = result.marginDb >= 0;
  return result;
}

void MaskSearch::evaluate(FastLadder& ladder, MaskResult& result) {
  result.bands.resize(mask_.size());
  result.passes = true;
  result.worstBand = 0;
  result.worstMarginDb = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < mask_.size(); ++i) {
    result.bands[i] = evaluateBand(ladder, mask_[i], grids_[i]);
    if (!result.bands[i].passes) result.passes = false;
    if (result.bands[i].marginDb < result.worstMarginDb) {
      result.worstMarginDb = result.bands[i].marginDb;
      result.worstBand = i;
    }
  }
}

MaskResult evaluateMask(const Ladder& ladder,
                        const std::vector<MaskBand>& mask) {
  FastLadder fast(ladder);
  MaskSearch search(mask);
  MaskResult result;
  search.evaluate(fast, result);
  return result;
}

}  // namespace korvel
