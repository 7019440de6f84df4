#pragma once

#include <string>
#include <string_view>

#include "platform/screen.h"

namespace korvel::pictures {

// Pixel size of one character cell in the pictures.
inline constexpr int kCellWidth = 10;
inline constexpr int kCellHeight = 20;

// The RGB colour ("#AA00AA") of text-mode palette colour 0..15.
std::string_view paletteColor(int color);

// The 80 x 25 grid as a standalone SVG picture of 800 x 500 pixels, titled
// `title`. Backgrounds are rectangles; box lines and block characters are
// drawn as shapes, so boxes join whatever font shows the rest; every other
// character is monospace text placed cell by cell. Blinking cells blink.
// The same grid always gives the same bytes.
std::string screenSvg(const Screen& screen, std::string_view title);

}  // namespace korvel::pictures
