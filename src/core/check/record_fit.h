#pragma once

#include <optional>
#include <vector>

#include "core/check/record_design.h"

namespace korvel::record_fit {

// THE FIT OF A RECORD'S DESIGN TO THE FILE'S VALUES
//
// The parameters the header leaves open (record_design.h) are found by a
// robust least-squares fit of the designed values to the file's: each
// residual r (in steps of the file's last digit) counts log(1 + r^2), so
// that one changed value cannot pull the fit towards itself. The fit
// stops as soon as every designed value rounds to the file's digits.

// The fitted parameters of `model`: the start, the fit, its polish and
// the point rounded back to the header's values.
std::vector<double> fittedParameters(const RecordModel& model);

// Where the fit starts: each frequency on the header's value, the ripple
// the best of a scan over its range, a typed-in bandpass's prototype
// values from its resonators' inductances.
std::vector<double> startingPoint(const RecordModel& model);

// The fit from x. The frequencies are freed only when the values cannot
// be explained with the header's frequencies as they stand. Freed, they
// start from a few points across the header's rounding (the ripple scanned
// again at each), and from a band's edges worked out from its resonators;
// the best fit is kept.
std::vector<double> fitted(const RecordModel& model, std::vector<double> x);

// Levenberg-Marquardt on the robust cost (each residual weighted by
// 1 / (1 + r^2) at the current point), moving only the parameters marked
// `free`, within their bounds; stops as soon as every designed value
// rounds to the file's digits, after 60 steps, or where no step lowers the
// cost.
std::vector<double> levenbergMarquardt(const RecordModel& model,
                                       std::vector<double> x,
                                       const std::vector<bool>& free);

// The fit's last stretch, which the Jacobian's differences are too coarse
// for: each frequency and the ripple moved on its own, in ever smaller
// steps, for as long as that lowers the cost (the frequencies down to
// their single-precision granularity).
std::vector<double> polished(const RecordModel& model, std::vector<double> x);

// A bandpass's ripple from what neither edge moves: each resonator's more
// precise value is its prototype value over the bandwidth (a series
// L / Rs and a shunt C Rs are both g / (BW 2pi)), so their ratios are the
// prototype values' ratios. The ripple whose values best share one
// bandwidth, by a scan and then ever finer steps around the best.
std::vector<double> rippleFromRatios(const RecordModel& model,
                                     std::vector<double> x);

// The band edges the file's resonators give with the prototype values of
// `x`: the centre from L C = 1 / (2pi f0)^2, the bandwidth from each
// resonator's more precise value (a series L = Rs g / (BW 2pi), a shunt
// C = g / (BW Rs 2pi)), each averaged with the weight of its digits.
// Nothing for a file of no band, or where no design is possible at x.
std::optional<std::vector<double>> edgesFromValues(const RecordModel& model,
                                                   std::vector<double> x);

// The fitted point with each frequency put back on the header's value,
// and the ripple on its shortest decimal, where the file agrees with that
// as well: a 0.5 dB design reads back as 0.5, not 0.5000001.
std::vector<double> rounded(const RecordModel& model, std::vector<double> x);

}  // namespace korvel::record_fit
