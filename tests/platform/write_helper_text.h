#pragma once

#include <cstddef>
#include <string>

namespace korvel::testing {

// `bytes` bytes of lines of `letter`, 63 letters and CR LF each, the last
// line shorter: a text whose every cut shows ("aaa...\r\n" x N).
inline std::string letterText(char letter, std::size_t bytes) {
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) {
    const std::size_t line = std::min<std::size_t>(65, bytes - text.size());
    if (line >= 2) {
      text.append(line - 2, letter);
      text.append("\r\n");
    } else {
      text.append(line, letter);
    }
  }
  return text;
}

}  // namespace korvel::testing
