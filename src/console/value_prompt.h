#pragma once

#include <functional>
#include <optional>
#include <string>

#include "console/windows.h"
#include "platform/console.h"

namespace korvel {

// One validated numeric entry: a prompt box with a question and an edit
// field, a range test on the single-precision value, and on failure a red
// error box that names the value, waits for any key and is erased again.
struct ValuePrompt {
  int boxTop = 10;
  int boxLeft = 0;
  int boxBottom = 12;
  int boxRight = 0;
  int promptRow = 11;
  int promptColumn = 0;
  std::string promptText;
  // When set, the text is reset to this at the start of every pass;
  // otherwise the user finds the text as last left.
  std::optional<std::string> resetText;
  int width = 0;
  std::function<bool(float)> accepts;
  int errorBoxRight = 71;
  std::string errorHead;  // first error line: head, the value, tail
  std::string errorTail;
  std::string secondErrorLine;
};

// The acceptance test lower <= value <= upper on singles.
std::function<bool(float)> acceptRange(float lower, float upper);

// Asks until a value passes the prompt's test; `text` is edited in place.
// Returns the accepted value (single precision).
float promptForValue(Console& console, const ScreenColors& colors,
                     const ValuePrompt& prompt, std::string& text);

}  // namespace korvel
