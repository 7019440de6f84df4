#pragma once

#include <string>
#include <vector>

#include "core/prototype/filter_design.h"
#include "core/prototype/prototypes.h"

namespace korvel {

// The whole normalized prototype design as one pure step: from the
// terminations, the pole count and the chosen response to the finished
// FilterDesign (element values in source-to-load order, leading element,
// labels), and from that to the prototype's circuit record. The design
// screens ask for the inputs and call these; so does anything else that
// designs a prototype, and the two cannot differ.

// The limits of the design's inputs, bounds included, compared as singles:
// exactly 0.001 ohms or 20 poles is accepted.
inline constexpr float kLowestResistance = 0.001f;
inline constexpr float kHighestResistance = 1E9f;
inline constexpr float kFewestPoles = 2;
inline constexpr float kMostPoles = 20;
inline constexpr float kSmallestRipple = 0.0001f;
inline constexpr float kLargestRipple = 10;

// A typed-in element value every later step can divide by: positive and
// finite. 0, -1 and infinity are refused.
bool isUsableElementValue(double value);

enum class PrototypeResponse {
  kButterworth,
  kChebyshevRippleBand,  // 1 rad/s is the edge of the ripple band
  kChebyshevThreeDb,     // 1 rad/s is the 3 dB point
  kTypedIn,              // g(1..N) as the user gives them
};

// What the user chose. The inputs are expected within their limits: the
// resistances and N in range, N whole, the ripple in range (at most
// 10*log10(2) dB for the 3 dB form), typed-in values positive.
struct PrototypeRequest {
  float rSource = 50;
  float rLoad = 50;
  float poleCount = 5;
  PrototypeResponse response = PrototypeResponse::kButterworth;
  float rippleDb = 0;             // the Chebyshev responses
  PrototypeValues typedValues{};  // kTypedIn: g(1..N), index 0 unused
  // The user's choice where the terminations are equal (r exactly 1),
  // kSeriesInductorFirst or kShuntCapacitorFirst; otherwise the design
  // fixes the leading element and this is not read.
  float leadingElement = kShuntCapacitorFirst;
};

// A finished design, or the loads that would have made it realizable.
struct PrototypeOutcome {
  // The design, built on the `base` given (whose entry texts it keeps):
  // rSource, rLoad, poleCount, normalizedLoad, parity, the values in
  // source-to-load order, leadingElement, reverseOrder (1 where the
  // Butterworth values were reversed), designError "", the five labels,
  // and pairCount CEIL(N/2), as the transformations count.
  FilterDesign design;
  // False for an even-order Chebyshev design whose load lies outside the
  // realizable range; `design` then holds no element values.
  bool realizable = true;
  RealizableLoadLimits suggestedLoads{};  // when not realizable
};

PrototypeOutcome prototypeDesign(const PrototypeRequest& request,
                                 const FilterDesign& base = {});

// The g values of a finished design in full double precision, in the
// design's order (its leadingElement and reverseOrder): for Butterworth and
// Chebyshev the closed forms with the true pi, the load rLoad / rSource
// and the ripple each formed of the decimals their singles stand for
// (0.1f is 0.1 dB, 0.005f is 0.005 ohms); typed-in values as typed. Requires a
// realizable design.
//   N = 5 Butterworth, 50 and 50 ohms: 0.6180339887, 1.6180339887, 2, ...
PrototypeValues exactPrototypeValues(const PrototypeRequest& request,
                                     const FilterDesign& design);

// The decimal a single stands for: the shortest decimal that reads back
// as the same single, as a double. 0.1f -> 0.1, 50.0f -> 50.
double singleDecimal(float value);

}  // namespace korvel
