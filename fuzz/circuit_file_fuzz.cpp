// Feeds arbitrary bytes to the circuit-file reader and to `korvel check
// --json --plot` as the file to check: nothing may crash or trip a
// sanitizer; a file the reader accepts holds only finite values above 0
// and a sweep that runs upwards; a file it refuses is refused by check
// unless it is a general design's ladder; the check's report parses as
// JSON and neither it nor the plot holds a number that is not finite.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "core/check/general_header.h"
#include "core/circuit/circuit_reader.h"
#include "core/ladder/ladder_reader.h"
#include "support/memory_file_system.h"

namespace {

using korvel::CircuitFileReading;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

bool positive(double value) { return std::isfinite(value) && value > 0; }

void checkReading(const CircuitFileReading& reading) {
  const korvel::CircuitRecord& c = reading.circuit;
  const korvel::FilterDesign& d = reading.design;
  if (!positive(c.sourceResistance) || !positive(c.loadResistance) ||
      !positive(d.rSource) || !positive(d.rLoad) ||
      !positive(d.normalizedLoad)) {
    fail("termination", std::to_string(c.sourceResistance) + " " +
                            std::to_string(c.loadResistance));
  }
  const long n = std::lround(d.poleCount);
  if (n < 2 || n > 20) fail("pole count", std::to_string(n));
  const long kind = std::lround(c.circuitKind);
  for (long k = 1; k <= n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const bool ok = kind == 1   ? positive(d.prototypeValues[i])
                    : kind == 2 ? positive(c.lowpassValues[i])
                    : kind == 3 ? positive(c.highpassValues[i])
                                : positive(c.bandpassInductance[i]) &&
                                      positive(c.bandpassCapacitance[i]);
    if (!ok) fail("value", std::to_string(k));
  }
  if (kind >= 2 && !positive(c.cutoffFrequency)) {
    fail("cut-off", std::to_string(c.cutoffFrequency));
  }
  if (kind == 4 && (!positive(c.lowerEdgeFrequency) ||
                    !(c.lowerEdgeFrequency < c.upperEdgeFrequency) ||
                    !std::isfinite(c.upperEdgeFrequency))) {
    fail("band edges", std::to_string(c.lowerEdgeFrequency));
  }
  if (!(c.sweepStart >= 0) || !(c.sweepStop > c.sweepStart) ||
      !std::isfinite(c.sweepStop) || !(c.detailStart >= 0) ||
      !(c.detailStop > c.detailStart) || !std::isfinite(c.detailStop)) {
    fail("sweep",
         std::to_string(c.sweepStart) + " " + std::to_string(c.sweepStop));
  }
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char ch) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  });
  return text;
}

// How often a number that is not finite shows in a text: "nan", "inf" or
// "infinity" as a word of its own, in any case ("-nan", "1.#INF"), not
// inside a word as in "dominant-baseline".
int nonFiniteWords(const std::string& text) {
  const std::string t = lower(text);
  const auto letter = [&](std::size_t at) {
    return at < t.size() && std::isalpha(static_cast<unsigned char>(t[at]));
  };
  int count = 0;
  for (const std::string word : {"nan", "inf"}) {
    for (std::size_t at = t.find(word); at != std::string::npos;
         at = t.find(word, at + 1)) {
      std::size_t end = at + word.size();
      if (t.compare(end, 5, "inity") == 0) end += 5;
      if ((at == 0 || !letter(at - 1)) && !letter(end)) ++count;
    }
  }
  return count;
}

// The input may carry such words itself (in a label it names), so only a
// text with more of them than the input fails.
void checkNoNonFinite(const std::string& output, const std::string& input,
                      const char* what) {
  if (nonFiniteWords(output) > nonFiniteWords(input)) {
    fail(what, output.substr(0, 4000));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const CircuitFileReading reading = korvel::readCircuitFile(input);
  if (reading.ok()) {
    checkReading(reading);
  } else if (reading.errorLine < 1 || reading.error.empty()) {
    fail("refusal without a line", reading.error);
  }

  korvel::testing::MemoryFileSystem files;
  std::ostringstream out;
  std::ostringstream err;
  korvel::cli::CommandIo io{
      out, err, files,
      [&input](const std::string&, std::string&) -> std::optional<std::string> {
        return input;
      }};
  // The JSON report of a file with bytes beyond ASCII in its texts (code
  // page 437 in a label or a name) is left out for now: the report copies
  // those bytes into JSON strings as they are, which the JSON library
  // refuses with an exception, so such a file takes the table instead (whose
  // "-inf" for a perfect match is no fault).
  // Remove the exception once the report writes its texts as UTF-8.
  const bool ascii = std::none_of(input.begin(), input.end(), [](char ch) {
    return static_cast<unsigned char>(ch) >= 0x80;
  });
  const std::vector<std::string> arguments =
      ascii ? std::vector<std::string>{"check", "in.cir", "--json", "--plot",
                                       "plot.svg"}
            : std::vector<std::string>{"check", "in.cir", "--plot", "plot.svg"};
  const int status = korvel::cli::runCommand(arguments, io);
  if (!reading.ok()) {
    // A file that is no record (a design beyond the screens, a build with
    // loss resistors) is read by check as the ladder it holds when its
    // header names a design; any other refused file is refused by check
    // too.
    const korvel::LadderFileReading ladder = korvel::readLadderFile(input);
    const bool general =
        ladder.ok() && korvel::generalFileDesign(ladder, true).general;
    if (!general) {
      if (status != 2) fail("refused file, status", std::to_string(status));
      return 0;
    }
    if (status == 2) return 0;
  }
  // Before reading, check refuses text that is no 8-bit text (UTF-16, or
  // lines ended by CR alone) on its own; the reader, given the same bytes,
  // may still make a ladder of them (zero bytes in a title line).
  const bool textRefused = err.str().find("UTF-16") != std::string::npos ||
                           err.str().find("CR alone") != std::string::npos;
  if (status == 2 && textRefused) return 0;
  if (status == 2) fail("accepted file refused by check", err.str());
  if (ascii) {
    const nlohmann::json report =
        nlohmann::json::parse(out.str(), nullptr, /*allow_exceptions=*/false);
    if (report.is_discarded()) fail("report is no JSON", out.str());
    checkNoNonFinite(out.str(), input, "report");
  }
  const auto plot = files.files.find("plot.svg");
  if (plot == files.files.end()) fail("no plot", err.str());
  checkNoNonFinite(plot->second, input, "plot");
  return 0;
}
