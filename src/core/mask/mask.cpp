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

// The margin, 0 within kMarginToleranceDb of it (a positive 0, never -0).
double marginOf(BandKind kind, double levelDb, double worstDb) {
  const double margin =
      kind == BandKind::kPass ? levelDb - worstDb : worstDb - levelDb;
  return std::abs(margin) <= kMarginToleranceDb ? 0.0 : margin;
}

// The certificate works on each band's quantity as a power ratio that
// grows the worse the point: the loss ratio L for a pass band, 1/L for a
// stop band, |S11|² = R/L for return loss. Its logarithm F is the sum of
// factors that ladder_modes.h describes.
double levelOf(BandKind kind, double loss, double reflected) {
  switch (kind) {
    case BandKind::kPass:
      return loss;
    case BandKind::kStop:
      return 1.0 / loss;
    case BandKind::kReturnLoss:
      return reflected / loss;
  }
  return 0;
}

double levelOfBadness(BandKind kind, double badnessValue) {
  return kind == BandKind::kStop ? -1.0 / badnessValue : badnessValue;
}

double levelDb(BandKind kind, double level) {
  return kind == BandKind::kPass ? 10.0 * std::log10(level)
                                 : -10.0 * std::log10(level);
}

// The certificate's slack: a band's worst point may lie up to
// kWorstToleranceDb above the worst point found, in F's units.
constexpr double kSlack = kWorstToleranceDb * std::numbers::ln10 / 10;

// Points the certificate may add to one band before it gives up.
constexpr int kMostCertificatePoints = 4096;

// The distance from c to the interval [a, b] (0 inside it).
double distanceTo(double c, double a, double b) {
  return c < a ? a - c : c > b ? c - b : 0.0;
}

}  // namespace

// The largest concavity -F'' a term can add where |f - c| runs over
// [nearest, farthest], widened by the error of its centre. With g(u) = ln(u² +
// w²), g''(u) = 2(w² - u²) / (u² + w²)²: a bump
// (-g) is concave for |u| < w, most at u = 0 (2/w²); a dip (+g) is concave
// for |u| > w, most at |u| = √3 w (1/(4w²)), and without width (a zero on
// the jω axis) as 2/u² all the way in.
double MaskSearch::concavity(const Term& t, double nearest, double farthest) {
  // The centre may lie up to t.error from where it was computed.
  const double umin = std::max(0.0, nearest - t.error);
  const double umax = farthest + t.error;
  const double w = t.width;
  if (t.bump) {
    if (umin >= w) return 0;
    const double d = umin * umin + w * w;
    return 2 * (w * w - umin * umin) / (d * d);
  }
  if (umax <= w) return 0;
  if (w == 0) {
    return umin > 0 ? 2 / (umin * umin)
                    : std::numeric_limits<double>::infinity();
  }
  const double lo = std::max(umin, w);
  const double peak = std::sqrt(3.0) * w;
  const double u = lo <= peak && peak <= umax ? peak : umax < peak ? umax : lo;
  const double d = u * u + w * w;
  return 2 * (u * u - w * w) / (d * d);
}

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
  double lowest = std::numeric_limits<double>::infinity();
  double highest = 0;
  for (const MaskBand& band : mask_) {
    lowest = std::min(lowest, band.lowerHz);
    highest = std::max(highest, band.upperHz);
    if (band.kind == BandKind::kReturnLoss) needsReflection_ = true;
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
    laySquares(grid);
    grids_.push_back(std::move(grid));
  }
  if (!mask_.empty()) referenceHz_ = std::sqrt(lowest * highest);
  coarse_ = grids_;
  loss_.resize(longest);
  reflected_.resize(longest);
  badness_.resize(longest);
  levels_.resize(longest);
}

double MaskSearch::levelAt(FastLadder& ladder, BandKind kind, double hertz) {
  ++stats_.singlePoints;
  const FastLadder::Ratios r = ladder.at(hertz);
  return levelOf(kind, r.loss, r.reflected);
}

void MaskSearch::collectTerms(const MaskBand& band, double widestStep) {
  near_.clear();
  inside_.clear();
  farCurvature_ = 0;
  nearCurvature_ = 0;
  outsideCurvature_ = 0;
  const std::span<const ResponseFactor> modes = factors_.modes();
  const std::span<const ResponseFactor> zeros = factors_.zeros();
  const std::span<const ResponseFactor> reflection = factors_.reflectionZeros();
  // The band's quantity in factors (ladder_modes.h): pass ln L = modes -
  // zeros, stop -ln L = zeros - modes, return loss ln(R/L) = reflection
  // zeros - modes. A factor that bends the band less over its widest step
  // than a small share of the slack is summed into one constant.
  const std::size_t count =
      modes.size() +
      (band.kind == BandKind::kReturnLoss ? reflection.size() : zeros.size());
  const double small =
      8 * kSlack / (4.0 * static_cast<double>(count) * widestStep * widestStep);
  const auto add = [&](std::span<const ResponseFactor> factors, bool bump) {
    for (const ResponseFactor& f : factors) {
      const Term term{f.centreHz, f.widthHz, bump, f.errorHz};
      const double bend =
          concavity(term, distanceTo(f.centreHz, band.lowerHz, band.upperHz),
                    std::max(std::abs(band.lowerHz - f.centreHz),
                             std::abs(band.upperHz - f.centreHz)));
      // A bump whose centre lies in the band is near however little it
      // bends there: its peak (a notch's infinite loss in a pass band) is
      // looked at.
      const bool inside =
          f.centreHz >= band.lowerHz && f.centreHz <= band.upperHz;
      if (bend <= small && !(bump && inside)) {
        farCurvature_ += bend;
      } else {
        near_.push_back(term);
        nearCurvature_ += bend;
        if (inside) {
          inside_.push_back(term);
        } else {
          outsideCurvature_ += bend;
        }
      }
    }
  };
  switch (band.kind) {
    case BandKind::kPass:
      add(modes, false);
      add(zeros, true);
      break;
    case BandKind::kStop:
      add(modes, true);
      add(zeros, false);
      break;
    case BandKind::kReturnLoss:
      add(reflection, false);
      add(modes, true);
      break;
  }
  std::sort(inside_.begin(), inside_.end(),
            [](const Term& x, const Term& y) { return x.centre < y.centre; });
  insideDips_ = 0;
  insideBumps_ = 0;
  widestBump_ = 0;
  narrowestBump_ = std::numeric_limits<double>::infinity();
  insideError_ = 0;
  for (const Term& t : inside_) {
    insideError_ = std::max(insideError_, t.error);
    if (t.bump) {
      ++insideBumps_;
      widestBump_ = std::max(widestBump_, t.width);
      narrowestBump_ = std::min(narrowestBump_, t.width);
    } else {
      ++insideDips_;
    }
  }
}

bool MaskSearch::cleared(const Interval& interval, double best) const {
  if (best == std::numeric_limits<double>::infinity()) return true;
  const double a = interval.a.hertz;
  const double b = interval.b.hertz;
  const double h = b - a;
  const double ratioToBest =
      std::max(interval.a.level, interval.b.level) / best;
  // First with every factor's most over the whole band (infinite when a
  // notch lies in it), then with those outside the band so and those
  // inside at their most over the interval: most intervals lie well below
  // the worst point.
  if (ratioToBest <=
      1 + kSlack - (farCurvature_ + nearCurvature_) * h * h / 8) {
    return true;
  }
  double inside = farCurvature_ + outsideCurvature_;
  for (const Term& t : inside_) {
    inside +=
        concavity(t, distanceTo(t.centre, a, b),
                  std::max(std::abs(a - t.centre), std::abs(b - t.centre)));
  }
  if (ratioToBest <= 1 + kSlack - inside * h * h / 8) return true;
  double bend = farCurvature_;
  // A dip narrower than the interval and reaching into it (a notch, whose
  // concavity has no useful bound there) is taken out of the chord and
  // bounded by itself: F = t + G, sup F <= sup t + sup G, where G's ends
  // are F's less t's there.
  double atA = 1;
  double atB = 1;
  double most = 1;
  bool split = false;
  for (const Term& t : near_) {
    const double umin = distanceTo(t.centre, a, b);
    const double umax =
        std::max(std::abs(a - t.centre), std::abs(b - t.centre));
    if (!t.bump && t.width < h && umin < h + t.error) {
      const double w2 = t.width * t.width;
      atA *= (a - t.centre) * (a - t.centre) + w2;
      atB *= (b - t.centre) * (b - t.centre) + w2;
      most *= umax * umax + w2;
      split = true;
    } else {
      bend += concavity(t, umin, umax);
    }
  }
  const double excess = kSlack - bend * h * h / 8;
  const double top =
      split ? std::max(interval.a.level / atA, interval.b.level / atB) * most
            : std::max(interval.a.level, interval.b.level);
  const double ratio = top / best;
  // ratio <= e^excess, first through e^x >= 1 + x.
  if (ratio <= 1 + excess) return true;
  return ratio <= std::exp(excess);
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
  extra_.clear();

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
      ++stats_.singlePoints;
      const FastLadder::Ratios r = ladder.at(std::exp(lo + (hi - lo) * t));
      return badness(band.kind, r.loss, r.reflected);
    };
    double x = 0.5;
    double hx = 0;
    if (edge) {
      // Falling away from the edge through the middle of the first step,
      // and from the edge itself (a point a ten-thousandth of the step
      // inside is no higher): the edge is the worst point there, as the
      // grid found. A level that first rises from the edge has a peak
      // between the edge and the middle: it is refined from that point.
      hx = h(0.5);
      const double atEdge = bad[i];
      const double inner = bad[i == 0 ? 1 : n - 2];
      if (atEdge >= hx && hx >= inner) {
        const double near = i == 0 ? 1e-4 : 1 - 1e-4;
        const double atNear = h(near);
        if (!(atNear > atEdge)) continue;
        x = near;
        hx = atNear;
      }
    } else {
      hx = bad[i];
    }
    const double h0 = bad[left];
    const double h1 = bad[right];
    if (edge && x == 0.5 && !(hx >= h0 && hx >= h1)) {
      // The middle is not the best of the three: start from the best.
      x = h0 >= h1 ? 1e-3 : 1 - 1e-3;
      hx = h(x);
    }
    const Maximum found = brentMaximum(h, x, hx, h0, h1);
    const double foundHz = std::exp(lo + (hi - lo) * found.at);
    extra_.push_back({foundHz, levelOfBadness(band.kind, found.value)});
    if (found.value > worstBadness) {
      worstBadness = found.value;
      worstHz = foundHz;
    }
  }

  BandResult result;
  result.worstDb = bandDb(band.kind, worstBadness);
  result.worstHz = worstHz;
  if (factorsFound_) {
    const double grown =
        certify(ladder, band, grid, levelOfBadness(band.kind, worstBadness));
    if (grown > 0) {
      result.worstDb = levelDb(band.kind, grown);
      result.worstHz = bestHz_;
    }
  } else {
    stats_.certified = false;
  }
  result.marginDb = marginOf(band.kind, band.db, result.worstDb);
  result.passes = result.marginDb >= 0;
  return result;
}

double MaskSearch::certify(FastLadder& ladder, const MaskBand& band,
                           const Grid& grid, double found) {
  const std::size_t n = grid.hertz.size();
  collectTerms(band, grid.hertz[n - 1] - grid.hertz[n - 2]);
  const double* const bad = badness_.data();
  // Every bump's centre inside the band, where a peak narrower than the
  // grid's step can stand.
  for (const Term& t : near_) {
    if (t.bump && t.centre > band.lowerHz && t.centre < band.upperHz) {
      extra_.push_back({t.centre, levelAt(ladder, band.kind, t.centre)});
    }
  }
  std::sort(extra_.begin(), extra_.end(),
            [](const Sample& x, const Sample& y) { return x.hertz < y.hertz; });
  double best = found;
  double bestHz = 0;
  for (const Sample& s : extra_) {
    if (s.level > best) {
      best = s.level;
      bestHz = s.hertz;
    }
  }
  // The intervals between the grid's points and the others; those the
  // bound cannot clear are split until it does. Two quick bounds come
  // before the exact one: every factor at its most over the whole band
  // (infinite when a notch lies in it), tried on each interval of the grid
  // as it stands (a bound over the whole interval holds whatever points
  // lie inside it); and, where that fails, those whose centre lies in the
  // band at most what a dip (2/u²) or a bump (2/w² within w of its
  // centre) can add at the distance u from the interval to the nearest
  // such centre. A point the chain cannot give a number for (an ideal
  // notch's 0 · ∞) says nothing; the factors speak for it.
  const double bandBend = farCurvature_ + nearCurvature_;
  const double outsideBend = farCurvature_ + outsideCurvature_;
  double* const level = levels_.data();
  if (band.kind == BandKind::kStop) {
    for (std::size_t i = 0; i < n; ++i) level[i] = -1.0 / bad[i];
  } else {
    std::copy_n(bad, n, level);
  }
  const double* const hertz = grid.hertz.data();
  const double room = best * (1 + kSlack);
  const double bentRoom = best * bandBend / 8;
  failing_.clear();
  for (std::size_t i = 1; i < n; ++i) {
    const double h = hertz[i] - hertz[i - 1];
    if (!(std::max(level[i - 1], level[i]) <= room - bentRoom * h * h)) {
      failing_.push_back(i);
    }
  }
  const auto byHertz = [](const Sample& x, double f) { return x.hertz < f; };
  const auto byCentre = [](const Term& t, double f) { return t.centre < f; };
  const auto check = [&](const Sample& from, const Sample& to) {
    if (!(to.hertz > from.hertz)) return;
    const double a = from.hertz;
    const double b = to.hertz;
    const double h = b - a;
    const double top = std::max(from.level, to.level);
    const auto centre =
        std::lower_bound(inside_.begin(), inside_.end(), a, byCentre);
    double gap = std::numeric_limits<double>::infinity();
    if (centre != inside_.begin()) gap = a - std::prev(centre)->centre;
    if (centre != inside_.end()) {
      gap = std::min(gap, std::max(0.0, centre->centre - b));
    }
    gap = std::max(0.0, gap - insideError_);
    if (gap > 0) {
      const double bend =
          outsideBend + 2.0 * insideDips_ / (gap * gap) +
          (gap < widestBump_
               ? 2.0 * insideBumps_ / (narrowestBump_ * narrowestBump_)
               : 0.0);
      if (top <= best * (1 + kSlack - bend * h * h / 8)) return;
    }
    const Interval interval{from, to};
    if (!cleared(interval, best)) stack_.push_back(interval);
  };
  stack_.clear();
  for (const std::size_t i : failing_) {
    // The grid interval's ends, past any point without a number.
    std::size_t left = i - 1;
    while (left > 0 && !(level[left] >= 0)) --left;
    std::size_t right = i;
    while (right + 1 < n && !(level[right] >= 0)) ++right;
    if (!(level[left] >= 0) || !(level[right] >= 0)) continue;
    Sample from{hertz[left], level[left]};
    for (auto e =
             std::lower_bound(extra_.begin(), extra_.end(),
                              std::nextafter(from.hertz, INFINITY), byHertz);
         e != extra_.end() && e->hertz < hertz[right]; ++e) {
      if (!(e->level >= 0)) continue;
      check(from, *e);
      from = *e;
    }
    check(from, {hertz[right], level[right]});
  }
  int spent = 0;
  while (!stack_.empty()) {
    const Interval interval = stack_.back();
    stack_.pop_back();
    if (cleared(interval, best)) continue;
    const double a = interval.a.hertz;
    const double b = interval.b.hertz;
    const double width = b - a;
    // Split no finer than the numbers can tell apart.
    if (width <= 1e-13 * b) continue;
    if (spent >= kMostCertificatePoints) {
      stats_.certified = false;
      break;
    }
    ++stats_.splits;
    ++spent;
    const Sample middle{a + 0.5 * width,
                        levelAt(ladder, band.kind, a + 0.5 * width)};
    if (middle.level > best) {
      best = middle.level;
      bestHz = middle.hertz;
    }
    Sample peak = middle;
    if (middle.level > interval.a.level && middle.level > interval.b.level) {
      // A peak between the ends: refine it.
      const auto h = [&](double t) {
        ++spent;
        return levelAt(ladder, band.kind, a + width * t);
      };
      const Maximum top = brentMaximum(h, 0.5, middle.level, interval.a.level,
                                       interval.b.level);
      peak = {a + width * top.at, top.value};
      if (peak.level > best) {
        best = peak.level;
        bestHz = peak.hertz;
      }
    }
    const Sample& first = peak.hertz < middle.hertz ? peak : middle;
    const Sample& second = peak.hertz < middle.hertz ? middle : peak;
    stack_.push_back({interval.a, first});
    if (second.hertz > first.hertz) stack_.push_back({first, second});
    stack_.push_back({second, interval.b});
  }
  // Only a point worse than the refined one by more than the rounding of
  // the two moves the worst: the same peak found twice stays where it was
  // found first.
  if (best > found * (1 + 1e-9) && bestHz > 0) {
    bestHz_ = bestHz;
    return best;
  }
  return 0;
}

void MaskSearch::evaluate(FastLadder& ladder, MaskResult& result,
                          const LadderFactors* nominal, bool factorsReady) {
  const bool tracked = stats_.tracked;
  stats_ = {};
  result.bands.resize(mask_.size());
  result.passes = true;
  result.worstBand = 0;
  result.worstMarginDb = std::numeric_limits<double>::infinity();
  if (factorsReady) {
    stats_.tracked = tracked;
  } else if (!mask_.empty()) {
    factorsFound_ = false;
    if (nominal && factors_.follow(ladder, *nominal)) {
      stats_.tracked = true;
      factorsFound_ = true;
    } else {
      factorsFound_ = factors_.compute(ladder, referenceHz_, needsReflection_);
    }
  } else {
    factorsFound_ = false;
  }
  for (std::size_t i = 0; i < mask_.size(); ++i) {
    result.bands[i] = evaluateBand(ladder, mask_[i], grids_[i]);
    if (!result.bands[i].passes) result.passes = false;
    if (result.bands[i].marginDb < result.worstMarginDb) {
      result.worstMarginDb = result.bands[i].marginDb;
      result.worstBand = i;
    }
  }
}

double MaskSearch::intervalBound(double a, double la, double b,
                                 double lb) const {
  const double h = b - a;
  double bend = farCurvature_;
  // A dip narrower than the interval and reaching into it is taken out of
  // the chord as cleared() does: F = t + G, sup F <= sup t + sup G, G's
  // ends F's less t's there; each of t's values is taken at its least (at
  // the ends) or most (inside) over where its centre may lie.
  double atA = 1;
  double atB = 1;
  double most = 1;
  bool split = false;
  for (const Term& t : near_) {
    const double umin = distanceTo(t.centre, a, b);
    const double umax =
        std::max(std::abs(a - t.centre), std::abs(b - t.centre));
    if (!t.bump && t.width < h && umin < h + t.error) {
      const double w2 = t.width * t.width;
      const double ua = std::max(0.0, std::abs(a - t.centre) - t.error);
      const double ub = std::max(0.0, std::abs(b - t.centre) - t.error);
      atA *= ua * ua + w2;
      atB *= ub * ub + w2;
      most *= (umax + t.error) * (umax + t.error) + w2;
      split = true;
    } else {
      bend += concavity(t, umin, umax);
    }
  }
  const double top =
      split ? std::max(la / atA, lb / atB) * most : std::max(la, lb);
  if (!(top < std::numeric_limits<double>::infinity())) return top;
  return top * std::exp(bend * h * h / 8);
}

void MaskSearch::laySquares(Grid& grid) {
  grid.eighthSquares.clear();
  for (std::size_t j = 1; j < grid.hertz.size(); ++j) {
    const double h = grid.hertz[j] - grid.hertz[j - 1];
    grid.eighthSquares.push_back(h * h / 8);
  }
}

void MaskSearch::planBounds(FastLadder& ladder, const LadderFactors& nominal) {
  MaskResult designed;
  evaluate(ladder, designed, &nominal);
  factors_ = nominal;
  for (std::size_t i = 0; i < mask_.size(); ++i) {
    const Grid& grid = grids_[i];
    const std::size_t n = grid.hertz.size();
    collectTerms(mask_[i], grid.hertz[n - 1] - grid.hertz[n - 2]);
    const double bend = farCurvature_ + nearCurvature_;
    // How far the level may bend between two points: a hundredth of the
    // designed margin, from 0.001 to 0.03 dB, in F's units. The trials'
    // margins spread about as widely as the designed one is wide; a
    // coarser grid costs fewer points but leaves wider bounds, and so more
    // trials to the full search.
    const double bentDb =
        std::clamp(std::abs(designed.bands[i].marginDb) / 100, 0.001, 0.03);
    const double kBent = bentDb * std::numbers::ln10 / 10;
    std::size_t stride = 1;
    while (stride < 64) {
      const std::size_t next = 2 * stride;
      double widest = 0;
      for (std::size_t from = 0; from + 1 < n;) {
        const std::size_t to = std::min(from + next, n - 1);
        widest = std::max(widest, grid.hertz[to] - grid.hertz[from]);
        from = to;
      }
      if (!(bend * widest * widest / 8 <= kBent)) break;
      stride = next;
    }
    Grid coarse;
    for (std::size_t j = 0;; j += stride) {
      const std::size_t at = std::min(j, n - 1);
      coarse.hertz.push_back(grid.hertz[at]);
      coarse.omega.push_back(grid.omega[at]);
      coarse.inverseOmega.push_back(grid.inverseOmega[at]);
      coarse.logHertz.push_back(grid.logHertz[at]);
      if (at == n - 1) break;
    }
    laySquares(coarse);
    coarse_[i] = std::move(coarse);
  }
  factorsFound_ = false;
}

bool MaskSearch::bound(FastLadder& ladder, std::span<MarginBounds> bounds,
                       const LadderFactors* nominal) {
  stats_ = {};
  factorsFound_ = false;
  if (mask_.empty()) return true;
  if (nominal && factors_.follow(ladder, *nominal)) {
    stats_.tracked = true;
    factorsFound_ = true;
  } else {
    factorsFound_ = factors_.compute(ladder, referenceHz_, needsReflection_);
  }
  if (!factorsFound_) return false;
  // An interval whose quick bound (every near factor at its most over the
  // band) lies more than this above the coarse worst, in F's units, is
  // bounded again term by term.
  constexpr double kClose = 1e-3 * std::numbers::ln10 / 10;
  for (std::size_t i = 0; i < mask_.size(); ++i) {
    const MaskBand& band = mask_[i];
    const Grid& grid = coarse_[i];
    const std::size_t n = grid.hertz.size();
    const std::span<double> loss(loss_.data(), n);
    const std::span<double> reflected(reflected_.data(), n);
    ladder.evaluate(grid.omega, grid.inverseOmega, loss, reflected);
    double* const level = levels_.data();
    switch (band.kind) {
      case BandKind::kPass:
        std::copy_n(loss.data(), n, level);
        break;
      case BandKind::kStop:
        for (std::size_t j = 0; j < n; ++j) level[j] = 1.0 / loss[j];
        break;
      case BandKind::kReturnLoss:
        for (std::size_t j = 0; j < n; ++j) level[j] = reflected[j] / loss[j];
        break;
    }
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    double found = 0;
    bool numbers = true;
    for (std::size_t j = 0; j < n; ++j) {
      const double v = level[j];
      numbers = numbers && v >= 0 && v < kInfinity;
      found = v > found ? v : found;
    }
    if (!numbers) return false;
    const double* const hertz = grid.hertz.data();
    const double* const squares = grid.eighthSquares.data();
    collectTerms(band, hertz[n - 1] - hertz[n - 2]);
    const double bandBend = farCurvature_ + nearCurvature_;
    const double close = found * (1 + kClose);
    // A bump without width (a zero on the jω axis) is convex but rises
    // without bound at its centre: no interval that may hold the centre is
    // bounded. inside_ is in order of centre, as the intervals are.
    spikes_.clear();
    for (const Term& t : inside_) {
      if (t.bump && t.width == 0) spikes_.push_back(t.centre);
    }
    double most = found;
    double widest = 0;
    for (std::size_t j = 0; j + 1 < n; ++j) {
      widest = std::max(widest, squares[j]);
    }
    // Each interval's quick bound (every near factor at its most over the
    // band; e^x <= 1 + x + x² for x <= 1), then those above `close`
    // term by term.
    double* const reach = badness_.data();
    if (spikes_.empty() && bandBend * widest <= 1) {
      for (std::size_t j = 0; j + 1 < n; ++j) {
        const double x = bandBend * squares[j];
        const double top = level[j] > level[j + 1] ? level[j] : level[j + 1];
        reach[j] = top * (1 + x * (1 + x));
      }
    } else {
      std::size_t nextSpike = 0;
      for (std::size_t j = 0; j + 1 < n; ++j) {
        while (nextSpike < spikes_.size() &&
               spikes_[nextSpike] + insideError_ < hertz[j]) {
          ++nextSpike;
        }
        if (nextSpike < spikes_.size() &&
            spikes_[nextSpike] - insideError_ <= hertz[j + 1]) {
          reach[j] = -1;  // never bounded
          continue;
        }
        const double x = bandBend * squares[j];
        const double top = std::max(level[j], level[j + 1]);
        reach[j] = x <= 1 ? top * (1 + x * (1 + x)) : kInfinity;
      }
    }
    for (std::size_t j = 0; j + 1 < n; ++j) {
      double r = reach[j];
      if (r < 0) {
        most = kInfinity;
        break;
      }
      if (r <= close) {
        most = r > most ? r : most;
        continue;
      }
      r = std::min(
          r, intervalBound(hertz[j], level[j], hertz[j + 1], level[j + 1]));
      most = std::max(most, r);
    }
    const auto rawMargin = [&](double worstLevel) {
      const double db = levelDb(band.kind, worstLevel);
      return band.kind == BandKind::kPass ? band.db - db : db - band.db;
    };
    const auto snapped = [](double margin) {
      return std::abs(margin) <= kMarginToleranceDb ? 0.0 : margin;
    };
    bounds[i].upper = snapped(rawMargin(found) + kBoundSlackDb);
    bounds[i].lower = most < std::numeric_limits<double>::infinity()
                          ? snapped(rawMargin(most) - kBoundSlackDb)
                          : -std::numeric_limits<double>::infinity();
  }
  return true;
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
