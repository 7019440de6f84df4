#include "cli/command.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "cli/design_options.h"
#include "cli/report.h"
#include "core/circuit/circuit_files.h"
#include "core/circuit/circuit_reader.h"
#include "core/prototype/prototype_design.h"
#include "core/transform/prototype_circuit.h"
#include "core/transform/transformations.h"
#include "numtext/number_text.h"
#include "platform/file_writing.h"

namespace korvel::cli {
namespace {

// Standard output, flushed; false when it could not take the text.
bool flushed(std::ostream& out) {
  out.flush();
  return static_cast<bool>(out);
}

int finish(CommandIo& io, const char* command, int status) {
  if (!flushed(io.out)) {
    io.err << "korvel " << command << ": cannot write to standard output\n";
    return 1;
  }
  return status;
}

// One output of a command: its option, the format named in messages, the
// file name ("-" for standard output) and its text.
struct Output {
  std::string option;
  std::string what;
  std::string name;
  std::string text;
};

// Writes each output whole, or reports it and removes what it left.
int writeOutputs(const std::vector<Output>& outputs, CommandIo& io,
                 const char* command) {
  int status = 0;
  for (const Output& output : outputs) {
    if (output.name == "-") {
      io.out << output.text;
      continue;
    }
    const FileWriteResult result =
        writeTextFile(io.files, output.name, output.text).result;
    if (result == FileWriteResult::kWritten) continue;
    io.err << "korvel " << command << ": " << output.option << ": the "
           << output.what << " '" << output.name << "' could not be written"
           << (result == FileWriteResult::kFailedIncomplete
                   ? "; an incomplete file could not be removed"
                   : "")
           << "\n";
    status = 1;
  }
  return status;
}

nlohmann::ordered_json inputsJson(const DesignOptions& options) {
  const PrototypeRequest& request = options.prototype;
  nlohmann::ordered_json inputs;
  inputs["rs"] = decimalOf(request.rSource);
  inputs["rl"] = decimalOf(request.rLoad);
  inputs["poles"] = static_cast<int>(request.poleCount);
  switch (request.response) {
    case PrototypeResponse::kButterworth:
      inputs["response"] = "butterworth";
      break;
    case PrototypeResponse::kChebyshevRippleBand:
    case PrototypeResponse::kChebyshevThreeDb:
      inputs["response"] = "chebyshev";
      inputs["rippleDb"] = decimalOf(request.rippleDb);
      inputs["cutoffAt"] =
          request.response == PrototypeResponse::kChebyshevThreeDb
              ? "3 dB"
              : "ripple band edge";
      break;
    case PrototypeResponse::kTypedIn: {
      inputs["response"] = "values";
      nlohmann::ordered_json values = nlohmann::ordered_json::array();
      for (int i = 1; i <= static_cast<int>(request.poleCount); ++i) {
        values.push_back(request.typedValues[static_cast<std::size_t>(i)]);
      }
      inputs["values"] = values;
      break;
    }
  }
  if (leadingElementForLoad(request.rLoad / request.rSource) ==
      kUserChoosesLeadingElement) {
    inputs["first"] =
        request.leadingElement == kSeriesInductorFirst ? "series" : "shunt";
  }
  switch (options.transformation) {
    case Transformation::kNone:
      inputs["transformation"] = "none";
      break;
    case Transformation::kLowpass:
    case Transformation::kHighpass:
      inputs["transformation"] =
          options.transformation == Transformation::kLowpass ? "lowpass"
                                                             : "highpass";
      inputs["cutoffHz"] = decimalOf(options.cutoff);
      break;
    case Transformation::kBandpass:
      inputs["transformation"] = "bandpass";
      inputs["lowerEdgeHz"] = decimalOf(options.lowerEdge);
      inputs["upperEdgeHz"] = decimalOf(options.upperEdge);
      break;
  }
  return inputs;
}

int runDesign(const std::vector<std::string>& arguments, CommandIo& io) {
  const DesignCommandLine line = parseDesignCommand(arguments);
  if (line.help) {
    io.out << *line.help;
    return finish(io, "design", 0);
  }
  if (!line.error.empty()) {
    io.err << "korvel design: " << line.error << "\n";
    return 2;
  }
  const DesignOptions& options = line.options;
  const PrototypeOutcome outcome = prototypeDesign(options.prototype);
  if (!outcome.realizable) {
    // The load range the not-realizable screen suggests.
    io.err << "korvel design: this even-order Chebyshev filter is not "
              "realizable; choose --rl from 0.01 to "
           << trimmed(printedNumber(outcome.suggestedLoads.below))
           << " or greater than "
           << trimmed(printedNumber(outcome.suggestedLoads.above))
           << " ohms, or an odd --poles, or a smaller ripple\n";
    return 2;
  }

  const FilterDesign& design = outcome.design;
  CircuitRecord circuit = prototypeCircuit(design, CircuitRecord{});
  switch (options.transformation) {
    case Transformation::kNone:
      break;
    case Transformation::kLowpass:
      circuit = lowpassCircuit(design, options.cutoff, circuit);
      break;
    case Transformation::kHighpass:
      circuit = highpassCircuit(design, options.cutoff, circuit);
      break;
    case Transformation::kBandpass:
      circuit = bandpassCircuit(design, options.lowerEdge, options.upperEdge,
                                circuit);
      break;
  }

  // Each file names itself in its header as the interactive program's
  // would under the same name; standard output keeps the default name.
  std::vector<Output> outputs;
  const auto named = [&](const std::optional<std::string>& name,
                         std::string CircuitRecord::*field) {
    CircuitRecord record = circuit;
    if (*name != "-") record.*field = *name;
    return record;
  };
  if (options.touchstone) {
    outputs.push_back({"--touchstone", "TOUCHSTONE file", *options.touchstone,
                       touchstoneText(named(options.touchstone,
                                            &CircuitRecord::circuitFileName),
                                      design)});
  }
  if (options.mmicad) {
    outputs.push_back(
        {"--mmicad", "MMICAD file", *options.mmicad,
         mmicadText(named(options.mmicad, &CircuitRecord::circuitFileName),
                    design)});
  }
  if (options.spice) {
    outputs.push_back(
        {"--spice", "PSPICE file", *options.spice,
         spiceText(named(options.spice, &CircuitRecord::spiceFileName),
                   design)});
  }
  if (options.plot) {
    outputs.push_back(
        {"--plot", "plot", *options.plot, responsePlotSvg(circuit, design)});
  }
  const bool fileToStandardOutput =
      std::any_of(outputs.begin(), outputs.end(),
                  [](const Output& output) { return output.name == "-"; });
  const int status = writeOutputs(outputs, io, "design");

  if (!fileToStandardOutput) {
    const ResponseTable response = responseTable(circuit, design, true);
    if (options.json) {
      nlohmann::ordered_json json;
      json["inputs"] = inputsJson(options);
      json["circuit"] = circuitJson(circuit, design);
      nlohmann::ordered_json files = nlohmann::ordered_json::array();
      for (const Output& output : outputs) {
        files.push_back({{"option", output.option}, {"name", output.name}});
      }
      json["files"] = files;
      if (options.response) json["response"] = responseJson(response);
      io.out << json.dump(2) << "\n";
    } else {
      io.out << componentTableText(circuit, design);
      if (options.response) io.out << "\n" << responseText(response);
    }
  }
  return finish(io, "design", status);
}

int runCheck(const std::vector<std::string>& arguments, CommandIo& io) {
  CLI::App app{
      "Reads a TOUCHSTONE, MMICAD or PSPICE circuit file as KORVEL writes "
      "them and prints its ladder and its response.",
      "korvel check"};
  app.footer(
      "Examples:\n"
      "  korvel check fm.cir\n"
      "  korvel check lowpass.ckt --json\n"
      "  korvel check bandpass.ckt --plot bandpass.svg\n");
  std::string file, plot;
  bool json = false;
  app.add_option("FILE", file, "the circuit file")->required();
  app.add_flag("--json", json, "print the ladder and the response as JSON");
  app.add_option("--plot", plot,
                 "write S21 and S11 across the file's sweep as an SVG plot")
      ->type_name("FILE.svg");
  std::vector<const char*> argv{"korvel check"};
  for (const std::string& argument : arguments)
    argv.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    io.out << app.help();
    return finish(io, "check", 0);
  } catch (const CLI::ParseError& error) {
    io.err << "korvel check: " << error.what() << "\n";
    return 2;
  }
  const bool plotGiven = app.get_option("--plot")->count() > 0;
  if (plotGiven && (plot.empty() || plot == "-" || plot == file)) {
    io.err << "korvel check: --plot needs a file name of its own (the report "
              "takes standard output)\n";
    return 2;
  }

  std::string reason;
  const std::optional<std::string> text = io.readFile(file, reason);
  if (!text) {
    io.err << "korvel check: cannot read '" << file << "': " << reason << "\n";
    return 2;
  }
  const CircuitFileReading reading = readCircuitFile(*text);
  if (!reading.ok()) {
    io.err << "korvel check: " << file << ":" << reading.errorLine << ": "
           << reading.error << "\n";
    return 2;
  }

  std::vector<Output> outputs;
  if (plotGiven) {
    outputs.push_back({"--plot", "plot", plot,
                       responsePlotSvg(reading.circuit, reading.design)});
  }
  const int status = writeOutputs(outputs, io, "check");
  const ResponseTable response =
      responseTable(reading.circuit, reading.design, false);
  if (json) {
    nlohmann::ordered_json report;
    report["file"] = {{"name", file}, {"format", formatName(reading.format)}};
    report["circuit"] = circuitJson(reading.circuit, reading.design);
    report["response"] = responseJson(response);
    io.out << report.dump(2) << "\n";
  } else {
    io.out << file << ": " << formatName(reading.format) << " file, "
           << trimmed(reading.design.responseName + reading.circuit.filterTitle)
           << ", N=" << std::lround(reading.design.poleCount) << "\n\n"
           << componentTableText(reading.circuit, reading.design) << "\n"
           << responseText(response);
  }
  return finish(io, "check", status);
}

}  // namespace

bool isCommand(const std::string& word) {
  return word == "design" || word == "check";
}

int runCommand(const std::vector<std::string>& arguments, CommandIo& io) {
  if (arguments.empty() || !isCommand(arguments[0])) {
    io.err << "korvel: unknown command\n";
    return 2;
  }
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  return arguments[0] == "design" ? runDesign(rest, io) : runCheck(rest, io);
}

std::optional<std::string> readDiskFile(const std::string& name,
                                        std::string& reason) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, count);
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) {
    reason = std::strerror(error);
    return std::nullopt;
  }
  return text;
}

}  // namespace korvel::cli
