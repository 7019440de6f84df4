#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvel::cli {

// One output of a command: its option, the format named in messages, the
// file name ("-" for standard output) and its text; or, for a text too
// long to hold whole, what makes it piece by piece (handing each piece to
// the sink it is given, stopping when the sink refuses one, true when
// every piece was taken).
struct Output {
  std::string option;
  std::string what;
  std::string name;
  std::string text;
  std::function<bool(const std::function<bool(std::string_view)>&)> stream = {};
};

}  // namespace korvel::cli
