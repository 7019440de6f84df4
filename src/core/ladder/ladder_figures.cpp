#include "core/ladder/ladder_figures.h"

#include <cmath>
#include <cstddef>

namespace korvel {
namespace {

double insertionLoss(const Ladder& ladder, double hertz) {
  return -ladderResponse(ladder, hertz).s21Db;
}

// The first frequency going out from `from` by the factor `step` per step
// (above 1 upwards, below 1 downwards) where the loss reaches `level`,
// within a factor of 1000 of `from`.
std::optional<double> edgeFrom(const Ladder& ladder, double from, double step,
                               double level) {
  const double limit = 1000;
  double inside = from;
  for (double f = from * step; f / from < limit && from / f < limit;
       f *= step) {
    if (insertionLoss(ladder, f) >= level) {
      // Bisect between `inside` (below the level) and `f` (at or above it)
      // in log frequency.
      double a = std::log(inside);
      double b = std::log(f);
      while (std::fabs(b - a) > 1e-12) {
        const double middle = 0.5 * (a + b);
        if (middle == a || middle == b) break;
        (insertionLoss(ladder, std::exp(middle)) >= level ? b : a) = middle;
      }
      return std::exp(0.5 * (a + b));
    }
    inside = f;
  }
  return std::nullopt;
}

}  // namespace

PassbandFigures passbandFigures(const Ladder& ladder, const Passband& passband,
                                double dropDb) {
  PassbandFigures figures;
  figures.referenceHz = passband.referenceHz();
  figures.insertionLossDb = insertionLoss(ladder, figures.referenceHz);
  const double level = figures.insertionLossDb + dropDb;
  const double step = 1.005;
  if (passband.shape == PassbandShape::kBandstop) {
    figures.lowerEdgeHz = edgeFrom(ladder, figures.referenceHz, step, level);
    // The upper pass band's own level, well above the stop band.
    const double far = 100 * passband.upperHz;
    figures.upperEdgeHz =
        edgeFrom(ladder, far, 1 / step, insertionLoss(ladder, far) + dropDb);
    return figures;
  }
  if (passband.shape != PassbandShape::kLowpass) {
    figures.lowerEdgeHz =
        edgeFrom(ladder, figures.referenceHz, 1 / step, level);
  }
  if (passband.shape != PassbandShape::kHighpass) {
    figures.upperEdgeHz = edgeFrom(ladder, figures.referenceHz, step, level);
  }
  return figures;
}

WorstReturnLoss worstReturnLoss(const Ladder& ladder, double lowHz,
                                double highHz) {
  const auto returnLoss = [&](double hertz) {
    return -ladderResponse(ladder, hertz).s11Db;
  };
  const int intervals = 2000;
  const double width = (highHz - lowHz) / intervals;
  WorstReturnLoss worst{lowHz, returnLoss(lowHz)};
  int worstIndex = 0;
  for (int i = 1; i <= intervals; ++i) {
    const double f = i == intervals ? highHz : lowHz + width * i;
    const double loss = returnLoss(f);
    if (loss < worst.returnLossDb) {
      worst = {f, loss};
      worstIndex = i;
    }
  }
  // Golden-section search for the minimum between the worst point's
  // neighbours (the grid is fine enough that one dip lies there).
  double a = lowHz + width * std::max(worstIndex - 1, 0);
  double b = lowHz + width * std::min(worstIndex + 1, intervals);
  const double ratio = 0.5 * (std::sqrt(5.0) - 1);
  double x1 = b - ratio * (b - a);
  double x2 = a + ratio * (b - a);
  double f1 = returnLoss(x1);
  double f2 = returnLoss(x2);
  for (int i = 0; i < 100 && b - a > 1e-13 * b; ++i) {
    if (f1 < f2) {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = b - ratio * (b - a);
      f1 = returnLoss(x1);
    } else {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + ratio * (b - a);
      f2 = returnLoss(x2);
    }
  }
  const double f = 0.5 * (a + b);
  const double loss = returnLoss(f);
  if (loss < worst.returnLossDb) worst = {f, loss};
  return worst;
}

}  // namespace korvel
