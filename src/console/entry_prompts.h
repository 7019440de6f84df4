#pragma once

#include "console/value_prompt.h"

namespace korvel {

// The second line of every entry's error box; screens that refuse a value
// of their own show it too.
inline constexpr char kPressReturn[] = " Press <RETURN> to continue...";

// The prompts of the prototype design's parameter entry. Each uses the error
// box right column 71 and the second error line
// " Press <RETURN> to continue...", and accepts lower <= value <= upper on
// singles, so typing exactly a bound is accepted.

// "Please enter the SOURCE resistance:" in the box (10, 12, 12, 62), field of
// 6 cells; accepts 0.001 .. 1E9. The caller's text persists between passes.
// The text is a number with an optional SI multiplier and unit after it
// (readNumberWithMultiplier with "ohm", numtext/multiplied_number.h):
// "1k" is 1000, "4.7kohm" 4700, "1M" 1E6, "10m" 0.01; a letter that is
// neither is refused as a text that holds no number is.
ValuePrompt sourceResistancePrompt();

// "Please enter the LOAD resistance:", as the source resistance prompt.
ValuePrompt loadResistancePrompt();

// "Please enter the NUMBER OF POLES:" in the same box; accepts 2 .. 20.
ValuePrompt poleCountPrompt();

// "Please enter the maximum passband ripple in dB:" in the box (10, 8, 12,
// 68), field of 7 cells; accepts 0.0001 .. 10. The text is reset to "0.1    "
// on every pass, so a rejected entry is not offered again.
ValuePrompt ripplePrompt();

}  // namespace korvel
