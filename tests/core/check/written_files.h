#pragma once

// The circuit files of a design, written as `korvel design` writes them,
// from the core's stages alone: design, build, and the record's or the
// ladder's writer of each format.

#include <map>
#include <optional>
#include <string>

#include "core/design/design_request.h"

namespace korvel::testing {

// "t.ckt" (TOUCHSTONE), "m.ckt" (MMICAD) and "s.cir" (PSPICE), each
// naming itself in its header; nothing, with the reason in `refusal`,
// where the design is refused or a value cannot be written.
std::optional<std::map<std::string, std::string>> writtenFiles(
    const DesignRequest& request, std::string& refusal);

}  // namespace korvel::testing
