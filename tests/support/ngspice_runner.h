#pragma once

// Runs a PSPICE circuit file through ngspice in batch mode and reads back the
// output voltage, leaving the file itself untouched: a small wrapper netlist
// includes it, runs the file's own .AC sweep, then one exact single-point
// sweep for each frequency asked for, and writes every result with wrdata.

#include <filesystem>
#include <string>
#include <vector>

namespace korvel::testing {

// True when an ngspice program is on the PATH.
bool ngspiceAvailable();

struct SpicePoint {
  double hertz = 0;
  double vdb = 0;  // 20 log10 |V(node)|
};

struct SpiceRun {
  int exitStatus = -1;
  std::string output;  // all that ngspice printed, stdout and stderr
  // Lines of the output that report an error or a warning, apart from the
  // one warning every such file draws (its title line's leading "=") and
  // the "Note:" lines.
  std::vector<std::string> problems;
  std::vector<SpicePoint> sweep;   // the file's own .AC points
  std::vector<SpicePoint> points;  // one for each frequency asked for
};

// Simulates `circuitFile` (kept as it is) with `ngspice -b -n`, probing
// vdb(outputNode); the wrapper and the result files are made in the file's
// directory.
SpiceRun runNgspice(const std::filesystem::path& circuitFile, int outputNode,
                    const std::vector<double>& hertz);

}  // namespace korvel::testing
