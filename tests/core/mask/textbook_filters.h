#pragma once

// Textbook filters for the mask tests, from the closed forms and nothing
// in the library: the element values g(0..N+1) of maximally flat and
// equal-ripple lowpass prototypes, ladders of them scaled to a lowpass,
// highpass or bandpass, the responses the formulas promise, and the order
// formulas.

#include <vector>

#include "core/ladder/ladder_response.h"

namespace korvel::testing {

// g(0) = 1, g(1..N), and the load g(N+1). Butterworth: 2 sin((2k-1)π/2N),
// 3 dB at 1 rad/s. Chebyshev: β = ln coth(Ap / 17.3718) (17.3718 = 40 /
// ln 10), γ = sinh(β / 2N), a_k = sin((2k-1)π/2N), b_k = γ² + sin²(kπ/N),
// g1 = 2 a1 / γ, g_k = 4 a_{k-1} a_k / (b_{k-1} g_{k-1}); the load 1 for odd
// N, coth²(β/4) for even N; ripple band edge at 1 rad/s.
std::vector<double> butterworthValues(int n);
std::vector<double> chebyshevValues(int n, double rippleDb);

enum class Shape { kLowpass, kHighpass, kBandpass };

// The ladder of the prototype g between rSource and the load g(N+1) calls
// for, shunt element first, built of named part networks: a lowpass of
// edge `edgeHz` (series L, shunt C), a highpass of edge `edgeHz` (series C,
// shunt L), or a bandpass centred on `edgeHz` (geometric centre) and
// `bandwidthHz` wide at the prototype's 1 rad/s (series LC, shunt parallel
// LC).
Ladder textbookLadder(const std::vector<double>& g, Shape shape, double rSource,
                      double edgeHz, double bandwidthHz = 0);

// The normalized frequency Ω of `hertz` for a lowpass of edge e (f/e), a
// highpass (e/f) or a bandpass of centre e and width w ((f/e - e/f)·e/w).
double normalizedFrequency(Shape shape, double hertz, double edgeHz,
                           double bandwidthHz = 0);

// The frequency above the centre (bandpass) where Ω is reached, the
// inverse of normalizedFrequency for Ω > 0.
double frequencyOf(Shape shape, double omega, double edgeHz,
                   double bandwidthHz = 0);

// The insertion loss the formulas give at Ω:
//   Chebyshev  10 log10(1 + ε² T_N(Ω)²), ε² = 10^(Ap/10) - 1, T_N the
//              Chebyshev polynomial (cos N·acos Ω inside, cosh N·acosh Ω
//              outside)
//   Butterworth 10 log10(1 + Ω^2N), Ω against the 3 dB frequency
// and the return loss of a lossless ladder, -10 log10(1 - 10^(-IL/10)).
double chebyshevLossDb(int n, double rippleDb, double omega);
double butterworthLossDb(int n, double omega);
double returnLossDb(double insertionLossDb);

// The textbook order formulas, before rounding up:
//   Butterworth log10((10^(As/10)-1)/(10^(Ap/10)-1)) / (2 log10 Ωs)
//   Chebyshev   acosh(sqrt((10^(As/10)-1)/(10^(Ap/10)-1))) / acosh Ωs
double butterworthOrder(double passDb, double stopDb, double omegaStop);
double chebyshevOrder(double passDb, double stopDb, double omegaStop);

}  // namespace korvel::testing
