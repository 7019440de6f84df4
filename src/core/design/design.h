#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/circuit/circuit_record.h"
#include "core/design/coupled_resonator.h"
#include "core/design/design_request.h"
#include "core/ladder/ladder_files.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/prototype_ladders.h"
#include "core/mask/smallest_order.h"
#include "core/prototype/filter_design.h"
#include "core/prototype/prototype_design.h"
#include "core/synthesis/synthesis.h"

namespace korvel {

// The most the files' digits may cost a general design's pass band before
// its files carry more of them.
inline constexpr double kDigitsCostDb = 0.005;

// THE DESIGNED FILTER
//
// Every design the command makes, whatever its response, is one Design:
// its normalized prototype ladder, its real ladder as designed (unrounded,
// SI units), the band it was transformed to and the figures of that band.
//
// A design of the screens' responses and transformations (Butterworth,
// Chebyshev or typed-in; prototype, lowpass, highpass or bandpass) is
// `specified`: its `record` and `design` are those the screens make, its
// component table and three circuit files are written from them as the
// screens write them; its prototype and ladder are those of the same g
// values in full double precision (typed-in values as typed, their ladder
// the record's), part for part the record's.
//
// Any other design (a synthesized response, a bandstop of any response)
// comes from a prototype ladder (synthesized, or the g values of a
// screens' design) through the core's transformations in full double
// precision. So that everything shown of a design (response points,
// sweep, plot, measured figures, S-parameter comments, file headers and
// names) works alike for every design, it carries a stand-in record and
// design: the record the screens' transformation of the same band makes
// (its units, sweep, close look and file names; a bandstop's is the
// bandpass record of its edges, kind 5, titled "Band Stop Filter", files
// BANDSTOP.CKT and BANDSTOP.CIR) and the design's names and labels
// (responseName "Elliptic ", the cut-off and edge labels of its kind).
// Their component fields are not the ladder and are never written: every
// file of such a design is written from its ladder.
struct Design {
  bool specified = false;
  CircuitRecord record;
  FilterDesign design;
  FrequencyBand band;
  PrototypeLadder prototype;           // 1 ohm source, band edge at 1 rad/s
  std::vector<double> prototypeZeros;  // rad/s, the notches' arm order
  std::optional<EllipticStopband> stopband;  // elliptic only
  double rippleDb = 0;  // the passband ripple of an elliptic or Chebyshev
                        // design, 0 for the others
  BandFigures figures;  // Hz
  Ladder ladder;        // as designed, unrounded
  // The relative error the files' values may take (valueTolerance in
  // circuit_files.h): the record's, or where the four decimals would cost
  // the pass band more than kDigitsCostDb, 1E-6, or 1E-9 where even that
  // costs more (values then written with as many digits as the plain form
  // holds).
  double valueTolerance = 0;
  // A general design's: what the files' digits at valueTolerance cost its
  // pass bands (ladderRoundingCostDb of the ladder as the files write it
  // against the ladder as designed), computed once with the digits. 0 for
  // a design of the screens, whose files are the record's.
  double filesRoundingCostDb = 0;
  bool seriesFirst = false;
  // A coupled-resonator bandpass: the bench's figures of its resonators
  // and how close its pass band came to the ideal.
  std::optional<CoupledFigures> coupled;
};

// A design, or the one line that refuses it (a load the response cannot
// be built for, with the range that can; a design the working precision
// cannot carry; an even-order Chebyshev between terminations that do not
// allow it).
struct DesignOutcome {
  std::optional<Design> design;
  std::string error;
  // The refusal's cause alone, without the order or a way out: what the
  // order search says of an order it skips ("an even-order Chebyshev
  // filter these terminations cannot realize").
  std::string cause;
};

// The design of `request` with `poles` poles.
DesignOutcome designFilter(const DesignRequest& request, int poles);

// The design of `request` through its prototype ladder in full double
// precision, whatever its response (designFilter takes it for every
// design the screens cannot make; a file's check takes it for the
// screens' designs too).
DesignOutcome generalDesign(const DesignRequest& request, int poles);

// The refusal of an even-order Chebyshev design that cannot be realized,
// with the loads that can.
std::string unrealizableRefusal(const PrototypeOutcome& outcome);

// The ladder form a synthesized design takes: --first where given, else
// series first for a load above the source and shunt first otherwise, as
// the screens pick the leading element.
bool seriesFirstFor(const DesignRequest& request);

// The screens' record of `design` transformed as `request` asks (a
// bandstop's: the bandpass of its edges).
CircuitRecord transformedCircuit(const DesignRequest& request,
                                 const FilterDesign& design);

// The ladder as designed with `poles` poles, or none and the cause where
// that order cannot be designed: what the order search tries.
OrderDesign designedLadder(const DesignRequest& request, int poles);

// The header of a general design's circuit files: the stand-in record's
// (title, "N= 5 ", the cut-off or the band edges, units, sweep, names),
// with, for an elliptic or Chebyshev design its ripple, for an elliptic
// design its stop-band edges and least attenuation after them, and the
// transmission zeros (notches), so that the file names the design it
// holds:
//   "Passband ripple=    0.5000 dB"
//   "Stop band edge=  152.3456 MHZ"
//   "Stop band attenuation=   45.0000 dB"
//   "Notches at  158.1234 MHZ,  230.0001 MHZ"
LadderFileHeader generalFileHeader(const Design& general,
                                   const CircuitRecord& named);

// The ladder as the circuit files of `header` write it: every L and C in
// the header's displayed units through the files' four decimals (more
// where they would not carry it), every resistor in ohms likewise, the
// terminations as the files print them (ladderTerminationText); what a
// simulator reading the files sees.
Ladder asWrittenLadder(const Ladder& ladder, const LadderFileHeader& header);

// What the files' digits cost a design: s21Departure over its pass bands.
double ladderRoundingCostDb(const FrequencyBand& band, const Ladder& files,
                            const Ladder& design);

// The level down to which a design's pass band reaches, for the figures
// judged in it (the worst return loss): 0 where its cut-off or band edges
// are the edges of its ripple band (a Chebyshev's ripple band, an
// elliptic design), the ripple of a Chebyshev cut off at 3 dB (its ripple
// band lies inside), and 1 dB for the responses cut off at 3 dB
// (Butterworth, Bessel, Gaussian, Legendre, typed-in values), at whose
// 3 dB edges every filter reflects half its power.
double passbandLevelDb(const DesignRequest& request);

}  // namespace korvel
