// A small program on the real terminal backend alone: it draws a known
// pattern (box and block characters, every palette colour) and shows the
// last key it read, so that the end-to-end test can check what a terminal
// shows and which key codes arrive, independent of the application.
//   q      quit (status 0)
//   b      sound the bell
//   x      fail with an exception (status 1, terminal restored)
#include <stdexcept>
#include <string>

#include "platform/terminal_console.h"

namespace {

void drawPattern(korvel::Console& console) {
  console.setColors(7, 0);
  console.clearScreen();
  // Row 1: a box top and the three blocks, white on blue.
  console.setColors(15, 1);
  console.moveTo(1, 1);
  console.write("\xDA\xC4\xBF\xB3\xC0\xD9 \xDB\xDC\xDF");
  // Row 2: foreground 0..15 on black, one letter each, from column 1.
  for (int color = 0; color < 16; ++color) {
    console.setColors(color, 0);
    console.moveTo(2, color + 1);
    console.write(std::string(1, "0123456789abcdef"[color]));
  }
  // Row 3: background 0..7 under white.
  for (int color = 0; color < 8; ++color) {
    console.setColors(15, color);
    console.moveTo(3, color + 1);
    console.write(std::string(1, static_cast<char>('0' + color)));
  }
  // Row 4: a blinking light red X on cyan.
  console.setColors(12 + 16, 3);
  console.moveTo(4, 1);
  console.write("X");
  // The bottom-right corner.
  console.setColors(14, 4);
  console.moveTo(25, 80);
  console.write("Z");
}

void showKey(korvel::Console& console, const korvel::Key& key, int count) {
  console.setColors(7, 0);
  console.moveTo(24, 1);
  console.write("key " + std::to_string(key.character) + "," +
                std::to_string(key.scanCode) + " #" + std::to_string(count) +
                "          ");
}

}  // namespace

int main() {
  return korvel::runOnTerminal([](korvel::Console& console) {
    drawPattern(console);
    console.setColors(7, 0);
    console.moveTo(24, 1);
    console.write("ready");
    for (int count = 1;; ++count) {
      const korvel::Key key = console.waitForKey();
      if (key.is('q')) return;
      if (key.is('b')) console.bell();
      if (key.is('x')) throw std::runtime_error("probe failure on request");
      showKey(console, key, count);
    }
  });
}
