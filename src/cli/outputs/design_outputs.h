#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/outputs/analysis_outputs.h"
#include "cli/outputs/built_response.h"
#include "cli/outputs/html_report.h"
#include "cli/outputs/mask_run.h"
#include "cli/outputs/output.h"
#include "cli/outputs/report.h"
#include "core/design/build.h"
#include "core/design/design.h"
#include "core/design/design_request.h"
#include "core/ladder/sweep.h"

namespace korvel::cli {

// WHAT THE DESIGN COMMAND WRITES
//
// The finished result of one design, judged, and the writers that read it:
// one function a text, whatever response made the design. Only the three
// circuit files and the component table ask whether the design is one the
// screens make (its record's own files and table), and they ask the design.
struct DesignResult {
  DesignRequest request;
  std::vector<std::string> arguments;  // after "design", for the report
  Design design;
  BuiltFilter filter;
  Sweep sweep;
  std::vector<NamedLadder> shown;  // the ladders the plot and sweeps draw
  ResponseTable response;          // with --response
  BuiltResponse extended;          // with --response
  SpecEvaluation spec;
  // The step and impulse response of the shown ladders (with --step or
  // --report), and with --sensitivity the table of the filter the status
  // follows.
  std::vector<LadderTime> times;
  std::optional<SensitivityTable> sensitivity;
};

// The step responses and the sensitivity table `result`'s request asks
// for, into `result`.
void analyseDesign(DesignResult& result);

// The outputs the request asks for, in the order they are written and
// listed (the three circuit files, the plot, the S-parameter file, the
// schematic, the Smith chart, the step response, the bill of materials, the
// subcircuit, the KiCad schematic, the report last), their texts not yet
// made.
std::vector<Output> requestedOutputs(const DesignOutputs& asked);

// Each output's text but the report's.
void makeOutputTexts(const DesignResult& result, std::vector<Output>& outputs);

// The report: the design, its judgement and the files, each written or
// with the reason it was not. Its plot is `plotSvg` when the plot was
// already made (--plot), else made here.
std::string reportText(const DesignResult& result,
                       const std::vector<ReportFile>& files,
                       const std::string* plotSvg = nullptr);

// The three circuit files of the filter as built, named as the
// interactive program's would be under `name` ("-": the default name).
enum class CircuitFormat { kTouchstone, kMmicad, kSpice };
std::string circuitFileText(const DesignResult& result, CircuitFormat format,
                            const std::string& name);

// The component table, the "As built" table and, with --response, the
// response and its figures, then the mask's verdict: the standard output
// of a design without --json.
std::string designText(const DesignResult& result);

// The same as JSON, with the files written.
nlohmann::ordered_json designJson(const DesignResult& result,
                                  const std::vector<Output>& outputs);

// The warning, or empty, that the files' digits move S21 in the pass band
// by more than a file's check allows.
std::string roundingWarning(const DesignResult& result);

}  // namespace korvel::cli
