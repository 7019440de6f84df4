#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ladder/ladder_response.h"
#include "core/ladder/prototype_ladders.h"
#include "core/ladder/standard_values.h"
#include "core/synthesis/synthesis.h"

namespace korvel {

// COUPLED-RESONATOR BANDPASS FILTERS
//
// A narrow all-pole bandpass built as N identical resonators coupled to
// each other and to the terminations by single small parts, instead of the
// lowpass-to-bandpass ladder's series and shunt resonators of very
// different sizes. Three forms:
//
//   top-C    Rs ─C01─┬─C12─┬─ ... ─┬─C(N,N+1)─ RL
//                  L ∥ C1     L ∥ C2     L ∥ CN      shunt resonators, one L
//   top-L    the same with series inductors L01 ... and shunt resonators
//            Lk ∥ Cr, one Cr
//   shunt-C  Rs ─┬─ L + C1 ─┬─ L + C2 ─ ... ─ L + CN ─┬─ RL
//              C01         C12                     C(N,N+1)
//            series resonators, one L, coupled by shunt capacitors
//
// The start is the inverter design of the prototype's g values (admittance
// inverters for the two shunt-resonator forms, impedance inverters for the
// series-resonator one), exact only at the centre. The coupling and tuning
// parts are then refined numerically on the ladder's own response, the
// resonator part held fixed, until the pass band is the one asked for:
//   equal ripple  the N peaks at the ideal's peak level, the N - 1 valleys
//                 and the two ripple edges at that level less the ripple
//                 (Newton on these 2N + 1 characteristic values);
//   otherwise     S21 in dB matched to the ideal bandpass (the prototype
//                 through the lowpass-to-bandpass mapping) across the pass
//                 band and at its edges (least squares, Levenberg-Marquardt).
// How close it came is measured afterwards on the finished ladder.

enum class CoupledForm { kTopC, kTopL, kShuntC };

// The parts a layout's strays swamp: a capacitor below 1 pF, an inductor
// below 5 nH, inductances within one filter spread wider than 30 : 1.
inline constexpr double kSmallestCapacitance = 1e-12;
inline constexpr double kSmallestInductance = 5e-9;
inline constexpr double kWidestInductanceSpread = 30;

// True where a ladder holds any such part or spread.
bool swampedByStrays(const Ladder& ladder);

// "top-C", "top-L", "shunt-C".
const char* coupledFormName(CoupledForm form);

// True where the form's resonator part is an inductor (top-C, shunt-C);
// top-L's is a capacitor.
bool resonatorIsInductor(CoupledForm form);

// What the synthesis needs of the design: the prototype (g values and its
// load), the band, the real terminations, and the ideal response it must
// reproduce: S21 in dB at a frequency, the edges of the band its pass
// band is judged in, and for an equal-ripple response its ripple.
struct CoupledTarget {
  PrototypeLadder prototype;
  FrequencyBand band;  // the bandpass's edges (3 dB or ripple edges)
  double rSource = 50;
  double rLoad = 50;
  std::function<double(double hertz)> idealDb;
  double rippleDb = 0;  // > 0: equal ripple
  // The ripple band's edges of an equal-ripple response (the band's own
  // edges, or inside them for a Chebyshev cut off at 3 dB).
  double rippleLowerHz = 0;
  double rippleUpperHz = 0;
};

// The resonator values for which every part of the starting design is
// positive, in henries (top-C, shunt-C) or farads (top-L); empty where
// none is (the band too wide for the form).
struct ResonatorRange {
  double lowest = 0;
  double highest = 0;
  bool empty() const { return !(lowest > 0 && highest > lowest); }
};
ResonatorRange resonatorRange(CoupledForm form, const CoupledTarget& target);

// The widest fractional bandwidth (B / f0) the form realizes at all for the
// prototype (every inner resonator's own part positive), as a fraction.
double widestFractionalBandwidth(CoupledForm form,
                                 const PrototypeLadder& prototype);

// For the bench: each resonator's total capacitance (top-C, shunt-C) or
// inductance (top-L) with its couplings, its neighbours and the
// terminations shorted (top forms) or open (shunt-C), and the frequency it
// resonates at so; the coupling coefficients k(j, j+1) and the end
// resonators' external Q, all from the finished values.
struct CoupledFigures {
  CoupledForm form = CoupledForm::kTopC;
  double resonatorValue = 0;  // the common L (H) or Cr (F)
  ResonatorRange range;
  std::vector<double> totals;      // F, or H for top-L
  std::vector<double> aloneHertz;  // each resonator alone
  std::vector<double> coupling;    // k(1,2) ... k(N-1,N)
  double externalQIn = 0;
  double externalQOut = 0;
  // How close the pass band came: the worst |S21| departure from the
  // ideal across the pass band and where; for an equal-ripple response the
  // ripple and the ripple edges measured on the ladder; the 3 dB edges.
  double worstDepartureDb = 0;
  double worstDepartureHertz = 0;
  double measuredRippleDb = 0;
  double measuredLowerHz = 0;  // ripple edges (equal ripple) or 3 dB edges
  double measuredUpperHz = 0;
  bool converged = false;
  // Why the form was chosen (auto), or empty.
  std::string choice;
};

struct CoupledDesign {
  Ladder ladder;
  CoupledFigures figures;
  std::string error;  // a refusal; the ladder is then empty
};

// The inverter design of `target` in `form` with `value`, before any
// refinement: exact at the centre only (a 4-pole 0.5 dB Chebyshev top-C
// design at 5 % shows 0.88 dB of ripple). Empty where a part would not be
// positive.
Ladder coupledStart(CoupledForm form, double value,
                    const CoupledTarget& target);

// The coupled design of `target` in `form` with the resonator part
// `value` (H or F); the value must lie inside resonatorRange.
CoupledDesign coupledDesign(CoupledForm form, double value,
                            const CoupledTarget& target);

// The smallest capacitor and inductor a design of `form` with `value`
// starts from, as one figure: the smaller of (smallest C / 1 pF) and
// (smallest L / 5 nH), so that larger is less swamped by strays; a design
// whose inductances spread wider than 30 : 1 scores below every one that
// does not (its margin divided by 1E6).
double strayMargin(CoupledForm form, double value, const CoupledTarget& target);

// The E12 value inside `range` the design takes when none is given, or
// nothing where the range holds none: the one whose start has the largest
// strayMargin; with `series` (a filter built of its standard values), of
// those whose parts all clear the strays' limits (all of them where none
// does), the one whose start built of the series departs least from it
// in the pass band (the worst S21 difference, lossless): the resonators'
// tuning capacitors land where the series has values.
std::optional<double> chosenResonatorValue(
    CoupledForm form, const ResonatorRange& range, const CoupledTarget& target,
    std::optional<ESeries> series = std::nullopt);

}  // namespace korvel
