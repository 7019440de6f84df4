/*
 * Prepares the title and the part texts for a schematic and leaves the drawing to schematicSvg,
 * either for a design or for a ladder read from a file.
 */
#include "cli/outputs/schematic_output.h"

#include "cli/outputs/built_outputs.h"
#include "cli/outputs/report.h"
#include "cli/text/shell_text.h"
#include "core/drawing/schematic.h"
#include "numtext/engineering_units.h"

namespace korvel::cli {

// Returns a reference and copies nothing, so the filter has to outlive its use.
const Ladder& schematicLadder(const BuiltFilter& filter) {
  return filter.built ? *filter.built : filter.designed;
}

std::string designSchematicSvg(const CircuitRecord& circuit,
                               const FilterDesign& design,
                               const BuiltFilter& filter) {
  SchematicOptions options;
  options.title = utf8Text(plotTitle(circuit, design));
  if (filter.built) {
    std::string what = builtDescription(filter);
    if (!filter.changes.empty()) {
      // "E12 standard values" -> "E12 standard values (designed in
      // brackets)", before any Q.
      const std::string standard = "standard values";
      const std::size_t at = what.find(standard);
      // The note is put in right after the phrase, wherever it stands; a description without the
      // phrase stays as it is.
      if (at != std::string::npos) {
        what.insert(at + standard.size(), " (designed in brackets)");
      }
    }
    options.title += ": " + what;
    for (const StandardValueChange& change : filter.changes) {
      // Keyed by part name, with only changed parts entered: the ladder drawn carries the standard
      // value, and this adds the designed one.
      options.secondTexts[change.name] =
          engineeringText(change.designed, partUnit(change.kind), kPartValues);
    }
    options.secondTextPlace = SchematicOptions::Place::kBeside;
  }
  return schematicSvg(schematicLadder(filter), options);
}

std::string fileSchematicSvg(const std::string& fileName,
                             const CircuitRecord& circuit,
                             const FilterDesign& design, const Ladder& ladder) {
  SchematicOptions options;
  options.title =
      utf8Text(fileName) + ": " + utf8Text(plotTitle(circuit, design));
  return schematicSvg(ladder, options);
}

}  // namespace korvel::cli
