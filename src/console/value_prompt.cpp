#include "console/value_prompt.h"

#include <limits>
#include <string_view>

#include "console/line_editor.h"
#include "numtext/number_reader.h"
#include "numtext/number_text.h"

namespace korvel {
namespace {

constexpr int kErrorBackground = 4;   // red
constexpr int kErasedBackground = 3;  // the frame's cyan interior
constexpr int kErrorTop = 16;
constexpr int kErrorBottom = 19;
constexpr int kErrorLeft = 4;
constexpr int kErrorTextColumn = 5;
// The erase covers rows 16..20 (box and lower shadow), columns 4..76.
constexpr int kEraseLastRow = 20;
constexpr int kEraseWidth = 73;
constexpr int kEraseLastColumn = kErrorLeft + kEraseWidth - 1;

// An IEEE single: a double beyond its range rounds to +-infinity, which every
// range test then refuses.
static_assert(std::numeric_limits<float>::is_iec559);

// Writes one error line at `row`, cut at the erased area's last column: a
// long value would otherwise reach the frame's border, which the erase does
// not restore.
void writeErrorLine(Console& console, int row, std::string_view line) {
  constexpr auto kRoom =
      static_cast<std::size_t>(kEraseLastColumn - kErrorTextColumn + 1);
  console.moveTo(row, kErrorTextColumn);
  console.write(line.substr(0, kRoom));
  console.endLine();
}

}  // namespace

std::function<bool(float)> acceptRange(float lower, float upper) {
  return
      [lower, upper](float value) { return lower <= value && value <= upper; };
}

void showValueError(Console& console, const ScreenColors& colors,
                    int errorBoxRight, const std::string& firstLine,
                    const std::string& secondLine) {
  drawShadowBox(console, kErrorTop, kErrorLeft, kErrorBottom, errorBoxRight,
                colors.boxForeground, kErrorBackground);
  console.setColors(colors.textForeground, kErrorBackground);
  writeErrorLine(console, kErrorTop + 1, firstLine);
  writeErrorLine(console, kErrorTop + 2, secondLine);

  console.waitForKey();

  console.setColors(colors.textForeground, kErasedBackground);
  const std::string blanks(static_cast<std::size_t>(kEraseWidth), ' ');
  for (int row = kErrorTop; row <= kEraseLastRow; ++row) {
    console.moveTo(row, kErrorLeft);
    console.write(blanks);
    console.endLine();
  }
}

float promptForValue(Console& console, const ScreenColors& colors,
                     const ValuePrompt& prompt, std::string& text) {
  for (;;) {
    if (prompt.resetText) text = *prompt.resetText;
    drawShadowBox(console, prompt.boxTop, prompt.boxLeft, prompt.boxBottom,
                  prompt.boxRight, colors.boxForeground, colors.background);
    console.setColors(colors.textForeground, colors.background);
    console.moveTo(prompt.promptRow, prompt.promptColumn);
    console.write(prompt.promptText);
    // The field starts right after the prompt's last character.
    editLine(console, text, prompt.width, colors.textForeground,
             colors.background, colors.highlightBackground);

    const auto value = static_cast<float>(readNumber(text));
    if (prompt.accepts(value)) return value;

    // " Error: Rsource=" + " 0 " + tail: two blanks between 0 and "is".
    showValueError(console, colors, prompt.errorBoxRight,
                   prompt.errorHead + printedNumber(value) + prompt.errorTail,
                   prompt.secondErrorLine);
  }
}

}  // namespace korvel
