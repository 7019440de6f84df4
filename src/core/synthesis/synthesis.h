#pragma once

// Lowpass prototype ladders synthesized from their transfer functions:
// Bessel, Gaussian and Legendre (all-pole) and elliptic (Cauer).
//
// Every ladder is normalized: a 1 ohm source, a load of rLoad ohms (the
// ratio of load to source), and the band edge at 1 rad/s. The synthesis is
// Darlington's: the squared transmission |S21(jw)|^2 of the response, the
// Hurwitz denominator E(s) from its roots, the reflection numerator F(s)
// from E(s)E(-s) - K P(s)P(-s), the input immittance (E + F) / (E - F), and
// the elements taken off it one by one (a continued fraction about
// s = infinity, with zero shifting for the finite transmission zeros).
//
// The expansion loses about two digits for every order, so the roots are
// found in long double and polished in binary128 (where the compiler has
// __float128; long double elsewhere), which carries the polynomials from
// the roots to the elements; the expansion runs from both ends to the
// middle, and Newton steps then refine the values until the ladder's own
// response polynomial equals the target. All-pole ladders match their
// definitions within 1E-8 dB up to n = 20. Elliptic ladders do so as far
// as the expansion keeps its digits, which runs out as the stop-band edge
// nears the passband: with 0.01 to 1 dB ripple, stop-band edges from
// about 1.002 up to n = 13, 1.01 up to n = 17, 1.05 up to n = 19 and 1.07
// for n = 20. Beyond that the design is refused with precisionExhausted
// set rather than returned inaccurate.
//
// Where the load differs from the source, the response is the one of equal
// terminations times the mismatch K = 4r / (1 + r)^2: the transmission at
// DC, where every inductor is a short and every capacitor an open circuit.
// Ripples and attenuations are measured from the passband peak.

#include <string>
#include <vector>

namespace korvel {

// One branch of a normalized prototype ladder, source side first.
struct PrototypeBranch {
  bool series = false;    // series arm (between nodes) or shunt arm (to ground)
  double inductance = 0;  // henries (0 if none)
  double capacitance = 0;  // farads (0 if none)
  // A series arm with both L and C is L parallel C (a tank, its notch at
  // 1/sqrt(LC)); a shunt arm with both is L in series with C to ground.
};

struct PrototypeLadder {
  double rSource = 1;
  double rLoad = 1;
  std::vector<PrototypeBranch> branches;
};

// The outcome of a synthesis. On success `error` is empty and `ladder`
// holds the design; on refusal `error` is one line naming the input and
// the allowed range, and the ladder is empty.
struct PrototypeSynthesis {
  PrototypeLadder ladder;
  std::string error;
  // The finite transmission zeros (notch frequencies, rad/s) in the order
  // of their arms from the source; empty for the all-pole responses.
  std::vector<double> transmissionZeros;
  // The loads this response and form can be built for (found by trying
  // them, every one of them designs), filled in when a load is refused for
  // being out of that range or outside the loads accepted at all; an end at
  // 0.001 or 1000 is the limit of the loads accepted.
  double minLoad = 0;
  double maxLoad = 0;
  // True when the design is taken to exist but the working precision ran
  // out (very high orders with a stop-band edge very close to the
  // passband): its element values did not converge, a negative element
  // came out of an expansion that had already lost its digits, or, after
  // the search for the loads that build, no load at all designs it or the
  // refused load lies inside the range that does. False for every other
  // refusal.
  bool precisionExhausted = false;
  bool ok() const { return error.empty(); }
};

// What a refused load is followed by: the search for the loads that can
// be built (a hundred trial syntheses and more), or nothing, where only
// whether this one builds is asked (its refusal then carries no range,
// and precisionExhausted only where the values did not converge or the
// expansion lost its digits).
enum class LoadSearch { kOnRefusal, kNone };

// The all-pole responses: a ladder of n alternating elements (n = 2..20)
// for a load 0.001 <= rLoad <= 1000, 3 dB below its DC level at 1 rad/s.
// seriesFirst
// puts a series inductor next to the source, otherwise a shunt capacitor;
// the two forms are duals (same values, L and C exchanged, rLoad -> 1/rLoad).
//
// An even order with unequal terminations is realizable in one form only
// when F(s) has no real root: shunt capacitor first for a load below the
// source, series inductor first above it (as for Butterworth). Where F(s)
// has a real root (low even orders of Bessel and Gaussian, with a load near
// the source) both forms exist; the refusal reports the realizable range.
//
// Bessel: S21 = sqrt(K) theta_n(0) / theta_n(w3 s), theta_n the Bessel
// polynomial, w3 its 3 dB frequency found numerically. Maximally flat
// delay; the delay at DC is the sum of the elements / 2 for rLoad = 1.
// The reflection zeros are taken in the left half plane, which puts the
// largest element next to the source (tables print it from the other end):
//   n = 3, rLoad = 1, shunt first: C 2.2034, L 0.9705, C 0.3374
PrototypeSynthesis besselLadder(int n, double rLoad, bool seriesFirst,
                                LoadSearch search = LoadSearch::kOnRefusal);

// Gaussian: |S21|^2 = K / (1 + sum_{k=1..n} (w/a)^(2k) / k!), the
// truncated series of exp((w/a)^2), with a set for 3 dB at 1 rad/s.
PrototypeSynthesis gaussianLadder(int n, double rLoad, bool seriesFirst,
                                  LoadSearch search = LoadSearch::kOnRefusal);

// Legendre ("optimum L"): |S21|^2 = K / (1 + L_n(w^2)), L_n the monotonic
// polynomial of the steepest cut-off, L_n(0) = 0, L_n(1) = 1.
PrototypeSynthesis legendreLadder(int n, double rLoad, bool seriesFirst,
                                  LoadSearch search = LoadSearch::kOnRefusal);

// The elliptic response: equal ripple rippleDb in the passband 0..1 rad/s,
// equal minimum attenuation from the stop-band edge Omega_s (> 1) upwards,
// |S21|^2 = K / (1 + eps^2 R_n(w)^2), R_n the elliptic rational function.
//
// Odd n: R_n(0) = 0, (n - 1) / 2 finite transmission zeros and one at
// infinity. Even n is built in the type-b form: the highest transmission
// zero of the even elliptic function moved to infinity and its lowest
// reflection zero to DC (a frequency mapping w^2 -> (a w^2 + b) / (c w^2 +
// 1) that keeps the band edge at 1), so that R_n(0) = 0 and equal
// terminations are realizable; n / 2 - 1 finite transmission zeros and a
// double zero at infinity. Its stop-band edge and attenuation are those of
// the mapped function (see ellipticStopbandForEdge).
//
// Shunt-first form (seriesFirst false): shunt capacitors with parallel-LC
// series arms, ending in a shunt capacitor for odd n and in a shunt
// capacitor and a series inductor for even n. Series-first form: series
// inductors with series-LC shunt arms, its dual (ending in a series
// inductor, or a series inductor and a shunt capacitor). An even order
// therefore takes a load at most the source shunt first and at least the
// source series first.
//
// The notches are placed with the ones nearest the passband inside the
// ladder (odd n: the highest at the load end, the next at the source end,
// and so on inwards; even n: the highest next to the source, the rest
// rising towards the load), the arrangement that keeps the elements
// positive over the widest range of loads; an odd order with its load
// above the source is the ladder for the reciprocal load turned round.
// transmissionZeros lists the notches in that arm order.
//
// n = 2..20 (n = 2 has no finite zero), 0.001 <= rippleDb <= 10,
// 1 < stopEdge < 1E12 with the minimum attenuation up to 300 dB, 0.001 <=
// rLoad <= 1000. A load whose ladder would need a negative element is
// refused with the realizable range (steep, low-ripple designs may need a
// load below the source even for odd n).
//   n = 3, 0.17729 dB, stopEdge 2.790428, rLoad 1, shunt first:
//   C 1.12149, L 1.05926 || C 0.0924741 (notch 3.19513), C 1.12149
PrototypeSynthesis ellipticLadder(int n, double rippleDb, double stopEdge,
                                  double rLoad, bool seriesFirst,
                                  LoadSearch search = LoadSearch::kOnRefusal);

// The stop-band edge and the minimum stop-band attenuation of an elliptic
// ladder, each found from the other; `error` as above.
struct EllipticStopband {
  double stopEdge = 0;       // Omega_s, rad/s
  double attenuationDb = 0;  // minimum attenuation above Omega_s, dB
  std::string error;
  bool ok() const { return error.empty(); }
};

// The minimum attenuation for a stop-band edge:
//   n = 3, 0.17729 dB, stopEdge 2.790428 -> 36.14 dB
EllipticStopband ellipticStopbandForEdge(int n, double rippleDb,
                                         double stopEdge);

// The stop-band edge that gives a minimum attenuation (above the ripple,
// at most 300 dB):
//   n = 3, 0.17729 dB, 36.14 dB -> stopEdge 2.7904
EllipticStopband ellipticStopbandForAttenuation(int n, double rippleDb,
                                                double attenuationDb);

}  // namespace korvel
