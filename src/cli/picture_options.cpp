/*
 * Vets the file names of the picture outputs and writes a command line back as shell text. The two
 * functions share no state: one returns a refusal or an empty string, the other quotes word by
 * word.
 */
#include "cli/picture_options.h"

#include <cctype>

#include "cli/design_options.h"
#include "cli/report.h"

namespace korvel::cli {
namespace {

// `end` must be given in lower case, since only the characters of `name` are folded before the
// comparison.
bool endsInCaseless(const std::string& name, const std::string& end) {
  if (name.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    const char c = name[name.size() - end.size() + i];
    if (std::tolower(static_cast<unsigned char>(c)) != end[i]) return false;
  }
  return true;
}

}  // namespace

std::string pictureFileRefusal(const std::string& option,
                               const std::string& name) {
  if (std::string problem = fileNameRefusal(option, name, false);
      !problem.empty()) {
    return problem;
  }
  if (name == "-") return "";
  const bool report = option == "--report";
  const std::string end = report ? ".html" : ".svg";
  if (endsInCaseless(name, end)) return "";
  return option + " '" + echoed(name) + "' must name an " + end + " file; " +
         (report ? "the report is an HTML page" : "the schematic is SVG text");
}

std::string shellCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    // An empty word is not plain: written bare it would vanish from the line, so it becomes a pair
    // of quotes.
    bool plain = !word.empty();
    for (const char c : word) {
      const auto code = static_cast<unsigned char>(c);
      if (!(std::isalnum(code) || code >= 0x80 ||
            std::string_view("-_.,:/=+@%^").find(c) !=
                std::string_view::npos)) {
        plain = false;
      }
    }
    if (plain) {
      line += word;
      continue;
    }
    line += '\'';
    for (const char c : word) {
      // Nothing can be escaped inside single quotes, so the quote is closed, a backslashed quote
      // written, and the quote opened again.
      if (c == '\'') {
        line += "'\\''";
      } else {
        line += c;
      }
    }
    line += '\'';
  }
  return line;
}

}  // namespace korvel::cli
