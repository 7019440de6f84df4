// Feeds arbitrary bytes to the ladder reader: nothing may crash or trip a
// sanitizer; a refusal names a line of the file; a file it accepts gives a
// ladder of at least one branch, every branch a network of parts, every
// part and termination a finite value above 0 with a name, and a sweep
// from 0 or above that runs upwards.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ladder/ladder_reader.h"
#include "core/ladder/ladder_response.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

bool positive(double value) { return std::isfinite(value) && value > 0; }

// The lines of a text as the reader counts them: one more after each LF,
// none for a last line without one.
int lineCount(const std::string& text) {
  int lines = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    ++lines;
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

void checkLadder(const korvel::LadderFileReading& reading) {
  const korvel::Ladder& ladder = reading.ladder;
  if (!positive(ladder.rSource) || !positive(ladder.rLoad)) {
    fail("termination",
         std::to_string(ladder.rSource) + " " + std::to_string(ladder.rLoad));
  }
  if (ladder.branches.empty()) fail("no branches", "");
  for (const korvel::LadderBranch& branch : ladder.branches) {
    if (!branch.network) fail("a branch without its network", "");
  }
  const std::vector<korvel::Part> parts = korvel::ladderParts(ladder);
  for (const korvel::Part& part : parts) {
    if (!positive(part.value)) fail("part value", part.name);
    if (part.name.empty()) fail("a part without a name", "");
  }
  const korvel::LadderFileHeader& h = reading.header;
  if (!(h.sweepStart >= 0) || !(h.sweepStop > h.sweepStart) ||
      !std::isfinite(h.sweepStop) || !(h.sweepStep > 0) ||
      !std::isfinite(h.sweepStep) || !(h.detailStart >= 0) ||
      !(h.detailStop > h.detailStart) || !std::isfinite(h.detailStop)) {
    fail("sweep",
         std::to_string(h.sweepStart) + " " + std::to_string(h.sweepStop));
  }
  if (!positive(reading.hertzPerUnit)) fail("frequency unit", "");
  // The evaluator takes every accepted ladder (its digits may overflow for
  // extreme values; only a crash or a sanitizer's report is a fault).
  const double hertz = static_cast<double>(h.sweepStop) * reading.hertzPerUnit;
  if (std::isfinite(hertz)) (void)korvel::twoPortResponse(ladder, hertz);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const korvel::LadderFileReading reading = korvel::readLadderFile(input);
  if (reading.ok()) {
    checkLadder(reading);
  } else if (reading.errorLine < 1 ||
             reading.errorLine > std::max(1, lineCount(input))) {
    fail("refusal outside the file",
         std::to_string(reading.errorLine) + ": " + reading.error);
  }
  return 0;
}
