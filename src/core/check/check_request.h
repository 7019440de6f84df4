#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ladder/sweep.h"

namespace korvel {

// WHAT A FILE'S CHECK IS ASKED FOR
//
// Plain values, each already checked when the command line was read: the
// file to check and the outputs beside the report. "-" is standard output
// (--s2p only). The stages after it never see the command line.
struct CheckRequest {
  std::string file;
  bool json = false;
  bool response = false;  // the group delay, return loss and figures too
  std::optional<std::string> plot;       // FILE.svg
  std::optional<std::string> s2p;        // FILE, or "-"
  std::optional<std::string> schematic;  // FILE.svg
  std::optional<std::string> report;     // FILE.html
  // The analyses of the ladder the file holds.
  std::optional<std::string> smith;  // FILE.svg
  std::optional<std::string> step;   // FILE.svg
  bool sensitivity = false;
  std::optional<Sweep> sweep;  // default: the one over the file's own band
  // The words after "korvel check" as given, for the report's command
  // line.
  std::vector<std::string> arguments;

  bool s2pToStandardOutput() const { return s2p && *s2p == "-"; }
};

}  // namespace korvel
