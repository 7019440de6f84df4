#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel::cli {

// THE BATCH COMMAND'S TEXT, as its messages, JSON and pictures carry it:
// names and values echoed in refusals, bytes turned into UTF-8, singles as
// the decimals they are, frequencies in the unit engineers write, and a
// command line as a shell reads it back.

// Text for a terminal: each control character (below 0x20 but the line
// feed, and DEL) as \xNN, so that none of a file's or a name's bytes can
// move the cursor, change colours or retitle the window: "a\x1b[2Jb" ->
// "a\x1B[2Jb".
std::string visible(std::string_view text);

// A table's text with every figure that rounded to zero unsigned: each
// word "-0.0000" (any count of zeros after the point) becomes " 0.0000",
// the blank keeping the columns; a sign says which way a value lies, and a
// value shown as zero lies neither way:
//   "   -0.0000   -3.0103" -> "    0.0000   -3.0103"
std::string unsignedZeros(std::string text);

// The deepest level the tables show as a number: below it (at a notch, or
// at a perfect match) a level is no figure a bench could measure.
inline constexpr double kDeepestShownDb = -300;

// A level in dB as a table's cell, right-aligned in `width` with
// `decimals`: "    -3.0103", or "below -300" under kDeepestShownDb (and for
// no number at all).
std::string dbCell(double db, int width, int decimals);

// The difference b - a of two levels as a cell: blank where either lies
// below kDeepestShownDb, since two depths no bench resolves differ by
// nothing that means anything.
std::string dbDifferenceCell(double a, double b, int width, int decimals);

// A value as messages echo it: at most 40 characters, a longer one cut to
// its first 37 and "...", its control characters visible.
std::string echoed(std::string_view text);

// Bytes as UTF-8 text, for JSON and SVG: well-formed UTF-8 (a file name as
// the shell passed it) stays as it is; any other text is the program's
// code page 437, each byte beyond ASCII its Unicode character, as the
// terminal shows it: "x\xff.ckt" -> "x\u00a0.ckt", "\x82" -> "é".
std::string utf8Text(std::string_view bytes);

// A single as the shortest decimal that reads back as it: 0.1f -> 0.1
// (not 0.10000000149011612).
double decimalOf(float value);

// A frequency in the unit engineers write for it (the largest of Hz, kHz,
// MHz, GHz and THz in which it is at least 1, Hz below 1 Hz), to six
// significant digits: 1E8 -> "100 MHz", 1.5915494E-1 -> "0.159155 Hz",
// 2.4E9 -> "2.4 GHz".
std::string engineeringHertz(double hertz);

// The command line as a shell would take it back: the words joined by
// blanks, each word that holds a blank, a quote or another character the
// shell reads quoted in single quotes ("it's" as 'it'\''s'):
//   {"korvel", "design", "--rs", "50 ohm"} -> "korvel design --rs '50 ohm'"
std::string shellCommandLine(const std::vector<std::string>& words);

}  // namespace korvel::cli
