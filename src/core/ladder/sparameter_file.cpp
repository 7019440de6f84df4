/*
 * Turns a ladder's two-port response into S-parameter text built up in one string. The points are
 * sorted and thinned first, because the header states their count, and the resistances then settle
 * both the header and the column order. The ladder overload sweeps the given frequencies and hands
 * the result, with the ladder's own resistances, to the points overload.
 */
#include "core/ladder/sparameter_file.h"

#include <algorithm>
#include <charconv>
#include <complex>
#include <system_error>
#include <vector>

namespace korvel {
namespace {

constexpr const char* kEnd = "\r\n";

// The shortest decimal that reads back to `value`: "50", "1e-12".
void appendNumber(std::string& text, double value) {
  // The shortest form of a double needs at most 24 characters, as in -1.7976931348623157e+308, so
  // 32 hold any value; to_chars adds no terminator, hence the end pointer below.
  char digits[32];
  const std::to_chars_result result =
      std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

void appendComplex(std::string& text, std::complex<double> value) {
  text += ' ';
  appendNumber(text, value.real());
  text += ' ';
  appendNumber(text, value.imag());
}

void appendComments(std::string& text, std::span<const std::string> comments) {
  for (const std::string& comment : comments) {
    text += "! ";
    for (char c : comment) {
      // Where char is signed, a byte above 0x7f would be negative and pass the test for control
      // characters; as unsigned it is kept.
      const auto code = static_cast<unsigned char>(c);
      text += code < 0x20 || code == 0x7f ? ' ' : c;
    }
    text += kEnd;
  }
}

}  // namespace

std::string sParameterFileText(std::span<const TwoPortResponse> points,
                               double rSource, double rLoad,
                               std::span<const std::string> comments) {
  // Readers take a frequency below the one before as the start of noise
  // data, so the points go in rising order, each frequency once.
  std::vector<TwoPortResponse> rising(points.begin(), points.end());
  // Stability matters here: equal frequencies keep their input order, and unique then keeps the
  // first of each run.
  std::stable_sort(rising.begin(), rising.end(),
                   [](const TwoPortResponse& a, const TwoPortResponse& b) {
                     return a.hertz < b.hertz;
                   });
  rising.erase(
      std::unique(rising.begin(), rising.end(),
                  [](const TwoPortResponse& a, const TwoPortResponse& b) {
                    return a.hertz == b.hertz;
                  }),
      rising.end());
  std::string text;
  appendComments(text, comments);
  // The option line holds one resistance, so only exactly equal terminations can use the short
  // header.
  const bool equal = rSource == rLoad;
  if (!equal) {
    text += "[Version] 2.0";
    text += kEnd;
  }
  text += "# HZ S RI R ";
  appendNumber(text, rSource);
  text += kEnd;
  if (!equal) {
    text += "[Number of Ports] 2";
    text += kEnd;
    text += "[Two-Port Data Order] 12_21";
    text += kEnd;
    text += "[Number of Frequencies] ";
    // Counted after duplicates are dropped, so it matches the data lines below.
    text += std::to_string(rising.size());
    text += kEnd;
    text += "[Reference]";
    text += kEnd;
    appendNumber(text, rSource);
    text += ' ';
    appendNumber(text, rLoad);
    text += kEnd;
    text += "[Network Data]";
    text += kEnd;
  }
  for (const TwoPortResponse& point : rising) {
    appendNumber(text, point.hertz);
    appendComplex(text, point.s11);
    // Version 1.1 keeps the two-port order N11 N21 N12 N22; version 2.0
    // declares 12_21.
    appendComplex(text, equal ? point.s21 : point.s12);
    appendComplex(text, equal ? point.s12 : point.s21);
    appendComplex(text, point.s22);
    text += kEnd;
  }
  if (!equal) {
    text += "[End]";
    text += kEnd;
  }
  return text;
}

std::string sParameterFileText(const Ladder& ladder,
                               std::span<const double> hertz,
                               std::span<const std::string> comments) {
  const std::vector<TwoPortResponse> points = sweepResponse(ladder, hertz);
  return sParameterFileText(points, ladder.rSource, ladder.rLoad, comments);
}

}  // namespace korvel
