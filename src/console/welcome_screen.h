#pragma once

#include "console/windows.h"
#include "platform/console.h"

namespace korvel {

// Draws the start-up screen (logo, version, attribution, introduction) on a
// cleared screen and returns at once; the caller waits for the key. Sets
// colors.background to 3 while it draws and back to 5 when it is done.
void showWelcomeScreen(Console& console, ScreenColors& colors);

}  // namespace korvel
