/*
 * Strips the option words from the bands, keeping the order given.
 */
#include "core/design/design_request.h"

namespace korvel {

std::vector<MaskBand> SpecOptions::mask() const {
  std::vector<MaskBand> result;
  for (const SpecBand& band : bands) result.push_back(band.band);
  return result;
}

}  // namespace korvel
