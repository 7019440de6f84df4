#pragma once

#include <optional>
#include <string>

#include "cli/design_options.h"
#include "cli/file_check.h"
#include "cli/general_design.h"
#include "core/ladder/ladder_reader.h"

namespace korvel::cli {

// THE CHECK OF A GENERAL DESIGN'S FILE
//
// A circuit file of a synthesized response (Bessel, Gaussian, Legendre,
// elliptic) or of a bandstop is read back as a ladder (readLadderFile) and
// checked against the design its header names, designed again as
// `korvel design` designs it: the response, the pole count, the cut-off
// or the edges, the ripple and the elliptic stop-band attenuation from the
// header's lines, the terminations from the file, the form (series or
// shunt first) from its first branch.
//
// The two responses are compared on the dense grids of judgedBands
// (general_design.h), with the limits of file_check.h (0.05 dB in the
// pass band, 1 dB in the stop band), both curves floored where a bench stops
// resolving them: at kFloorDb, and in the stop band of a design with notches 40
// dB below its least stop-band attenuation (an elliptic's; 60 dB below the
// edges for a bandstop's notch), since the files' digits move a notch a little
// and the depth beside an ideal notch is no figure of the filter.

// What a file's header says: whether it names a general design, and the
// options that design it, or why it cannot be checked.
struct GeneralFileDesign {
  bool general = false;
  std::optional<DesignRequest> options;
  std::string notChecked;
  std::string response;  // "Elliptic, ripple band edge"
};

// Reads the design the header of `reading` names: a general design's, or
// with `screensToo` any design's (for a file of a screens' design that is
// no record: a build with loss resistors). A Chebyshev header without its
// ripple and a typed-in one are shown with the Butterworth design of their
// band and reported as not checked.
GeneralFileDesign generalFileDesign(const LadderFileReading& reading,
                                    bool screensToo = false);

// The check, and the design the file is shown with: the one its header
// names or, where that cannot be made or its values are not in the header
// (a typed-in prototype), the Butterworth design of the same band, for the
// stand-in record of the band, units and response points. Nothing when
// the header names no band at all.
struct GeneralFileCheck {
  FileCheck check;
  std::optional<Design> designed;
};

// Checks the file's ladder against the design.
GeneralFileCheck checkGeneralFile(const LadderFileReading& reading,
                                  const GeneralFileDesign& named);

}  // namespace korvel::cli
