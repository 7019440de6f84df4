#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/ladder/ladder_response.h"
#include "core/prototype/filter_design.h"
#include "core/synthesis/synthesis.h"

namespace korvel {

// REAL LADDERS FROM NORMALIZED PROTOTYPES
//
// A normalized lowpass prototype (1 ohm source, band edge at 1 rad/s) made
// into a real `Ladder` by a frequency transformation and an impedance
// scaling: lowpass, highpass, bandpass and bandstop, for any prototype
// ladder (the synthesized Bessel, Gaussian, Legendre and elliptic ladders,
// and the g values of a FilterDesign: Butterworth, Chebyshev, typed-in).
//
// These ladders are for the batch command's responses and the bandstop:
// everything is in double precision with the full-precision 2 pi
// (std::numbers::pi), unlike the circuit records of the transformation
// screens, which keep the single 6.28318 and single frequencies (see
// transformations.h). The two therefore differ by about 0.8 ppm.
//
// Each transformation replaces the prototype's s (its frequency variable)
// by a function of the real s = jw, with w = 2 pi f:
//   lowpass   s -> s / wc                    wc = 2 pi fc
//   highpass  s -> wc / s
//   bandpass  s -> (s^2 + w0^2) / (B s)      B = w2 - w1, w0^2 = w1 w2
//   bandstop  s -> B s / (s^2 + w0^2)        (w1, w2 the stop band's edges)
// so the real ladder's |S21|^2 at w is the prototype's at |W|, with
// W = w / wc, wc / w, (w^2 - w0^2) / (w B) or B w / (w0^2 - w^2). The band
// edges map to W = 1 (both edges, for bandpass and bandstop).
//
// Every prototype element is impedance-scaled to R = rSource (the load is
// rLoad / rSource of the prototype times R) and becomes (henries, farads):
//                 prototype inductor g          prototype capacitor g
//   lowpass       L = g R / wc                  C = g / (R wc)
//   highpass      C = 1 / (g R wc)              L = R / (g wc)
//   bandpass      series(L = g R / B,           parallel(L = R B / (g w0^2),
//                        C = B / (g R w0^2))             C = g / (R B))
//   bandstop      parallel(L = g R B / w0^2,    series(L = R / (g B),
//                          C = 1 / (g R B))            C = g B / (R w0^2))
// A prototype arm of both (a series arm's tank L || C, a shunt arm's L in
// series with C) becomes the parallel, or the series, of its two images,
// a member of the same join spliced in: under bandpass the tank becomes
// parallel(series(L, C), L, C) and the shunt arm series(L, C,
// parallel(L, C)); under bandstop parallel(L, C, series(L, C)) and
// series(parallel(L, C), L, C); under lowpass and highpass a tank stays
// two parts in parallel and the shunt arm two in series. Within an arm the
// image of the prototype's inductor comes first.
//
// Names. Every part is named by its branch's position k (1 for the branch
// next to the source), as the PSPICE file names them: "L3" and "C3". Where
// an arm holds two parts of one kind (an elliptic arm under bandpass or
// bandstop) the parts from the prototype's inductor take the letter "a"
// and those from its capacitor "b": the bandpass image of a series tank at
// position 3 is parallel(series(L3a, C3a), L3b, C3b).

enum class Transformation { kLowpass, kHighpass, kBandpass, kBandstop };

// The real band of a transformation, in Hz: the cut-off of a lowpass or
// highpass, the passband's edges of a bandpass, the stop band's edges of a
// bandstop (each edge where the response is what the prototype's is at
// 1 rad/s: 3 dB down, or the ripple).
struct FrequencyBand {
  Transformation transformation = Transformation::kLowpass;
  double cutoffHz = 0;  // lowpass, highpass
  double lowerHz = 0;   // bandpass, bandstop
  double upperHz = 0;
};

// The bands of each transformation: cutoffHz > 0, and 0 < lowerHz <
// upperHz, all finite; the caller refuses any other band before it
// transforms (such a band gives no meaningful ladder).
FrequencyBand lowpassTransformation(double cutoffHz);
FrequencyBand highpassTransformation(double cutoffHz);
FrequencyBand bandpassTransformation(double lowerHz, double upperHz);
FrequencyBand bandstopTransformation(double lowerHz, double upperHz);

// The prototype ladder of a finished design's g values: g(1..N) from the
// source side, the first a series inductor when leadingElement is 1 and a
// shunt capacitor when it is 2, alternating from there; a 1 ohm source and
// the load normalizedLoad. N = 3, g = 1, 2, 1, leading 2: shunt C 1,
// series L 2, shunt C 1.
PrototypeLadder designPrototypeLadder(const FilterDesign& design);

// The real ladder of a prototype (every element positive) for a band,
// scaled to the source resistance rSource (ohms, > 0), as described above.
// Every branch carries its network and, where the network is a single part
// or an L-C resonator, its shorthand.
//   3-pole Butterworth 1, 2, 1 shunt first, bandstop 1 to 2 MHz, 50 ohms:
//   series(L1, C1) to ground, L1 = 50 / (2 pi 1E6) = 7.9577 uH,
//   C1 = 2 pi 1E6 / (50 2 (2 pi)^2 1E6^2) = 1.5915 nF; the series arm
//   parallel(L2, C2) with L2 = 2 50 2 pi 1E6 / ((2 pi)^2 2E12) = 7.9577 uH.
Ladder prototypeBandLadder(const PrototypeLadder& prototype,
                           const FrequencyBand& band, double rSource);

// The same for a finished design's g values (designPrototypeLadder).
Ladder designBandLadder(const FilterDesign& design, const FrequencyBand& band,
                        double rSource);

// The prototype frequency W (rad/s, 0 or more) the ladder of `band` maps
// `hertz` to: |S21|^2 of the real ladder at `hertz` is the prototype's at
// W. Infinity where the real frequency is a transmission zero of every
// such ladder (a highpass or bandpass at 0 Hz, a bandstop at its centre).
//   bandstop 1 to 2 MHz: 1 MHz -> 1, 2 MHz -> 1, 1.2 MHz -> 2.1429
double prototypeFrequency(const FrequencyBand& band, double hertz);

// The real frequencies (Hz, ascending) where the prototype sees W
// (rad/s, > 0): one for a lowpass (W fc) and a highpass (fc / W), two
// for a bandpass (about the centre, outside the passband for W > 1) and a
// bandstop (inside the stop band for W > 1), geometrically symmetric about
// the centre: their product is lowerHz upperHz.
//   bandpass 1 to 2 MHz, W = 1 -> 1 MHz, 2 MHz
std::vector<double> bandFrequencies(const FrequencyBand& band, double omega);

// What a report says about a real ladder beside its values.
struct BandFigures {
  // The geometric centre sqrt(lowerHz upperHz) of a bandpass or bandstop
  // (where a bandstop notches and a bandpass passes), and the width
  // upperHz - lowerHz; the cut-off, and no width, of a lowpass and
  // highpass.
  double centreHz = 0;
  double bandwidthHz = 0;
  // The notches: the finite frequencies above 0 Hz where the real filter
  // transmits nothing, ascending. They are the images of the prototype's
  // finite transmission zeros (bandFrequencies of each) and, for a
  // bandstop, its centre (the image of the zero at infinity every lowpass
  // prototype ladder has). An all-pole lowpass, highpass or bandpass has
  // none. At a notch itself an ideal resonator's impedance is exactly 0 or
  // infinite and the evaluator may give no number (NaN): read its depth a
  // part in 1E10 beside it.
  std::vector<double> notchesHz;
  // For an elliptic response: the real stop band's edges, where the
  // attenuation first reaches its minimum (bandFrequencies of the
  // prototype's stop-band edge: one above a lowpass's cut-off, one below a
  // highpass's, one either side of a bandpass's passband, two inside a
  // bandstop's stop band), and that minimum attenuation in dB. Empty, and
  // 0, for the all-pole responses.
  std::vector<double> stopEdgesHz;
  double stopAttenuationDb = 0;
};

// The figures of `band` for a prototype of finite transmission zeros
// `prototypeZeros` (rad/s, PrototypeSynthesis::transmissionZeros) and, for
// an elliptic response, its stop band (from ellipticStopbandForEdge or
// ellipticStopbandForAttenuation).
//   elliptic n = 3, 0.17729 dB, stop edge 2.790428, notch 3.19513, lowpass
//   at 10 MHz: stop edge 27.90428 MHz, 36.14 dB, notch 31.9513 MHz.
BandFigures bandFigures(
    const FrequencyBand& band, std::span<const double> prototypeZeros,
    const std::optional<EllipticStopband>& stopband = std::nullopt);

}  // namespace korvel
