#pragma once

#include <optional>

#include "cli/design_options.h"
#include "core/circuit/circuit_record.h"
#include "core/ladder/ladder_response.h"
#include "core/prototype/filter_design.h"

namespace korvel::cli {

// The circuit record of a finished prototype design after the command's
// transformation (none, lowpass, highpass or bandpass; a bandstop's record
// is the bandpass record of its edges), as the screens transform it.
CircuitRecord transformedCircuit(const DesignOptions& options,
                                 const FilterDesign& design);

// The command's design with `poles` poles instead of the pole count it was
// given, as a ladder of its unrounded values; nothing where that order
// cannot be realized (an even-order Chebyshev between terminations that do
// not allow it, a synthesized response refused). A general design's ladder
// is its full-precision ladder (general_design.h).
std::optional<Ladder> designedLadder(const DesignOptions& options, int poles);

}  // namespace korvel::cli
