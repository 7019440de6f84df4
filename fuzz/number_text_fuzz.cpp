// Feeds arbitrary bytes to the number reader and every number text:
// nothing may crash, trip a sanitizer, or write a text that is too long or
// holds a character no number text has.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "numtext/number_reader.h"
#include "numtext/number_text.h"

namespace {

constexpr std::size_t kMaxLength = 40;

const char* const kPatterns[] = {"#####.####", "#####.#####", "######.####",
                                 "########.####", "##.##^^^^"};

void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
  std::abort();
}

void check(const std::string& text, std::size_t maxLength,
           bool mayBeEmpty = false) {
  if ((text.empty() && !mayBeEmpty) || text.size() > maxLength) {
    fail("length", text);
  }
  for (char c : text) {
    if (std::strchr(" -+.%0123456789EDINFA", c) == nullptr || c == '\0') {
      fail("character", text);
    }
  }
}

template <typename T>
void formatAll(T value, std::string_view extraPattern) {
  check(korvel::numberToText(value), kMaxLength);
  check(korvel::printedNumber(value), kMaxLength);
  for (const char* pattern : kPatterns) {
    check(korvel::formatWithPattern(value, pattern), kMaxLength);
  }
  // Any other pattern: the text grows with its digit positions only, and a
  // pattern without any shows a zero as nothing.
  check(korvel::formatWithPattern(value, extraPattern),
        kMaxLength + 2 * extraPattern.size(), true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The bytes as typed text.
  const double read = korvel::readNumber(bytes);
  if (read == 0 && std::signbit(read)) fail("negative zero", std::string());
  formatAll(read, bytes.substr(0, 64));
  formatAll(static_cast<float>(read), bytes.substr(0, 64));

  // The leading bytes as the bits of a double and of a single, to reach
  // every NaN, subnormal and extreme value.
  if (size >= sizeof(double)) {
    double d = 0;
    std::memcpy(&d, data, sizeof d);
    formatAll(d, bytes.substr(sizeof d, 64));
  }
  if (size >= sizeof(float)) {
    float f = 0;
    std::memcpy(&f, data, sizeof f);
    formatAll(f, bytes.substr(sizeof f, 64));
  }
  return 0;
}
