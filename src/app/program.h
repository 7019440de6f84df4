#pragma once

#include "console/menus.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "screens/session.h"

namespace korvel {

// The whole interactive run: start-up defaults, the welcome screen, the
// first prototype design, then the main menu "Filter Transformations" until
// "Quit". Throws InputEnded when the keyboard goes away.
void runProgram(Console& console, FileSystem& files);

// The main menu "Filter Transformations" as the main loop shows it: five
// items in slots 1..5 (slot 0 unused), hot keys L, H, B, N and Q.
MenuDef mainMenu(const ScreenColors& colors);
MenuItems mainMenuItems();

// The main loop alone, on a session whose first design has run.
void runMainMenu(Session& session);

}  // namespace korvel
