#include "core/circuit/written_numbers.h"

#include <charconv>
#include <string>
#include <system_error>

#include "numtext/number_text.h"

namespace korvel {

std::optional<double> readWrittenNumber(std::string_view text) {
  std::string digits;
  bool overflowMark = false;
  for (char c : text) {
    if (c == ' ') continue;
    if (c == '%' && digits.empty() && !overflowMark) {
      overflowMark = true;
      continue;
    }
    digits.push_back(c == 'D' || c == 'd' ? 'E' : c);
  }
  if (digits.empty()) return std::nullopt;
  // A printed number leaves out the zero before the point: ".5", "-.25".
  double value = 0;
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

double asWritten(double value) {
  return readWrittenNumber(formatWithPattern(value, "#####.####"))
      .value_or(value);
}

double unitMultiplier(std::string_view unit) {
  struct Multiplier {
    std::string_view unit;
    double value;
  };
  static constexpr Multiplier kMultipliers[] = {
      {"GHZ", 1E9}, {"MHZ", 1E6}, {"KHZ", 1E3}, {"HZ", 1},     {"nH", 1E-9},
      {"uH", 1E-6}, {"mH", 1E-3}, {"H", 1},     {"pF", 1E-12}, {"nF", 1E-9},
      {"uF", 1E-6}, {"mF", 1E-3}, {"F", 1},
  };
  for (const Multiplier& m : kMultipliers) {
    if (m.unit == unit) return m.value;
  }
  return 0;
}

}  // namespace korvel
