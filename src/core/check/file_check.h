#pragma once

#include <optional>
#include <string>

#include "core/check/file_reading.h"
#include "core/check/general_header.h"
#include "core/circuit/circuit_record.h"
#include "core/ladder/ladder_comparison.h"
#include "core/ladder/ladder_response.h"
#include "core/prototype/filter_design.h"

namespace korvel {

// THE CHECK OF A CIRCUIT FILE AGAINST THE DESIGN ITS HEADER NAMES
//
// The verdict of `korvel check`: the file's ladder against the filter its
// header names, designed again with the same functions as the screens and
// `korvel design`, the two responses compared on dense grids; the file
// fails where its S21 departs from the design's by more than
// kPassBandLimitDb anywhere in the pass band or by more than
// kStopBandLimitDb in the stop band (ladder_comparison.h).
//
// A record's file (the screens' designs) is compared on the bands of
// record_bands.h. Its design is compared as the circuit files write it
// (four decimals of the displayed units, more where they would not carry
// the value), so that a file KORVEL wrote compares equal to its own
// rounding however much that rounding costs, and unrounded, which is the
// nearer one where the header's frequencies cannot be found to the last
// digit the files write; the nearer of the two counts. What the header
// does not pin down is taken from the file's values: the Chebyshev ripple
// (no header names it), and each frequency within the header's four
// decimals (1.0000 GHZ is anything from 0.99995 to 1.00005 GHz), by the
// fit of record_fit.h. A typed-in bandpass is checked for resonators that
// agree with one prototype value each and with the band; a typed-in
// prototype, lowpass or highpass carries its values and nothing else, so
// there is nothing to compare them with: it is reported as not checked.
//
// A general design's file is compared with the design (or, where its
// header names a build after the design, builtFileHeader, with that build
// made again) on the grids of judgedBands (ladder_comparison.h), both
// curves floored where a bench stops resolving them: at kFloorDb, and in
// the stop band of a design with
// notches 40 dB below its least stop-band attenuation (an elliptic's; 60
// dB below the edges for a bandstop's notch), since the files' digits move
// a notch a little and the depth beside an ideal notch is no figure of the
// filter.
struct FileCheck {
  // False when the file cannot be compared; `notChecked` says why.
  bool checked = false;
  std::string notChecked;
  // Set when the header's design cannot be the file's ladder at all (an
  // unrealizable design, another leading element); the file fails.
  std::string mismatch;

  // What was designed again: "Chebyshev, cut-off at the ripple band edge".
  std::string response;
  // The Chebyshev ripple read from a record's values, as the single the
  // design takes.
  std::optional<float> rippleDb;
  double lowerHz = 0;  // the frequencies designed with: the
  double upperHz = 0;  // cut-off (lowerHz alone) or the edges
  // What the file was compared with: "the design as the files write it"
  // or "the unrounded design", whichever it departs from less ("the build
  // as the files write it", "the unrounded build" where the header names a
  // build).
  std::string against;
  BandComparison passBand;
  BandComparison stopBand;
  // The largest |S21| difference in the pass band between the design as the
  // files write it and the unrounded design.
  double roundingCostDb = 0;

  bool passed() const {
    return !checked ||
           (mismatch.empty() && passBand.passed() && stopBand.passed());
  }
};

// The verdict on a file readCheckedFile read (and did not refuse).
FileCheck checkFile(const CheckedFile& file);

// The level down to which the pass band of the design a file's header
// names reaches, for the figures judged in it (the worst return loss), as
// passbandLevelDb (design.h) gives it for the design itself: 0 for a
// ripple band's edges (a Chebyshev cut off at its ripple band, an
// elliptic design), a Chebyshev's ripple where it is cut off at 3 dB (read
// from the values of a record's file), 1 dB for every response cut off at
// 3 dB (and where the header leaves the response open).
double checkedPassbandLevelDb(const CheckedFile& file, const FileCheck& check);

// Checks a record's file as readCircuitFile read it.
FileCheck checkCircuitFile(const CircuitRecord& circuit,
                           const FilterDesign& design);

// Checks a general file's ladder against the design its header names.
FileCheck checkGeneralFile(const Ladder& file, const GeneralFileDesign& named,
                           const NamedDesign& designed);

}  // namespace korvel
