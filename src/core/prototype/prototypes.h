#pragma once

#include <array>
#include <cstddef>

namespace korvel {

// The element computations of the lowpass prototypes, as pure functions.
//
// A prototype is normalized to a 1 ohm source and a cut-off of 1 rad/s; its
// load is r = rLoad / rSource. Element values are doubles in henries and
// farads, held in a 31-slot list with index 1..N (index 0 unused, index N+1
// may hold a by-product of the recursions for even N). Whole-number
// quantities (N, the pair count, the leading element) are singles, and list
// indices are formed from them by rounding to the nearest whole number.

using PrototypeValues = std::array<double, 31>;

// The single-precision stand-in for pi/2 that every design uses: 1.570795
// (bits 3FC90FD0). It shifts the element values in the sixth significant
// digit, and the designs keep that shift.
inline constexpr float kHalfPi = 1.570795f;

// Leading-element codes: the element next to the source.
inline constexpr float kSeriesInductorFirst = 1;
inline constexpr float kShuntCapacitorFirst = 2;
// Returned where the load gives no preference (r exactly 1): the user
// chooses.
inline constexpr float kUserChoosesLeadingElement = 0;

// The list index of a whole-number quantity held as a single, rounded to
// the nearest whole number: 3.0f -> 3.
std::size_t slot(float index);

// True when 2 * FLOOR(N / 2) equals N: 4 -> true, 5 -> false.
bool isEvenOrder(float poleCount);

// FLOOR(N / 2), the loop bound of the design recursions: 5 -> 2, 4 -> 2.
float designPairCount(float poleCount);

// CEIL(N / 2), the loop bound the frequency transformations use once the
// design is done: 5 -> 3, 4 -> 2.
float transformPairCount(float poleCount);

// "EVEN" or "ODD".
const char* parityText(float poleCount);

// A whole N from 2 to 20 is the only pole count the designs and the node
// numbering can build: 5 -> true, 5.5 -> false.
bool isWholeNumber(float value);

// The nodes of a ladder of N alternating elements whose first element is a
// series inductor (leadingElement 1) or a shunt capacitor (2). Node 1 is the
// source node and 0 the ground: a series element joins the running node to
// the next one, a shunt element joins it to ground. Index 1..N.
//   leading 2, N = 3: (1, 0), (1, 2), (2, 0); the load sits at node 2.
struct LadderNodes {
  std::array<float, 31> firstNode{};
  std::array<float, 31> secondNode{};
  // 1 for a series element, 0 for a shunt element.
  std::array<float, 31> orientation{};
};
LadderNodes ladderNodes(float leadingElement, float poleCount);

// The result of a Butterworth synthesis.
struct ButterworthPrototype {
  // g(1..N) as the recursion yields them (plus the by-product g(N+1) for
  // even N). For r != 1 they run from the load end and must be reversed
  // into source-to-load order (see reverseOrder).
  PrototypeValues values{};
  // 1 or 2 for the element next to the source after any reversal;
  // kUserChoosesLeadingElement when r is exactly 1.
  float leadingElement = kUserChoosesLeadingElement;
  float reverseOrder = 0;  // 1 when the values must be reversed
};

// Maximally flat ladder of N elements for a 1 ohm source and load r,
// 3 dB below its passband level at 1 rad/s. Requires a whole N in 2..20 and
// 1E-12 <= r <= 1E12.
//   N = 5, r = 1: 0.618034, 1.618033, 2.000000, 1.618036, 0.618038
//   N = 3, r = 0.5: reversed 0.590543, 1.557752, 1.630582, series first
ButterworthPrototype butterworthPrototype(float poleCount,
                                          float normalizedLoad);

// Reverses g(1..N) in place; a middle element of an odd N stays, nothing
// beyond index N moves. {a, b, c, d} -> {d, c, b, a}.
void reverseValues(PrototypeValues& values, float poleCount);

// The ripple factor epsilon = sqrt(10^(ripple/10) - 1); 3.0103 dB -> ~1.
double rippleFactor(float rippleDb);

// A 3 dB frequency exists only for epsilon <= 1 (ripple up to
// 10*log10(2) dB = 3.0103 dB); beyond it the response never falls 3 dB
// below its peak inside the ripple band.
bool hasThreeDbFrequency(double epsilon);

// Ratio of the 3 dB frequency to the ripple band edge, cosh(arcosh(1/eps)
// / N); 1 for epsilon = 1. Requires hasThreeDbFrequency(epsilon).
double threeDbFrequencyFactor(double epsilon, float poleCount);

// The realizability measure T = 4r / (r + 1)^2, times (1 + eps^2) for even
// N. It is the peak transmission of the design; the elements exist only for
// T <= 1, which odd orders always meet.
double realizabilityMeasure(float poleCount, float normalizedLoad,
                            double epsilon);

// Odd N, or even N with T <= 1.
bool isChebyshevRealizable(float poleCount, float normalizedLoad,
                           double epsilon);

// The leading element the Chebyshev and typed-in designs take from the load:
// r > 1 -> series inductor, r < 1 -> shunt capacitor, r = 1 -> the user
// chooses (kUserChoosesLeadingElement).
float leadingElementForLoad(float normalizedLoad);

// Equal-ripple ladder of N elements in source-to-load order for a 1 ohm
// source and load r, with ripple factor epsilon; all values are multiplied
// by frequencyFactor (1: ripple band edge at 1 rad/s; the 3 dB factor:
// 3 dB point at 1 rad/s). Requires isChebyshevRealizable.
//   N = 5, r = 1, 1 dB, factor 1: 2.134880, 1.091108, 3.000921, 1.091108,
//   2.134888
PrototypeValues chebyshevValues(float poleCount, float normalizedLoad,
                                double epsilon, double frequencyFactor);

// THE SAME DESIGNS IN FULL DOUBLE PRECISION
//
// butterworthPrototype and chebyshevValues keep the screens' single
// stand-in for pi/2 and their single load, which shift the values in the
// sixth digit (a symmetric 5-pole Butterworth reads g1 0.61803351 beside
// g5 0.61803833). These give the same ladders, element for element in the
// same order, from the same closed forms with the true pi and the load as
// a double, so that a symmetric design is symmetric to the last digits and
// its response meets its closed form at the band edge.

// The Butterworth g(1..N) in source-to-load order: the recursion runs from
// the load end and, where `reversed` (the screens' reverseOrder, set for
// any load other than the source), the values are reversed as the screens
// reverse them. 2 <= poles <= 20, 1E-12 <= r <= 1E12.
//   N = 5, r = 1: 0.6180339887, 1.6180339887, 2, 1.6180339887, 0.6180339887
PrototypeValues exactButterworthValues(int poles, double r, bool reversed);

// The Chebyshev g(1..N) in source-to-load order for ripple factor epsilon,
// every value multiplied by frequencyFactor (1 for the ripple band edge at
// 1 rad/s, exactThreeDbFrequencyFactor for the 3 dB point there). Odd N,
// or even N with T = 4r/(1+r)^2 (1+eps^2) <= 1.
PrototypeValues exactChebyshevValues(int poles, double r, double epsilon,
                                     double frequencyFactor);

// The ripple factor sqrt(10^(ripple/10) - 1), formed without the
// cancellation of a small ripple: 0.01 dB -> 0.0479929.
double exactRippleFactor(double rippleDb);

// cosh(arcosh(1/eps) / N), the 3 dB frequency over the ripple band edge.
// 0 < epsilon <= 1.
double exactThreeDbFrequencyFactor(double epsilon, int poles);

// The load resistances an even-order design with this ripple can use,
// suggested 1 % inside the realizable range: below Y * rSource * 0.99 or
// above X * rSource * 1.01, where X and Y (X * Y = 1) are the ratios at
// which T = 1. Computed in single precision throughout, as shown to the
// user: 1 dB, 50 ohms -> 18.61096 and 134.316.
struct RealizableLoadLimits {
  float below = 0;
  float above = 0;
};
RealizableLoadLimits realizableLoadLimits(double epsilon, float rSource);

}  // namespace korvel
