#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/circuit/circuit_record.h"
#include "core/prototype/filter_design.h"

namespace korvel {

// The response of a finished filter: its ladder between the source and the
// load resistance, evaluated as a chain of ABCD matrices in complex
// doubles, and read as the scattering parameters a circuit simulator shows
// for it (port 1 referred to the source resistance, port 2 to the load).

// One branch of the ladder, in henries and farads.
enum class BranchKind {
  kInductor,
  kCapacitor,
  kSeriesResonator,    // L and C in series
  kParallelResonator,  // L and C in parallel
};
struct LadderBranch {
  bool series = true;  // between two ladder nodes; else node to ground
  BranchKind kind = BranchKind::kInductor;
  double inductance = 0;   // henries (inductors and resonators)
  double capacitance = 0;  // farads (capacitors and resonators)
};

struct Ladder {
  std::vector<LadderBranch> branches;  // source side first
  double rSource = 0;                  // ohms
  double rLoad = 0;
};

// S21 (transmission) and S11 (reflection) in dB, both 0 or below for a
// ladder of ideal parts: a 5-pole Butterworth lowpass of cut-off fc gives
// S21 = -3.0103 dB at fc. A perfect match gives S11 = -infinity.
struct SParameters {
  double s21Db = 0;
  double s11Db = 0;
};
SParameters ladderResponse(const Ladder& ladder, double hertz);

// Which component values a ladder is built from.
enum class ValueSource {
  // The values as the circuit files carry them: each displayed value in
  // "#####.####" and the terminations as printed numbers, read back, in
  // the exact decimal units ("nH" is 1E-9 H), as a simulator reads them.
  kAsWritten,
  // The record's values as designed, before any rounding for display.
  kUnrounded,
};

// The ladder of a finished circuit record of any kind: 1 prototype and
// 2 lowpass (series inductors, shunt capacitors), 3 highpass (series
// capacitors, shunt inductors), 4 bandpass (series and parallel
// resonators); components 1..poleCount of the design, their orientation
// from the record's node columns.
Ladder circuitLadder(const CircuitRecord& circuit, const FilterDesign& design,
                     ValueSource source);

// The frequencies at which a filter's response is reported: the cut-off
// (0.25, 0.5, 1, 2 and 4 times it) or, for a bandpass, the band edges,
// the centre and one bandwidth beyond each edge (a point at or below 0 Hz
// is left out). Each frequency is the one the files' header names, as
// written (so 88 MHz is exactly 88E6 Hz). A prototype's cut-off is
// 1 rad/s, and its points are shown in rad/s.
struct ResponsePoint {
  std::string label;  // "cut-off", "0.5 x cut-off", "lower edge", ...
  double hertz = 0;
  double shown = 0;  // in `shownUnit`
};
struct ResponsePoints {
  std::string shownUnit;  // the record's frequency unit, or "rad/s"
  std::vector<ResponsePoint> points;
};
ResponsePoints responsePoints(const CircuitRecord& circuit);

}  // namespace korvel
