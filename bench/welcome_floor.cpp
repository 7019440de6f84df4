// The floor for the start-up and key-to-screen figures: the least an
// ncursesw program does to show KORVEL's welcome screen and to answer a key.
// It takes the same 80 x 25 cells (characters and colours) from the welcome
// screen's drawing code, puts them on the terminal with plain curses calls,
// and then, for every key, turns the highlight of twenty cells on or off
// (as a menu's highlight move does) until its input ends.
#include <clocale>
#include <cstdint>

#include "console/welcome_screen.h"
#include "platform/console.h"
#include "platform/cp437.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace {

// A console that only draws: the welcome screen needs no keys.
class GridOnly : public korvel::Console {
 protected:
  korvel::Key readKey() override { return korvel::keys::enter; }
  void soundBell() override {}
};

// Text-mode palette colour to ANSI colour number.
short ansi(int palette) {
  static constexpr short kBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return static_cast<short>(kBase[palette & 7] + (palette & 8));
}

}  // namespace

int main() {
  GridOnly grid;
  korvel::ScreenColors colors;
  grid.setBackground(5);
  grid.clearScreen();
  korvel::showWelcomeScreen(grid, colors);

  std::setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  curs_set(0);
  start_color();
  keypad(stdscr, TRUE);  // keys parsed as KORVEL's are, with its delay
  set_escdelay(25);
  short pairs[16][8] = {};
  short next = 1;
  static cchar_t shown[korvel::kScreenRows][korvel::kScreenColumns];
  for (int row = 1; row <= korvel::kScreenRows; ++row) {
    for (int column = 1; column <= korvel::kScreenColumns; ++column) {
      const korvel::Cell& cell = grid.screen().at(row, column);
      short& pair = pairs[cell.foreground & 15][cell.background & 7];
      if (pair == 0) {
        init_pair(next, ansi(cell.foreground & 15), ansi(cell.background & 7));
        pair = next++;
      }
      const wchar_t text[2] = {
          static_cast<wchar_t>(korvel::unicodeFromCp437(cell.character)), 0};
      cchar_t& cellShown = shown[row - 1][column - 1];
      setcchar(&cellShown, text, A_NORMAL, pair, nullptr);
      mvadd_wch(row - 1, column - 1, &cellShown);
    }
  }
  refresh();
  // Each key: twenty cells of row 13 highlighted (reversed) or plain again.
  bool highlighted = false;
  while (getch() != ERR) {
    highlighted = !highlighted;
    for (int column = 23; column < 43; ++column) {
      cchar_t cell = shown[12][column - 1];
      if (highlighted) {
        wchar_t text[CCHARW_MAX] = {};
        attr_t attributes = 0;
        short pair = 0;
        getcchar(&cell, text, &attributes, &pair, nullptr);
        setcchar(&cell, text, attributes | A_REVERSE, pair, nullptr);
      }
      mvadd_wch(12, column - 1, &cell);
    }
    refresh();
  }
  endwin();
  return 0;
}
