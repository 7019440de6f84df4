#pragma once

#include <string>
#include <string_view>

namespace korvel {

// Text inside the program's SVG and HTML documents: escaped for markup,
// and measured for layout.

// What becomes of the control characters U+0000 to U+001F and U+007F:
// XML allows none of them in a document but tab, line feed and carriage
// return, and a browser shows none of them.
enum class ControlCharacters {
  kKept,          // copied as they are
  kQuestionMark,  // each one '?', tab and line feed too
  kReplacement,   // each one U+FFFD, but for tab and line feed, kept
};

struct MarkupEscapes {
  bool apostrophe = false;  // ' as &#39;, for text that may sit in '...'
  ControlCharacters controls = ControlCharacters::kKept;
};

// UTF-8 text as the content of an element or of a double-quoted attribute:
// & < > and " as entities, ' as well when `escapes.apostrophe` says so, the
// control characters as `escapes.controls` says, every other byte copied
// (so the text must be UTF-8 already; the batch command's utf8Text makes it
// so from any bytes):
//   "a<b & \"c\""                         -> "a&lt;b &amp; &quot;c&quot;"
//   "it's", apostrophe                    -> "it&#39;s"
//   "a\tb\x01", ControlCharacters::kQuestionMark -> "a?b?"
//   "a\tb\x01", ControlCharacters::kReplacement  -> "a\tb\uFFFD"
std::string xmlText(std::string_view utf8, MarkupEscapes escapes = {});

// The width of `text` in characters of a monospace font: its UTF-8 code
// points ("47 µH" is 5, though it takes 6 bytes).
int textColumns(std::string_view text);

}  // namespace korvel
