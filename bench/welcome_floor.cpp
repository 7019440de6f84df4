// The floor for the start-up figure: the least an ncursesw program does to
// show KORVEL's welcome screen. It takes the same 80 x 25 cells (characters
// and colours) from the welcome screen's drawing code, puts them on the
// terminal with plain curses calls, and waits for a key.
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
  short pairs[16][8] = {};
  short next = 1;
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
      cchar_t shown{};
      setcchar(&shown, text, A_NORMAL, pair, nullptr);
      mvadd_wch(row - 1, column - 1, &shown);
    }
  }
  refresh();
  getch();
  endwin();
  return 0;
}
