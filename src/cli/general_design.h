#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/built_filter.h"
#include "cli/design_options.h"
#include "cli/file_check.h"
#include "cli/report.h"
#include "core/circuit/circuit_record.h"
#include "core/ladder/ladder_files.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/prototype_ladders.h"
#include "core/prototype/filter_design.h"
#include "core/prototype/prototype_design.h"
#include "core/synthesis/synthesis.h"

namespace korvel::cli {

// The most the files' digits may cost a general design's pass band before
// its files carry more of them.
inline constexpr double kDigitsCostDb = 0.005;

// THE DESIGNS BEYOND THE SCREENS
//
// A synthesized response (Bessel, Gaussian, Legendre, elliptic) or a
// bandstop of any response: its ladder comes from a prototype ladder
// (synthesized, or the g values of a screens' design) through the core's
// transformations in full double precision, not from a circuit record.
//
// So that everything the command shows of a design (response points,
// sweep, plot, measured figures, S-parameter comments, file headers and
// names) works alike for every design, a general design also carries a
// stand-in record and design: the record the screens' transformation of
// the same band makes (its units, sweep, close look and file names; a
// bandstop's is the bandpass record of its edges, kind 5, titled "Band Stop
// Filter", files BANDSTOP.CKT and BANDSTOP.CIR) and the design's names and
// labels (responseName "Elliptic ", the cut-off and edge labels of its
// kind). Their component fields are not the ladder and are never written:
// every file of a general design is written from its ladder.
struct GeneralDesign {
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
  bool seriesFirst = false;
};

// A general design, or the one line that refuses it (a load the response
// cannot be built for, with the range that can; a design the working
// precision cannot carry; an even-order Chebyshev between terminations
// that do not allow it).
struct GeneralOutcome {
  std::optional<GeneralDesign> design;
  std::string error;
};

// The refusal of an even-order Chebyshev design that cannot be realized,
// with the loads that can.
std::string unrealizableRefusal(const PrototypeOutcome& outcome);

// The command's general design with `poles` poles.
GeneralOutcome generalDesign(const DesignOptions& options, int poles);

// The ladder form a synthesized design takes: --first where given, else
// series first for a load above the source and shunt first otherwise, as
// the screens pick the leading element.
bool seriesFirstFor(const DesignOptions& options);

// The header of the design's circuit files: the stand-in record's (title,
// "N= 5 ", the cut-off or the band edges, units, sweep, names), with, for
// an elliptic or Chebyshev design its ripple, for an elliptic design its
// stop-band edges and least attenuation after them, and the transmission
// zeros (notches), so that the file names the design it holds:
//   "Passband ripple=    0.5000 dB"
//   "Stop band edge=  152.3456 MHZ"
//   "Stop band attenuation=   45.0000 dB"
//   "Notches at  158.1234 MHZ,  230.0001 MHZ"
LadderFileHeader generalFileHeader(const GeneralDesign& general,
                                   const CircuitRecord& named);

// The ladder as the circuit files of `header` write it: every L and C in
// the header's displayed units through the files' four decimals (more
// where they would not carry it), every resistor in ohms likewise, the
// terminations as printed numbers; what a simulator reading the files
// sees.
Ladder asWrittenLadder(const Ladder& ladder, const LadderFileHeader& header);

// The filter as built of a general design: designed, as the files write
// it, and with --series or a Q option the built ladder (standard values
// put in each part's place, written as the files write them, then the
// loss resistors of the Q at defaultQHertz or --q-at, written likewise).
BuiltFilter generalBuiltFilter(const GeneralDesign& general,
                               const BuiltRequest& request);

// The component table of a general design, LF-ended:
//   Elliptic Low Pass Filter, N=3, Rs 50 ohms, RL 50 ohms, shunt first
//   Cut-off (ripple band edge) 100 MHz, ripple 0.17729 dB
//   Stop band from 279.043 MHz, at least 36.1400 dB; notches 319.513 MHz
//   Branch  Arm     Nodes      Part                Value
//   1       shunt   1-0        C1               35.6975 pF
//   2       series  1-2        L2               168.587 nH   parallel C2
// a part per line, each with six significant digits in the units the
// files use, and how the parts of a branch of several are joined.
std::string generalTableText(const GeneralDesign& general);

// The part lines of such a table for any ladder, in the record's units.
std::string ladderPartsText(const CircuitRecord& record, const Ladder& ladder);

// A ladder as JSON (the "ladder" object below) titled `title`.
nlohmann::ordered_json ladderJson(const CircuitRecord& record,
                                  const Ladder& ladder,
                                  const std::string& title, int poles,
                                  bool seriesFirst);

// The same as JSON: "ladder" (kind, title, poles, terminations, form,
// units, and each branch: position, arm, nodes, parts with their SI and
// displayed values, the network as nested joins) and "figures" (centre
// and width, notches, stop edges and least attenuation, in Hz and dB).
nlohmann::ordered_json generalLadderJson(const GeneralDesign& general);
nlohmann::ordered_json generalFiguresJson(const GeneralDesign& general);

// The response table at responsePoints(record) of `files` and, beside it,
// `design` where given.
ResponseTable ladderResponseTable(const CircuitRecord& record,
                                  const Ladder& files,
                                  const Ladder* design = nullptr);

// The frequency ranges a general design is judged over, on its band:
//   lowpass, prototype: pass 0.001x .. cut-off, stop cut-off .. 4x
//   highpass:           pass cut-off .. 1000x, stop 0.25x .. cut-off
//   bandpass:           pass between the edges, stop three bandwidths
//                       beyond each (not below a tenth of the centre)
//   bandstop:           pass a thousandth of the lower edge .. the lower
//                       edge and the upper edge .. 1000x; stop between
using FrequencyRanges = std::vector<std::pair<double, double>>;
struct JudgedBands {
  FrequencyRanges pass;
  FrequencyRanges stop;
};
JudgedBands judgedBands(const FrequencyBand& band);

// The worst |S21| difference between two ladders over `ranges` (2001
// points spread logarithmically over each, its edges exactly), both curves
// floored at `floorDb` (no number, as at an ideal notch, is the floor).
BandComparison s21Departure(const Ladder& file, const Ladder& design,
                            const FrequencyRanges& ranges, double limitDb,
                            double floorDb);

// What the files' digits cost a design: s21Departure over its pass bands.
double ladderRoundingCostDb(const FrequencyBand& band, const Ladder& files,
                            const Ladder& design);

}  // namespace korvel::cli
