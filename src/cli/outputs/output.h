#pragma once

#include <string>

namespace korvel::cli {

// One output of a command: its option, the format named in messages, the
// file name ("-" for standard output) and its text.
struct Output {
  std::string option;
  std::string what;
  std::string name;
  std::string text;
};

}  // namespace korvel::cli
