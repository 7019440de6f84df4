/*
 * Runs a program under a wrapper script inside a private tmux server and turns what its pane shows
 * into cells that tests can check. TmuxPane writes the wrapper, starts the session, and sends keys
 * or sizes as tmux commands through runShell. On the way back, a raw capture goes through parseRaw
 * and parseCapture into a ShownScreen. Facts about the process itself come from files the wrapper
 * leaves in the pane's folder, which are polled until they appear or time runs out. Starting a
 * pane does not wait for its program, so a caller waits for a known picture before it types or
 * inspects.
 */
#include "e2e/tmux_driver.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace korvel::e2e {
namespace {

constexpr std::chrono::milliseconds kPollInterval{25};

// Picks the sequence length by the size of the code point, then spreads its bits six at a time
// over the continuation bytes. For example, U+2588 (█) takes the three-byte branch and gives E2 96
// 88.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The characters of the DEC line-drawing set that terminals show while
// shifted out.
char32_t decGraphic(char c) {
  switch (c) {
    case 'j':
      return U'┘';
    case 'k':
      return U'┐';
    case 'l':
      return U'┌';
    case 'm':
      return U'└';
    case 'n':
      return U'┼';
    case 'q':
      return U'─';
    case 't':
      return U'├';
    case 'u':
      return U'┤';
    case 'v':
      return U'┴';
    case 'w':
      return U'┬';
    case 'x':
      return U'│';
    case '0':
      return U'█';
    case 'a':
      return U'▒';
    case 'o':
      return U'⎺';
    case 's':
      return U'⎽';
    case '`':
      return U'◆';
    case '~':
      return U'·';
    // Other characters, such as a space, show as themselves even while shifted out. The cast keeps
    // a negative char from widening into a huge code point.
    default:
      return static_cast<unsigned char>(c);
  }
}

// Applies one colour sequence to the running pen, changing only the attributes it names. For
// example, "1;38;5;12" is split into 1, 38, 5, 12 and gives bold with foreground 12.
void applySgr(std::string_view parameters, ShownCell& pen) {
  std::vector<int> p;
  std::size_t start = 0;
  // The comparison includes the end so that an empty list still yields one part, read as 0: a bare
  // ESC [ m must reset the pen.
  while (start <= parameters.size()) {
    std::size_t end = parameters.find_first_of(";:", start);
    if (end == std::string_view::npos) end = parameters.size();
    const std::string_view part = parameters.substr(start, end - start);
    p.push_back(part.empty() ? 0 : std::stoi(std::string(part)));
    start = end + 1;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int n = p[i];
    if (n == 0) {
      pen = ShownCell{};
    } else if (n == 1) {
      pen.bold = true;
    } else if (n == 5) {
      pen.blink = true;
    } else if (n == 7) {
      pen.reverse = true;
    } else if (n == 22) {
      pen.bold = false;
    } else if (n == 25) {
      pen.blink = false;
    } else if (n == 27) {
      pen.reverse = false;
    } else if (n >= 30 && n <= 37) {
      pen.foreground = n - 30;
    } else if (n == 39) {
      pen.foreground = -1;
    } else if (n >= 40 && n <= 47) {
      pen.background = n - 40;
    } else if (n == 49) {
      pen.background = -1;
    } else if (n >= 90 && n <= 97) {
      // Bright colours follow the eight normal ones, so 97 becomes 97 - 90 + 8 = 15.
      pen.foreground = n - 90 + 8;
    } else if (n >= 100 && n <= 107) {
      pen.background = n - 100 + 8;
    } else if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (n == 38 ? pen.foreground : pen.background) = p[i + 2];
      // Steps over the 5 and the colour index; otherwise the loop would read that 5 as blink and
      // the index as another attribute.
      i += 2;
    } else if ((n == 38 || n == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      (n == 38 ? pen.foreground : pen.background) = 1000;  // direct colour
      // Steps over the 2 and the three colour components. The stored 1000 lies outside the palette
      // numbers, so a direct colour cannot pass for one of them.
      i += 4;
    }
  }
}

}  // namespace

// Every cell starts as a blank in the default colours, so whatever a capture leaves out reads as
// empty.
ShownScreen::ShownScreen(int width, int height)
    : width_(width),
      height_(height),
      cells_(static_cast<std::size_t>(width * height)) {}

const ShownCell& ShownScreen::at(int row, int column) const {
  if (row < 1 || row > height_ || column < 1 || column > width_) {
    throw std::out_of_range("cell outside the pane");
  }
  // Cells lie row by row. In an 80 x 25 pane, row 25, column 80 is index 24 * 80 + 79 = 1999, the
  // last of 2000.
  return cells_[static_cast<std::size_t>((row - 1) * width_ + column - 1)];
}

ShownCell& ShownScreen::at(int row, int column) {
  // Shares the bounds check of the const version. Casting const away is valid because this object
  // is not const here.
  return const_cast<ShownCell&>(std::as_const(*this).at(row, column));
}

// A negative `last` means the full width, so trailing blanks are part of the result. Positions
// outside the pane throw through at().
std::string ShownScreen::text(int row, int first, int last) const {
  if (last < 0) last = width_;
  std::string out;
  for (int column = first; column <= last; ++column) {
    appendUtf8(out, at(row, column).character);
  }
  return out;
}

bool ShownScreen::hasText(int row, int column, std::string_view utf8) const {
  // Answers false where at() would throw, so a condition can be polled while the pane is still too
  // small, such as row 24 of a 20-row pane.
  if (row < 1 || row > height_ || column < 1 || column > width_) return false;
  // Compares only the beginning of the rest of the row, so longer text that starts with `utf8`
  // matches too.
  return text(row, column).starts_with(utf8);
}

// Each row is searched on its own, so text that wraps onto the next row is not found.
bool ShownScreen::contains(std::string_view utf8) const {
  for (int row = 1; row <= height_; ++row) {
    if (text(row).find(utf8) != std::string::npos) return true;
  }
  return false;
}

std::string ShownScreen::dump() const {
  std::string out;
  for (int row = 1; row <= height_; ++row) {
    out += text(row);
    out += '\n';
  }
  return out;
}

ShownScreen parseCapture(std::string_view capture, int width, int height) {
  ShownScreen screen(width, height);
  // The pen and the shift state live outside the row handling, because a capture sets a colour
  // once and lets it run on over line feeds.
  ShownCell pen;
  bool shiftedOut = false;
  int row = 1;
  int column = 1;
  std::size_t i = 0;
  while (i < capture.size() && row <= height) {
    const auto byte = static_cast<unsigned char>(capture[i]);
    if (byte == 0x1B) {
      if (i + 1 < capture.size() && capture[i + 1] == '[') {
        // A control sequence ends at its first byte from 0x40 to 0x7E. Only those ending in 'm'
        // change the pen; others are skipped whole. An unfinished one moves `i` past the end and
        // stops the loop.
        std::size_t end = i + 2;
        while (end < capture.size() &&
               !(capture[end] >= 0x40 && capture[end] <= 0x7E)) {
          ++end;
        }
        if (end < capture.size() && capture[end] == 'm') {
          applySgr(capture.substr(i + 2, end - i - 2), pen);
        }
        i = end + 1;
      } else if (i + 2 < capture.size() && capture[i + 1] == '(') {
        // ESC ( 0 selects line drawing; any other set, such as ESC ( B, goes back to plain
        // characters.
        shiftedOut = capture[i + 2] == '0';
        i += 3;
      } else {
        i += 2;
      }
      continue;
    }
    if (byte == 0x0E || byte == 0x0F) {
      shiftedOut = byte == 0x0E;
      ++i;
      continue;
    }
    if (byte == '\n') {
      ++row;
      column = 1;
      ++i;
      continue;
    }
    char32_t c = byte;
    std::size_t length = 1;
    // The lead byte tells the length and holds the top bits; each following byte adds six. For
    // example, E2 94 8C gives 2, then 0x94, then U+250C (┌). The bounds check in the loop covers a
    // character cut off at the end.
    if (byte >= 0xF0) {
      c = byte & 0x07;
      length = 4;
    } else if (byte >= 0xE0) {
      c = byte & 0x0F;
      length = 3;
    } else if (byte >= 0xC0) {
      c = byte & 0x1F;
      length = 2;
    }
    for (std::size_t k = 1; k < length && i + k < capture.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(capture[i + k]) & 0x3F);
    }
    i += length;
    // Only ASCII is translated, since a character that arrived as UTF-8 already is what the
    // terminal shows.
    if (shiftedOut && c < 0x80) c = decGraphic(static_cast<char>(c));
    // Characters beyond the width are counted but dropped, as at() would throw for them.
    if (column <= width) {
      ShownCell& cell = screen.at(row, column);
      // The pen goes in first because it carries a blank of its own that would overwrite the
      // character.
      cell = pen;
      cell.character = c;
    }
    ++column;
  }
  return screen;
}

// Nothing is special to the shell inside single quotes except the quote itself, so each one closes
// the string, adds an escaped quote and reopens it: don't becomes 'don'\''t'. Empty text becomes
// '', which is still one word.
std::string shellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

CommandResult runShell(const std::string& command) {
  char outName[] = "/tmp/korvel-e2e-out-XXXXXX";
  char errName[] = "/tmp/korvel-e2e-err-XXXXXX";
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  // mkstemp is needed only to create files with unique names; the shell opens them again by name.
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
  // The parentheses make the redirections cover the whole command, even when it is a list of
  // several.
  const std::string full = "(" + command + ") >" + outName + " 2>" + errName;
  const int raw = std::system(full.c_str());
  CommandResult result;
  // If the shell could not be run at all, the status stays -1.
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  if (raw != -1 && WIFSIGNALED(raw)) result.status = 128 + WTERMSIG(raw);
  auto slurp = [](const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  result.out = slurp(outName);
  result.err = slurp(errName);
  std::remove(outName);
  std::remove(errName);
  return result;
}

bool tmuxAvailable() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

TmuxPane::TmuxPane(const std::vector<std::string>& command,
                   const Options& options)
    : width_(options.width), height_(options.height) {
  char folder[] = "/tmp/korvel-e2e-XXXXXX";
  if (mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = folder;
  // The process id and the folder's random suffix give each pane its own socket, so tests running
  // side by side do not reach each other's server.
  socket_ = "korvel-e2e-" + std::to_string(getpid()) + "-" +
            std::filesystem::path(folder_).filename().string();

  std::string program;
  // Each word is quoted and preceded by a space, so the list can follow the inner `sh` directly in
  // the script.
  for (const std::string& word : command) program += " " + shellQuote(word);
  const std::string wrapper = folder_ + "/wrapper.sh";
  {
    std::ofstream out(wrapper);
    // The inner shell writes its own pid and then execs the program, which keeps that pid. The
    // word `sh` after the quoted script becomes $0, leaving "$@" as exactly the program's words.
    // The status and stty output are written under temporary names and renamed, so a reader that
    // finds the final file finds it complete. An ignored SIGHUP is inherited through exec, which
    // is how `ignoreHangup` reaches the program.
    out << "#!/bin/sh\n"
        << "cd " << shellQuote(folder_) << " || exit 1\n"
        << "export TERM=" << shellQuote(options.term) << "\n"
        << "export LANG=" << shellQuote(options.locale)
        << " LC_ALL=" << shellQuote(options.locale)
        << "\n"
        // Survive the program's Ctrl-C and Ctrl-\ (whose core dump is not
        // wanted); the program itself gets the default actions back.
        << "trap : INT QUIT\n"
        << "ulimit -c 0\n"
        << (options.ignoreHangup ? "trap '' HUP\n" : "")
        << "echo BEFORE-PROGRAM\n"
        << "sh -c 'echo $$ > pid; exec \"$@\" 2> stderr.txt' sh" << program
        << "\n"
        << "echo $? > status.part && mv status.part status\n"
        << "stty -a > stty.part 2>&1; mv stty.part stty.txt\n"
        << "echo AFTER-PROGRAM\n"
        << (options.ignoreHangup ? "exit 0\n" : "exec sleep 600\n");
  }
  // tmux runs the wrapper by its path, so it must be executable. The block above has closed the
  // stream by now, so the script is fully written.
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  tmux("new-session -d -x " + std::to_string(width_) + " -y " +
       std::to_string(height_) + " " + shellQuote(wrapper));
}

TmuxPane::~TmuxPane() {
  // A program that failed to end is stopped by its own pid.
  if (auto pid = readFile("pid"); pid && !readFile("status")) {
    const int id = std::atoi(pid->c_str());
    // An empty pid file converts to 0, and kill with 0 would signal the test's own process group.
    if (id > 0) kill(id, SIGKILL);
  }
  // The server goes before the folder, since the wrapper and the program work inside it. The
  // error_code overload keeps a failed removal from throwing out of the destructor.
  killServer();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// Returns only standard output, so a failed command reads as an empty string. The empty
// configuration file keeps a user's own tmux settings out of the tests.
std::string TmuxPane::tmux(const std::string& arguments) const {
  // A server of its own, even when the tests run inside another tmux.
  return runShell("env -u TMUX tmux -L " + shellQuote(socket_) +
                  " -f /dev/null " + arguments)
      .out;
}

std::string TmuxPane::rawCapture() const {
  // The pane may have been resized since the start, so its size is part of
  // what is captured.
  return tmux("display -p '#{pane_width} #{pane_height}'") +
         tmux("capture-pane -p -e -N");
}

// Takes the size from the first line, such as "100 30", and parses the rest as rows. Empty output
// leaves the starting size and gives a blank screen.
ShownScreen TmuxPane::parseRaw(const std::string& raw) const {
  std::istringstream in(raw);
  int width = width_;
  int height = height_;
  in >> width >> height;
  const std::size_t lineEnd = raw.find('\n');
  const std::string_view rest = lineEnd == std::string::npos
                                    ? std::string_view()
                                    : std::string_view(raw).substr(lineEnd + 1);
  return parseCapture(rest, width, height);
}

ShownScreen TmuxPane::capture() const { return parseRaw(rawCapture()); }

bool TmuxPane::waitFor(const std::function<bool(const ShownScreen&)>& ready,
                       std::chrono::milliseconds timeout) const {
  // The terminal receives a redraw in pieces, so a screen that already
  // shows what is waited for may still be half drawn elsewhere.  It counts
  // only once two captures in a row agree.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string previous;
  for (;;) {
    std::string raw = rawCapture();
    // The comparison is on raw text, so a change of size or colour also counts as unsettled.
    // `ready` is called only on a settled picture.
    if (raw == previous && ready(parseRaw(raw))) return true;
    // The deadline is checked after the picture, so even a very short timeout examines one
    // capture.
    if (std::chrono::steady_clock::now() > deadline) return false;
    previous = std::move(raw);
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool TmuxPane::waitForText(int row, int column, std::string_view utf8) const {
  return waitFor([&](const ShownScreen& s) {
    return row <= s.height() && s.hasText(row, column, utf8);
  });
}

void TmuxPane::sendKey(const std::string& key) const {
  tmux("send-keys " + shellQuote(key));
}

void TmuxPane::sendKeys(const std::vector<std::string>& keys) const {
  std::string arguments = "send-keys";
  for (const std::string& key : keys) arguments += " " + shellQuote(key);
  tmux(arguments);
}

void TmuxPane::sendText(const std::string& text) const {
  // "--" ends the options, so that a text starting with "-" is typed too.
  tmux("send-keys -l -- " + shellQuote(text));
}

// Leaves width_ and height_ at the starting size; later captures ask tmux for the current one.
void TmuxPane::resize(int width, int height) const {
  tmux("resize-window -x " + std::to_string(width) + " -y " +
       std::to_string(height));
}

void TmuxPane::killServer() const { tmux("kill-server"); }

void TmuxPane::killPane() const { tmux("kill-pane"); }

// A missing file gives nullopt and an empty one an empty string; the waiting methods rely on the
// difference.
std::optional<std::string> TmuxPane::readFile(const std::string& name) const {
  std::ifstream in(folder_ + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Takes a file's existence as proof that it is complete, which holds for files the wrapper renames
// into place. The pid file is written directly, so programPid() has its own loop.
std::optional<std::string> TmuxPane::waitForFile(
    const std::string& name) const {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  for (;;) {
    if (auto content = readFile(name)) return content;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
}

int TmuxPane::programPid() const {
  // The shell creates the file before it writes the number and its line
  // feed: an empty or unfinished file is waited for like a missing one.
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  for (;;) {
    if (auto pid = readFile("pid"); pid && pid->ends_with('\n')) {
      return std::atoi(pid->c_str());
    }
    // -1 means a timeout and is no pid: kill would take it as every process the caller may signal.
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::optional<int> TmuxPane::waitForExit() const {
  auto status = waitForFile("status");
  if (!status) return std::nullopt;
  // The shell reports death by a signal as 128 + n, so SIGTERM (15) reads as 143.
  return std::atoi(status->c_str());
}

std::string TmuxPane::programStderr() const {
  // Does not wait, so the text is sure to be whole only after waitForExit() has returned a status.
  return readFile("stderr.txt").value_or("");
}

std::string TmuxPane::sttyAfterExit() const {
  // The wrapper writes this file after the status, so it needs a wait of its own even once the
  // exit is known.
  return waitForFile("stty.txt").value_or("");
}

bool TmuxPane::alternateScreenOn() const {
  return tmux("display -p '#{alternate_on}'").starts_with("1");
}

bool TmuxPane::cursorVisible() const {
  return tmux("display -p '#{cursor_flag}'").starts_with("1");
}

std::string restoreProblems(const TmuxPane& pane) {
  std::string problems;
  std::istringstream stty(pane.sttyAfterExit());
  bool canonical = false;
  bool echo = false;
  bool flowControl = false;
  for (std::string word; stty >> word;) {
    if (word.ends_with(';')) word.pop_back();
    // stty prints a disabled setting with a leading minus, so whole words are compared: "-icanon"
    // must not count as "icanon". If the file never came, all three settings are reported.
    canonical = canonical || word == "icanon";
    echo = echo || word == "echo";
    flowControl = flowControl || word == "ixon";
  }
  if (!canonical) problems += "the terminal is not in canonical mode; ";
  if (!echo) problems += "the terminal does not echo; ";
  if (!flowControl) problems += "Ctrl-S no longer pauses the terminal; ";
  // BEFORE-PROGRAM was printed on the normal screen before the program started, so seeing it
  // beside AFTER-PROGRAM shows that the earlier contents returned.
  if (!pane.waitFor([](const ShownScreen& s) {
        return s.contains("AFTER-PROGRAM") && s.contains("BEFORE-PROGRAM");
      })) {
    problems +=
        "the shell's screen did not come back:\n" + pane.capture().dump();
  }
  if (pane.alternateScreenOn()) problems += "the alternate screen is on; ";
  if (!pane.cursorVisible()) problems += "the cursor is hidden; ";
  return problems;
}

}  // namespace korvel::e2e
