#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/design/design_request.h"
#include "core/mask/mask.h"
#include "core/mask/smallest_order.h"
#include "core/mask/tolerance_yield.h"

namespace korvel::cli {

// How the command reports a design against its mask: each band's worst
// point and margin, the order it chose and why the one below fails, and
// the tolerance yield. Text for people, JSON for scripts; dB to four
// decimals in the text, as the response table shows them.

// A frequency with a metric prefix and six significant digits:
// 2E6 -> "2 MHz", 1591.55 -> "1.59155 kHz", 0.5 -> "500 mHz".
std::string hertzText(double hertz);

// A level in dB to four decimals, as the response table shows one:
// -3.01029996 -> "-3.0103 dB"; never "-0.0000 dB": within the margins'
// tolerance (kMarginToleranceDb) 0.0000, beyond it and nearer 0 than four
// decimals show, six: -3E-6 -> "-0.000003 dB".
std::string dbText(double db);

// A band as people read it: "stop 2 MHz to 10 MHz, at least 34.8 dB".
std::string bandText(const MaskBand& band);

// The mask's result on one filter (`which`: "as designed", "as built"),
// a heading line and one line per band, LF ended:
//   "Mask, the filter as designed:"
//   "  stop 2 MHz to 10 MHz, at least 34.8 dB: worst 34.8534 dB at 2 MHz,
//    margin 0.0534 dB, PASS"
std::string maskText(const std::vector<SpecBand>& bands,
                     const MaskResult& result, const std::string& which);

// The one line a failing mask puts on standard error:
//   "the filter as designed fails its mask: stop 2 MHz to 10 MHz, at
//    least 34.9 dB, by 0.0466 dB at 2 MHz"
std::string maskFailure(const std::vector<SpecBand>& bands,
                        const MaskResult& result, const std::string& which);

// {"passed": .., "bands": [{"option", "kind", "fromHz", "toHz", "levelDb",
// "worstDb", "atHz", "marginDb", "passed"}, ...]}.
nlohmann::ordered_json maskJson(const std::vector<SpecBand>& bands,
                                const MaskResult& result);

// Which order the search chose and why the one below it fails, the orders
// skipped as unrealizable, or that none up to 20 passes and which came
// closest:
//   "Order: N = 5, the smallest that meets the mask; N = 4 fails stop
//    2 MHz to 10 MHz, at least 30 dB, by 6.5731 dB at 2 MHz"
std::string orderText(const std::vector<SpecBand>& bands,
                      const OrderSearch& search);

// {"chosen": N or null, "below": {"poles", "band", "marginDb", ...} or
// null, "closest": ..., "unrealizable": [..]}.
nlohmann::ordered_json orderJson(const std::vector<SpecBand>& bands,
                                 const OrderSearch& search);

// The yield with its 95 % interval, each band's worst-margin spread
// (minimum, 1st and 5th percentile, median) and the worst trial's parts,
// each drawn beside its nominal value (the designed one, or the standard
// value of a filter as built), in engineering units ("3.63208 nF").
// An interrupted run says so and counts the trials it did.
std::string yieldText(const std::vector<SpecBand>& bands,
                      const ToleranceSpec& spec, const YieldResult& result,
                      const std::string& which);
// The JSON of the same; the spread's margins as the shortest decimals of
// the singles the trials keep.
nlohmann::ordered_json yieldJson(const std::vector<SpecBand>& bands,
                                 const ToleranceSpec& spec,
                                 const YieldResult& result);

}  // namespace korvel::cli
