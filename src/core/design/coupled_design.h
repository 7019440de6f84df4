#pragma once

#include <string>

#include "core/design/design.h"
#include "core/design/design_request.h"

namespace korvel {

// A bandpass design made a coupled-resonator one: `general` holds the
// classic ladder of the request's prototype and band, whose response is
// the ideal the coupled ladder is refined to; its ladder is replaced by the
// coupled one of the form --coupled names (or, for auto, the form and
// resonator value whose smallest capacitor and inductor are largest), its
// figures put in `coupled`. Returns the refusal, or empty:
//   a resonator value outside the range that keeps every part positive
//     "--inductor 10nH lies outside 0.2276 uH to 35.4 uH, the inductors
//      for which every part of the top-C form is positive"
//   a band wider than the form realizes at all
//     "the top-C form realizes at most 31.2 % fractional bandwidth with this
//      prototype; this band is 40 %"
std::string makeCoupled(const DesignRequest& request, Design& general);

}  // namespace korvel
