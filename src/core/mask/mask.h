#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/ladder/ladder_response.h"

namespace korvel {

// A MASK is what a filter must do, as bands of frequency, each with a level
// in dB the response must keep between its two frequencies F1 < F2:
//   pass         insertion loss -20 log10 |S21| at most DB
//   stop         insertion loss (attenuation) at least DB
//   return loss  -20 log10 |S11| at port 1 (the source side) at least DB
// Insertion loss is absolute: a filter between unequal terminations that
// loses 0.5 dB at the top of its passband counts those 0.5 dB.
//
// A band is judged by its worst point: the highest insertion loss of a pass
// band, the lowest of a stop band, the lowest return loss. The margin is
// how far the worst point stays inside the level (DB - worst for a pass
// band, worst - DB for the other two): positive or zero passes, negative
// fails. A margin within kMarginToleranceDb of 0 either way is 0 and
// passes: a level asked at exactly what the design gives (an elliptic
// filter's minimum attenuation, 40 dB asked of a 40 dB design) differs
// from the worst point found only by the rounding of the numbers, some
// 1E-15 dB, and that decides nothing.
//
// The worst point is searched for in three steps.
//  1. A grid evenly spaced in log frequency that includes both band edges
//     (kMinimumBandPoints points, or kBandPointsPerDecade per decade for a
//     wide band, up to kMaximumBandPoints), refined by Brent's method
//     (parabolic steps, golden-section where they fail) between the
//     neighbours of the worst grid point, and of the other local worsts
//     within 0.01 dB of it (the four worst in all). A worst point at an
//     edge that the response falls away from, through the middle of the
//     first step, is the edge itself. A smooth extremum inside a band (a
//     ripple peak) is located to about 1E-8 of its frequency, its value to
//     far better than 0.001 dB.
//  2. The ladder's own poles and zeros (ladder_modes.h): its natural
//     frequencies, its branches' resonances and, for return loss, the
//     zeros of S11, from the eigenvalues of its nodal matrices. In its
//     logarithm F each band's quantity is a sum of factors
//     ±ln((f - c)² + w²), one a root, c its frequency and w its distance
//     from the jω axis. Every factor that rises to a peak (a natural
//     frequency in a stop or return-loss band, a branch resonance in a
//     pass band) with its centre inside the band is evaluated there: the
//     spike of a mistuned resonator, however narrow, stands at its centre.
//  3. A certificate. Between two neighbouring points a and b, F lies above
//     the chord through its values there by at most M·(b - a)²/8, M the
//     largest concavity -F'' between them, which the factors bound one by
//     one (a peak of width w bends by 2/w² at most, the flank of a dip by
//     1/(4w²); a notch on the jω axis is taken out of the chord and bounded
//     by itself). Every interval whose bound lies more than
//     kWorstToleranceDb above the worst point found is split at its middle
//     (a peak inside it refined by Brent's method) until none does.
// So the worst value reported, a value the response has at the frequency
// reported, is within kWorstToleranceDb of the band's true worst, for the
// ladder whose poles and zeros are the ones computed: the guarantee holds to
// the accuracy of those roots (the eigenvalues, then Newton's method on the
// chain, to about 1E-9 of the frequency), and for masks that span less than
// six decades either side of their geometric centre (roots beyond a million
// times it count as at infinity). The certificate gives up after 4096 points a
// band (MaskSearch's stats say so). A point moves the reported worst only where
// it is worse than the refined one by more than 1E-9 of the ratio, so that one
// peak found twice keeps the place it was found at first.
inline constexpr int kMinimumBandPoints = 256;
inline constexpr int kBandPointsPerDecade = 400;
inline constexpr int kMaximumBandPoints = 4096;
inline constexpr double kWorstToleranceDb = 1e-5;
inline constexpr double kMarginToleranceDb = 1e-6;

enum class BandKind { kPass, kStop, kReturnLoss };

struct MaskBand {
  BandKind kind = BandKind::kPass;
  double lowerHz = 0;  // F1
  double upperHz = 0;  // F2
  double db = 0;       // the level, above 0
};

// "pass", "stop", "return loss".
const char* bandKindName(BandKind kind);

// Why a mask cannot be evaluated, naming the first band at fault (counted
// from 1) and what it needs, or nothing for a mask whose every band has
// finite frequencies 0 < F1 < F2 and a finite level DB > 0:
//   band 2 (stop): F1 = 2e+08 Hz is not below F2 = 1e+08 Hz; F1 must lie
//   below F2
//   band 1 (pass): F1 = 0 Hz; a band edge must be a finite frequency above
//   0 Hz
//   band 3 (return loss): DB = -3; the level must be a finite number of dB
//   above 0
// A mask of no bands is valid (it asks for nothing).
std::optional<std::string> maskError(const std::vector<MaskBand>& mask);

// The worst point of one band and what it leaves.
struct BandResult {
  double worstDb = 0;  // the insertion loss, or return loss, there
  double worstHz = 0;
  double marginDb = 0;  // positive or zero passes
  bool passes = false;
};

struct MaskResult {
  std::vector<BandResult> bands;  // one per band of the mask, in order
  bool passes = true;             // every band passes
  // The band with the smallest margin (the first of equals) and that
  // margin; 0 and +infinity for a mask of no bands.
  std::size_t worstBand = 0;
  double worstMarginDb = 0;
};

// Evaluates each band of a valid mask (maskError gives nothing) on the
// ladder, as described above. The 5-pole 0.1 dB Chebyshev lowpass loses
// 34.85 dB at twice its cut-off: a stop band from 2 fc to 10 fc at 34.8 dB
// passes with its worst point at 2 fc, one at 34.9 dB fails.
MaskResult evaluateMask(const Ladder& ladder,
                        const std::vector<MaskBand>& mask);

}  // namespace korvel
