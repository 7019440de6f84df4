#pragma once

#include <optional>
#include <string>

#include "core/design/design.h"
#include "core/design/design_request.h"
#include "core/ladder/ladder_reader.h"

namespace korvel {

// THE DESIGN A GENERAL FILE'S HEADER NAMES
//
// A circuit file of a synthesized response (Bessel, Gaussian, Legendre,
// elliptic) or of a bandstop is read back as a ladder (readLadderFile),
// and its header names the design it holds, as `korvel design` designs
// it: the response, the pole count, the cut-off or the edges, the ripple
// and the elliptic stop-band attenuation from the header's lines, the
// terminations from the file, the form (series or shunt first) from its
// first branch.

// What a file's header says: whether it names a general design, and the
// request that designs it, or why it cannot be checked.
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

// The design the file is shown with: the one its header names or, where
// that cannot be made, the Butterworth design of the same band (titled
// with the header's response), for the stand-in record of the band, units
// and response points. Nothing when the header names no band at all, or
// neither design can be made.
struct NamedDesign {
  std::optional<Design> designed;
  // True where `designed` stands in for a design that cannot be made;
  // `error` says why.
  bool standIn = false;
  std::string error;
};
NamedDesign namedDesign(const GeneralFileDesign& named);

}  // namespace korvel
