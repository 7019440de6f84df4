#pragma once

#include <complex>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/circuit/circuit_record.h"
#include "core/prototype/filter_design.h"

namespace korvel {

// THE LADDER MODEL
//
// Everything past the circuit record (responses, standard values, losses,
// sweeps, S-parameter files, measured figures) works on one model of a
// filter: a `Ladder`. It is a two-port between a source resistance and a
// load resistance, all values in SI units (henries, farads, ohms, hertz) in
// double precision, with nothing rounded for display.
//
//   Rs ──┬─[series 1]─┬─[series 3]─┬── ... ──┬── RL
//        │            │            │         │
//     [shunt 0]    [shunt 2]    [shunt 4]    ...
//        │            │            │
//       ─┴─ ground ───┴────────────┴──
//
// `branches` lists the ladder from the source side: a series branch lies
// between the running node and the next node, a shunt branch from the
// running node to ground. Branches need not alternate (two series branches
// in a row are one node apart) and either kind may come first or last.
//
// Each branch is a two-terminal `Network`: a single `Part` (an inductor, a
// capacitor or a resistor), or two or more member networks joined in series
// or in parallel, to any depth. That small series/parallel tree covers every
// branch the designs produce:
//   a lowpass or highpass part                 L            C
//   a bandpass resonator                       series(L, C) parallel(L, C)
//   an elliptic arm (series arm, shunt arm)    parallel(L, C), series(L, C)
//   its bandpass and bandstop images           parallel(series(L, C), L, C)
//   a part with its loss (finite Q)            series(L, R), parallel(C, R)
// Every part carries a reference name, unique in its ladder, that tables
// and files show: "L1", "C2", "R3"; a loss resistor is named after its
// part, "RL1" for the inductor L1, "RC2" for the capacitor C2. Parts made
// from a circuit record are named as its PSPICE file names them (the
// position's number after the part's letter: a bandpass resonator at
// position 2 is L2 and C2).
//
// A branch built the old way, by `kind`, `inductance` and `capacitance`
// alone (its `network` empty), is the same network: the four shorthand
// kinds are the single part and the two resonators. Ladders this library
// makes carry both: the network, and the shorthand where the network has
// one of the four shapes (`kind` is kNetwork where it has none).
//
// The response of any ladder comes from one evaluator, a chain of complex
// ABCD matrices, one per branch (series Z: [1 Z; 0 1], shunt Y: [1 0; Y 1]),
// multiplied from the source side; the scattering parameters refer port 1
// to Rs and port 2 to RL, as a circuit simulator shows them with those
// port terminations:
//   Δ = A·RL + B + C·Rs·RL + D·Rs
//   S11 = (A·RL + B − C·Rs·RL − D·Rs) / Δ    S21 = S12 = 2·√(Rs·RL) / Δ
//   S22 = (−A·RL + B − C·Rs·RL + D·Rs) / Δ
// (a ladder of two-terminal branches is reciprocal: AD − BC = 1). The group
// delay −d(arg S21)/dω = Im(Δ'/Δ) comes from the derivative of the same
// chain, carried alongside it, never from a difference of phases.

// A part of a branch: henries, farads or ohms.
enum class PartKind { kInductor, kCapacitor, kResistor };
struct Part {
  PartKind kind = PartKind::kInductor;
  double value = 0;
  std::string name;  // "L1", "C2", "RL1"
};

// A two-terminal network: one part, or members joined in series or in
// parallel (a join of no members is not a network).
enum class Join { kPart, kSeries, kParallel };
struct Network {
  Join join = Join::kPart;
  Part part;                     // for kPart
  std::vector<Network> members;  // for kSeries and kParallel
};

// The kind of a part in words, as reports and pictures name it:
// "inductor", "capacitor", "resistor".
const char* partKindName(PartKind kind);

// The networks of one part, and of members in series or in parallel.
Network partNetwork(PartKind kind, double value, std::string name);
Network seriesNetwork(std::vector<Network> members);
Network parallelNetwork(std::vector<Network> members);

// One branch of the ladder, in henries and farads.
enum class BranchKind {
  kInductor,
  kCapacitor,
  kSeriesResonator,    // L and C in series
  kParallelResonator,  // L and C in parallel
  kNetwork,            // only `network` describes the branch
};
struct LadderBranch {
  bool series = true;  // between two ladder nodes; else node to ground
  BranchKind kind = BranchKind::kInductor;
  double inductance = 0;   // henries (inductors and resonators)
  double capacitance = 0;  // farads (capacitors and resonators)
  // The branch in general form; when empty, the shorthand above is the
  // branch.
  std::optional<Network> network;
};

struct Ladder {
  std::vector<LadderBranch> branches;  // source side first
  double rSource = 0;                  // ohms
  double rLoad = 0;
};

// The branch's network: its own, or the one its shorthand describes, with
// parts named by `position` ("L3" and "C3" for position 3).
Network branchNetwork(const LadderBranch& branch, int position);

// A branch made of `network`, its shorthand filled where the network is a
// single L or C, or L and C in series or in parallel (kind kNetwork, and
// both values 0, for any other network).
LadderBranch networkBranch(bool series, Network network);

// The same ladder with every branch in general form: a branch without a
// network gets the one its shorthand describes, its parts named by the
// branch's position (1 for the first branch).
Ladder generalLadder(const Ladder& ladder);

// Gives every part of `network` to `f` to change in place, in order.
void eachPart(Network& network, const std::function<void(Part&)>& f);

// The parts of a network, or of a whole ladder, in order: source side
// first, and within a branch in the order of its members.
std::vector<Part> networkParts(const Network& network);
std::vector<Part> ladderParts(const Ladder& ladder);

// S21 (transmission) and S11 (reflection) in dB, both 0 or below for a
// ladder of ideal parts: a 5-pole Butterworth lowpass of cut-off fc gives
// S21 = -3.0103 dB at fc. A perfect match gives S11 = -infinity. Computed
// in std::complex arithmetic, the digits the batch command's response
// table has always shown; twoPortResponse agrees with it to 1E-12 dB.
struct SParameters {
  double s21Db = 0;
  double s11Db = 0;
};
SParameters ladderResponse(const Ladder& ladder, double hertz);

// The whole two-port response at one frequency: the four scattering
// parameters (port 1 referred to Rs, port 2 to RL) and the group delay of
// S21 in seconds. The 3-pole Butterworth prototype (1 ohm both ends,
// g = 1, 2, 1) gives |S21|^2 = 1/2 at 1 rad/s, and a delay near DC of
// Σg/2 = 2 s.
struct TwoPortResponse {
  double hertz = 0;
  std::complex<double> s11, s21, s12, s22;
  double groupDelay = 0;  // seconds: -d(arg S21)/dω

  double s21Db() const;  // 20 log10 |S21|
  double s11Db() const;
  double s22Db() const;
  double insertionLossDb() const;     // -20 log10 |S21|, 0 or more
  double returnLossDb() const;        // -20 log10 |S11|, at port 1
  double outputReturnLossDb() const;  // -20 log10 |S22|, at port 2
};
TwoPortResponse twoPortResponse(const Ladder& ladder, double hertz);

// The response at each of `hertz` into `out` (as many as the shorter of
// the two holds), bit for bit what twoPortResponse gives at each: the
// ladder is compiled once per sweep, and no point allocates, so the cost
// is linear in points times branches. A ladder whose every branch is
// lossless and one join of parts (lowpass, highpass, bandpass, bandstop,
// elliptic lowpass and highpass) runs four frequencies at a time, its
// chain in real and imaginary components with its derivative carried;
// any other runs point by point.
void sweepResponse(const Ladder& ladder, std::span<const double> hertz,
                   std::span<TwoPortResponse> out);
std::vector<TwoPortResponse> sweepResponse(const Ladder& ladder,
                                           std::span<const double> hertz);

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
// from the record's node columns. Every branch carries its network, its
// parts named as the PSPICE file names them, and its shorthand.
Ladder circuitLadder(const CircuitRecord& circuit, const FilterDesign& design,
                     ValueSource source);

// The frequencies at which a filter's response is reported: the cut-off
// (0.25, 0.5, 1, 2 and 4 times it) or, for a bandpass or a bandstop, the
// band edges, the centre and one bandwidth beyond each edge (a point at or
// below 0 Hz is left out). Each frequency is the one the files' header
// names, as written (so 88 MHz is exactly 88E6 Hz). A prototype's cut-off
// is 1 rad/s, and its points are shown in rad/s. A bandstop's centre is
// the geometric mean of its edges, its notch, where the ideal ladder
// transmits nothing and the evaluator may give no number (NaN): that point
// is evaluated a relative 1E-9 above the centre (`hertz` = centre x
// (1 + 1E-9)) while `shown` stays the centre.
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

// A frequency of the record (hertz, as its fields hold it) as the files'
// header names it: shown in "#####.####" in the record's frequency unit and
// read back, so 88E6 Hz held as a single is exactly 88E6 Hz.
double headerHertz(double hertz, const CircuitRecord& circuit);

}  // namespace korvel
