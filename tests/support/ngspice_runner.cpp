/*
 * Simulates a circuit by writing a wrapper netlist beside it, running ngspice through the shell,
 * and parsing the log and two data files that come back. The wrapper holds the commands, so the
 * file under test is only included. The result files have fixed names, so two runs in the same
 * directory must not overlap.
 */
#include "support/ngspice_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<SpicePoint> readWrdata(const fs::path& path) {
  std::vector<SpicePoint> points;
  std::ifstream in(path);
  // Reading stops at the first pair that does not parse; a missing file gives an empty vector, so
  // a failed run shows as missing points.
  for (SpicePoint p; in >> p.hertz >> p.vdb;) points.push_back(p);
  return points;
}

std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> problemLines(const std::string& output) {
  std::vector<std::string> problems;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const std::string text = lower(line);
    if (text.find("error") == std::string::npos &&
        text.find("warning") == std::string::npos)
      continue;
    // The search at position 0 makes this a prefix test: a "Note:" later in the line does not
    // excuse it.
    if (text.rfind("note:", 0) == 0) continue;
    if (text.find("warning: unusual leading characters") != std::string::npos)
      continue;
    problems.push_back(line);
  }
  return problems;
}

// A number as ngspice reads it, in full: 1.2345678901234567e+09.
std::string spiceNumber(double value) {
  // Seventeen significant digits bring a double back exactly, so ngspice sweeps the very frequency
  // asked for. The longest result, such as -1.2345678901234567e-308, has 24 characters and fits.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

bool ngspiceAvailable() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::istringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / "ngspice";
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

SpiceRun runNgspice(const fs::path& circuitFile, int outputNode,
                    const std::vector<double>& hertz) {
  const fs::path dir = fs::absolute(circuitFile).parent_path();
  const fs::path wrapper = dir / "korvel_wrapper.cir";
  const fs::path sweepData = dir / "sweep.txt";
  const fs::path pointData = dir / "points.txt";
  const fs::path log = dir / "ngspice.log";
  // Old results must go first: a failed run would otherwise be read as a success, and the appended
  // points would follow those of the last run.
  fs::remove(sweepData);
  fs::remove(pointData);

  const std::string probe = "vdb(" + std::to_string(outputNode) + ")";
  {
    // The enclosing braces close this stream, so the wrapper is complete on disk before ngspice
    // opens it.
    std::ofstream out(wrapper);
    out << "* ngspice wrapper around a circuit file\n"
        << ".include \"" << fs::absolute(circuitFile).string() << "\"\n"
        << ".control\n"
        << "run\n"
        << "wrdata " << sweepData.string() << " " << probe << "\n"
        << "set appendwrite\n";
    // Append mode is on by now, so each single-point sweep adds its line to the same file, in the
    // order of `hertz`.
    for (double f : hertz) {
      out << "ac lin 1 " << spiceNumber(f) << " " << spiceNumber(f) << "\n"
          << "wrdata " << pointData.string() << " " << probe << "\n";
    }
    out << "quit\n.endc\n.end\n";
  }

  const std::string command = "ngspice -b -n '" + wrapper.string() + "' >'" +
                              log.string() + "' 2>&1 </dev/null";
  SpiceRun run;
  const int status = std::system(command.c_str());
  // -1 marks a command that did not exit normally.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = readWhole(log);
  run.problems = problemLines(run.output);
  run.sweep = readWrdata(sweepData);
  run.points = readWrdata(pointData);
  return run;
}

}  // namespace korvel::testing
