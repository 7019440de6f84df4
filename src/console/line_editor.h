#pragma once

#include <string>

#include "platform/console.h"

namespace korvel {

// Edits `fieldText` in a one-line field that starts at the cursor, until
// Enter. Starts in overwrite mode with the cursor on the first character;
// Insert toggles the mode, shown at row 22, column 66. Returns the text
// exactly as left, trailing blanks included; the cursor then stands at the
// start of the row below the field.
void editLine(Console& console, std::string& fieldText, int fieldWidth,
              int foreground, int background, int cursorBackground);

}  // namespace korvel
