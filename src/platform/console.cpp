/*
 * Draws by storing a byte and the current colour pair in the grid cell under the cursor, then
 * stepping the cursor. Colours set here affect later writes and clears, not cells already drawn.
 */
#include "platform/console.h"

#include <cstdint>

namespace korvel {

void Console::setColors(int foreground, int background) {
  setForeground(foreground);
  setBackground(background);
}

// Keeps the low five bits, so 33 becomes 1.
void Console::setForeground(int foreground) { foreground_ = foreground & 31; }

void Console::setBackground(int background) { background_ = background & 7; }

void Console::clearScreen() {
  screen_.fill(Cell{' ', static_cast<std::uint8_t>(foreground_),
                    static_cast<std::uint8_t>(background_)});
  row_ = 1;
  column_ = 1;
}

void Console::moveTo(int row, int column) {
  row_ = row;
  column_ = column;
}

void Console::write(std::string_view text) {
  for (char c : text) {
    if (Screen::contains(row_, column_)) {
      screen_.at(row_, column_) = Cell{static_cast<std::uint8_t>(c),
                                       static_cast<std::uint8_t>(foreground_),
                                       static_cast<std::uint8_t>(background_)};
    }
    // Stops one past the last column, so a long text cannot run the count on.
    if (column_ <= kScreenColumns) ++column_;
  }
}

void Console::endLine() {
  // On the last row the cursor stays put: nothing scrolls, and the next line overwrites that row.
  if (row_ < kScreenRows) ++row_;
  column_ = 1;
}

void Console::writeAt(int row, int column, std::string_view text) {
  moveTo(row, column);
  write(text);
}

void Console::writeLineAt(int row, int column, std::string_view text) {
  writeAt(row, column, text);
  endLine();
}

Key Console::waitForKey() { return readKey(); }

void Console::bell() { soundBell(); }

}  // namespace korvel
