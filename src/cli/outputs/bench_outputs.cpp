#include "cli/outputs/bench_outputs.h"

#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/outputs/built_filter.h"
#include "cli/outputs/built_outputs.h"
#include "cli/outputs/schematic_output.h"
#include "cli/text/shell_text.h"
#include "core/drawing/kicad_schematic.h"
#include "core/ladder/parts_list.h"
#include "core/ladder/subcircuit_file.h"
#include "numtext/engineering_units.h"

namespace korvel::cli {
namespace {

std::string percentText(double percent) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g %%", percent);
  return buffer;
}

std::string numberText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

std::vector<std::string> lossNames(const Ladder& ladder) {
  std::vector<std::string> names;
  for (const LossResistor& loss : lossResistors(ladder)) {
    names.push_back(loss.name);
  }
  return names;
}

// "a source of 50 Ω at IN and a load of 75 Ω at OUT"; with `ascii` in
// ohms ("50 ohms"), as a SPICE file's comments stay ASCII.
std::string terminationsText(const Ladder& ladder, bool ascii) {
  const auto ohms = [&](double value) {
    return ascii ? unitText(value, PrefixedUnit{1, "ohms"},
                            Digits::significant(6))
                 : engineeringText(value, "\u03A9", kPartValues);
  };
  return "a source of " + ohms(ladder.rSource) + " at IN and a load of " +
         ohms(ladder.rLoad) + " at OUT";
}

std::string titleOf(const DesignResult& result) {
  return utf8Text(plotTitle(result.design.record, result.design.design));
}

}  // namespace

std::string billOfMaterialsText(const DesignResult& result) {
  const BuiltFilter& filter = result.filter;
  const Ladder& ladder = schematicLadder(filter);
  PartsListNotes notes;
  if (filter.request.series) {
    notes.series = std::string(seriesName(*filter.request.series));
  }
  if (const auto& tolerance = result.request.spec.tolerance) {
    notes.inductorTolerance = percentText(tolerance->inductorPercent);
    notes.capacitorTolerance = percentText(tolerance->capacitorPercent);
  }
  if (filter.request.inductorQ) {
    notes.inductorQ = numberText(*filter.request.inductorQ);
  }
  if (filter.request.capacitorQ) {
    notes.capacitorQ = numberText(*filter.request.capacitorQ);
  }
  if (filter.request.lossy()) {
    notes.qAt = engineeringText(filter.q.hertz, "Hz", kHertz);
  }
  notes.lossResistorNames = lossNames(ladder);
  return partsListCsv(ladder, notes);
}

std::string subcircuitFileText(const DesignResult& result) {
  const BuiltFilter& filter = result.filter;
  const Ladder& ladder = schematicLadder(filter);
  const std::string title = titleOf(result);
  SubcircuitHeader header;
  header.name = subcircuitName(title);
  header.comments = {
      "KORVEL subcircuit: " + title,
      "expects " + terminationsText(ladder, true) +
          ", both to GND (not included)",
      "built of " + (filter.built ? builtDescription(filter)
                                  : std::string("the designed values")),
  };
  if (filter.request.lossy()) {
    header.comments.push_back(
        "loss: a resistor 2 pi F L / Q in series with each inductor, "
        "2 pi F C / Q as a conductance across each capacitor (RL.., RC..)");
  }
  header.comments.push_back("place it as: X1 in out 0 " + header.name);
  return subcircuitText(ladder, header);
}

std::string kicadFileText(const DesignResult& result) {
  const BuiltFilter& filter = result.filter;
  const Ladder& built = schematicLadder(filter);
  const std::vector<std::string> losses = lossNames(built);
  const bool drawLosses = result.request.outputs.kicadLosses;
  const Ladder ladder = drawLosses ? built : ladderWithout(built, losses);
  KicadOptions options;
  options.title = titleOf(result);
  options.textLines = {
      "KORVEL: " + options.title,
      "IN and OUT expect " + terminationsText(built, false) +
          " (the terminations are not drawn)",
      "built of " + (filter.built ? builtDescription(filter)
                                  : std::string("the designed values")),
  };
  if (!losses.empty()) {
    options.textLines.push_back(
        drawLosses ? "the loss resistors (RL.., RC..) model the parts' Q"
                   : "the parts' Q is not drawn: its loss resistors are "
                     "models, not parts");
  }
  return kicadSchematicText(ladder, options);
}

std::string benchFileCheckRefusal(const std::string& text) {
  std::string_view rest = text;
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  const char* what = nullptr;
  if (rest.starts_with("References,Quantity,")) {
    what = "a bill of materials (korvel design --bom)";
  } else {
    const std::size_t first = rest.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos &&
        rest.substr(first).starts_with("(kicad_sch")) {
      what = "a KiCad schematic (korvel design --kicad)";
    }
  }
  // The first line that is neither blank nor a comment.
  std::size_t at = 0;
  while (!what && at < rest.size()) {
    std::size_t end = rest.find('\n', at);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view line = rest.substr(at, end - at);
    at = end + 1;
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) continue;
    if (line[start] == '*') continue;
    std::string word(line.substr(start, 7));
    for (char& c : word) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (word == ".SUBCKT") {
      what = "a SPICE subcircuit (korvel design --subckt)";
    }
    break;
  }
  if (!what) return "";
  return std::string(what) +
         " is no circuit file and names no design to check against; korvel "
         "check reads TOUCHSTONE, MMICAD and PSPICE circuit files";
}

}  // namespace korvel::cli
