#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options/option_words.h"
#include "core/design/design_request.h"

namespace korvel::cli {

// True for the options that may be given more than once: the bands.
bool isRepeatableSpecOption(const std::string& name);

// The options checked, into `spec`; or the one line that refuses them:
//   "--stop 2MHz:1MHz:30: F1 2MHz must lie below F2 1MHz"
//   "--pass 1k:1MHz:0: the level 0 is out of range; use more than 0 dB"
//   "--poles auto needs a mask to meet; give --pass, --stop or
//    --return-loss"
//   "--tolerance 60 is out of range; use 0 to 50 %"
//   "--trials 0 is out of range; use 1 to 10000000"
//   "--tolerance needs a mask to judge the trials by; give --pass, --stop
//    or --return-loss"
// `polesText` is what --poles was given ("auto", or empty when it was not
// given); `typedIn` is a prototype typed in with --values, whose count no
// search may change.
std::string interpretSpecOptions(const OptionWords& words,
                                 const std::string& polesText, bool typedIn,
                                 SpecOptions& spec);

// The jobs a run takes when --jobs is not given: every core the machine
// has (std::thread::hardware_concurrency), within 1 to kMostJobs.
int defaultJobs();

}  // namespace korvel::cli
