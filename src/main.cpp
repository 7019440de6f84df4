#include "app/program.h"
#include "platform/file_system.h"
#include "platform/terminal_console.h"

int main() {
  korvel::TerminalConsole console;
  korvel::DiskFileSystem files;
  try {
    korvel::runProgram(console, files);
  } catch (const korvel::InputEnded&) {
  }
  return 0;
}
