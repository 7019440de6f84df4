#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/circuit/circuit_record.h"
#include "core/ladder/ladder_response.h"
#include "core/prototype/filter_design.h"

namespace korvel::record_fit {

// THE DESIGN A RECORD'S HEADER NAMES, AS A FUNCTION OF WHAT IT LEAVES OPEN
//
// A file of the screens' designs (Butterworth, Chebyshev or typed-in; a
// prototype, lowpass, highpass or bandpass) names its response, its
// terminations, its pole count, its leading element and its cut-off or
// band edges to four decimals. What it does not pin down are the free
// parameters of the fit (record_fit.h), in this order:
//   each header frequency, as t in [-1, 1] across its last decimal
//     (1.0000 GHZ: 0.99995 GHz at -1, 1.00005 GHz at 1);
//   the Chebyshev ripple, as log(dB);
//   a typed-in bandpass's prototype values, as log(g).
// The design again at such a point, and how far its values lie from the
// file's in steps of the file's last digit, are the functions below, in
// a namespace of their own with the fit's: they are the check's pieces,
// not the core's words.

// The response the header names, from its title and its frequency labels.
enum class Family {
  kButterworth,
  kChebyshevRippleBand,
  kChebyshevThreeDb,
  kTypedIn,
  kUnknown
};
Family familyOf(const FilterDesign& design, int kind);
// "Chebyshev, cut-off at the ripple band edge"; "unknown" for kUnknown.
const char* familyText(Family family);

// One value of a branch as a record holds it: the displayed number and the
// henries or farads one displayed unit stands for.
struct WrittenPart {
  bool present = false;
  double displayed = 0;
  double multiplier = 1;
  // The step of the last digit written (the file's parts only): in the
  // pattern's four decimals, and written plainly, as a narrow band writes a
  // value its four decimals would detune (valueTolerance).
  double step = 1;
  double plainStep = 1;
  // The step the files take for this value in a band of `tolerance`.
  double stepFor(double tolerance) const;
};
struct BranchParts {
  WrittenPart inductance;
  WrittenPart capacitance;
};

// The inductance and capacitance of each branch of a record, source side
// first (a bandpass branch has both, any other one of them).
std::vector<BranchParts> partsOf(const CircuitRecord& circuit,
                                 const FilterDesign& design);

// partsOf with the step of each value's last digit as the file writes it
// (writtenStep), four decimals and plain: the file's parts to compare with.
std::vector<BranchParts> filePartsOf(const CircuitRecord& circuit,
                                     const FilterDesign& design);

// The step of the last digit the files write for a part's displayed value
// (writtenValue): 1E-4 for "    7.9578", 1E-7 for " 0.0139320", 1E-9 for
// "4.00000E-04".
double writtenStep(double displayed, double tolerance);

// A frequency of the header: the number shown and the hertz per unit.
struct HeaderFrequency {
  double shown = 0;
  double multiplier = 1;
  double hertz(double t) const {
    return (shown + t * 0.5E-4) * multiplier;  // t in [-1, 1]
  }
};

// The record's design again at one point of the parameters, or why there
// is none (an unrealizable design, band edges that meet, another leading
// element than the file's).
struct Redesign {
  bool ok = false;
  std::string mismatch;
  CircuitRecord circuit;
  FilterDesign design;
};

// The parameters of a file's fit: what each one is, its bounds and the
// step of its Jacobian, with the file's parts to compare with.
struct RecordModel {
  RecordModel(const CircuitRecord& circuit, const FilterDesign& design,
              int kind, Family family);

  bool chebyshev() const;
  std::size_t parameterCount() const { return low.size(); }
  // The frequency of parameter i at x.
  double hertz(const std::vector<double>& x, std::size_t i) const {
    return frequencies[i].hertz(x[i]);
  }
  // The frequency of parameter i as the single the transformations take.
  // Out of line on purpose: GCC 12.2 at -O2, vectorizing two such
  // frequencies computed side by side (a band's edges), drops their round
  // trip through single precision (87999979.1 Hz where the single is
  // 87999976 Hz); the call keeps the rounding.
  float singleHertz(const std::vector<double>& x, std::size_t i) const;
  // The ripple as a single, as the design takes it.
  float ripple(const std::vector<double>& x) const;

  const CircuitRecord& circuit;  // the file's record and design
  const FilterDesign& design;
  int kind;
  Family family;
  std::vector<BranchParts> fileParts;
  std::vector<HeaderFrequency> frequencies;
  std::vector<double> low, high, step;
  std::size_t rippleIndex = 0;
  std::size_t valuesIndex = 0;
};

// The design again at x.
Redesign redesign(const RecordModel& model, const std::vector<double>& x);

// The designed value in the file's units, against the file's value, in
// steps of the file's last decimal; nothing when no design is possible.
std::optional<std::vector<double>> residuals(const RecordModel& model,
                                             const std::vector<double>& x);

// The robust cost: each residual r counts log(1 + r^2), so that a value
// that was changed in the file (thousands of steps off) cannot pull the
// fit away from the values that agree with the design. Infinite where no
// design is possible.
double cost(const RecordModel& model, const std::vector<double>& x);

// True when every designed value rounds to the file's digits.
bool roundsToTheFile(const RecordModel& model, const std::vector<double>& x);

// The file's ladder with each value replaced: by the file's own value as
// it stands (`again` null), or by the design's as the files write it, where
// a designed value within one step of the file's last digit (filePartsOf)
// is the file's; any value further off is the design's, so that a changed
// value shows as the departure it makes.
Ladder valueLadder(const CircuitRecord& circuit, const FilterDesign& design,
                   const Redesign* again);

}  // namespace korvel::record_fit
