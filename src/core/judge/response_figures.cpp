#include "core/judge/response_figures.h"

namespace korvel {

BuiltResponse builtResponse(const CircuitRecord& circuit,
                            std::vector<NamedLadder> ladders) {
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
