/*
 * Describes the four parameter prompts as data: box, field, accepted range and error texts, to be
 * used by whatever runs a ValuePrompt. Source resistance, load resistance and pole count share one
 * layout, and the resistances add their own number reader. The ripple prompt is filled in
 * separately because its box and field are wider.
 */
#include "console/entry_prompts.h"

#include <string>
#include <string_view>
#include <utility>

#include "numtext/multiplied_number.h"

namespace korvel {
namespace {

// The box, prompt position and field shared by the three parameter prompts.
ValuePrompt parameterPrompt(std::string promptText, float lower, float upper,
                            std::string errorHead, std::string errorTail) {
  ValuePrompt prompt;
  prompt.boxTop = 10;
  prompt.boxLeft = 12;
  prompt.boxBottom = 12;
  prompt.boxRight = 62;
  prompt.promptRow = 11;
  prompt.promptColumn = 15;
  prompt.promptText = std::move(promptText);
  prompt.width = 6;
  prompt.accepts = acceptRange(lower, upper);
  prompt.errorBoxRight = 71;
  prompt.errorHead = std::move(errorHead);
  prompt.errorTail = std::move(errorTail);
  prompt.secondErrorLine = kPressReturn;
  return prompt;
}

// A resistance may carry a multiplier and "ohm" after it: "1k" is 1000.
ValuePrompt resistancePrompt(std::string promptText, std::string errorHead,
                             std::string errorTail) {
  ValuePrompt prompt =
      parameterPrompt(std::move(promptText), 0.001f, 1E9f, std::move(errorHead),
                      std::move(errorTail));
  // Replaces the prompt's default reader; the range check still applies, so "1k" has to pass it as
  // 1000.
  prompt.read = [](std::string_view text) {
    return readNumberWithMultiplier(text, "ohm", SymbolBytes::kCp437);
  };
  return prompt;
}

}  // namespace

ValuePrompt sourceResistancePrompt() {
  return resistancePrompt(
      "Please enter the SOURCE resistance:", " Error: Rsource=",
      " is out of range, please use 0.001<Rsource<1E9 ");
}

ValuePrompt loadResistancePrompt() {
  return resistancePrompt("Please enter the LOAD resistance:", " Error: Rload=",
                          " is out of range, please use 0.001<Rload<1E9 ");
}

ValuePrompt poleCountPrompt() {
  return parameterPrompt(
      "Please enter the NUMBER OF POLES:", 2.0f, 20.0f,
      " Error: N=", " is out of range, please use 2<=N<=20 ");
}

ValuePrompt ripplePrompt() {
  // The shared box would be too narrow: this text is 47 characters long, and from column 15 it
  // would end at column 61, leaving no room for a field before the right edge at 62.
  ValuePrompt prompt;
  prompt.boxTop = 10;
  prompt.boxLeft = 8;
  prompt.boxBottom = 12;
  prompt.boxRight = 68;
  prompt.promptRow = 11;
  prompt.promptColumn = 9;
  prompt.promptText = "Please enter the maximum passband ripple in dB:";
  // Padded with four blanks to fill the field's 7 cells exactly; a change of width needs a
  // matching change here.
  prompt.resetText = "0.1    ";
  prompt.width = 7;
  prompt.accepts = acceptRange(0.0001f, 10.0f);
  prompt.errorBoxRight = 71;
  prompt.errorHead = " Error: Ripple=";
  prompt.errorTail = " is out of range, please use 0.0001<Ripple<10 ";
  prompt.secondErrorLine = kPressReturn;
  return prompt;
}

}  // namespace korvel
