/*
 * Turns a ladder's two-port response into Touchstone text, either from points already computed or
 * by evaluating the ladder over a list of frequencies. Both routes sort the frequencies, drop
 * repeats, then append header, point lines and ending through the same helpers. Exact equality of
 * the two terminations picks version 1.1 or 2.0, and header, points and ending must all follow the
 * same answer.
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
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the buffer suffices and the error code needs no check.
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
      // Where char is signed, a byte from 0x80 up would count as negative and fall below 0x20; the
      // cast lets it pass unchanged.
      const auto code = static_cast<unsigned char>(c);
      text += code < 0x20 || code == 0x7f ? ' ' : c;
    }
    text += kEnd;
  }
}

// The header: the comments, and for version 2.0 its keywords down to
// [Network Data].
void appendHeader(std::string& text, std::span<const std::string> comments,
                  double rSource, double rLoad, std::size_t frequencies) {
  appendComments(text, comments);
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
    // This is the count after repeats are dropped, so both callers must finish that step before
    // the header is written.
    text += "[Number of Frequencies] ";
    text += std::to_string(frequencies);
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
}

void appendPoint(std::string& text, const TwoPortResponse& point, bool equal) {
  appendNumber(text, point.hertz);
  appendComplex(text, point.s11);
  // Version 1.1 keeps the two-port order N11 N21 N12 N22; version 2.0
  // declares 12_21.
  appendComplex(text, equal ? point.s21 : point.s12);
  appendComplex(text, equal ? point.s12 : point.s21);
  appendComplex(text, point.s22);
  text += kEnd;
}

void appendEnd(std::string& text, bool equal) {
  if (!equal) {
    text += "[End]";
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
  // Stability matters: std::unique keeps the first of a run, so of two points at 2 MHz the one
  // that came first in the input survives.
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
  const bool equal = rSource == rLoad;
  appendHeader(text, comments, rSource, rLoad, rising.size());
  for (const TwoPortResponse& point : rising) appendPoint(text, point, equal);
  appendEnd(text, equal);
  return text;
}

std::string sParameterFileText(const Ladder& ladder,
                               std::span<const double> hertz,
                               std::span<const std::string> comments) {
  std::string text;
  // This sink takes every piece, so the returned flag can be ignored.
  writeSParameterFile(ladder, hertz, comments, [&](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

bool writeSParameterFile(const Ladder& ladder, std::span<const double> hertz,
                         std::span<const std::string> comments,
                         const TextSink& sink) {
  // The frequencies in rising order, each once: equal frequencies have
  // equal responses, so sorting them is sorting the points.
  std::vector<double> rising(hertz.begin(), hertz.end());
  if (!std::is_sorted(rising.begin(), rising.end())) {
    std::sort(rising.begin(), rising.end());
  }
  rising.erase(std::unique(rising.begin(), rising.end()), rising.end());
  const bool equal = ladder.rSource == ladder.rLoad;
  std::string text;
  appendHeader(text, comments, ladder.rSource, ladder.rLoad, rising.size());
  constexpr std::size_t kBlock = 1024;
  // 2500 frequencies go out in blocks of 1024, 1024 and 452 lines, the header travelling with the
  // first. With no frequencies the loop is skipped, and header and ending leave in the final call.
  for (std::size_t start = 0; start < rising.size(); start += kBlock) {
    const std::size_t count = std::min(kBlock, rising.size() - start);
    for (const TwoPortResponse& point : sweepResponse(
             ladder, std::span<const double>(rising).subspan(start, count))) {
      appendPoint(text, point, equal);
    }
    if (!sink(text)) return false;
    text.clear();
  }
  appendEnd(text, equal);
  // Under equal terminations nothing is added after the last block, so the sink then gets an empty
  // piece, and its answer still decides the result.
  return sink(text);
}

}  // namespace korvel
