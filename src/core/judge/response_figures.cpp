#include "core/judge/response_figures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel {
namespace {

// The frequency between `inside` (where S21 is above `thresholdDb`) and
// `edge` nearest the edge at which `ladder`'s S21 is still at the
// threshold or above: a walk from the edge inwards to the first point
// above it, then halving the step. A ripple touching the threshold inside
// the band is passed by: the walk starts at the edge.
double levelEdge(const Ladder& ladder, double inside, double edge,
                 double thresholdDb) {
  constexpr double kTolerance = 1e-9;  // dB
  const auto above = [&](double hertz) {
    return ladderResponse(ladder, hertz).s21Db >= thresholdDb - kTolerance;
  };
  if (above(edge)) return edge;
  constexpr int kSteps = 2000;
  double outer = edge;
  for (int i = 1; i <= kSteps; ++i) {
    const double hertz = edge + (inside - edge) * i / kSteps;
    if (above(hertz)) {
      double inner = hertz;
      for (int k = 0; k < 60; ++k) {
        const double middle = (inner + outer) / 2;
        (above(middle) ? inner : outer) = middle;
      }
      return inner;
    }
    outer = hertz;
  }
  return inside;
}

// The highest S21 of `ladder` from `from` to `to` (Hz): on 4001 points
// spread linearly (in logarithms where the band spans more than a
// decade), no point at 0 Hz. A peak of a ripple between two points is
// missed by less than a thousandth of a dB, which the level it sets does
// not feel.
double peakS21Db(const Ladder& ladder, double from, double to) {
  constexpr int kPoints = 4000;
  const bool logarithmic = from > 0 && to > 10 * from;
  double peak = -std::numeric_limits<double>::infinity();
  for (int i = 0; i <= kPoints; ++i) {
    const double t = static_cast<double>(i) / kPoints;
    double hertz =
        logarithmic ? from * std::pow(to / from, t) : from + (to - from) * t;
    if (!(hertz > 0)) hertz = 1e-3 * to;
    const double db = ladderResponse(ladder, hertz).s21Db;
    if (db > peak) peak = db;
  }
  return peak;
}

}  // namespace

BuiltResponse builtResponse(const CircuitRecord& circuit,
                            std::vector<NamedLadder> ladders,
                            double passLevelDb,
                            const std::vector<MaskBand>& passBands,
                            const Ladder* levelReference) {
  BuiltResponse result;
  result.ladders = std::move(ladders);
  result.points = responsePoints(circuit);
  result.passband = recordPassband(circuit);
  switch (result.passband.shape) {
    case PassbandShape::kLowpass:
      result.returnLossFromHz = 0;
      result.returnLossToHz = result.passband.upperHz;
      break;
    case PassbandShape::kHighpass:
      result.returnLossFromHz = result.passband.lowerHz;
      result.returnLossToHz = 10 * result.passband.lowerHz;
      break;
    case PassbandShape::kBandpass:
      result.returnLossFromHz = result.passband.lowerHz;
      result.returnLossToHz = result.passband.upperHz;
      break;
    case PassbandShape::kBandstop:
      result.returnLossFromHz = 0;
      result.returnLossToHz = result.passband.lowerHz;
      result.returnLossAbove = BuiltResponse::Range{
          result.passband.upperHz, 10 * result.passband.upperHz};
      break;
  }
  if (passBands.size() == 1 || passBands.size() == 2) {
    result.returnLossInPassBands = true;
    result.returnLossFromHz = passBands[0].lowerHz;
    result.returnLossToHz = passBands[0].upperHz;
    result.returnLossAbove.reset();
    if (passBands.size() == 2) {
      result.returnLossAbove =
          BuiltResponse::Range{passBands[1].lowerHz, passBands[1].upperHz};
    }
  } else if (passLevelDb > 0 && !result.ladders.empty()) {
    const NamedLadder* reference = &result.ladders.front();
    for (const NamedLadder& ladder : result.ladders) {
      if (ladder.key == "design") reference = &ladder;
    }
    const Ladder& design =
        levelReference != nullptr ? *levelReference : reference->ladder;
    const Passband& band = result.passband;
    result.returnLossLevelDb = passLevelDb;
    // The level counts from the band's peak: 0 dB for equal terminations
    // (a peak less than 0.00005 dB below it, what four decimals show as
    // 0, is taken as 0, so that a synthesis's rounding moves no edge).
    // A highpass (and a bandstop's upper pass band) reaches its peak only
    // far above the band searched: S21 at a thousand times its edge
    // counts too.
    double peak =
        peakS21Db(design, result.returnLossFromHz, result.returnLossToHz);
    if (result.returnLossAbove) {
      peak = std::max(peak, peakS21Db(design, result.returnLossAbove->fromHz,
                                      result.returnLossAbove->toHz));
    }
    if (band.shape == PassbandShape::kHighpass ||
        band.shape == PassbandShape::kBandstop) {
      const double far =
          1e3 * (band.shape == PassbandShape::kHighpass ? band.lowerHz
                                                        : band.upperHz);
      peak = std::max(peak, ladderResponse(design, far).s21Db);
    }
    constexpr double kEqualTerminationsDb = 5e-5;
    result.returnLossPeakDb =
        std::isfinite(peak) && peak < -kEqualTerminationsDb ? peak : 0;
    const double threshold = result.returnLossPeakDb - passLevelDb;
    switch (band.shape) {
      case PassbandShape::kLowpass:
        result.returnLossToHz =
            levelEdge(design, 1e-3 * band.upperHz, band.upperHz, threshold);
        break;
      case PassbandShape::kHighpass:
        result.returnLossFromHz =
            levelEdge(design, 10 * band.lowerHz, band.lowerHz, threshold);
        break;
      case PassbandShape::kBandpass: {
        const double centre = band.referenceHz();
        result.returnLossFromHz =
            levelEdge(design, centre, band.lowerHz, threshold);
        result.returnLossToHz =
            levelEdge(design, centre, band.upperHz, threshold);
        break;
      }
      case PassbandShape::kBandstop:
        result.returnLossToHz =
            levelEdge(design, 1e-3 * band.lowerHz, band.lowerHz, threshold);
        result.returnLossAbove->fromHz =
            levelEdge(design, 10 * band.upperHz, band.upperHz, threshold);
        break;
    }
  }
  for (const ResponsePoint& point : result.points.points) {
    BuiltResponseRow row;
    row.point = point;
    for (const NamedLadder& ladder : result.ladders) {
      row.db.push_back(ladderResponse(ladder.ladder, point.hertz));
      row.response.push_back(twoPortResponse(ladder.ladder, point.hertz));
    }
    result.rows.push_back(std::move(row));
  }
  for (const NamedLadder& ladder : result.ladders) {
    WorstReturnLoss worst = worstReturnLoss(
        ladder.ladder, result.returnLossFromHz, result.returnLossToHz);
    if (result.returnLossAbove) {
      const WorstReturnLoss above =
          worstReturnLoss(ladder.ladder, result.returnLossAbove->fromHz,
                          result.returnLossAbove->toHz);
      if (above.returnLossDb < worst.returnLossDb) worst = above;
    }
    result.figures.push_back(
        {passbandFigures(ladder.ladder, result.passband), worst});
  }
  return result;
}

}  // namespace korvel
