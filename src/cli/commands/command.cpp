#include "cli/commands/command.h"

#include <cstdlib>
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
// take from. (A handler of the language's allocator can only be reached
// through a global.)
constexpr std::size_t kReserveBytes = 32u << 20;
void* reserve = nullptr;

void releaseReserveAndFail() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

class MemoryReserve {
 public:
  MemoryReserve() {
    reserve = std::malloc(kReserveBytes);
    if (reserve != nullptr)
      previous_ = std::set_new_handler(releaseReserveAndFail);
  }
  ~MemoryReserve() {
    std::set_new_handler(previous_);
    std::free(reserve);
    reserve = nullptr;
  }
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

 private:
  std::new_handler previous_ = nullptr;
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
  const MemoryReserve reserved;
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
