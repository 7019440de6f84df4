#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/design/coupled_resonator.h"
#include "core/ladder/standard_values.h"
#include "core/ladder/sweep.h"
#include "core/mask/mask.h"
#include "core/mask/tolerance_yield.h"
#include "core/prototype/prototype_design.h"

namespace korvel {

// WHAT A DESIGN IS ASKED FOR
//
// A design request is plain values: numbers, choices and file names, each
// already checked against its limits when the command line was read (and
// rounded to single precision where the design screens keep singles). The
// stages after it (design, build, judge, the writers) never see the
// command line.

// The highest frequency a sweep or --q-at takes: 1E15 Hz, a thousand times
// the highest cut-off.
inline constexpr double kHighestSweepHertz = 1e15;
// The most points a sweep takes.
inline constexpr int kMostSweepPoints = 100001;

// The real filter the normalized prototype becomes; kNone keeps the
// prototype (1 ohm source, 1 rad/s).
enum class BandTransformation {
  kNone,
  kLowpass,
  kHighpass,
  kBandpass,
  kBandstop
};

// The responses synthesized beyond the screens' three.
enum class SynthesizedResponse {
  kNone,
  kBessel,
  kGaussian,
  kLegendre,
  kElliptic
};

// What the built filter is made of: standard values of a series instead of
// the designed ones, and parts of finite unloaded Q at one frequency.
struct BuiltRequest {
  std::optional<ESeries> series;
  std::optional<double> inductorQ;
  std::optional<double> capacitorQ;
  std::optional<double> qAtHertz;  // default: the cut-off or the centre
  // --fit: the standard values chosen together (standard_fit.h) against
  // fitMask (the command's mask), or without one against the design.
  bool fit = false;
  std::vector<MaskBand> fitMask;
  // --retune: the parts fixed one at a time and the free ones re-tuned
  // around them (retuneStandardValues), against fitMask as --fit; --fix
  // names the parts to fix first, in order.
  bool retune = false;
  std::vector<std::string> fixOrder;

  bool lossy() const { return inductorQ || capacitorQ; }
  bool differs() const { return series || lossy(); }
};

// One band of the mask with the words that gave it, for messages:
// "--stop 2MHz:10MHz:34.8".
struct SpecBand {
  MaskBand band;
  std::string option;  // "--pass", "--stop", "--return-loss"
  std::string text;    // "2MHz:10MHz:34.8"
};

// What the design is asked to meet: a mask of bands, the smallest order
// that meets it, and the yield of the filter built of parts with
// tolerances.
struct SpecOptions {
  std::vector<SpecBand> bands;  // in the order given, passes first
  bool autoPoles = false;       // --poles auto
  // The tolerance run, when a tolerance was given.
  std::optional<ToleranceSpec> tolerance;
  std::optional<double> minYieldPercent;

  std::vector<MaskBand> mask() const;
};

// The files and pictures asked for; "-" is standard output.
struct DesignOutputs {
  std::optional<std::string> touchstone;
  std::optional<std::string> mmicad;
  std::optional<std::string> spice;
  std::optional<std::string> plot;
  std::optional<std::string> s2p;
  std::optional<std::string> schematic;  // FILE.svg
  std::optional<std::string> report;     // FILE.html
  std::optional<std::string> bom;        // FILE.csv
  std::optional<std::string> subckt;     // a SPICE library
  std::optional<std::string> kicad;      // FILE.kicad_sch
  bool kicadLosses = false;              // the loss resistors drawn too
  bool json = false;
  bool response = false;
  // The analyses of the finished filter: a Smith chart, the step and
  // impulse response, and the table of which part to tune.
  std::optional<std::string> smith;  // FILE.svg
  std::optional<std::string> step;   // FILE.svg
  bool sensitivity = false;
};

struct DesignRequest {
  PrototypeRequest prototype;
  // Which of --first was given ("series", "shunt"), or empty: for the
  // screens' responses (equal terminations only) shunt first, as the
  // screen's menu offers first; for a synthesized response the form the
  // screens' rule picks (series first for a load above the source).
  std::string first;
  BandTransformation transformation = BandTransformation::kNone;
  float cutoff = 0;     // Hz, lowpass and highpass
  float lowerEdge = 0;  // Hz, bandpass and bandstop
  float upperEdge = 0;

  // A synthesized response (then `prototype` holds the terminations and
  // the pole count only): for the elliptic one, its passband ripple and
  // exactly one of the minimum stop-band attenuation and the stop-band
  // edge (rad/s for a prototype, else Hz: any one of a band's two stop
  // edges).
  SynthesizedResponse synthesized = SynthesizedResponse::kNone;
  double ellipticRippleDb = 0;
  std::optional<double> stopDb;
  std::optional<double> stopEdge;

  // A bandpass built of coupled resonators (--coupled): one of the forms,
  // or the one of largest parts; the resonator part, where given
  // (--inductor for top-C and shunt-C, --resonator-capacitor for top-L).
  struct Coupled {
    bool automatic = false;
    CoupledForm form = CoupledForm::kTopC;
    std::optional<double> inductor;   // henries
    std::optional<double> capacitor;  // farads
  };
  std::optional<Coupled> coupled;

  // True for the designs the screens cannot make: a synthesized response,
  // a bandstop or a coupled-resonator bandpass. Their ladders come from
  // the prototype ladders of the core rather than from a circuit record.
  bool general() const {
    return synthesized != SynthesizedResponse::kNone ||
           transformation == BandTransformation::kBandstop ||
           coupled.has_value();
  }

  DesignOutputs outputs;

  // The filter as built, and the sweep of the plot, the S-parameter file
  // and the JSON's swept response (the default one when not given).
  BuiltRequest built;
  std::optional<Sweep> sweep;

  // The mask to meet, --poles auto and the tolerance run.
  SpecOptions spec;
};

}  // namespace korvel
