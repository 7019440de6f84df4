#pragma once

#include <array>
#include <string>

namespace korvel {

// The lowpass prototype design: what the user entered, the normalized
// element values g(1..N) (1 ohm source, cut-off 1 rad/s, g(1) next to the
// source) and the labels later prompts and file headers use. One record
// lives for the whole run; the entry texts keep what the user left in them.
//
// Whole-number quantities (N, the pair count, the leading element, flags)
// are singles, as the designs compute with them; indices are formed from
// them by rounding to nearest.
struct FilterDesign {
  float rSource = 0;         // ohms, as entered
  float rLoad = 0;           // ohms, as entered
  float poleCount = 0;       // N, 2..20
  float normalizedLoad = 0;  // r = rLoad / rSource
  std::string parity;        // "EVEN" or "ODD"
  // FLOOR(N/2) while a design runs; CEIL(N/2) once designPrototype returns.
  float pairCount = 0;
  std::array<double, 31> prototypeValues{};  // index 1..N; 0 unused
  float leadingElement = 2;  // 1: series inductor first; 2: shunt capacitor
  float reverseOrder = 0;    // 1: reverse g(1..N) after the design
  std::string designError;   // "ERROR": ask for the parameters again

  std::string normalizedFrequencyNote;
  std::string cutoffLabel;
  std::string lowerEdgeLabel;
  std::string upperEdgeLabel;
  std::string responseName;  // carries its own separating blank

  // Entry texts, edited in place by the line editor.
  std::string sourceResistanceText = "50    ";
  std::string loadResistanceText = "50    ";
  std::string poleCountText = "5 ";
  std::array<std::string, 31> elementEntryText = blankElementTexts();  // 1..30

 private:
  static std::array<std::string, 31> blankElementTexts() {
    std::array<std::string, 31> texts;
    for (std::size_t i = 1; i < texts.size(); ++i)
      texts[i] = std::string(10, ' ');
    return texts;
  }
};

}  // namespace korvel
