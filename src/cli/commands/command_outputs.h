#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "cli/outputs/html_report.h"
#include "cli/outputs/output.h"
#include "cli/outputs/report.h"

namespace korvel::cli {

// WHAT BOTH COMMANDS SHARE: their outputs, written last and checked.

// Standard output, flushed; false when it could not take the text.
bool flushed(std::ostream& out);

// `status`, or 1 with the message of standard output that could not be
// written.
int finish(CommandIo& io, const char* command, int status);

// Writes one output through the one checked write, which leaves an
// existing file as it was when it fails: nothing, or the system's reason
// it failed (reported on standard error).
std::optional<std::string> writeOutput(const Output& output, CommandIo& io,
                                       const char* command);

// The report's text, from what became of each output written before it
// (and of those after it, as yet unwritten).
using ReportMaker =
    std::function<std::string(const std::vector<ReportFile>& files)>;

// Writes each output in order; the report (the last output, "--report")
// has its text made by `report` when its turn comes, so that it lists only
// what was written and says why the rest was not. 0, or 1 when any output
// failed.
int writeOutputs(std::vector<Output>& outputs, CommandIo& io,
                 const char* command, const ReportMaker& report = {});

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
