#pragma once

#include <sstream>
#include <string>

namespace korvel::testing {

// Standard error without the warnings of parts a layout's strays swamp,
// which every bandpass design with such parts prints: for the tests of
// other messages.
inline std::string withoutStrayWarnings(const std::string& err) {
  std::istringstream lines(err);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("korvel design: warning: ") &&
        (line.find("which the layout's strays swamp") != std::string::npos ||
         line.find("the inductors spread ") != std::string::npos)) {
      continue;
    }
    kept += line + "\n";
  }
  return kept;
}

}  // namespace korvel::testing
