// Measures KORVEL as a user's terminal sees it, through a pseudo-terminal
// of 80 x 25:
//   - the time from exec to the welcome screen drawn, beside a floor
//     program that draws the same screen with plain ncursesw;
//   - the time from a key to the end of the screen update it causes, over a
//     scripted session, and the bytes sent for each kind of key;
//   - the bytes of a whole typical run: a Butterworth prototype written as a
//     Touchstone file, then its bandpass as a PSPICE file, in a folder of
//     its own;
//   - peak resident memory and CPU while idle at a prompt and at the file
//     name field.
//
// A screen counts as drawn when the program has gone back to waiting for
// the keyboard (blocked in read or poll on standard input, as
// /proc/<pid>/syscall tells) with nothing left unread on the terminal; its
// time is that of the last byte that arrived before.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kPatience{10};

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

[[noreturn]] void fail(const std::string& why) {
  throw std::runtime_error(why);
}

// A program on the slave side of a fresh pseudo-terminal.
struct Child {
  pid_t pid = -1;
  int master = -1;
  Clock::time_point started;
  std::string output;  // every byte the program sent to the terminal
  Clock::time_point lastByte;
  bool hungUp = false;
};

// Starts `program` in `folder` (the current one when empty).
Child spawn(const std::string& program, const std::string& term,
            const std::string& folder = "") {
  Child child;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  child.started = Clock::now();
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid < 0) fail("forkpty failed");
  if (child.pid == 0) {
    setenv("TERM", term.c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LANG", "C.UTF-8", 1);
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  child.lastByte = child.started;
  return child;
}

// Reads whatever the program sent within `wait`; false once the terminal
// has hung up (the program closed it or ended).
bool pump(Child& child, std::chrono::microseconds wait) {
  if (child.hungUp) return false;
  pollfd fd{child.master, POLLIN, 0};
  const timespec timeout{0, static_cast<long>(wait.count() * 1000)};
  const int ready = ppoll(&fd, 1, &timeout, nullptr);
  if (ready <= 0) return true;
  char buffer[65536];
  const ssize_t got = read(child.master, buffer, sizeof buffer);
  if (got > 0) {
    child.lastByte = Clock::now();
    child.output.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  child.hungUp = true;
  return false;
}

bool nothingPending(const Child& child) {
  pollfd fd{child.master, POLLIN, 0};
  return poll(&fd, 1, 0) == 0;
}

std::string readProc(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether the program is blocked waiting for its keyboard: in read on
// standard input, or in one of the poll calls.
bool waitingForKeyboard(pid_t pid) {
  std::istringstream in(readProc(pid, "syscall"));
  long number = -1;
  if (!(in >> number)) return false;  // "running", or gone
  std::string firstArgument;
  in >> firstArgument;
  if (number == SYS_read) return firstArgument == "0x0";
  return number == SYS_ppoll || number == SYS_pselect6
#ifdef SYS_poll
         || number == SYS_poll || number == SYS_select
#endif
      ;
}

long field(const std::string& status, const std::string& name) {
  const std::size_t at = status.find(name + ":");
  if (at == std::string::npos) return -1;
  return std::atol(status.c_str() + at + name.size() + 1);
}

// Context switches: a process that goes to sleep switches voluntarily.
struct Activity {
  long voluntary = 0;
  long involuntary = 0;
  long long cpuNanoseconds = 0;
  // Time spent ready to run but waiting for a CPU: on a loaded machine,
  // the part of a key's latency that is not the program's doing.
  long long runQueueNanoseconds = 0;
};

// The driver's own CPU and run-queue times.
Activity ownActivity() {
  Activity a;
  std::ifstream schedstat("/proc/self/schedstat");
  schedstat >> a.cpuNanoseconds >> a.runQueueNanoseconds;
  return a;
}

Activity activity(pid_t pid) {
  const std::string status = readProc(pid, "status");
  Activity a;
  a.voluntary = field(status, "voluntary_ctxt_switches");
  a.involuntary = field(status, "nonvoluntary_ctxt_switches");
  std::istringstream schedstat(readProc(pid, "schedstat"));
  schedstat >> a.cpuNanoseconds >> a.runQueueNanoseconds;
  return a;
}

// Waits until the program has slept again after `before` (voluntary
// switches then) and waits for the keyboard with all its output read.
void settle(Child& child, long before) {
  const auto deadline = Clock::now() + kPatience;
  for (;;) {
    if (!pump(child, std::chrono::microseconds(100))) {
      fail("the program ended unexpectedly");
    }
    if (nothingPending(child) && activity(child.pid).voluntary > before &&
        waitingForKeyboard(child.pid) && nothingPending(child)) {
      return;
    }
    if (Clock::now() > deadline) fail("the program did not settle");
  }
}

struct KeyResult {
  double latencyMs = 0;
  std::size_t bytes = 0;
  std::string update;
  double cpuMs = 0;             // the program's own CPU time for the key
  double runQueueMs = 0;        // its time waiting for a CPU meanwhile
  double driverRunQueueMs = 0;  // this driver's, which delays the reading
};

KeyResult sendKey(Child& child, const std::string& bytes) {
  const Activity start = activity(child.pid);
  const Activity driverStart = ownActivity();
  const long before = start.voluntary;
  const std::size_t size = child.output.size();
  const auto sent = Clock::now();
  if (write(child.master, bytes.data(), bytes.size()) !=
      static_cast<ssize_t>(bytes.size())) {
    fail("cannot write to the terminal");
  }
  settle(child, before);
  KeyResult r;
  r.bytes = child.output.size() - size;
  r.latencyMs = r.bytes == 0 ? 0 : milliseconds(child.lastByte - sent);
  r.update = child.output.substr(size);
  const Activity end = activity(child.pid);
  const Activity driverEnd = ownActivity();
  r.driverRunQueueMs = static_cast<double>(driverEnd.runQueueNanoseconds -
                                           driverStart.runQueueNanoseconds) /
                       1e6;
  r.cpuMs =
      static_cast<double>(end.cpuNanoseconds - start.cpuNanoseconds) / 1e6;
  r.runQueueMs =
      static_cast<double>(end.runQueueNanoseconds - start.runQueueNanoseconds) /
      1e6;
  return r;
}

// Waits for the program's end (draining the terminal meanwhile) and returns
// its peak resident memory in KiB.
long reap(Child& child) {
  rusage usage{};
  int status = 0;
  const auto deadline = Clock::now() + kPatience;
  for (;;) {
    const pid_t done = wait4(child.pid, &status, WNOHANG, &usage);
    if (done == child.pid) break;
    pump(child, std::chrono::microseconds(1000));
    if (Clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      fail("the program did not end");
    }
  }
  while (pump(child, std::chrono::microseconds(0)) && !nothingPending(child)) {
  }
  close(child.master);
  return usage.ru_maxrss;
}

long stop(Child& child) {
  kill(child.pid, SIGKILL);
  return reap(child);
}

// Start-up: exec to the first picture drawn.
struct StartUp {
  double ms = 0;
  std::size_t bytes = 0;
  long peakKib = 0;
};

StartUp startUp(const std::string& program, const std::string& term) {
  Child child = spawn(program, term);
  settle(child, -1);
  StartUp s;
  s.ms = milliseconds(child.lastByte - child.started);
  s.bytes = child.output.size();
  if (child.output.find("Welcome to KORVEL") == std::string::npos) {
    fail(program + " did not show the welcome screen");
  }
  s.peakKib = stop(child);
  return s;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Nearest rank.
  auto rank = static_cast<std::size_t>(
      p / 100.0 * static_cast<double>(values.size()) + 0.999999);
  rank = std::clamp<std::size_t>(rank, 1, values.size());
  return values[rank - 1];
}

double median(const std::vector<double>& values) {
  return percentile(values, 50);
}

// Keys as a terminal in keypad mode sends them.
const std::string kUp = "\x1bOA";
const std::string kDown = "\x1bOB";
const std::string kLeft = "\x1bOD";
const std::string kEnter = "\r";

// One step of a key script: its bytes, what kind of key it is for the
// byte counts, optionally a text that must have been in the previous
// update for the step to apply (a screen that may or may not come), and
// optionally the name of the place it leads to, where the program is then
// left alone to see that it takes no CPU while nobody types.
struct Step {
  std::string bytes;
  std::string kind;
  std::string onlyAfter;
  std::string idleAt;
};

// The typical run, from the welcome screen to the end: 50 ohms at both
// ends, five poles, Butterworth, a parallel capacitor first, the table, the
// prototype written as a Touchstone file under its default name; then in
// the main menu the bandpass with the default band edges (1 and 2 GHz), its
// table, a PSPICE file under its default name, and Quit.
std::vector<Step> typicalRun() {
  return {
      {" ", "screen", "", ""},
      {kEnter, "screen", "", ""},
      {kEnter, "screen", "", ""},
      {kEnter, "screen", "", ""},
      {kEnter, "screen", "", ""},
      {kEnter, "screen", "", ""},
      {" ", "screen", "", ""},
      {"T", "screen", "", "the TOUCHSTONE file name field"},
      {kEnter, "screen", "", ""},
      {"B", "screen", "", ""},
      {kEnter, "screen", "", ""},
      {kEnter, "screen", "", ""},
      {" ", "screen", "", ""},
      {"P", "screen", "", ""},
      {kEnter, "screen", "", ""},
      {"q", "quit", "", ""},
  };
}

// The files the typical run writes, and a text each must hold.
struct ExpectedFile {
  const char* name;
  const char* holds;
};
constexpr ExpectedFile kTypicalRunFiles[] = {
    {"PROTO.CKT", "PROTO.CKT   "},
    {"BANDPASS.CIR", "BANDPASS.CIR"},
};

// The latency session: the typical run with many keys that a user presses
// on each screen kind: digits and cursor moves in the first field,
// highlight moves in the response menu and in the main menu.
std::vector<Step> latencySession(int repeats) {
  std::vector<Step> steps = {{" ", "screen", "", "the first prompt"}};
  for (int i = 0; i < repeats; ++i) {
    for (const Step& s : std::vector<Step>{{"7", "digit", "", ""},
                                           {"5", "digit", "", ""},
                                           {kLeft, "cursor", "", ""},
                                           {kLeft, "cursor", "", ""},
                                           {"5", "digit", "", ""},
                                           {"0", "digit", "", ""},
                                           {kLeft, "cursor", "", ""},
                                           {kLeft, "cursor", "", ""}}) {
      steps.push_back(s);
    }
  }
  // A paste of ten thousand characters into the six-cell field, which
  // keeps "50    " and beeps at the rest.
  steps.push_back({"50" + std::string(10000, ' '), "paste", "", ""});
  for (int i = 0; i < 3; ++i) steps.push_back({kEnter, "screen", "", ""});
  for (int i = 0; i < repeats; ++i) {
    steps.push_back({kDown, "highlight", "", ""});
    steps.push_back({kUp, "highlight", "", ""});
  }
  steps.push_back({kEnter, "screen", "", ""});
  steps.push_back({kEnter, "screen", "", ""});
  steps.push_back({" ", "screen", "", ""});
  steps.push_back({kEnter, "screen", "Generate Output Files", ""});
  for (int i = 0; i < 2 * repeats; ++i) {
    steps.push_back({kDown, "highlight", "", ""});
    steps.push_back({kUp, "highlight", "", ""});
  }
  steps.push_back({"q", "quit", "", ""});
  return steps;
}

// What the program did while left alone at one place.
struct Idle {
  std::string where;
  long long cpuNs = 0;
  long wakeups = 0;
};

struct RunResult {
  std::size_t totalBytes = 0;
  long peakKib = 0;
  std::vector<double> latencies;        // keys other than whole screens
  std::vector<double> screenLatencies;  // keys that bring a whole screen
  // For the same keys as `latencies`: the program's CPU time, and its time
  // waiting for a CPU.
  std::vector<double> cpu;
  std::vector<double> runQueue;
  std::vector<double> driverRunQueue;
  // The floor's key to screen for the same keys, taken in turns.
  std::vector<double> floorLatencies;
  std::vector<double> screenCpu;
  std::vector<double> screenRunQueue;
  std::vector<double> screenDriverRunQueue;
  std::map<std::string, std::vector<double>> bytesByKind;
  std::vector<Idle> idle;
  double pasteMs = 0;
  std::map<std::string, std::string> firstUpdate;  // by kind
};

// Control characters made visible: ESC as \e, others as \xNN.
std::string visible(const std::string& bytes) {
  std::string out;
  for (char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == 0x1B) {
      out += "\\e";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Nothing may happen while nobody types: CPU time and wakeups over
// `seconds`, the terminal drained meanwhile.
Idle idleFor(Child& child, double seconds, const std::string& where) {
  const Activity a = activity(child.pid);
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) pump(child, std::chrono::microseconds(10000));
  const Activity b = activity(child.pid);
  return {where, b.cpuNanoseconds - a.cpuNanoseconds,
          (b.voluntary - a.voluntary) + (b.involuntary - a.involuntary)};
}

// Runs the key script on `program`. With a `floor` program, each key that
// is no whole new screen also goes to the floor, right after the program
// has answered it, so that both answer the same keys under the same load.
RunResult runScript(const std::string& program, const std::string& term,
                    const std::vector<Step>& steps, double idleSeconds,
                    const std::string& folder = "",
                    const std::string& floor = "") {
  Child child = spawn(program, term, folder);
  settle(child, -1);
  Child floorChild;
  if (!floor.empty()) {
    floorChild = spawn(floor, term);
    settle(floorChild, -1);
  }
  RunResult result;
  std::string previous = child.output;
  for (const Step& step : steps) {
    if (!step.onlyAfter.empty() &&
        previous.find(step.onlyAfter) == std::string::npos) {
      continue;
    }
    if (step.kind == "quit") {
      if (write(child.master, step.bytes.data(), step.bytes.size()) < 0) {
        fail("cannot write to the terminal");
      }
      break;
    }
    KeyResult r;
    try {
      r = sendKey(child, step.bytes);
    } catch (const std::runtime_error& e) {
      fail(std::string(e.what()) + " after the key " + visible(step.bytes) +
           " (step " + std::to_string(&step - steps.data() + 1) +
           "); its last bytes: " +
           visible(child.output.substr(
               child.output.size() -
               std::min<std::size_t>(child.output.size(), 300))));
    }
    if (step.kind == "paste") {
      result.pasteMs = r.latencyMs;
    } else if (step.kind == "screen") {
      result.screenLatencies.push_back(r.latencyMs);
      result.screenCpu.push_back(r.cpuMs);
      result.screenRunQueue.push_back(r.runQueueMs);
      result.screenDriverRunQueue.push_back(r.driverRunQueueMs);
    } else {
      result.latencies.push_back(r.latencyMs);
      result.cpu.push_back(r.cpuMs);
      result.runQueue.push_back(r.runQueueMs);
      result.driverRunQueue.push_back(r.driverRunQueueMs);
      if (!floor.empty()) {
        result.floorLatencies.push_back(
            sendKey(floorChild, step.bytes).latencyMs);
      }
    }
    result.bytesByKind[step.kind].push_back(static_cast<double>(r.bytes));
    result.firstUpdate.try_emplace(step.kind, r.update);
    previous = std::move(r.update);
    if (!step.idleAt.empty() && idleSeconds > 0) {
      result.idle.push_back(idleFor(child, idleSeconds, step.idleAt));
    }
  }
  if (!floor.empty()) stop(floorChild);
  result.peakKib = reap(child);
  result.totalBytes = child.output.size();
  return result;
}

// The typical run in a fresh folder: its result, and the sizes of the files
// it wrote there (it fails when one is missing or lacks its name).
RunResult typicalRunIn(const std::string& program, const std::string& term,
                       double idleSeconds,
                       std::map<std::string, std::uintmax_t>& fileBytes) {
  namespace fs = std::filesystem;
  std::string pattern =
      (fs::temp_directory_path() / "korvel-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a temp folder");
  const fs::path folder = pattern;
  struct Removed {
    fs::path path;
    ~Removed() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removed{folder};
  // The program is started from the folder, so its path must not be
  // relative to here.
  RunResult result = runScript(fs::absolute(program).string(), term,
                               typicalRun(), idleSeconds, folder.string());
  for (const ExpectedFile& f : kTypicalRunFiles) {
    std::ifstream in(folder / f.name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (!in || content.str().find(f.holds) == std::string::npos) {
      fail(std::string("the typical run did not write ") + f.name);
    }
    fileBytes[f.name] = content.str().size();
  }
  return result;
}

// One line of a spread of milliseconds: median, 99th percentile, maximum.
void printSpread(const char* label, const std::vector<double>& ms) {
  std::printf("  %-36s median %.3f ms  p99 %.3f ms  max %.3f ms\n", label,
              median(ms), percentile(ms, 99), percentile(ms, 100));
}

void append(std::vector<double>& to, const std::vector<double>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

std::string argument(int argc, char** argv, const std::string& name,
                     const std::string& fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == name) return argv[i + 1];
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string korvel = argument(argc, argv, "--korvel", "");
  const std::string floor = argument(argc, argv, "--floor", "");
  const std::string term = argument(argc, argv, "--term", "xterm-256color");
  const int runs = std::atoi(argument(argc, argv, "--runs", "30").c_str());
  const int repeats =
      std::atoi(argument(argc, argv, "--repeats", "25").c_str());
  const double idle = std::atof(argument(argc, argv, "--idle", "2").c_str());
  if (korvel.empty() || floor.empty() || runs < 1 || repeats < 1) {
    std::fputs(
        "usage: korvel_pty_bench --korvel PROGRAM --floor PROGRAM [--term T]\n"
        "         [--runs N] [--repeats N] [--idle SECONDS]\n",
        stderr);
    return 2;
  }
  try {
    std::printf("terminal %s, 80 x 25, through a pseudo-terminal\n\n",
                term.c_str());

    // Start-up, the two programs taking turns so that both see the same
    // machine load.
    std::vector<double> korvelMs, floorMs;
    StartUp korvelFirst, floorFirst;
    for (int i = 0; i < runs; ++i) {
      const StartUp k = startUp(korvel, term);
      const StartUp f = startUp(floor, term);
      korvelMs.push_back(k.ms);
      floorMs.push_back(f.ms);
      if (i == 0) {
        korvelFirst = k;
        floorFirst = f;
      }
    }
    const double ratio = median(korvelMs) / median(floorMs);
    std::printf("start-up, exec to welcome screen drawn (%d runs each)\n",
                runs);
    std::printf(
        "  korvel  median %.2f ms  min %.2f ms  (%zu bytes, %ld KiB peak)\n",
        median(korvelMs), *std::min_element(korvelMs.begin(), korvelMs.end()),
        korvelFirst.bytes, korvelFirst.peakKib);
    std::printf(
        "  floor   median %.2f ms  min %.2f ms  (%zu bytes, %ld KiB peak)\n",
        median(floorMs), *std::min_element(floorMs.begin(), floorMs.end()),
        floorFirst.bytes, floorFirst.peakKib);
    std::printf("  ratio   %.2f x the floor (target at most 1.3)\n\n", ratio);

    // The typical run, as often as the start-up; the first one also sits
    // idle at the Touchstone file name field.
    std::vector<double> typicalLatencies, typicalCpu, typicalRunQueue,
        typicalDriverRunQueue;
    std::vector<double> typicalBytes;
    std::map<std::string, std::uintmax_t> fileBytes;
    RunResult firstTypical;
    long typicalPeakKib = 0;
    for (int i = 0; i < runs; ++i) {
      RunResult r = typicalRunIn(korvel, term, i == 0 ? idle : 0, fileBytes);
      append(typicalLatencies, r.screenLatencies);
      append(typicalCpu, r.screenCpu);
      append(typicalRunQueue, r.screenRunQueue);
      append(typicalDriverRunQueue, r.screenDriverRunQueue);
      typicalBytes.push_back(static_cast<double>(r.totalBytes));
      typicalPeakKib = std::max(typicalPeakKib, r.peakKib);
      if (i == 0) firstTypical = std::move(r);
    }
    std::printf(
        "typical run: welcome, Butterworth, table, TOUCHSTONE file, main "
        "menu B,\n  band edges, table, PSPICE file, Quit (%d runs)\n",
        runs);
    std::printf("  %.0f bytes to the terminal (%.0f..%.0f over the runs)\n",
                median(typicalBytes), percentile(typicalBytes, 0),
                percentile(typicalBytes, 100));
    std::printf("  over its %zu keys, each bringing a new screen:\n",
                typicalLatencies.size());
    printSpread("key to screen", typicalLatencies);
    printSpread("the program's CPU per key", typicalCpu);
    printSpread("its wait for a CPU per key", typicalRunQueue);
    printSpread("the driver's wait for a CPU", typicalDriverRunQueue);
    std::printf("  bytes per key in one run:");
    for (double b : firstTypical.bytesByKind["screen"]) std::printf(" %.0f", b);
    std::printf("\n  files written:");
    for (const auto& [file, bytes] : fileBytes) {
      std::printf(" %s (%ju bytes)", file.c_str(), bytes);
    }
    std::printf("\n  peak resident memory: %ld KiB = %.2f MiB\n",
                typicalPeakKib, static_cast<double>(typicalPeakKib) / 1024.0);
    for (const Idle& i : firstTypical.idle) {
      std::printf("  idle at %s for %.1f s: %lld ns CPU, %ld wakeups\n",
                  i.where.c_str(), idle, i.cpuNs, i.wakeups);
    }
    std::printf("\n");

    const RunResult session =
        runScript(korvel, term, latencySession(repeats), idle, "", floor);
    std::printf(
        "key to screen update (%zu keys: digits, cursor and highlight moves)\n",
        session.latencies.size());
    printSpread("key to screen (targets 1 and 2 ms)", session.latencies);
    printSpread("the program's CPU per key", session.cpu);
    printSpread("its wait for a CPU per key", session.runQueue);
    printSpread("the driver's wait for a CPU", session.driverRunQueue);
    printSpread("the floor's key to screen, in turns", session.floorLatencies);
    std::printf("bytes per key (median, min..max)\n");
    for (const auto& [kind, bytes] : session.bytesByKind) {
      std::printf("  %-10s %6.0f  (%.0f..%.0f, %zu keys)\n", kind.c_str(),
                  median(bytes), percentile(bytes, 0), percentile(bytes, 100),
                  bytes.size());
    }
    std::printf("  (target for a highlight move: under 100)\n");
    for (const char* kind : {"highlight", "digit"}) {
      std::printf("  a %s sends: %s\n", kind,
                  visible(session.firstUpdate.at(kind)).c_str());
    }
    std::printf(
        "a paste of 10002 characters into a six-cell field: %.1f ms to the "
        "last bell and screen update (%.0f bytes)\n",
        session.pasteMs, session.bytesByKind.at("paste").front());
    std::printf(
        "peak resident memory over the session: %ld KiB = %.2f MiB (target "
        "under 6 MiB)\n",
        session.peakKib, static_cast<double>(session.peakKib) / 1024.0);
    for (const Idle& i : session.idle) {
      std::printf(
          "idle at %s for %.1f s: %lld ns CPU, %ld wakeups (target 0)\n",
          i.where.c_str(), idle, i.cpuNs, i.wakeups);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvel_pty_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
