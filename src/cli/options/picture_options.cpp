/*
 * Checks that the file name given to an output option fits the kind of file that option writes,
 * and answers with the refusal line or an empty string. Both checks pass on whatever
 * fileNameRefusal objects to first, then let "-" through, and only then look at the name's ending.
 */
#include "cli/options/picture_options.h"

#include <cctype>

#include "cli/options/design_options.h"
#include "cli/text/shell_text.h"

namespace korvel::cli {
namespace {

// Only the name's characters are lowered, so `end` must be given in lower case: "Ladder.SVG" ends
// in ".svg", but an `end` of ".SVG" would match no name. The size check keeps the index below from
// wrapping under zero.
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
  const char* what = report                ? "the report is an HTML page"
                     : option == "--smith" ? "the Smith chart is SVG text"
                     : option == "--step"  ? "the step response is SVG text"
                                           : "the schematic is SVG text";
  return option + " '" + echoed(name) + "' must name an " + end + " file; " +
         what;
}

std::string benchFileRefusal(const std::string& option,
                             const std::string& name) {
  if (std::string problem = fileNameRefusal(option, name, false);
      !problem.empty()) {
    return problem;
  }
  if (name == "-" || option == "--subckt") return "";
  const bool kicad = option == "--kicad";
  const std::string end = kicad ? ".kicad_sch" : ".csv";
  if (endsInCaseless(name, end)) return "";
  return option + " '" + echoed(name) + "' must name a " + end + " file; " +
         (kicad ? "it is a KiCad 6 schematic" : "the bill of materials is CSV");
}

}  // namespace korvel::cli
