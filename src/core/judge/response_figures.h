#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/circuit/circuit_record.h"
#include "core/ladder/ladder_figures.h"
#include "core/ladder/ladder_response.h"
#include "core/mask/mask.h"

namespace korvel {

// The response of one or more ladders of a filter at the response points:
// S21 and S11, the return loss and the group delay, and the figures an
// engineer reads first, measured on each ladder.

// A ladder and the key it is reported under: "files", "design", "built".
struct NamedLadder {
  std::string key;
  Ladder ladder;
};

struct BuiltResponseRow {
  ResponsePoint point;
  std::vector<SParameters> db;            // one per ladder: ladderResponse
  std::vector<TwoPortResponse> response;  // one per ladder: with the delay
};

struct LadderFigures {
  PassbandFigures passband;
  WorstReturnLoss worst;
};

struct BuiltResponse {
  std::vector<NamedLadder> ladders;
  ResponsePoints points;
  Passband passband;
  // Where the worst return loss is looked for: the pass band, from 0 to a
  // lowpass's cut-off, from a highpass's cut-off to 10 times it, between a
  // bandpass's edges. A bandstop has two pass bands: from 0 to its lower
  // edge here, and from its upper edge to 10 times it in returnLossAbove;
  // its worst is the worse of the two (the lower where they tie).
  double returnLossFromHz = 0;
  double returnLossToHz = 0;
  struct Range {
    double fromHz = 0;
    double toHz = 0;
  };
  std::optional<Range> returnLossAbove;
  // Above 0: the band searched ends where the design's S21 falls to
  // -returnLossLevelDb (a 3 dB design's return loss at its 3 dB edge is
  // always 3.0103 dB, which says nothing); 0: at the band's edges.
  double returnLossLevelDb = 0;
  // The peak of that S21 over the band, from which the level counts: 0 dB
  // for equal terminations, the mismatch loss below 0 dB for unequal ones
  // (whose S21 never reaches 0 dB, and might never be above -1 dB).
  double returnLossPeakDb = 0;
  // True where the bands searched are the mask's pass bands (one, or two
  // with returnLossAbove), as the user asked for them.
  bool returnLossInPassBands = false;
  std::vector<BuiltResponseRow> rows;
  std::vector<LadderFigures> figures;  // one per ladder
};

// The responses of `ladders` at responsePoints(circuit) and their figures
// over recordPassband(circuit).
//
// With `passLevelDb` above 0, the worst return loss is looked for only
// where the reference ladder keeps S21 within passLevelDb of its peak in
// the band (above -passLevelDb with equal terminations): each band edge
// moved inwards to that level. The reference is `levelReference` where
// given (the design a checked file names), else the "design" ladder, else
// the first.
//
// One or two `passBands` (a mask's pass bands, from F1 to F2) are searched
// instead, as given.
BuiltResponse builtResponse(const CircuitRecord& circuit,
                            std::vector<NamedLadder> ladders,
                            double passLevelDb = 0,
                            const std::vector<MaskBand>& passBands = {},
                            const Ladder* levelReference = nullptr);

}  // namespace korvel
