#include "console/value_prompt.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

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

// The furthest right a grown box reaches: its shadow then fills columns 79
// and 80.
constexpr int kWidestErrorRight = kScreenColumns - 2;

// Writes one error line at `row`, cut at `lastColumn`: a long value would
// otherwise reach the frame's border, which the erase does not restore.
void writeErrorLine(Console& console, int row, int lastColumn,
                    std::string_view line) {
  const auto room = static_cast<std::size_t>(lastColumn - kErrorTextColumn + 1);
  console.moveTo(row, kErrorTextColumn);
  console.write(line.substr(0, room));
  console.endLine();
}

// The cells right of the erased area that a box reaching past column 74
// covers with its border or shadow, as they were before the box.
struct CoveredCells {
  int firstColumn = kEraseLastColumn + 1;
  int lastColumn = kEraseLastColumn;  // none
  std::vector<Cell> cells;            // row by row

  CoveredCells(const Screen& screen, int errorBoxRight) {
    lastColumn = std::min(errorBoxRight + 2, kScreenColumns);
    for (int row = kErrorTop; row <= kEraseLastRow; ++row) {
      for (int column = firstColumn; column <= lastColumn; ++column) {
        cells.push_back(screen.at(row, column));
      }
    }
  }

  void restore(Console& console) const {
    auto cell = cells.begin();
    for (int row = kErrorTop; row <= kEraseLastRow; ++row) {
      for (int column = firstColumn; column <= lastColumn; ++column, ++cell) {
        console.setColors(cell->foreground, cell->background);
        console.writeAt(row, column,
                        std::string(1, static_cast<char>(cell->character)));
      }
    }
  }
};

}  // namespace

std::function<bool(float)> acceptRange(float lower, float upper) {
  return
      [lower, upper](float value) { return lower <= value && value <= upper; };
}

int grownErrorBoxRight(int errorBoxRight, const std::string& firstLine,
                       const std::string& secondLine) {
  const auto longest =
      static_cast<int>(std::max(firstLine.size(), secondLine.size()));
  // The line's last character stands at column 4 + longest.
  const int needed = std::min(kErrorTextColumn + longest, kWidestErrorRight);
  return std::max(errorBoxRight, needed);
}

void showValueError(Console& console, const ScreenColors& colors,
                    int errorBoxRight, const std::string& firstLine,
                    const std::string& secondLine) {
  const CoveredCells covered(console.screen(), errorBoxRight);
  drawShadowBox(console, kErrorTop, kErrorLeft, kErrorBottom, errorBoxRight,
                colors.boxForeground, kErrorBackground);
  console.setColors(colors.textForeground, kErrorBackground);
  const int lastColumn = std::max(kEraseLastColumn, errorBoxRight - 1);
  writeErrorLine(console, kErrorTop + 1, lastColumn, firstLine);
  writeErrorLine(console, kErrorTop + 2, lastColumn, secondLine);

  console.waitForKey();

  console.setColors(colors.textForeground, kErasedBackground);
  const std::string blanks(static_cast<std::size_t>(kEraseWidth), ' ');
  for (int row = kErrorTop; row <= kEraseLastRow; ++row) {
    console.moveTo(row, kErrorLeft);
    console.write(blanks);
    console.endLine();
  }
  if (covered.cells.empty()) return;
  covered.restore(console);
  // Colours and cursor as the erase alone leaves them.
  console.setColors(colors.textForeground, kErasedBackground);
  console.moveTo(kEraseLastRow + 1, 1);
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

    const std::optional<double> read =
        prompt.read ? prompt.read(text) : readNumber(text);
    // A refused text is shown as 0, as one that holds no number.
    const auto value = static_cast<float>(read.value_or(0.0));
    if (read && prompt.accepts(value)) return value;

    // " Error: Rsource=" + " 0 " + tail: two blanks between 0 and "is".
    const std::string firstLine =
        prompt.errorHead + printedNumber(value) + prompt.errorTail;
    const int errorRight =
        prompt.errorBoxGrows
            ? grownErrorBoxRight(prompt.errorBoxRight, firstLine,
                                 prompt.secondErrorLine)
            : prompt.errorBoxRight;
    showValueError(console, colors, errorRight, firstLine,
                   prompt.secondErrorLine);
  }
}

}  // namespace korvel
