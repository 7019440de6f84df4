/*
 * Copies a stretch of one screen row into a string, leaving out the colours.
 */
#include "platform/screen.h"

namespace korvel {

std::string Screen::text(int row, int first, int last) const {
  std::string result;
  // Both ends must lie in the grid; `first` beyond `last` gives an empty string.
  for (int column = first; column <= last; ++column) {
    result.push_back(static_cast<char>(at(row, column).character));
  }
  return result;
}

}  // namespace korvel
