#pragma once

#include <ostream>
#include <vector>

#include "core/ladder/ladder_response.h"
#include "core/mask/mask.h"
#include "core/mask/tolerance_yield.h"

namespace korvel::cli {

// Runs the tolerance trials of a design as the command does: with Ctrl-C
// (SIGINT) stopping the run after the trials in hand, and a progress line on
// `progress` while a run lasts more than about a second.
//
// A SIGINT handler is installed for the run only and the one before it put
// back afterwards; a SIGINT during the run sets the stop flag the trials
// look at, and the result says `interrupted`, covering the trials counted
// so far. With `showProgress` (the command sets it when standard error is
// a terminal) the line "trials 12345 of 100000 (12 %)" is rewritten in
// place with CR from about a second into the run, and erased at its end.
YieldResult runTolerance(const Ladder& ladder,
                         const std::vector<MaskBand>& mask,
                         const ToleranceSpec& spec, std::ostream& progress,
                         bool showProgress);

}  // namespace korvel::cli
