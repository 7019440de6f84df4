#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::e2e {

// One cell of a terminal pane as tmux shows it. Colours are terminal colour
// numbers (0..7, bright 8..15), -1 the terminal's default.
struct ShownCell {
  char32_t character = U' ';
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// A captured pane, rows and columns counted from 1 as the program does.
class ShownScreen {
 public:
  ShownScreen(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  const ShownCell& at(int row, int column) const;
  ShownCell& at(int row, int column);
  // The characters of `row` from `first` to `last` (inclusive) as UTF-8.
  std::string text(int row, int first = 1, int last = -1) const;
  // Whether `utf8` stands at `row`, `column`.
  bool hasText(int row, int column, std::string_view utf8) const;
  // Whether some row holds `utf8`.
  bool contains(std::string_view utf8) const;
  // The whole pane as text, for failure messages.
  std::string dump() const;

 private:
  int width_;
  int height_;
  std::vector<ShownCell> cells_;
};

// Reads the output of `tmux capture-pane -p -e -N` for a pane of the given
// size: UTF-8 text with SGR colour sequences (whose state runs on from line
// to line) and shift-out / shift-in around line-drawing characters.
ShownScreen parseCapture(std::string_view capture, int width, int height);

// The result of a shell command: its exit status (128 + n after signal n)
// and what it wrote.
struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};
CommandResult runShell(const std::string& command);

// `text` quoted for the shell.
std::string shellQuote(std::string_view text);

// Whether tmux can be run here.
bool tmuxAvailable();

// A program running in a tmux pane on a server of its own, in a folder of
// its own. A small wrapper script starts it: it prints BEFORE-PROGRAM, runs
// the program (its pid in the file "pid", standard error in "stderr.txt"),
// writes the exit status to "status" and `stty -a` to "stty.txt", prints
// AFTER-PROGRAM and then idles, so that the pane and its terminal state can
// still be inspected after the program ended.
class TmuxPane {
 public:
  struct Options {
    int width = 80;
    int height = 25;
    std::string term = "tmux-256color";
    std::string locale = "C.UTF-8";
    // The wrapper (and so the program) ignores SIGHUP and ends with the
    // program instead of idling.
    bool ignoreHangup = false;
  };

  TmuxPane(const std::vector<std::string>& command, const Options& options);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // The folder the program runs in, where it writes its files.
  const std::string& folder() const { return folder_; }

  ShownScreen capture() const;
  // Polls the pane until `ready` holds for it and the picture has settled
  // (two captures in a row agree); false after `timeout`.
  bool waitFor(const std::function<bool(const ShownScreen&)>& ready,
               std::chrono::milliseconds timeout = kTimeout) const;
  bool waitForText(int row, int column, std::string_view utf8) const;

  // Keys by tmux name ("Up", "F1", "C-c", "Enter").
  void sendKey(const std::string& key) const;
  // Several keys by tmux name in one command, so that they arrive together.
  void sendKeys(const std::vector<std::string>& keys) const;
  // Literal text.
  void sendText(const std::string& text) const;
  void resize(int width, int height) const;
  // Ends the tmux server: the pane's terminal hangs up.
  void killServer() const;
  // Closes the pane, as a user closing the window does.
  void killPane() const;

  // The program's pid, waited for.
  int programPid() const;
  // The program's exit status, waited for; nothing after the timeout.
  std::optional<int> waitForExit() const;
  std::string programStderr() const;
  // `stty -a` of the pane's terminal after the program ended.
  std::string sttyAfterExit() const;
  // tmux's view of the pane: the alternate screen and the cursor.
  bool alternateScreenOn() const;
  bool cursorVisible() const;

  static constexpr std::chrono::milliseconds kTimeout{10000};

 private:
  std::string tmux(const std::string& arguments) const;
  // The pane's size on a line of its own, then its cells with attributes.
  std::string rawCapture() const;
  ShownScreen parseRaw(const std::string& raw) const;
  std::optional<std::string> readFile(const std::string& name) const;
  std::optional<std::string> waitForFile(const std::string& name) const;

  std::string socket_;
  std::string folder_;
  int width_;
  int height_;
};

// What is wrong with the pane's terminal after the program ended (empty
// when nothing is): canonical mode, echo and Ctrl-S/Ctrl-Q flow control
// back on, the shell's screen
// (BEFORE-PROGRAM, AFTER-PROGRAM) back from the alternate screen, the cursor
// visible.
std::string restoreProblems(const TmuxPane& pane);

}  // namespace korvel::e2e
