#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "cli/outputs/output.h"
#include "cli/outputs/report.h"

namespace korvel::cli {

// WHAT BOTH COMMANDS SHARE: their outputs, written last and checked.

// Standard output, flushed; false when it could not take the text.
bool flushed(std::ostream& out);

// `status`, or 1 with the message of standard output that could not be
// written.
int finish(CommandIo& io, const char* command, int status);

// Writes each output through the one checked write, which leaves an
// existing file as it was when it fails; reports each failure with the
// system's reason. 0, or 1 when any output failed.
int writeOutputs(const std::vector<Output>& outputs, CommandIo& io,
                 const char* command);

// JSON as both commands print it: two blanks an indent, bytes that are no
// UTF-8 replaced.
std::string jsonText(const nlohmann::ordered_json& json);

// The first pair of outputs that name one file on the disk, as a refusal,
// or empty. Standard output ("-") is no file.
std::string clashingOutputs(const std::vector<Output>& outputs, CommandIo& io);

// True when any S-parameter of the table is not a number (a perfect match,
// -infinity, is one).
bool hasNaN(const ResponseTable& table);

// The two commands, given the arguments after their word.
int runDesign(const std::vector<std::string>& arguments, CommandIo& io);
int runCheck(const std::vector<std::string>& arguments, CommandIo& io);

}  // namespace korvel::cli
