#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options/built_options.h"
#include "cli/options/mask_options.h"
#include "core/design/design_request.h"

namespace korvel::cli {

// The result of reading the command line: the options, or the help text
// to print (status 0), or one line saying what is wrong (status 2).
struct DesignCommandLine {
  DesignRequest options;
  std::optional<std::string> help;
  std::string error;  // "--rs 0.0005 is out of range; use 0.001 to 1E9 ohms"
};

// The arguments after "design". Refused, with the option named: an unknown
// option or a stray argument, an option given twice, a value that is no
// number or out of range, a pole count that is not whole, two responses
// or two transformations, --3db without --chebyshev or with more than
// 3.0103 dB of ripple, --first with unequal terminations (for the
// screens' responses), --elliptic with neither or both of --stop-db and
// --stop-edge, --stop-db or --stop-edge without --elliptic, a stop edge on
// the passband's side of the band edge, an attenuation at or below the
// ripple, --values whose
// count differs from --poles or holding a value that is not positive,
// band edges out of order, two outputs into one file name, a file name
// that fileNameRefusal refuses, and standard output asked for twice; a
// series that is not one of E6 to E192, a Q outside 1 to 1E6, --q-at
// without a Q option, a sweep that does not run upwards from above 0 Hz
// or has fewer than 2 or more than 100001 points, and --sweep with
// nothing to show it (--plot, --s2p or --json). The
// band edges come as one word "88MHz,108MHz" or as two, "88MHz 108MHz".
// (Outputs that name one file under two names are found against the disk
// by the command.) (A Chebyshev design that cannot be realized is found
// when it is designed.)
DesignCommandLine parseDesignCommand(const std::vector<std::string>& arguments);

// Why a name given to an output option cannot be used, or empty. A name is
// taken exactly as the shell passed it, and the circuit files record it in
// their header, so a name is refused when it is empty or only blanks, when
// it begins or ends with a blank (the interactive program drops trailing
// blanks before the name reaches the disk; the command would write another
// name than its header records), or when it holds a control character (a
// line break would split the header). A plot must be named *.svg (in any
// case), since it is SVG text.
std::string fileNameRefusal(const std::string& option, const std::string& name,
                            bool plot);

}  // namespace korvel::cli
