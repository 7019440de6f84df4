#pragma once

// The steps of Darlington synthesis shared by every response: the
// reflection numerator F(s) from |F(jw)|^2, the extraction of a shunt-first
// ladder from E(s) and F(s), and the dual that gives the series-first form.
// Internal to the synthesis library.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/synthesis/polynomial.h"
#include "core/synthesis/synthesis.h"

namespace korvel::synthesis_detail {

// The reflection numerator of a shunt-first ladder: the polynomial F(s)
// with lead `lead` whose |F(jw)|^2 is `magnitudeInX` (a polynomial in
// x = w^2) and whose F(0) has the sign of (1 - r), as the load r at DC
// requires: Y(0) = (E(0) + F(0)) / (E(0) - F(0)) = 1 / r.
//
// The roots are taken in the left half plane; where that gives the wrong
// sign at DC, an odd degree takes them all in the right half plane (the
// mirror image of the ladder for the reciprocal load) and an even degree
// mirrors its real root nearest the origin. An even degree without a real
// root cannot change the sign: nullopt.
std::optional<WidePoly> reflectionNumerator(const WidePoly& magnitudeInX,
                                            Wide lead, Real load);

// The shunt-first ladder (source 1 ohm, load `load`) of the transfer
// S21 = sqrt(K) P(s) / E(s), P(s) = prod (s^2 + wp^2) over `zeros`, with
// reflection numerator F (lead equal to E's, F(0) of the sign of 1 - load).
//
// The elements are taken off the input admittance (E + F) / (E - F) from
// the source end and off the output admittance (E - F(-s)) / (E + F(-s))
// from the load end, half of them each: for each finite transmission zero
// (rad/s, in arm order from the source) a partial shunt capacitor that
// shifts a zero of the admittance onto it and the parallel-LC series arm
// that resonates there; the zeros at infinity as plain shunt capacitors and
// series inductors. Meeting in the middle halves the depth of the
// expansion, whose error grows fast with it. The values are then refined
// by Newton steps on the ladder's own E(s), computed from the elements by
// the chain of its transmission matrices (sums of positive terms, so
// exact to working precision), until it equals the target coefficient by
// coefficient; the notch frequencies stay fixed.
//
// `problem` is empty on success, otherwise it names what failed (a
// negative element, or no convergence).
struct Extraction {
  std::vector<PrototypeBranch> branches;
  std::string problem;
  // True when the problem is a negative element (the load or the response
  // asks for a ladder that does not exist), false when the values did not
  // converge (the working precision ran out).
  bool unrealizable = false;
  // The largest relative remainder the expansion dropped as zero.
  Real lost = 0;
};
// Beyond this relative loss a negative element says nothing.
inline constexpr Real kLostPrecisionLimit = 1e-6L;
// refineValues false skips the Newton steps: enough to tell whether a load
// can be built, as the search for the realizable range asks.
Extraction synthesizeShuntFirst(const WidePoly& e, const WidePoly& f,
                                const std::vector<Real>& zeros, Real load,
                                bool refineValues = true);

// The series-first dual of a shunt-first ladder for a 1 ohm source: every
// shunt capacitor becomes a series inductor of the same value, every
// parallel-LC series arm a series-LC shunt arm with L and C exchanged, and
// the load r becomes 1 / r.
PrototypeLadder dualLadder(const PrototypeLadder& ladder);

// The mismatch K = 4r / (1 + r)^2.
Real mismatch(Real load);

}  // namespace korvel::synthesis_detail

namespace korvel::synthesis_detail {

// The loads accepted by every synthesis: 0.001 to 1000 times the source.
inline constexpr double kMinLoad = 1e-3;
inline constexpr double kMaxLoad = 1e3;

// The interval of loads that design, found by trying: first with
// `builds(load)` (the extraction alone, cheap), on a logarithmic grid over
// kMinLoad..kMaxLoad starting from the grid point nearest 1 that builds and
// refined by bisection to a relative 1E-9; then confirmed with
// `designs(load)` (the whole synthesis, its values refined): a point that
// designs (the grid point it started from, else an end) and each end, as
// found or to six digits (a load of exactly 1, where one a hair below it
// loses the digits of the nearly double reflection zeros of an even
// order), else drawn in by bisection towards that point. An end of the
// range that reaches the end of the grid is kMinLoad or kMaxLoad. {0, 0}
// when no load builds, or none of the three points designs.
struct LoadRange {
  double minLoad = 0;
  double maxLoad = 0;
  bool empty() const { return !(maxLoad > 0); }
  bool contains(double load) const {
    return load >= minLoad && load <= maxLoad;
  }
};
LoadRange realizableLoads(const std::function<bool(double)>& builds,
                          const std::function<bool(double)>& designs);

// A refusal made whole. `result` is the synthesis of `rLoad` (`accepted`
// false for a load outside kMinLoad..kMaxLoad, refused before it was
// tried), `once(load, refineValues)` the synthesis of any other load. With
// LoadSearch::kOnRefusal a refused load gets the realizable range and the
// text of loadRangeText (a load outside the accepted ones keeps its own
// text). Where no load designs, or the refused load lies inside the range
// that does (its neighbours on both sides build), the refusal is the
// working precision's: precisionExhausted, and every such refusal's text
// begins with `design` ("order 13, stop-band edge 1.00089").
void completeRefusal(
    PrototypeSynthesis& result, double rLoad, bool accepted, LoadSearch search,
    const std::function<PrototypeSynthesis(double, bool)>& once,
    const std::string& design);

// Six significant digits, shortest form: 0.5 -> "0.5", 1e-3 -> "0.001".
std::string numberText(double value);

// A one-line refusal for a load outside the realizable range (not empty:
// where no load designs, the refusal is the working precision's):
//   "load 3 is not realizable in this form: 0.001 to 1"
std::string loadRangeText(double load, const LoadRange& range);

}  // namespace korvel::synthesis_detail
