#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
  // How the text becomes a number; nothing refuses the text as one that is
  // no number is refused (the error box shows 0). When unset, the lenient
  // reader (numtext/number_reader.h) reads it.
  std::function<std::optional<double>(std::string_view)> read;
  std::function<bool(float)> accepts;  // required: the test on the value
  int errorBoxRight = 71;
  // When set, the error box reaches further right than errorBoxRight where
  // its lines need it, so that each line ends inside the box (at most up to
  // column 78, the shadow then filling the screen's last two columns).
  bool errorBoxGrows = false;
  std::string errorHead;  // first error line: head, the value, tail
  std::string errorTail;
  std::string secondErrorLine;
};

// The error box's right column for a prompt that grows it: errorBoxRight, or
// the column after the longer line's last character when that lies further
// right (the lines start at column 5), at most 78:
//   a line of 66 characters ends at column 70 -> 71.
int grownErrorBoxRight(int errorBoxRight, const std::string& firstLine,
                       const std::string& secondLine);

// The acceptance test lower <= value <= upper on singles, both bounds
// inclusive. Written so that NaN fails it; an infinite value fails it
// because it lies beyond either bound.
std::function<bool(float)> acceptRange(float lower, float upper);

// Asks until a value passes the prompt's test; `text` is edited in place.
// Each pass draws the prompt box and text, edits the text in the field right
// after the prompt, reads it with the prompt's reader (by default leniently:
// "1 2" -> 12, "abc" -> 0) and rounds it to single precision; a value that
// fails the test, or a text the reader refuses (shown as 0), is shown in the
// red error box, and after any key the entry is asked again, from the reset
// text when the prompt has one. Returns the accepted value (single
// precision).
float promptForValue(Console& console, const ScreenColors& colors,
                     const ValuePrompt& prompt, std::string& text);

// The red error box of a refused entry: a shadowed box over rows 16..19,
// columns 4..errorBoxRight with `firstLine` at row 17 and `secondLine` at
// row 18, both from column 5. Waits for any key (discarded), then blanks
// rows 16..20, columns 4..76, in the frame's cyan, which removes the box and
// its shadow; requires errorBoxRight <= 78. A line longer than the area is
// cut at column 76 (at the box's last inner column in a box reaching past
// column 77), so nothing is left outside the erased area. A box whose
// shadow reaches past column 76 covers the frame's right border there; the
// cells it covered beyond column 76 get back what they showed before.
void showValueError(Console& console, const ScreenColors& colors,
                    int errorBoxRight, const std::string& firstLine,
                    const std::string& secondLine);

}  // namespace korvel
