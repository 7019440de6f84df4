#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/ladder/ladder_response.h"

namespace korvel {

// The text of a two-port S-parameter file (Touchstone) for a ladder's
// response, in real and imaginary parts, frequencies in hertz. Every line,
// the last one too, ends in CR LF, as the program's other files do; the
// text is plain ASCII.
//
// Equal terminations (Rs == RL) give version 1.1, referred to that
// resistance:
//   ! <comment>                 one line per comment
//   # HZ S RI R 50
//   <f> <S11> <S21> <S12> <S22>   each S as real and imaginary part
// Unequal terminations give version 2.0, port 1 referred to Rs and port 2
// to RL, so the file holds the response exactly as ours is defined:
//   ! <comment>
//   [Version] 2.0
//   # HZ S RI R <Rs>
//   [Number of Ports] 2
//   [Two-Port Data Order] 12_21
//   [Number of Frequencies] <n>
//   [Reference]
//   <Rs> <RL>
//   [Network Data]
//   <f> <S11> <S12> <S21> <S22>   in the 12_21 order it declares
//   [End]
// (the reference resistances stand on the line after their keyword, which
// the format allows and which every reader takes).
//
// The points are written in rising frequency, each frequency once (the
// first of equal ones), whatever their order in `points`: a reader takes a
// frequency below the one before it as the start of noise data.
//
// Numbers are the shortest decimal that reads back to the same double
// ("50", "1e+08", "2.3e+09", "-0.12345678901234568"), so a reader's
// S-parameters are ours to the last bit, and its dB figures agree with ours far
// below 1E-6 dB. A comment's control characters (a line break) become blanks,
// so that each comment stays one line.
std::string sParameterFileText(std::span<const TwoPortResponse> points,
                               double rSource, double rLoad,
                               std::span<const std::string> comments);

// The same for `ladder` evaluated at each of `hertz`.
std::string sParameterFileText(const Ladder& ladder,
                               std::span<const double> hertz,
                               std::span<const std::string> comments);

// The same text handed to `sink` piece by piece as it is made, a few
// hundred lines at a time, so that a long sweep is never held whole: the
// response is evaluated block by block over the rising frequencies. Stops
// at the first piece `sink` refuses (returns false); true when every
// piece was taken.
using TextSink = std::function<bool(std::string_view)>;
bool writeSParameterFile(const Ladder& ladder, std::span<const double> hertz,
                         std::span<const std::string> comments,
                         const TextSink& sink);

}  // namespace korvel
