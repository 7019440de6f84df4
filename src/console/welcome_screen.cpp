#include "console/welcome_screen.h"

#include <array>
#include <string>
#include <string_view>

namespace korvel {
namespace {

constexpr int kWelcomeBackground = 3;  // cyan while the screen is drawn
constexpr int kWorkingBackground = 5;  // magenta for every later screen

// The product name in block letters, spelled with '#' for a full block,
// '^' for an upper half block, '_' for a lower half block; each row is
// written from column 4 of rows 3..11. Eight rows of letters (two pixel rows
// per cell) stand on an underline; the first row ends in column 72, so the
// "TM" at column 74 stays clear of it.
constexpr std::array<std::string_view, 9> kLogo = {
    "   ###  _##^  _#######_  ########_  ###    ###  #########  ###       ",
    "   ### _##^   ###   ###  ###   ###  ###    ###  ###        ###      ",
    "   ###_##^    ###   ###  ###   ###  ^##_  _##^  ###        ###      ",
    "   ####^      ###   ###  ########^   ###  ###   ########   ###      ",
    "   #####_     ###   ###  ### ###     ^##__##^   ###        ###      ",
    "   ### ###    ###   ###  ###  ###     ######    ###        ###      ",
    "   ###  ###   ###   ###  ###   ###     ####     ###        ###      ",
    "   ###   ###  ^#######^  ###   ###      ##      #########  #########",
    "   ___________________________________________________________________",
};
static_assert(kLogo.front().size() == 69 && kLogo.back().size() == 70);
constexpr int kLogoRow = 3;
constexpr int kLogoColumn = 4;

constexpr std::string_view kVersionLine =
    " Filter Synthesis program - version 2.0 - JAN. 1994";
constexpr std::string_view kAttributionFirst =
    "  Designed and written by the KORVEL team  ";
constexpr std::string_view kAttributionSecond = "         All rights reserved";
static_assert(kAttributionFirst.size() == 43);
static_assert(kAttributionSecond.size() == 28);

constexpr int kIntroductionRow = 16;
constexpr int kIntroductionColumn = 3;
constexpr std::array<std::string_view, 6> kIntroduction = {
    " Welcome to KORVEL, the electronic filter calculator.  KORVEL allows "
    "fast ",
    " design of Butterworth, Chebyshev and User defined lumped element "
    "filters.",
    " Low pass, high pass and band pass frequency transformations are "
    "performed",
    " quickly and easily under user control.  KORVEL supports MMICAD, PSPICE",
    " and TOUCHSTONE circuit formats allowing you to verify your design using "
    " ",
    " your favorite circuit simulator.",
};

// A logo row in code page 437 block characters.
std::string blockGlyphs(std::string_view art) {
  std::string glyphs;
  glyphs.reserve(art.size());
  for (char pixel : art) {
    switch (pixel) {
      case '#':
        glyphs.push_back('\xDB');  // full block
        break;
      case '^':
        glyphs.push_back('\xDF');  // upper half block
        break;
      case '_':
        glyphs.push_back('\xDC');  // lower half block
        break;
      default:
        glyphs.push_back(' ');
        break;
    }
  }
  return glyphs;
}

}  // namespace

std::array<std::string, 9> welcomeLogo() {
  std::array<std::string, 9> logo;
  for (std::size_t i = 0; i < kLogo.size(); ++i) {
    logo[i] = blockGlyphs(kLogo[i]);
  }
  return logo;
}

void showWelcomeScreen(Console& console, ScreenColors& colors) {
  colors.background = kWelcomeBackground;
  drawShadowBox(console, 2, 2, 22, 77, colors.boxForeground, colors.background);
  console.setColors(colors.textForeground, colors.background);

  console.writeAt(3, 74, "TM");
  const std::array<std::string, 9> logo = welcomeLogo();
  for (std::size_t i = 0; i < logo.size(); ++i) {
    console.writeAt(kLogoRow + static_cast<int>(i), kLogoColumn, logo[i]);
  }
  console.writeAt(12, 15, kVersionLine);
  console.writeAt(13, 18, kAttributionFirst);
  console.writeAt(14, 18, kAttributionSecond);
  for (std::size_t i = 0; i < kIntroduction.size(); ++i) {
    console.writeAt(kIntroductionRow + static_cast<int>(i), kIntroductionColumn,
                    kIntroduction[i]);
  }

  colors.background = kWorkingBackground;
}

}  // namespace korvel
