#include "cli/commands/command.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "cli/commands/command_outputs.h"
#include "platform/file_system.h"

namespace korvel::cli {

namespace {

// Memory held back while a command runs, for the unwinding after an
// allocation fails: freeing a large JSON tree allocates too, and an
// exception that meets a second failure in a destructor would abort the
// program instead of reporting. The first failed allocation frees the
// reserve and throws std::bad_alloc; the unwinding then has the reserve to
// take from. A failure where nothing may be thrown (during the unwinding,
// or in a destructor, which the language ends the program for) ends the
// command as the catch below would, with its one line and status 1,
// never an abort. (A handler of the language's allocator can only be
// reached through a global.)
constexpr std::size_t kReserveBytes = 32u << 20;
void* reserve = nullptr;
const char* runningCommand = "";

// The command's line for a failed allocation, written without allocating,
// and its status; standard output is left as far as it was written.
[[noreturn]] void endForWantOfMemory() {
  const auto say = [](const char* text) {
    for (std::size_t left = std::strlen(text); left > 0;) {
      const ssize_t written = ::write(STDERR_FILENO, text, left);
      if (written <= 0) return;
      text += written;
      left -= static_cast<std::size_t>(written);
    }
  };
  say("korvel ");
  say(runningCommand);
  say(": cannot go on: not enough memory\n");
  std::_Exit(1);
}

void onAllocationFailure() {
  const bool mayThrow = std::uncaught_exceptions() == 0;
  if (reserve != nullptr) {
    std::free(reserve);
    reserve = nullptr;
    // During the unwinding, the allocation is tried again in the memory
    // the reserve gave back.
    if (!mayThrow) return;
    throw std::bad_alloc();
  }
  if (!mayThrow) endForWantOfMemory();
  throw std::bad_alloc();
}

// A std::bad_alloc that left a destructor (nlohmann's, which allocates as
// it frees a tree) ends the program here rather than in an abort.
[[noreturn]] void onTerminate() {
  if (const std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      endForWantOfMemory();
    } catch (...) {
    }
  }
  std::abort();
}

class MemoryReserve {
 public:
  explicit MemoryReserve(const char* command) {
    runningCommand = command;
    reserve = std::malloc(kReserveBytes);
    if (reserve != nullptr) {
      previous_ = std::set_new_handler(onAllocationFailure);
      previousTerminate_ = std::set_terminate(onTerminate);
    }
  }
  ~MemoryReserve() {
    if (previousTerminate_ != nullptr) std::set_terminate(previousTerminate_);
    std::set_new_handler(previous_);
    std::free(reserve);
    reserve = nullptr;
  }
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

 private:
  std::new_handler previous_ = nullptr;
  std::terminate_handler previousTerminate_ = nullptr;
};

}  // namespace

bool isCommand(const std::string& word) {
  return word == "design" || word == "check";
}

int runCommand(const std::vector<std::string>& arguments, CommandIo& io) {
  if (arguments.empty() || !isCommand(arguments[0])) {
    io.err << "korvel: unknown command\n";
    return 2;
  }
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  // Nothing thrown leaves the command: what cannot go on is reported.
  const MemoryReserve reserved(arguments[0] == "design" ? "design" : "check");
  try {
    return arguments[0] == "design" ? runDesign(rest, io) : runCheck(rest, io);
  } catch (const std::bad_alloc&) {
    io.err << "korvel " << arguments[0]
           << ": cannot go on: not enough memory\n";
  } catch (const std::exception& error) {
    io.err << "korvel " << arguments[0] << ": cannot go on: " << error.what()
           << "\n";
  } catch (...) {
    io.err << "korvel " << arguments[0] << ": cannot go on\n";
  }
  io.err.flush();
  return 1;
}

std::optional<std::string> readDiskFile(const std::string& name,
                                        std::string& reason) {
  FileReading reading = readRegularFile(name, kLargestCheckedFile);
  switch (reading.refusal) {
    case ReadRefusal::kNone:
      return std::move(reading.text);
    case ReadRefusal::kNotRegular:
      reason =
          "not a regular file (a device, a folder or a pipe); check reads "
          "circuit files";
      break;
    case ReadRefusal::kTooLarge:
      reason =
          "larger than 4 MiB (4194304 bytes), the most check reads; no "
          "circuit file is that large";
      break;
    case ReadRefusal::kCannotOpen:
    case ReadRefusal::kReadFailed:
      reason = reading.reason;
      break;
  }
  return std::nullopt;
}

}  // namespace korvel::cli
