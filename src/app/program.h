#pragma once

#include "design/session.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace korvel {

// The whole interactive run: start-up defaults, the welcome screen, the
// first prototype design, then the main menu "Filter Transformations" until
// "Quit". Throws InputEnded when the keyboard goes away.
void runProgram(Console& console, FileSystem& files);

// The main loop alone, on a session whose first design has run.
void runMainMenu(Session& session);

}  // namespace korvel
