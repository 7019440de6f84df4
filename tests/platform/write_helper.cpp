// A small program that writes one file through writeTextFile, for tests
// that end a writer from outside (signals) while its write is in flight.
//
//   korvel_write_helper NAME BYTES LETTER
//
// Writes lines of LETTER, BYTES bytes in all, ending in CR LF, as NAME.
// Prints "ready" on standard output just before the write, then exits 0
// when the file was written, 1 with the reason on standard error when not.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_system.h"
#include "platform/file_writing.h"
#include "platform/write_helper_text.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: korvel_write_helper NAME BYTES LETTER\n", stderr);
    return 2;
  }
  const std::string text = korvel::testing::letterText(
      argv[3][0],
      static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)));
  korvel::DiskFileSystem files;
  static constexpr char kReady[] = "ready\n";
  if (write(STDOUT_FILENO, kReady, sizeof kReady - 1) < 0) return 2;
  const korvel::FileWriteStatus status =
      korvel::writeTextFile(files, argv[1], text);
  if (status.written()) return 0;
  std::fprintf(stderr, "%s\n", status.reason.c_str());
  return 1;
}
