#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace korvel::cli {

// The words of a command line against a command's CLI11 options: what is
// not an option, and what is left over. The messages are the command's own
// one-line refusals (without the "korvel COMMAND: " before them).

// The refusal of the first argument that looks like an option's name but is
// none of `app`'s ("--ripple is not an option; did you mean --chebyshev
// DB?"), or empty when there is none.
std::string unknownOptionIn(const CLI::App& app,
                            const std::vector<std::string>& arguments,
                            const std::string& command);

// The refusal of an argument that belongs to no option:
//   "unexpected argument 'fm.cir'; each value follows its option, such as
//   --spice fm.cir"
std::string strayArgumentRefusal(const std::string& argument);

// The first argument that CLI11 left over after a parse, or empty.
std::string firstStray(const CLI::App& app);

}  // namespace korvel::cli
