#pragma once

#include <array>
#include <string>

#include "console/windows.h"
#include "platform/console.h"

namespace korvel {

// Draws the start-up screen (logo, version, attribution, introduction) on a
// cleared screen and returns at once; the caller waits for the key. Sets
// colors.background to 3 while it draws and back to 5 when it is done.
void showWelcomeScreen(Console& console, ScreenColors& colors);

// The nine rows of the block-letter logo, in code page 437, as the welcome
// screen writes them from column 4 of rows 3..11: full, lower-half and
// upper-half blocks (219, 220, 223) and blanks; the first row 69 characters
// long, the last 70, the others 68.
std::array<std::string, 9> welcomeLogo();

}  // namespace korvel
