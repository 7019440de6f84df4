#include "core/judge/response_figures.h"

namespace korvel {
namespace {

// The frequency between `inside` (where S21 is above -levelDb) and `edge`
// nearest the edge at which `ladder`'s S21 is still -levelDb or above: a
// walk from the edge inwards to the first point above the level, then
// halving the step. A ripple touching the level inside the band is passed
// by: the walk starts at the edge.
double levelEdge(const Ladder& ladder, double inside, double edge,
                 double levelDb) {
  constexpr double kTolerance = 1e-9;  // dB
  const auto above = [&](double hertz) {
    return ladderResponse(ladder, hertz).s21Db >= -levelDb - kTolerance;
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

}  // namespace

BuiltResponse builtResponse(const CircuitRecord& circuit,
                            std::vector<NamedLadder> ladders,
                            double passLevelDb,
                            const std::vector<MaskBand>& passBands) {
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
    const Ladder& design = reference->ladder;
    const Passband& band = result.passband;
    result.returnLossLevelDb = passLevelDb;
    switch (band.shape) {
      case PassbandShape::kLowpass:
        result.returnLossToHz =
            levelEdge(design, 1e-3 * band.upperHz, band.upperHz, passLevelDb);
        break;
      case PassbandShape::kHighpass:
        result.returnLossFromHz =
            levelEdge(design, 10 * band.lowerHz, band.lowerHz, passLevelDb);
        break;
      case PassbandShape::kBandpass: {
        const double centre = band.referenceHz();
        result.returnLossFromHz =
            levelEdge(design, centre, band.lowerHz, passLevelDb);
        result.returnLossToHz =
            levelEdge(design, centre, band.upperHz, passLevelDb);
        break;
      }
      case PassbandShape::kBandstop:
        result.returnLossToHz =
            levelEdge(design, 1e-3 * band.lowerHz, band.lowerHz, passLevelDb);
        result.returnLossAbove->fromHz =
            levelEdge(design, 10 * band.upperHz, band.upperHz, passLevelDb);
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
