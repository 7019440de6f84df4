/*
 * Turns the text of a circuit file into numbered lines, words and checked values, and stops the
 * reading with a line number when something is wrong. splitLines() comes first and gives each line
 * the number that the later messages quote. The value readers build on one another: number()
 * accepts a finite number, and positiveNumber(), resistance(), frequency() and node() add their
 * own limits. Failures all go through fail(), which throws, so a caller that gets a value back
 * need not test it again. Nothing here keeps state between calls.
 */
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/circuit/circuit_reader_detail.h"
#include "core/circuit/written_numbers.h"

namespace korvel::reader_detail {

[[noreturn]] void fail(int line, std::string message) {
  // Because this never returns, code after a failed check may rely on it, as number() does when it
  // dereferences its optional.
  throw ReadFailure{line, std::move(message)};
}

std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Drops the carriage return of a Windows line ending, which would otherwise stick to the last
    // word.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({++number, std::string(line)});
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> tokens(std::string_view text) {
  std::vector<std::string> result;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    // Trailing blanks leave i equal to start, so no empty word is added, and a blank text gives an
    // empty list.
    if (i > start) result.emplace_back(text.substr(start, i - start));
  }
  return result;
}

bool isBlank(std::string_view text) {
  // Uses the same blanks as tokens(), so a line that is not blank has at least one word.
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size test guards the subtraction, which would wrap around for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() &&
         text.substr(text.size() - suffix.size()) == suffix;
}

std::string_view afterEquals(std::string_view text) {
  // Without an "=", find() gives npos, and npos + 1 wraps to 0, so the whole text is returned.
  return text.substr(text.find('=') + 1);
}

std::string withoutBlanks(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c != ' ' && c != '\t') result.push_back(c);
  }
  return result;
}

double number(const Line& line, std::string_view text, const char* what) {
  const std::optional<double> value = readWrittenNumber(text);
  if (!value || !std::isfinite(*value)) {
    fail(line.number,
         std::string("cannot read ") + what + " '" + std::string(text) + "'");
  }
  return *value;
}

namespace {

// The text of a number as a message shows it, without its blanks.
std::string shown(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // A text of blanks alone is returned as it is.
  if (first == std::string_view::npos) return std::string(text);
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

double positiveNumber(const Line& line, std::string_view text,
                      const char* what) {
  const double value = number(line, text, what);
  if (!(value > 0)) {
    fail(line.number,
         std::string(what) + " '" + shown(text) + "' is not above 0");
  }
  return value;
}

float resistance(const Line& line, std::string_view text) {
  const double value = positiveNumber(line, text, "the resistance");
  const float single = static_cast<float>(value);
  // The limits are tested again after narrowing: 1E39 turns infinite as a single and 1E-50 turns
  // into 0, although both are valid doubles.
  if (!std::isfinite(single)) {
    fail(line.number, "the resistance '" + shown(text) + "' is too large");
  }
  if (!(single > 0)) {
    fail(line.number, "the resistance '" + shown(text) + "' is too small");
  }
  return single;
}

float frequency(const Line& line, std::string_view text, const char* what) {
  const double value = number(line, text, what);
  const float single = static_cast<float>(value);
  // Zero is allowed, so a sweep may start at 0; the value stays in the unit of the file.
  if (value < 0) {
    fail(line.number, std::string(what) + " '" + shown(text) + "' is below 0");
  }
  if (!std::isfinite(single)) {
    fail(line.number,
         std::string(what) + " '" + shown(text) + "' is too large");
  }
  return single;
}

void checkRange(const Line& line, float start, float stop, const char* what) {
  // Equal ends fail too, including two that became equal when rounded to singles.
  if (!(stop > start)) {
    fail(line.number, std::string(what) +
                          " runs backwards: its stop is not above its start");
  }
}

float node(const Line& line, std::string_view text) {
  const double value = number(line, text, "the node number");
  // Whole numbers up to 1000 are exact in a single, so nodes can later be compared with == and !=.
  if (value < 0 || value > 1000 || std::floor(value) != value) {
    fail(line.number, "'" + std::string(text) + "' is not a node number");
  }
  return static_cast<float>(value);
}

}  // namespace korvel::reader_detail
