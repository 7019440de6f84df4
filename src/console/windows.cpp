#include "console/windows.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace korvel {
namespace {

// Code page 437 single-line box characters.
constexpr char kTopLeft = '\xDA';
constexpr char kHorizontal = '\xC4';
constexpr char kTopRight = '\xBF';
constexpr char kVertical = '\xB3';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';

constexpr int kShadowBackground = 0;

constexpr int kFrameForeground = 12;  // light red border
constexpr int kFrameBackground = 3;   // cyan interior
constexpr int kFrameTextForeground = 15;

// The title line over the frame's top border: the program's name, " - " and
// an 18-character attribution with one blank after it, 59 characters in all.
constexpr std::string_view kTitleName = " KORVEL V2.0 Filter Synthesis Program";
constexpr std::string_view kTitleAttribution = "by the KORVEL team";
constexpr int kTitleRow = 2;
constexpr int kTitleColumn = 12;
static_assert(kTitleName.size() == 37);
static_assert(kTitleAttribution.size() == 18);

// The bottom line over the frame's bottom border: a 43-character
// attribution between two blanks, 45 characters in all.
constexpr std::string_view kBottomAttribution =
    "LC ladder filter design by the KORVEL team.";
constexpr int kBottomRow = 23;
constexpr int kBottomColumn = 16;
static_assert(kBottomAttribution.size() == 43);

// One border row of a box: `leftEnd`, `width` fill characters, `rightEnd`.
std::string borderRow(char leftEnd, char fill, int width, char rightEnd) {
  std::string row(1, leftEnd);
  row.append(static_cast<std::size_t>(std::max(width, 0)), fill);
  row.push_back(rightEnd);
  return row;
}

// Border and blank interior of a single-line box, in the current colours.
void drawBoxOutline(Console& console, int top, int left, int bottom,
                    int right) {
  const int width = right - left - 1;
  console.writeAt(top, left,
                  borderRow(kTopLeft, kHorizontal, width, kTopRight));
  const std::string interior = borderRow(kVertical, ' ', width, kVertical);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    console.writeAt(row, left, interior);
  }
  console.writeAt(bottom, left,
                  borderRow(kBottomLeft, kHorizontal, width, kBottomRight));
}

}  // namespace

void drawShadowBox(Console& console, int top, int left, int bottom, int right,
                   int foreground, int background) {
  const int width = right - left - 1;
  console.setColors(foreground, background);
  drawBoxOutline(console, top, left, bottom, right);
  // The shadow is opaque: blanks on black, whatever the cells held. The
  // right-hand part starts one row below the top border and runs down to the
  // bottom border's row.
  console.setBackground(kShadowBackground);
  for (int row = top + 1; row <= bottom; ++row) {
    console.writeAt(row, right + 1, "  ");
  }
  // The lower shadow starts two columns right of the box and meets the
  // right-hand one: columns left+2 .. right+2.
  console.writeAt(
      bottom + 1, left + 2,
      std::string(static_cast<std::size_t>(std::max(width + 2, 0)), ' '));
  console.setColors(foreground, background);
}

void drawScreenFrame(Console& console, int top, int left, int bottom,
                     int right) {
  console.setColors(kFrameForeground, kFrameBackground);
  drawBoxOutline(console, top, left, bottom, right);

  // The two lines stand at fixed positions whatever the frame's bounds.
  console.setColors(kFrameTextForeground, kFrameBackground);
  std::string title(kTitleName);
  title += " - ";
  title += kTitleAttribution;
  title += ' ';
  console.writeAt(kTitleRow, kTitleColumn, title);

  std::string bottomLine(" ");
  bottomLine += kBottomAttribution;
  bottomLine += ' ';
  console.writeAt(kBottomRow, kBottomColumn, bottomLine);
}

}  // namespace korvel
