/*
 * Turns a request into a finished prototype design by choosing a synthesis, putting its element
 * values in source-to-load order and filling in the terminations, labels and leading element
 * around them. A second path recomputes the same ladder in full double precision. That path
 * depends on the first: it takes the pole count, the reversal flag and typed-in values from the
 * finished design, so it must be given the request that produced it.
 */
#include "core/prototype/prototype_design.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

#include "numtext/number_text.h"

namespace korvel {
namespace {

void setLabels(FilterDesign& design, const char* note, const char* cutoff,
               const char* lower, const char* upper, const char* response) {
  design.normalizedFrequencyNote = note;
  design.cutoffLabel = cutoff;
  design.lowerEdgeLabel = lower;
  design.upperEdgeLabel = upper;
  design.responseName = response;
}

// Both Chebyshev forms share one response name, so only the frequency labels tell them apart.
void setResponseLabels(FilterDesign& design, PrototypeResponse response) {
  switch (response) {
    case PrototypeResponse::kButterworth:
      setLabels(design, "Normalized 3 dB cutoff frequency Wc=1, fc=1/2/PI",
                "3 dB cut off frequency", "Lower 3 dB frequency",
                "Upper 3 dB frequency", "Butterworth ");
      break;
    case PrototypeResponse::kChebyshevRippleBand:
      setLabels(design, "Normalized ripple band edge frequency Wc=1, fc=1/2/PI",
                "Ripple band edge frequency",
                "Lower ripple band edge frequency",
                "Upper ripple band edge frequency", "Chebyshev ");
      break;
    case PrototypeResponse::kChebyshevThreeDb:
      setLabels(design, "Normalized 3 dB frequency Wc=1", "3 dB frequency",
                "Lower 3 dB frequency", "Upper 3 dB frequency", "Chebyshev ");
      break;
    case PrototypeResponse::kTypedIn:
      setLabels(design, "Normalized 3dB cutoff frequency Wc=1, fc=1/2/PI",
                "3 dB cut off frequency", "Lower 3dB frequency",
                "Upper 3dB frequency", " USER DEFINED ");
      break;
  }
}

// Stores g(1..N), and the by-product g(N+1) of an even order, as the
// designs deliver them.
void storeValues(FilterDesign& design, const PrototypeValues& values,
                 bool withByProduct) {
  // Copies slots 1..N+1 or 1..N, capped at 30; N = 4 with the by-product fills 1..5. Later slots
  // keep what the base held, so readers must stop by N.
  const std::size_t last = std::min(
      slot(design.poleCount) + (withByProduct ? 1 : 0), values.size() - 1);
  for (std::size_t i = 1; i <= last; ++i) {
    design.prototypeValues[i] = values[i];
  }
}

// The leading element a design fixes, or the user's choice where it fixes
// none (equal terminations).
float leadingElement(float fromDesign, const PrototypeRequest& request) {
  return fromDesign == kUserChoosesLeadingElement ? request.leadingElement
                                                  : fromDesign;
}

}  // namespace

bool isUsableElementValue(double value) {
  // The finite test is needed because infinity would pass the comparison with 0.
  return std::isfinite(value) && value > 0;
}

PrototypeOutcome prototypeDesign(const PrototypeRequest& request,
                                 const FilterDesign& base) {
  PrototypeOutcome outcome;
  FilterDesign& design = outcome.design;
  // The copy comes first so that the entry texts carry over while the assignments below replace
  // the rest.
  design = base;
  design.rSource = request.rSource;
  design.rLoad = request.rLoad;
  design.poleCount = request.poleCount;
  design.normalizedLoad = request.rLoad / request.rSource;
  design.parity = parityText(request.poleCount);
  design.designError.clear();
  // Only the Butterworth branch sets this, so a 1 left in the base would otherwise survive into
  // another response.
  design.reverseOrder = 0;
  setResponseLabels(design, request.response);

  const float n = design.poleCount;
  const float r = design.normalizedLoad;
  switch (request.response) {
    case PrototypeResponse::kButterworth: {
      ButterworthPrototype prototype = butterworthPrototype(n, r);
      // The values are reversed before they are stored; the flag kept in the design records that
      // this is done and is no request to do it again.
      if (prototype.reverseOrder == 1) reverseValues(prototype.values, n);
      storeValues(design, prototype.values, true);
      design.reverseOrder = prototype.reverseOrder;
      design.leadingElement = leadingElement(prototype.leadingElement, request);
      break;
    }
    case PrototypeResponse::kChebyshevRippleBand:
    case PrototypeResponse::kChebyshevThreeDb: {
      const double epsilon = rippleFactor(request.rippleDb);
      const double frequencyFactor =
          request.response == PrototypeResponse::kChebyshevThreeDb
              ? threeDbFrequencyFactor(epsilon, n)
              : 1.0;
      design.leadingElement = leadingElement(leadingElementForLoad(r), request);
      // Equal loads with N = 4 and 1 dB ripple give T = 1.259 and are refused. The check must
      // precede chebyshevValues, which takes the square root of 1 - T.
      if (!isChebyshevRealizable(n, r, epsilon)) {
        outcome.realizable = false;
        outcome.suggestedLoads = realizableLoadLimits(epsilon, request.rSource);
        break;
      }
      storeValues(design, chebyshevValues(n, r, epsilon, frequencyFactor),
                  true);
      break;
    }
    case PrototypeResponse::kTypedIn:
      storeValues(design, request.typedValues, false);
      design.leadingElement = leadingElement(leadingElementForLoad(r), request);
      break;
  }
  design.pairCount = transformPairCount(n);
  return outcome;
}

// Widening 0.1f directly gives 0.100000001490116; going through its shortest decimal text gives
// 0.1. The widened value remains only if parsing fails.
double singleDecimal(float value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  double result = static_cast<double>(value);
  std::from_chars(buffer, end, result);
  return result;
}

PrototypeValues exactPrototypeValues(const PrototypeRequest& request,
                                     const FilterDesign& design) {
  const int n = static_cast<int>(slot(design.poleCount));
  // The ratio is formed anew because normalizedLoad was already rounded to single precision.
  const double r =
      singleDecimal(request.rLoad) / singleDecimal(request.rSource);
  switch (request.response) {
    case PrototypeResponse::kButterworth:
      return exactButterworthValues(n, r, design.reverseOrder == 1);
    case PrototypeResponse::kChebyshevRippleBand:
    case PrototypeResponse::kChebyshevThreeDb: {
      const double epsilon = exactRippleFactor(singleDecimal(request.rippleDb));
      const double factor =
          request.response == PrototypeResponse::kChebyshevThreeDb
              ? exactThreeDbFrequencyFactor(epsilon, n)
              : 1.0;
      return exactChebyshevValues(n, r, epsilon, factor);
    }
    case PrototypeResponse::kTypedIn:
      break;
  }
  // Starts zeroed and copies only 1..N, so nothing the design holds beyond N reaches the caller.
  PrototypeValues typed{};
  for (int i = 1; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    typed[k] = design.prototypeValues[k];
  }
  return typed;
}

}  // namespace korvel
