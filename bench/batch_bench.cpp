// The batch command beside a bare start, exec to exit, as a shell sees it:
// `korvel --version` (the start alone) against an N = 20 bandpass and an
// elliptic N = 9 lowpass, each with and without its three circuit files,
// and /bin/true for the cost of starting any program here.
// The commands take turns, one run of each per round in an order that
// rotates from round to round, so that all of them see the same load; each
// run is timed from fork to the reaped exit on the monotonic clock, and its
// CPU time read from wait4's rusage. Standard output and error go to
// /dev/null; the files go to a fresh folder, and the bench fails unless
// every file is there at the end.
//   korvel_batch_bench --korvel build/src/korvel [--runs 30]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Command {
  std::string label;
  std::string program;                 // empty: korvel
  std::vector<std::string> arguments;  // after the program's path
  std::vector<std::string> files;      // what it must leave behind
  std::vector<double> wallMs;
  std::vector<double> cpuMs;
};

double milliseconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 +
         static_cast<double>(t.tv_usec) * 1e-3;
}

// One run of `program` with `arguments` in `folder`: wall and CPU time.
void runOnce(const std::string& program, Command& command,
             const std::filesystem::path& folder) {
  std::vector<char*> argv;
  std::string path = command.program.empty() ? program : command.program;
  argv.push_back(path.data());
  for (std::string& a : command.arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 ||
        chdir(folder.c_str()) != 0) {
      _exit(127);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    throw std::runtime_error("wait4 failed");
  }
  const Clock::time_point end = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(command.label + " did not exit with 0");
  }
  command.wallMs.push_back(
      std::chrono::duration<double, std::milli>(end - start).count());
  command.cpuMs.push_back(milliseconds(usage.ru_utime) +
                          milliseconds(usage.ru_stime));
}

double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(
      q * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  std::string program;
  int runs = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--korvel") {
      program = argv[i + 1];
    } else if (option == "--runs") {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (program.empty()) {
    std::fprintf(stderr,
                 "usage: korvel_batch_bench --korvel PATH [--runs N]\n");
    return 2;
  }
  program = std::filesystem::absolute(program).string();
  const std::vector<std::string> files = {"--touchstone", "a.ckt",   "--mmicad",
                                          "b.ckt",        "--spice", "c.cir"};
  const auto with = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), files.begin(), files.end());
    return arguments;
  };
  const std::vector<std::string> bandpass = {"design", "--poles", "20",
                                             "--bandpass", "88MHz,108MHz"};
  const std::vector<std::string> elliptic = {
      "design",    "--poles", "9",         "--elliptic", "0.1",
      "--stop-db", "60",      "--lowpass", "100MHz"};
  const std::vector<std::string> written = {"a.ckt", "b.ckt", "c.cir"};
  std::vector<Command> commands;
  const auto add = [&](std::string label, std::string path,
                       std::vector<std::string> arguments,
                       std::vector<std::string> leaves) {
    Command command;
    command.label = std::move(label);
    command.program = std::move(path);
    command.arguments = std::move(arguments);
    command.files = std::move(leaves);
    commands.push_back(std::move(command));
  };
  add("korvel --version (a bare start)", "", {"--version"}, {});
  add("N = 20 bandpass, three files", "", with(bandpass), written);
  add("N = 20 bandpass, no file", "", bandpass, {});
  add("elliptic N = 9, three files", "", with(elliptic), written);
  add("elliptic N = 9, no file", "", elliptic, {});
  add("/bin/true (any program's start)", "/bin/true", {}, {});
  char pattern[] = "/tmp/korvel-batch-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = pattern;
  int status = 0;
  try {
    for (Command& command : commands) runOnce(program, command, folder);
    for (Command& command : commands) {
      command.wallMs.clear();
      command.cpuMs.clear();
    }
    for (int round = 0; round < runs; ++round) {
      for (std::size_t k = 0; k < commands.size(); ++k) {
        runOnce(
            program,
            commands[(k + static_cast<std::size_t>(round)) % commands.size()],
            folder);
      }
    }
    for (const Command& command : commands) {
      for (const std::string& file : command.files) {
        if (!std::filesystem::is_regular_file(folder / file)) {
          throw std::runtime_error(command.label + " wrote no " + file);
        }
      }
    }
    const double bare = quantile(commands.front().wallMs, 0.5);
    std::printf(
        "batch command, exec to exit (%d runs each, taking turns)\n"
        "  %-34s %9s %9s %9s %9s  %s\n",
        runs, "", "median", "min", "p90", "CPU", "median / bare start");
    for (const Command& command : commands) {
      const double median = quantile(command.wallMs, 0.5);
      std::printf("  %-34s %6.2f ms %6.2f ms %6.2f ms %6.2f ms  %.2f x\n",
                  command.label.c_str(), median, quantile(command.wallMs, 0.0),
                  quantile(command.wallMs, 0.9), quantile(command.cpuMs, 0.5),
                  median / bare);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvel_batch_bench: %s\n", e.what());
    status = 1;
  }
  std::filesystem::remove_all(folder);
  return status;
}
