#include "platform/terminal_console.h"

#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/cp437.h"
#include "platform/file_system.h"

// Last, and without its function-like macros, so that names such as
// `erase`, `clear` and `move` stay free for the code above.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace korvel {
namespace {

// The signals that end the program. While the program waits for a key,
// each makes the wait return, and the program unwinds through its
// destructors, which give the terminal back; then the signal takes its
// ordinary course (Ctrl-\ still dumps core). At any other moment (a long
// computation, a write to a device that does not take it) the handler
// ends the program at once, by the async-signal-safe path of endAtOnce.
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP,
                                               SIGQUIT};

// The terminating signal that has arrived, 0 while none has. Signals are
// process-wide, so this one flag is too; the handler does nothing but set
// it, which is async-signal-safe. Constant-initialized, so reading it takes
// no initialization guard.
volatile std::sig_atomic_t& pendingSignal() {
  static constinit volatile std::sig_atomic_t signalNumber = 0;
  return signalNumber;
}

// 1 while the program waits for a key. The ending signals are then held
// back everywhere but in the wait itself, so a handler that sees 1 runs
// inside the wait and may leave the rest to the unwinding.
constinit volatile std::sig_atomic_t keysAwaited = 0;

// What ends the program from inside a handler: the terminal's modes as the
// shell had them, and the bytes that take the terminal out of the
// program's screen (attributes off, cursor shown, keypad and alternate
// screen left), as ending curses would. Filled while the ending signals
// are held back, so that a handler never reads them half-made.
constinit termios shellModes{};
constinit volatile std::sig_atomic_t shellModesSaved = 0;
constinit std::array<char, 512> resetSequence{};
constinit volatile std::sig_atomic_t resetLength = 0;

// Ends the program from inside a signal handler, with async-signal-safe
// calls only: removes any temporary file in flight, gives the terminal
// back, and ends by the signal's default action, so that the parent sees
// how the program ended.
void endAtOnce(int signalNumber) {
  removeTemporariesInFlight();
  const auto length = static_cast<std::size_t>(resetLength);
  for (std::size_t sent = 0; sent < length;) {
    const ssize_t n =
        ::write(STDOUT_FILENO, resetSequence.data() + sent, length - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  if (shellModesSaved != 0) tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
  struct sigaction ordinary {};
  ordinary.sa_handler = SIG_DFL;
  sigemptyset(&ordinary.sa_mask);
  sigaction(signalNumber, &ordinary, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signalNumber);
  _exit(128 + signalNumber);  // a signal whose default is to go on
}

void onEndingSignal(int signalNumber) {
  if (keysAwaited != 0) {
    if (pendingSignal() == 0) pendingSignal() = signalNumber;
    return;
  }
  endAtOnce(signalNumber);
}

// The handled ending signals, as a set.
sigset_t endingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : kEndingSignals) sigaddset(&set, signalNumber);
  return set;
}

// Holds the ending signals back while the program waits for a key (they
// are let in only inside the wait, atomically with it), so that none is
// lost between the check for one and the wait.
class KeyWait {
 public:
  KeyWait() {
    const sigset_t set = endingSignalSet();
    sigprocmask(SIG_BLOCK, &set, &previous_);
    keysAwaited = 1;
  }
  ~KeyWait() {
    keysAwaited = 0;
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
  }
  KeyWait(const KeyWait&) = delete;
  KeyWait& operator=(const KeyWait&) = delete;

 private:
  sigset_t previous_{};
};

// After so many reads in a row that found nothing although the terminal
// reported input, the input has ended (a closed or hung-up terminal is
// always readable and always empty).
constexpr int kMaxEmptyReads = 3;

// ESC alone is a key; the terminal's escape sequences arrive well within
// this many milliseconds.
constexpr int kEscapeDelayMs = 25;

// The text-mode code of the keypad's centre key (5 without Num Lock).
constexpr std::uint8_t kKeypadCentre = 76;

chtype acsGlyph(LineGlyph glyph) {
  using G = LineGlyph;
  switch (glyph) {
    case G::kUpperLeft:
      return ACS_ULCORNER;
    case G::kUpperRight:
      return ACS_URCORNER;
    case G::kLowerLeft:
      return ACS_LLCORNER;
    case G::kLowerRight:
      return ACS_LRCORNER;
    case G::kLeftTee:
      return ACS_LTEE;
    case G::kRightTee:
      return ACS_RTEE;
    case G::kTopTee:
      return ACS_TTEE;
    case G::kBottomTee:
      return ACS_BTEE;
    case G::kHorizontal:
      return ACS_HLINE;
    case G::kVertical:
      return ACS_VLINE;
    case G::kCross:
      return ACS_PLUS;
    case G::kBlock:
      return ACS_BLOCK;
    case G::kCheckerboard:
      return ACS_CKBOARD;
    case G::kScanLine1:
      return ACS_S1;
    case G::kScanLine9:
      return ACS_S9;
    case G::kDiamond:
      return ACS_DIAMOND;
    case G::kDegree:
      return ACS_DEGREE;
    case G::kPlusMinus:
      return ACS_PLMINUS;
    case G::kBullet:
      return ACS_BULLET;
    case G::kArrowLeft:
      return ACS_LARROW;
    case G::kArrowRight:
      return ACS_RARROW;
    case G::kArrowUp:
      return ACS_UARROW;
    case G::kArrowDown:
      return ACS_DARROW;
    case G::kLessEqual:
      return ACS_LEQUAL;
    case G::kGreaterEqual:
      return ACS_GEQUAL;
    case G::kPi:
      return ACS_PI;
    case G::kSterling:
      return ACS_STERLING;
    case G::kNone:
      break;
  }
  return ' ';
}

// How one code page 437 byte is put on this terminal: as a Unicode
// character, or (without UTF-8) as a line-drawing or ASCII character.
struct Glyph {
  wchar_t wide = 0;  // 0: use `narrow`
  chtype narrow = ' ';
};

bool localeIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

}  // namespace

SignalReceived::SignalReceived(int signalNumber)
    : InputEnded("ended by signal " + std::to_string(signalNumber)),
      signalNumber_(signalNumber) {}

std::optional<Key> keyFromCurses(int code) {
  struct Mapping {
    int code;
    Key key;
  };
  static constexpr Mapping kNamedKeys[] = {
      // Cursor keys, with their shifted and keypad forms, which a text-mode
      // keyboard reports alike.
      {KEY_UP, keys::up},
      {KEY_SR, keys::up},
      {KEY_DOWN, keys::down},
      {KEY_SF, keys::down},
      {KEY_LEFT, keys::left},
      {KEY_SLEFT, keys::left},
      {KEY_RIGHT, keys::right},
      {KEY_SRIGHT, keys::right},
      {KEY_HOME, Key::extended(keys::kHome)},
      {KEY_SHOME, Key::extended(keys::kHome)},
      {KEY_A1, Key::extended(keys::kHome)},
      {KEY_FIND, Key::extended(keys::kHome)},
      {KEY_END, Key::extended(keys::kEnd)},
      {KEY_SEND, Key::extended(keys::kEnd)},
      {KEY_C1, Key::extended(keys::kEnd)},
      {KEY_SELECT, Key::extended(keys::kEnd)},
      {KEY_PPAGE, Key::extended(keys::kPageUp)},
      {KEY_SPREVIOUS, Key::extended(keys::kPageUp)},
      {KEY_A3, Key::extended(keys::kPageUp)},
      {KEY_NPAGE, Key::extended(keys::kPageDown)},
      {KEY_SNEXT, Key::extended(keys::kPageDown)},
      {KEY_C3, Key::extended(keys::kPageDown)},
      {KEY_IC, keys::insert},
      {KEY_SIC, keys::insert},
      {KEY_DC, keys::del},
      {KEY_SDC, keys::del},
      {KEY_BTAB, Key::extended(keys::kShiftTab)},
      // Enter as carriage return whatever the terminal sends.
      {'\r', keys::enter},
      {'\n', keys::enter},
      {KEY_ENTER, keys::enter},
      // Backspace as BS, whether the terminal sends BS or DEL.
      {8, keys::backspace},
      {127, keys::backspace},
      {KEY_BACKSPACE, keys::backspace},
  };
  for (const Mapping& m : kNamedKeys) {
    if (m.code == code) return m.key;
  }

  // Function keys. Terminals report the shifted, control and alt forms as
  // F13..F24, F25..F36 and F49..F60; each group of twelve takes the
  // text-mode codes of its group (F1..F10 59..68, F11 and F12 133 and 134).
  struct FunctionGroup {
    int firstCurses;   // curses number of the group's F1
    int firstTen;      // scan code of the group's F1 (F1..F10 in a row)
    int elevenTwelve;  // scan code of the group's F11 (F12 next)
  };
  static constexpr FunctionGroup kFunctionGroups[] = {
      {1, 59, 133},    // F1
      {13, 84, 135},   // shift-F1
      {25, 94, 137},   // ctrl-F1
      {49, 104, 139},  // alt-F1
  };
  for (const FunctionGroup& g : kFunctionGroups) {
    int n = code - KEY_F(g.firstCurses);  // 0..11 within the group
    if (n >= 0 && n < 10)
      return Key::extended(static_cast<std::uint8_t>(g.firstTen + n));
    if (n >= 10 && n < 12) {
      return Key::extended(static_cast<std::uint8_t>(g.elevenTwelve + n - 10));
    }
  }

  // Every other character stands for itself; NUL would read as the start
  // of an extended key and is dropped.
  if (code > 0 && code < 256)
    return Key::plain(static_cast<std::uint8_t>(code));

  // The keypad's centre key, and cursor keys with Ctrl or Alt, which
  // curses numbers as the terminal's description lists them.
  if (code == KEY_B2) return Key::extended(kKeypadCentre);
  if (code >= KEY_MIN) {
    if (const char* name = keyname(code)) return modifiedKeyFromName(name);
  }
  return std::nullopt;
}

std::optional<Key> modifiedKeyFromName(std::string_view name) {
  struct CursorKey {
    std::string_view name;  // without the "k" and the modifier digit
    std::uint8_t plain;
    std::uint8_t control;
    std::uint8_t alt;
  };
  static constexpr CursorKey kCursorKeys[] = {
      {"UP", keys::kUp, 141, 152},      {"DN", keys::kDown, 145, 160},
      {"LFT", keys::kLeft, 115, 155},   {"RIT", keys::kRight, 116, 157},
      {"HOM", keys::kHome, 119, 151},   {"END", keys::kEnd, 117, 159},
      {"PRV", keys::kPageUp, 132, 153}, {"NXT", keys::kPageDown, 118, 161},
      {"IC", keys::kInsert, 146, 162},  {"DC", keys::kDelete, 147, 163},
  };
  if (!name.starts_with('k')) return std::nullopt;
  name.remove_prefix(1);
  // The digit is 1 + Shift (1) + Alt (2) + Ctrl (4); none means Shift.
  int modifiers = 1;
  if (!name.empty() && name.back() >= '2' && name.back() <= '8') {
    modifiers = name.back() - '1';
    name.remove_suffix(1);
  }
  for (const CursorKey& k : kCursorKeys) {
    if (k.name != name) continue;
    if ((modifiers & 2) != 0) return Key::extended(k.alt);
    if ((modifiers & 4) != 0) return Key::extended(k.control);
    return Key::extended(k.plain);
  }
  return std::nullopt;
}

std::optional<Key> altKeyFromCharacter(int code) {
  // Scan codes of the keyboard's rows, left to right.
  static constexpr std::string_view kTopRow = "qwertyuiop[]";     // 16..27
  static constexpr std::string_view kHomeRow = "asdfghjkl;'`";    // 30..41
  static constexpr std::string_view kBottomRow = "\\zxcvbnm,./";  // 43..53
  static constexpr std::string_view kDigits = "1234567890-=";     // 120..131
  if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
  if (code <= 0 || code >= 0x80) return std::nullopt;
  const char c = static_cast<char>(code);
  const auto in = [c](std::string_view row, int first) -> std::optional<Key> {
    const std::size_t at = row.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    return Key::extended(
        static_cast<std::uint8_t>(first + static_cast<int>(at)));
  };
  if (auto key = in(kTopRow, 16)) return key;
  if (auto key = in(kHomeRow, 30)) return key;
  if (auto key = in(kBottomRow, 43)) return key;
  if (auto key = in(kDigits, 120)) return key;
  switch (code) {
    case keys::kEscape:
      return Key::extended(1);
    case keys::kBackspace:
    case 127:
      return Key::extended(14);
    case keys::kTab:
      return Key::extended(165);
    case '\r':
    case '\n':
      return Key::extended(28);
    default:
      return std::nullopt;
  }
}

std::optional<std::string> enlargeRequest(int columns, int rows) {
  if (columns >= kScreenColumns && rows >= kMinimumTerminalRows) {
    return std::nullopt;
  }
  return "Please enlarge the window to " + std::to_string(kScreenColumns) +
         " x " + std::to_string(kMinimumTerminalRows) + " (now " +
         std::to_string(columns) + " x " + std::to_string(rows) + ")";
}

int terminalColor(int paletteColor) {
  static constexpr int kBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kBase[paletteColor & 7] + (paletteColor & 8);
}

CellStyle styleForCell(int foreground, int background, ColorDepth depth) {
  CellStyle style;
  style.blink = (foreground & 16) != 0;
  const int color = foreground & 15;
  background &= 7;
  switch (depth) {
    case ColorDepth::kSixteen:
      style.foreground = terminalColor(color);
      style.background = terminalColor(background);
      break;
    case ColorDepth::kEight:
      style.foreground = terminalColor(color & 7);
      style.background = terminalColor(background);
      style.bold = color >= 8;
      break;
    case ColorDepth::kMonochrome:
      style.reverse = background == 1 || background == 7;
      break;
  }
  return style;
}

// The curses session and everything it changed, held so that all of it is
// given back in the destructor, also when the constructor fails half-way.
struct TerminalConsole::Terminal {
  SCREEN* screen = nullptr;
  std::array<struct sigaction, kEndingSignals.size()> oldActions{};
  std::array<bool, kEndingSignals.size()> handled{};
  sigset_t oldMask{};
  bool signalsTaken = false;

  ColorDepth depth = ColorDepth::kMonochrome;
  std::array<Glyph, 256> glyphs{};
  // Colour pairs, made on first use: terminal foreground 0..15 x
  // background 0..7. 0 means not made yet (pair 0 is the terminal's own).
  std::array<short, 16 * 8> pairs{};
  int nextPair = 1;
  bool utf8 = false;
  bool cursorHidden = false;
  bool tooSmall = false;
  int shownRows = -1;
  int shownColumns = -1;
  // The grid as it was last put into curses' screen, while curses' screen
  // still holds it (`drawnValid`). Only cells that differ from it are put
  // again: styling and converting all 2000 cells before every wait for a
  // key costs far more than comparing them, and a long paste waits once per
  // character. Anything that changes curses' screen behind this copy (the
  // request to enlarge, a resize) makes the next picture a whole one.
  Screen drawn;
  bool drawnValid = false;

  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() {
    if (screen != nullptr) {
      endwin();
      delscreen(screen);
    }
    // The screen is left: a handler from here on only restores the modes.
    resetLength = 0;
    releaseSignals();
  }

  // Installs the handlers of the ending signals (except those the caller
  // ignores, as nohup does) and holds them and SIGWINCH back, so that the
  // terminal is set up whole before a handler can give it back; the shell's
  // terminal modes are saved first. SIGWINCH stays held back everywhere
  // but in the wait for input.
  void takeSignals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signalNumber : kEndingSignals) sigaddset(&blocked, signalNumber);
    sigaddset(&blocked, SIGWINCH);
    sigprocmask(SIG_BLOCK, &blocked, &oldMask);
    signalsTaken = true;
    if (tcgetattr(STDIN_FILENO, &shellModes) == 0) shellModesSaved = 1;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      struct sigaction current {};
      sigaction(kEndingSignals[i], nullptr, &current);
      if ((current.sa_flags & SA_SIGINFO) == 0 &&
          current.sa_handler == SIG_IGN) {
        continue;
      }
      struct sigaction action {};
      action.sa_handler = onEndingSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = 0;
      handled[i] = sigaction(kEndingSignals[i], &action, &oldActions[i]) == 0;
    }
  }

  // Once the terminal is set up: keeps the bytes that leave the program's
  // screen, then lets the ending signals in.
  void letSignalsIn() {
    std::size_t length = 0;
    for (const char* capability : {"sgr0", "op", "cnorm", "rmkx", "rmcup"}) {
      const char* text = tigetstr(const_cast<char*>(capability));
      if (text == nullptr || text == reinterpret_cast<char*>(-1)) continue;
      const std::size_t size = std::strlen(text);
      if (length + size > resetSequence.size()) break;
      std::memcpy(resetSequence.data() + length, text, size);
      length += size;
    }
    resetLength = static_cast<std::sig_atomic_t>(length);
    // Those the caller itself held back stay held back.
    sigset_t set = endingSignalSet();
    for (int signalNumber : kEndingSignals) {
      if (sigismember(&oldMask, signalNumber) == 1) {
        sigdelset(&set, signalNumber);
      }
    }
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
  }

  // Puts the handlers and the signal mask back. A signal still pending then
  // takes its ordinary course, now that the terminal is restored.
  void releaseSignals() {
    if (!signalsTaken) return;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      if (handled[i]) sigaction(kEndingSignals[i], &oldActions[i], nullptr);
    }
    shellModesSaved = 0;
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    signalsTaken = false;
  }

  void chooseGlyphs() {
    utf8 = localeIsUtf8();
    for (std::size_t c = 0; c < glyphs.size(); ++c) {
      const auto byte = static_cast<std::uint8_t>(c);
      const auto wide = static_cast<wchar_t>(unicodeFromCp437(byte));
      // A character the locale would show double-wide (or not at all)
      // would shift the rest of its row; it takes the narrow form.
      if (utf8 && wcwidth(wide) == 1) {
        glyphs[c].wide = wide;
      } else if (LineGlyph g = lineGlyphFromCp437(byte);
                 g != LineGlyph::kNone) {
        glyphs[c].narrow = acsGlyph(g);
      } else {
        glyphs[c].narrow = static_cast<chtype>(asciiFromCp437(byte));
      }
    }
  }

  void chooseColors() {
    if (!has_colors() || start_color() == ERR || COLORS < 8 ||
        COLOR_PAIRS < 2) {
      depth = ColorDepth::kMonochrome;
    } else {
      depth = COLORS >= 16 ? ColorDepth::kSixteen : ColorDepth::kEight;
    }
    // Pair 0, used for what lies outside the 80 x 25 grid, for the request
    // to enlarge the window and when no pair is left, is the terminal's own
    // colours rather than curses' white on black. Otherwise the area beside
    // the grid in a larger window would be black or not depending on
    // whether the first picture came before or after a resize.
    if (has_colors()) use_default_colors();
  }

  // The pair for terminal colours `foreground` on `background`, made on
  // first use; 0 when the terminal has no pair left.
  short pairFor(int foreground, int background) {
    auto& pair = pairs[static_cast<std::size_t>(foreground * 8 + background)];
    if (pair == 0 && nextPair < COLOR_PAIRS) {
      const auto made = static_cast<short>(nextPair);
      if (init_pair(made, static_cast<short>(foreground),
                    static_cast<short>(background)) == OK) {
        pair = made;
        ++nextPair;
      }
    }
    return pair;
  }

  void drawCell(int row, int column, const Cell& cell) {
    CellStyle style = styleForCell(cell.foreground, cell.background, depth);
    short pair = 0;
    if (depth != ColorDepth::kMonochrome) {
      pair = pairFor(style.foreground, style.background);
      if (pair == 0) {
        // Out of colour pairs: the terminal's own colours, with the
        // highlight kept visible.
        style.reverse = styleForCell(cell.foreground, cell.background,
                                     ColorDepth::kMonochrome)
                            .reverse;
      }
    }
    attr_t attributes = A_NORMAL;
    if (style.bold) attributes |= A_BOLD;
    if (style.blink) attributes |= A_BLINK;
    if (style.reverse) attributes |= A_REVERSE;

    const Glyph& glyph = glyphs[cell.character];
    // Writing the bottom-right cell reports an error (the cursor cannot
    // move on) although the cell is written, so results are not checked.
    if (glyph.wide != 0) {
      const wchar_t text[2] = {glyph.wide, L'\0'};
      cchar_t shown{};
      setcchar(&shown, text, attributes, pair, nullptr);
      mvwadd_wch(stdscr, row - 1, column - 1, &shown);
    } else {
      mvwaddch(
          stdscr, row - 1, column - 1,
          glyph.narrow | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
    }
  }

  // Shows the grid, or the request to enlarge a terminal that is too small
  // for it, and sends what changed. A terminal one row short shows the
  // grid's rows 1 to 24.
  void present(const Screen& grid, int cursorRow, int cursorColumn) {
    const int rows = getmaxy(stdscr);
    const int columns = getmaxx(stdscr);
    const std::optional<std::string> request = enlargeRequest(columns, rows);
    const bool small = request.has_value();
    if (small) {
      if (!tooSmall || rows != shownRows || columns != shownColumns) {
        werase(stdscr);
        mvwaddnstr(stdscr, 0, 0, request->c_str(), columns);
      }
      drawnValid = false;
    } else {
      if (tooSmall) werase(stdscr);
      // A window of another size shows other rows of the grid (24 or 25).
      if (tooSmall || rows != shownRows || columns != shownColumns) {
        drawnValid = false;
      }
      const int lastRow = std::min(rows, kScreenRows);
      for (int row = 1; row <= lastRow; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
          const Cell& cell = grid.at(row, column);
          if (!drawnValid || !(cell == drawn.at(row, column))) {
            drawCell(row, column, cell);
          }
        }
      }
      drawn = grid;
      drawnValid = true;
      if (!cursorHidden && Screen::contains(cursorRow, cursorColumn) &&
          cursorRow <= lastRow) {
        wmove(stdscr, cursorRow - 1, cursorColumn - 1);
      }
    }
    tooSmall = small;
    shownRows = rows;
    shownColumns = columns;
    wnoutrefresh(stdscr);
    doupdate();
  }

  // After an Escape: a terminal sends Alt with a key as Escape and the key
  // at once, so a character already waiting makes the two one Alt press.
  // Anything else waiting is left for the next read.
  Key escapeOrAlt() {
    wint_t next = 0;
    const int kind = wget_wch(stdscr, &next);
    if (kind == OK) {
      if (auto alt = altKeyFromCharacter(static_cast<int>(next))) return *alt;
      unget_wch(static_cast<wchar_t>(next));
    } else if (kind == KEY_CODE_YES) {
      ungetch(static_cast<int>(next));
    }
    return keys::escape;
  }

  // Blocks until standard input has something to read (true) or a signal
  // arrived (false). The blocked signals are let in only here, atomically
  // with the wait.
  bool waitForInput() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (ppoll(&input, 1, nullptr, &oldMask) < 0) {
      if (errno == EINTR) return false;
      throw InputEnded("waiting for the keyboard failed");
    }
    if ((input.revents & POLLNVAL) != 0) {
      throw InputEnded("the keyboard is closed");
    }
    return true;
  }
};

TerminalConsole::TerminalConsole() : terminal_(std::make_unique<Terminal>()) {
  // Characters from the environment's locale; numbers always in the C form,
  // so that no decimal comma reaches a screen or a circuit file.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");

  Terminal& t = *terminal_;
  pendingSignal() = 0;
  t.takeSignals();

  const char* type = std::getenv("TERM");
  t.screen = newterm(nullptr, stdout, stdin);
  if (t.screen == nullptr) {
    throw TerminalUnavailable(
        type == nullptr || *type == '\0'
            ? std::string("the terminal type is not set (TERM)")
            : "unknown terminal type '" + std::string(type) + "'");
  }
  set_term(t.screen);
  // Without cursor addressing the screens cannot be drawn.
  const char* cursorAddress = tigetstr(const_cast<char*>("cup"));
  if (cursorAddress == nullptr ||
      cursorAddress == reinterpret_cast<char*>(-1)) {
    throw TerminalUnavailable("the terminal type '" +
                              std::string(type == nullptr ? "" : type) +
                              "' cannot position the cursor");
  }

  cbreak();  // keys one by one; Ctrl-C, Ctrl-Z and Ctrl-\ stay signals
  // Ctrl-S and Ctrl-Q are keys too, not the terminal's pause and resume: a
  // Ctrl-S would otherwise freeze the screen until Ctrl-Q. The shell gets
  // its own modes back when the program ends.
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) def_prog_mode();
  }
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  nodelay(stdscr, TRUE);  // reads never block: the wait is waitForInput
  set_escdelay(kEscapeDelayMs);
  typeahead(-1);  // every screen is drawn in full, even while keys queue
  t.cursorHidden = curs_set(0) != ERR;
  leaveok(stdscr, t.cursorHidden ? TRUE : FALSE);
  t.chooseColors();
  t.chooseGlyphs();
  werase(stdscr);
  t.letSignalsIn();
}

TerminalConsole::~TerminalConsole() = default;

Key TerminalConsole::readKey() {
  Terminal& t = *terminal_;
  const KeyWait wait;
  t.present(screen(), cursorRow(), cursorColumn());
  int emptyReads = 0;
  bool inputReported = false;
  for (;;) {
    if (const int signalNumber = pendingSignal(); signalNumber != 0) {
      throw SignalReceived(signalNumber);
    }
    wint_t read = 0;
    const int kind = wget_wch(stdscr, &read);
    if (kind == ERR) {
      if (inputReported && ++emptyReads >= kMaxEmptyReads) {
        throw InputEnded("the keyboard input ended");
      }
      inputReported = t.waitForInput();
      continue;
    }
    emptyReads = 0;
    inputReported = false;

    int code = -1;
    if (kind == KEY_CODE_YES) {
      if (read == KEY_RESIZE) {
        clearok(curscr, TRUE);  // the terminal may have mangled its content
        t.drawnValid = false;   // and curses may have cut its own screen
        t.present(screen(), cursorRow(), cursorColumn());
        continue;
      }
      code = static_cast<int>(read);
    } else if (read < 0x80) {
      code = static_cast<int>(read);
    } else if (t.utf8) {
      if (auto c = cp437FromUnicode(static_cast<char32_t>(read))) code = *c;
    }
    std::optional<Key> key = keyFromCurses(code);
    if (kind == OK && code == keys::kEscape) key = t.escapeOrAlt();
    // Keys typed while the screen cannot be seen are dropped.
    if (t.tooSmall) continue;
    if (key) return *key;
  }
}

void TerminalConsole::soundBell() { beep(); }

namespace {

// Ends the process by `signalNumber` with its default action, so that the
// parent sees how it ended.
void endBySignal(int signalNumber) {
  std::fflush(nullptr);
  std::signal(signalNumber, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signalNumber);
}

}  // namespace

int runOnTerminal(const std::function<void(Console&)>& program) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs("korvel: standard input and output must be a terminal\n",
               stderr);
    return 2;
  }
  int signalNumber = 0;
  int status = 0;
  std::string failure;
  try {
    TerminalConsole console;
    try {
      program(console);
    } catch (const SignalReceived& signal) {
      signalNumber = signal.signalNumber();
    } catch (const InputEnded& ended) {
      status = 1;
      failure = ended.what();
    } catch (const std::exception& error) {
      status = 1;
      failure = error.what();
    } catch (...) {
      status = 1;
      failure = "unexpected failure";
    }
  } catch (const TerminalUnavailable& unavailable) {
    std::fprintf(stderr, "korvel: %s\n", unavailable.what());
    return 2;
  }
  // The console is gone: the terminal is as it was before the program.
  if (signalNumber != 0) {
    endBySignal(signalNumber);
    return 128 + signalNumber;
  }
  if (!failure.empty()) std::fprintf(stderr, "korvel: %s\n", failure.c_str());
  return status;
}

}  // namespace korvel
