// The korvel command: the two informational options, the batch commands,
// then the interactive program on the terminal.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "cli/commands/command.h"
#include "platform/file_system.h"
#include "platform/resident_pages.h"
#include "platform/terminal_console.h"

namespace {

// Serves two callers: --help sends it to standard output ahead of kHelp, and the unknown-argument
// branch in main sends it to standard error.
constexpr const char* kUsage =
    "usage: korvel [--help | --version]\n"
    "       korvel design [OPTIONS]\n"
    "       korvel check FILE [--json] [--response] [--plot FILE.svg]\n"
    "                    [--sweep F1:F2[:POINTS[:log|lin]]] [--s2p FILE]\n"
    "                    [--schematic FILE.svg] [--report FILE.html]\n";

// What --help adds after the usage.
constexpr const char* kHelp =
    "\n"
    "KORVEL designs lumped-element LC ladder filters. On its screens:\n"
    "Butterworth, Chebyshev or typed-in lowpass prototypes, and their\n"
    "lowpass, highpass and bandpass transformations, written as TOUCHSTONE,\n"
    "MMICAD and PSPICE circuit files into the current folder. As a command,\n"
    "also Bessel, Gaussian, Legendre and elliptic responses, bandstops,\n"
    "standard values, lossy parts, masks, tolerance yields, S-parameter\n"
    "files, schematics and reports.\n"
    "\n"
    "It runs full screen in a terminal of at least 80 x 24 characters and is\n"
    "driven from the keyboard; choose Quit in the main menu to leave. Its\n"
    "screen is 80 x 25, but row 25 carries only background, so 80 x 24 is\n"
    "enough to see everything there is to read.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Commands, for scripts (no terminal needed):\n"
    "  design     design a filter from its options, print its component\n"
    "             table (or JSON) and its response, write its circuit files\n"
    "  check      read a circuit file back, print its ladder and response,\n"
    "             and check it against the design its header names\n"
    "Run 'korvel design --help' or 'korvel check --help' for their options.\n";

// Prints `text` to standard output; the status tells whether it got there.
int printAndExit(const char* text) {
  // Standard output may be buffered, so fputs can succeed while the bytes are still in memory. The
  // flush forces them out here, where a full disk or closed pipe can still turn the status into 1.
  const bool printed =
      std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
  return printed ? 0 : 1;
}

}  // namespace

// Arguments are tried in a fixed order: batch command, --help, --version, then anything left over
// is refused with status 2. Only a call with no arguments reaches the terminal program.
int main(int argc, char** argv) {
  if (argc >= 2 && korvel::cli::isCommand(argv[1])) {
    // Starts at argv + 1, so the program's name is dropped and arguments[0] is the command:
    // "korvel check a.s2p" gives {"check", "a.s2p"}.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Names reach the file system as given: the shell's bytes.
    korvel::DiskFileSystem files;
    korvel::cli::CommandIo io{std::cout, std::cerr, files,
                              korvel::cli::readDiskFile};
    return korvel::cli::runCommand(arguments, io);
  }
  // The exact count means "--help" followed by anything else is not help; it falls through to the
  // usage error.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    // The second text is tried only if the first was written, so a failure in either one gives
    // status 1.
    return printAndExit(kUsage) == 0 ? printAndExit(kHelp) : 1;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    return printAndExit("KORVEL 2.0\n");
  }
  if (argc > 1) {
    std::fprintf(stderr, "korvel: unknown argument '%s'\n%s", argv[1], kUsage);
    // Kept apart from the 1 of a failed write, so a script can tell bad usage from lost output.
    return 2;
  }
  korvel::residentPagesOnlyWhenTouched();
  return korvel::runOnTerminal([](korvel::Console& console) {
    // Built inside the callback, so localeUsesUtf8() is asked only once runOnTerminal calls it.
    // The batch branch passes no such flag.
    korvel::DiskFileSystem files(korvel::localeUsesUtf8());
    korvel::runProgram(console, files);
  });
}
