#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/key.h"
#include "platform/screen.h"

namespace korvel {

// A terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) arrived while the
// program waited for a key. It unwinds like the end of input, so every
// screen lets it pass; the terminal is restored on the way out and the
// process then ends by that signal. (One that arrives at any other moment
// ends the program at once, the terminal restored all the same.)
class SignalReceived : public InputEnded {
 public:
  explicit SignalReceived(int signalNumber);
  int signalNumber() const { return signalNumber_; }

 private:
  int signalNumber_;
};

// The terminal cannot be used: its type is unknown or it cannot address
// the cursor.
class TerminalUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The key-model press for a code read from curses: a curses key code
// (KEY_UP and friends) or a character 1..255 already in code page 437.
// Nothing for codes that are no key of the model (NUL, mouse and resize
// events, unknown function keys).
//   KEY_UP -> 0,72   KEY_DC -> 0,83   KEY_F(1) -> 0,59   KEY_F(13) -> 0,84
//   '\n' -> 13       127 -> 8         KEY_BACKSPACE -> 8   'a' -> 'a'
std::optional<Key> keyFromCurses(int code);

// The press for a cursor or editing key with modifiers, by the name curses
// gives its code ("kUP5" is Ctrl-Up): the text-mode codes of its Ctrl or
// Alt form, or of the key itself with Shift alone. Nothing for other names.
//   "kUP5" -> 0,141   "kLFT3" -> 0,155   "kUP" and "kUP2" -> 0,72
std::optional<Key> modifiedKeyFromName(std::string_view name);

// The press for Alt with the character `code`, which a terminal sends as
// Escape followed by the character: the text-mode code of Alt with that
// key (letters in either case, digits, the keys beside them, Backspace,
// Tab, Enter, Escape). Nothing for other characters.
//   'q' and 'Q' -> 0,16   '1' -> 0,120   '=' -> 0,131
std::optional<Key> altKeyFromCharacter(int code);

// The fewest terminal rows the screens need. The grid has 25, but no
// screen puts anything to read on its last row: it only ever holds the
// background and, below the largest boxes, their shadow. A terminal of
// 24 rows shows rows 1 to 24 of the grid.
inline constexpr int kMinimumTerminalRows = kScreenRows - 1;

// The one-line request shown in a terminal of `columns` x `rows` too small
// for the screens; nothing for one of 80 x 24 or more.
//   80 x 23 -> "Please enlarge the window to 80 x 24 (now 80 x 23)"
//   79 x 24 -> "Please enlarge the window to 80 x 24 (now 79 x 24)"
std::optional<std::string> enlargeRequest(int columns, int rows);

// How many colours the terminal shows.
enum class ColorDepth {
  kMonochrome,  // no colours: attributes only
  kEight,       // eight colours: bright foregrounds as bold
  kSixteen,     // sixteen or more: bright foregrounds as colours 8..15
};

// The terminal's (ANSI) colour number for a text-mode palette colour 0..15:
// blue and red, cyan and brown trade places. 1 blue -> 4, 4 red -> 1,
// 3 cyan -> 6, 6 brown -> 3; 8..15 likewise plus 8 (12 light red -> 9).
int terminalColor(int paletteColor);

// How one cell is shown: colours as terminal colour numbers (-1: the
// terminal's default) and the attributes that carry the rest.
struct CellStyle {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// The style of a cell with palette `foreground` 0..31 (16 and up blink) on
// `background` 0..7. With eight colours a bright foreground is its base
// colour in bold (15 -> 7 bold). Without colours every cell is the
// terminal's own text, reversed where the background is blue (the
// highlight of menus and of the editing cursor) or light grey, so the
// highlight stays visible and no text is ever hidden.
CellStyle styleForCell(int foreground, int background, ColorDepth depth);

// The Console on a real terminal through ncursesw. The grid is shown
// before each wait for a key; the hardware cursor is hidden, the grid sits
// at the top left (a terminal of 24 rows shows all but its last row), and
// a terminal smaller than 80 x 24 shows a one-line request to enlarge it
// until it is large enough. Waiting blocks without
// polling. SIGINT, SIGTERM, SIGHUP and SIGQUIT make the wait throw
// SignalReceived; the end of input makes it throw InputEnded. At any other
// moment, such as a write to a device that does not take it, those signals
// end the program from their handler: the temporary file of a write in
// flight is removed, the terminal gets back the shell's modes and leaves
// the program's screen, and the process ends by the signal.
//
// At most one TerminalConsole exists at a time. Its constructor sets the
// locale from the environment (but keeps numbers in the C form) and takes
// over the terminal; its destructor gives the terminal back as it found it,
// on every path out of the program.
class TerminalConsole : public Console {
 public:
  // Throws TerminalUnavailable when the terminal cannot be used.
  TerminalConsole();
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

 protected:
  Key readKey() override;
  void soundBell() override;

 private:
  struct Terminal;
  std::unique_ptr<Terminal> terminal_;
};

// Runs `program` on a TerminalConsole and returns the process exit status,
// with the terminal restored before anything is reported:
//   0    the program returned;
//   1    the keyboard input ended, or the program failed (one line on
//        standard error);
//   2    standard input or output is not a terminal, or the terminal cannot
//        be used (one line on standard error);
// and after a SignalReceived the process ends by that signal (a shell sees
// 128 + its number), or returns 128 + its number should it survive.
int runOnTerminal(const std::function<void(Console&)>& program);

}  // namespace korvel
