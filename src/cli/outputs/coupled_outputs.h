#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/design/design.h"
#include "core/design/design_request.h"
#include "core/ladder/ladder_response.h"

namespace korvel::cli {

// THE COUPLED RESONATORS' FIGURES AND THE PARTS STRAYS SWAMP
//
// A coupled-resonator design's text, after its component table:
//   Coupled resonators, top-C form: every resonator's inductor 1 uH (the
//   form builds with 14.87 nH to 2.488 uH)
//   Resonator   Total C        Alone at
//   1           222.8 pF       10.6722 MHz
//   Coupling k(1,2) 0.01706, k(2,3) 0.01706; external Q in 56.19, out 56.19
//   Pass band: ripple 0.1000 dB, ripple edges 10.6 MHz and 10.8 MHz; worst
//   departure from the ideal bandpass 0.0016 dB at 10.6221 MHz
// or, where the limits were not reached, "Pass band as close as the form
// comes: ...". Empty for any other design.
std::string coupledText(const Design& design);

// The same as JSON: form, resonator value and range, per resonator the
// total and the frequency alone, the coupling coefficients, the external
// Qs, the measured pass band and the choice of auto.
nlohmann::ordered_json coupledJson(const Design& design);

// The warnings of a bandpass design's parts that a layout's strays would
// swamp, one line each (without the command's prefix): capacitors below
// 1 pF, inductors below 5 nH, inductances spread more than 30 : 1. A
// classic bandpass ladder's lines suggest --coupled. Empty for designs of
// other bands.
std::vector<std::string> strayWarnings(const DesignRequest& request,
                                       const Ladder& designed);

}  // namespace korvel::cli
