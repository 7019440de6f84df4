/*
 * Each of the three text functions ignores both its arguments and returns an empty string.
 */
#include "output/circuit_files.h"

namespace korvel {

std::string touchstoneText(const CircuitRecord&, const FilterDesign&) {
  return {};
}

std::string mmicadText(const CircuitRecord&, const FilterDesign&) { return {}; }

std::string spiceText(const CircuitRecord&, const FilterDesign&) { return {}; }

}  // namespace korvel
