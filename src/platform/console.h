#pragma once

#include <stdexcept>
#include <string_view>

#include "platform/key.h"
#include "platform/screen.h"

namespace korvel {

// The keyboard is gone (end of input, a hang-up): the program cannot go on
// and unwinds to `main`, which restores the terminal and ends.
class InputEnded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text console every screen draws on: an 80 x 25 grid of cells, a
// current colour pair, a cursor, a keyboard and a bell. The drawing logic is
// shared; backends supply the keyboard, the bell and how the grid is shown.
//
// Colours: foreground 0..31 (16 and up: the same colour, blinking),
// background 0..7. Text is code page 437 bytes.
class Console {
 public:
  virtual ~Console() = default;

  void setColors(int foreground, int background);
  void setForeground(int foreground);
  void setBackground(int background);
  int foreground() const { return foreground_; }
  int background() const { return background_; }

  // Blanks every cell in the current colours and homes the cursor.
  void clearScreen();

  void moveTo(int row, int column);
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }

  // Writes `text` at the cursor in the current colours and moves the cursor
  // past it. Cells that would fall outside the screen are dropped, so a long
  // text is clipped at column 80 and never wraps onto another row.
  void write(std::string_view text);
  // Ends the line: the cursor moves to column 1 of the next row.
  void endLine();
  // Moves to (row, column) and writes `text` there.
  void writeAt(int row, int column, std::string_view text);
  // The same, then ends the line.
  void writeLineAt(int row, int column, std::string_view text);

  // Blocks until a key is pressed. Throws InputEnded when the keyboard is
  // gone.
  Key waitForKey();
  void bell();

  const Screen& screen() const { return screen_; }

 protected:
  // Backends: show the grid if needed, then block for one key press.
  virtual Key readKey() = 0;
  virtual void soundBell() = 0;

 private:
  Screen screen_;
  int foreground_ = 7;
  int background_ = 0;
  int row_ = 1;
  int column_ = 1;
};

}  // namespace korvel
