#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "support/scripted_console.h"

namespace korvel::testing {

// Covers the whole screen with `character` in the given colours, so a test
// sees exactly which cells a drawing touched.
inline void fillScreen(Console& console, char character, int foreground,
                       int background) {
  console.setColors(foreground, background);
  const std::string row(kScreenColumns, character);
  for (int r = 1; r <= kScreenRows; ++r) {
    console.moveTo(r, 1);
    console.write(row);
  }
}

// One string per row top..bottom of columns first..last: the characters,
// or one hex digit per cell for the colours ('b'/'.' for blinking).
enum class Layer { kText, kForeground, kBackground, kBlink };

inline std::vector<std::string> rows(const ScriptedConsole& console,
                                     Layer layer, int top, int bottom,
                                     int first, int last) {
  std::vector<std::string> result;
  for (int r = top; r <= bottom; ++r) {
    switch (layer) {
      case Layer::kText:
        result.push_back(console.text(r, first, last));
        break;
      case Layer::kForeground:
        result.push_back(console.foregrounds(r, first, last));
        break;
      case Layer::kBackground:
        result.push_back(console.backgrounds(r, first, last));
        break;
      case Layer::kBlink:
        result.push_back(console.blinks(r, first, last));
        break;
    }
  }
  return result;
}

// A text golden spelled in UTF-8 box characters, as screen bytes.
inline std::vector<std::string> golden(
    std::initializer_list<std::string_view> lines) {
  std::vector<std::string> result;
  for (std::string_view line : lines) result.push_back(cp437(line));
  return result;
}

}  // namespace korvel::testing
