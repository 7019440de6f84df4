#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/check/check_request.h"

namespace korvel::cli {

// The result of reading `korvel check`'s command line: the request, or the
// help text to print (status 0), or one line saying what is wrong
// (status 2).
struct CheckCommandLine {
  CheckRequest request;
  std::optional<std::string> help;
  std::string error;  // "--plot 'p.txt' must name an .svg file; ..."
};

// The arguments after "check". Refused, with the option named: an unknown
// option or a second FILE, an option given twice or without its value, no
// FILE, a sweep that does not run upwards from above 0 Hz or has fewer
// than 2 or more than 100001 points, --sweep with nothing to show it
// (--plot, --s2p, --json or --report), --s2p - beside --json (both on
// standard output), --s2p - beside --sensitivity, --plot, --schematic,
// --report, --smith or --step to standard output, and a name that
// fileNameRefusal or pictureFileRefusal refuses. (Outputs
// that name one file, or the file being checked, under two names are
// found against the disk by the command.)
CheckCommandLine parseCheckCommand(const std::vector<std::string>& arguments);

}  // namespace korvel::cli
