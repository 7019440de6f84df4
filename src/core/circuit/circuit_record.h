#pragma once

#include <array>
#include <cmath>
#include <string>

namespace korvel {

// A finished filter as components between numbered nodes (node 1 at the
// source, 0 the ground), in displayed units, with what the circuit-file
// writers need around it. Each finished screen overwrites the fields of its
// kind of circuit; the others keep what an earlier screen left.
struct CircuitRecord {
  // 1 prototype, 2 lowpass, 3 highpass, 4 bandpass; 5 bandstop, which no
  // screen makes: the batch command describes a bandstop's band with it.
  float circuitKind = 0;
  std::string filterTitle;
  float sourceResistance = 0;
  float loadResistance = 0;
  float cutoffFrequency = 0;
  float lowerEdgeFrequency = 0;
  float upperEdgeFrequency = 0;
  float frequencyScale = 1;
  std::string frequencyUnit;
  float inductanceScale = 1;
  std::string inductanceUnit;
  float capacitanceScale = 1;
  std::string capacitanceUnit;
  float sweepStart = 0;
  float sweepStop = 0;
  float sweepStep = 0;
  float detailStart = 0;
  float detailStop = 0;
  std::string circuitFileName;
  std::string spiceFileName;

  // Per component, index 1..N (0 unused).
  std::array<float, 31> firstNode{};
  std::array<float, 31> secondNode{};
  std::array<double, 31> lowpassValues{};
  std::array<double, 31> highpassValues{};
  std::array<double, 31> bandpassInductance{};
  std::array<double, 31> bandpassCapacitance{};

  // Row: orientation (0 shunt, 1 series). Columns 1 keyword, 2 value
  // prefix, 5 SPICE letter, 9 MMICAD keyword; the others are unused.
  std::array<std::array<std::string, 10>, 2> elementLabels;
};

// The centre of a band as a bandpass record holds it: the square root of
// lower x upper, in double.
inline double centreFrequencyExact(float lowerEdge, float upperEdge) {
  return std::sqrt(static_cast<double>(upperEdge) *
                   static_cast<double>(lowerEdge));
}

}  // namespace korvel
