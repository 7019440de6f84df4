#pragma once

#include <cstdint>

#include "platform/console.h"

namespace korvel {

// The four colour numbers every screen takes its colours from.
struct ScreenColors {
  std::int16_t boxForeground = 15;       // white box borders
  std::int16_t background = 5;           // magenta boxes, prompts, menus
  std::int16_t textForeground = 15;      // white text
  std::int16_t highlightBackground = 1;  // blue highlight and cursor cell
};

// A single-line box over rows top..bottom, columns left..right with a solid
// interior in `background` and an opaque black shadow on the two columns
// right of it (from row top+1) and the row below it (from column left+2).
// Requires right >= left + 1 and bottom >= top + 1. Leaves the colours at
// foreground on background.
void drawShadowBox(Console& console, int top, int left, int bottom, int right,
                   int foreground, int background);

// The light red on cyan frame behind every working screen, with the title
// line over its top border (row 2, columns 12..70) and the bottom line over
// its bottom border (row 23, columns 16..60). Leaves the colours at 15 on 3.
void drawScreenFrame(Console& console, int top, int left, int bottom,
                     int right);

// Every working screen draws the frame with these bounds.
inline void drawStandardFrame(Console& console) {
  drawScreenFrame(console, 2, 3, 23, 77);
}

}  // namespace korvel
