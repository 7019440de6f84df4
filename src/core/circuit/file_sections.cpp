/*
 * Builds the text of a Touchstone, an MMICAD or a PSPICE circuit file, line by line in a local
 * FileText that is handed out at the end. Each whole-file function fixes the order of the sections
 * and calls the caller's `components` once, where the circuit's own lines belong. The first two
 * formats share the header, circuit and analysis helpers; PSPICE shares only the description
 * lines. The header and ports are written as given, without checks.
 */
#include "core/circuit/file_sections.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/circuit/circuit_files.h"
#include "core/circuit/written_numbers.h"
#include "numtext/number_text.h"

namespace korvel::circuit_text {
namespace {

// Sweep and range lines join these numbers with nothing between them, so a gap can come only from
// the formatted text itself.
constexpr std::string_view kValuePattern = "#####.####";
constexpr std::string_view kWidePattern = "########.####";
constexpr std::string_view kScalePattern = "##.##^^^^";

// A tenth of a plot range, rounded to single: the grid step.
float tenth(float start, float stop) {
  // The difference is taken in double and rounded once, at the end; in single it would be rounded
  // before the division too. A range of 1 to 3 gives 0.2.
  return static_cast<float>(
      (static_cast<double>(stop) - static_cast<double>(start)) / 10.0);
}

// The comment lines after the title line: two empty ones, the caller's
// description, the file's name and one more empty one, each after `mark`.
void addDescription(FileText& text, std::string_view mark,
                    const LadderFileHeader& header,
                    const std::string& fileName) {
  const std::string start = std::string(mark) + " ";
  text.add(start);
  text.add(start);
  for (const std::string& line : header.titleLines) text.add(start + line);
  text.add(start + "FILENAME= " + fileName);
  text.add(start + " ");
}

// Lines 1 to 9 of the Touchstone and MMICAD files (for a record): the
// title, the description, the file's name and the attribution.
void addCktHeader(FileText& text, const LadderFileHeader& header) {
  // commentMark tells this family from PSPICE by the '!' that starts the first line, so nothing
  // may be written ahead of it.
  text.add("!============= KORVEL FILTER SYNTHESIS PROGRAM ====== V 2.0 ====");
  addDescription(text, "!", header, header.circuitFileName);
  text.add("!=== " + std::string(kAttribution) + " ===");
}

// The circuit block: CKT, the components, the two-port from node 1 to
// the output node.
void addCircuit(FileText& text, const FilePorts& ports,
                const ComponentLines& components) {
  text.add("CKT");
  components(text);
  // The output node brings its own blanks: " 3 " makes "DEF2P 1 3  FILTER". The CKT block stays
  // open after this line, which lets the Touchstone terminations follow it.
  text.add("DEF2P 1" + ports.outputNode + " FILTER");
  text.add(" ");
}

// The " RANGE" lines of the grid block: a plot range and a tenth of it.
std::string rangeLine(float start, float stop) {
  return " RANGE " + writtenNumber(start, kValuePattern) +
         writtenNumber(stop, kValuePattern) +
         writtenNumber(tenth(start, stop), kValuePattern);
}

// The blocks both .CKT files end with: the terminations, the sweep in
// steps of `step`, the output block's `outputs` and the grid.
void addAnalysis(FileText& text, const LadderFileHeader& header, float step,
                 std::initializer_list<std::string_view> outputs) {
  text.add("TERM");
  text.add(" FILTER RSOURCE RLOAD");
  text.add("  ");
  text.add("FREQ");
  text.add(" SWEEP" + writtenNumber(header.sweepStart, kValuePattern) +
           writtenNumber(header.sweepStop, kValuePattern) +
           writtenNumber(step, kValuePattern));
  text.add("  ");
  text.add("OUT");
  for (const std::string_view output : outputs) text.add(output);
  text.add(" ");
  text.add("GRID");
  // The sweep's range has to come first: readCktStatements takes the second RANGE as the close
  // look.
  text.add(rangeLine(header.sweepStart, header.sweepStop));
  text.add(" GR1 -50 0 10");
  text.add(rangeLine(header.detailStart, header.detailStop));
  text.add(" GR2 -5  0 0.5 ");
}

}  // namespace

std::string partLine(std::string_view keyword, std::string_view nodes,
                     std::string_view prefix, std::string_view value) {
  // No blank is put between the pieces, so `nodes` must bring those around it. The leading blank
  // marks a statement; without it readCktStatements would take the line for a block keyword.
  std::string line = " ";
  line += keyword;
  line += nodes;
  line += prefix;
  line += value;
  return line;
}

std::string resonatorLine(std::string_view keyword, std::string_view nodes,
                          std::string_view inductance,
                          std::string_view capacitance) {
  return partLine(keyword, nodes, "L=", inductance) +
         " C=" + std::string(capacitance);
}

std::string spiceLine(std::string_view name, std::string_view nodes,
                      std::string_view value) {
  return partLine(name, nodes, "", value);
}

std::string spiceValueUnit(const std::string& unit) {
  // Only the bare units are replaced. "uF" or "mH" can stay, since SPICE takes the first letter as
  // the scale and ignores the rest.
  if (unit == "F" || unit == "H") return " ";
  return unit;
}

std::string dimScale(float scale) {
  return formatWithPattern(scale, kScalePattern);
}

std::string touchstoneFile(const LadderFileHeader& header,
                           const FilePorts& ports,
                           const ComponentLines& components) {
  FileText text;
  addCktHeader(text, header);
  text.add("DIM");
  text.add(" FREQ  " + header.frequencyUnit);
  text.add(" CAP  " + header.capacitanceUnit);
  text.add(" IND  " + header.inductanceUnit);
  text.add("  ");
  addCircuit(text, ports, components);
  // The two one-ports are resistors to ground, and their names RSOURCE and RLOAD are the ones the
  // TERM line refers to.
  text.add(" RES 1 0 R=" + ports.sourceText);
  text.add("DEF1P 1 RSOURCE");
  text.add(" ");
  text.add(" RES 1 0 R=" + ports.loadText);
  text.add("DEF1P 1 RLOAD");
  text.add("  ");
  addAnalysis(
      text, header, header.sweepStep,
      {" FILTER SPAR", " FILTER DB[S21] GR1", " FILTER DB[S11] GR1",
       " FILTER S11 SC2", " FILTER DB[S21] GR2", " FILTER DB[S11] GR2"});
  return text.take();
}

std::string mmicadFile(const LadderFileHeader& header, const FilePorts& ports,
                       const ComponentLines& components) {
  FileText text;
  addCktHeader(text, header);
  text.add("GLOBAL");
  text.add("DIM FREQ=" + dimScale(header.frequencyScale) +
           " CAP=  " + dimScale(header.capacitanceScale) +
           " IND= " + dimScale(header.inductanceScale));
  text.add("  ");
  text.add("VAR");
  text.add(" RSOURCE=" + ports.sourceText);
  text.add(" RLOAD=" + ports.loadText);
  text.add(" ");
  addCircuit(text, ports, components);
  // A quarter of the sweep's step: four times the Touchstone file's points.
  addAnalysis(
      text, header, header.sweepStep / 4.0f,
      {" FILTER DB[S21] GR1", " FILTER DB[S11] GR1", " FILTER DB[S21] GR2",
       " FILTER DB[S11] GR2", " FILTER S11 SC2", " FILTER SPAR SCREEN"});
  return text.take();
}

std::string spiceFile(const LadderFileHeader& header, const FilePorts& ports,
                      const ComponentLines& components) {
  FileText text;
  text.add("============KORVEL FILTER SYNTHESIS PROGRAM ======= V 2.0 ======");
  addDescription(text, "*", header, header.spiceFileName);
  text.add("*  PLOT V(" + ports.outputNode + ") FOR FILTER RESPONSE");
  text.add("* ");
  text.add("*  NOTE: The AC magnitude of Vin is scaled to normalize");
  text.add("*     the filter response and is equal to (RL+Rs)/RL.");
  text.add("* ");
  text.add("*=== " + std::string(kAttribution) + " ===");
  text.add("   ");
  const double rs = ports.source;
  const double rl = ports.load;
  // Source and load resistors divide the voltage by (RL+Rs)/RL, which this magnitude makes up for:
  // 50 ohms at both ends give 2, a 50 ohm source with a 100 ohm load gives 1.5. `load` must not be
  // 0, and both numbers must agree with the printed texts used for Rs and RL.
  text.add(" Vin " + ports.sourceNode + " 0 AC " +
           writtenNumber(static_cast<float>((rl + rs) / rl), kWidePattern));
  text.add(" Rs " + ports.sourceNode + " 1 " + ports.sourceText);
  text.add("  ");
  components(text);
  text.add(" ");
  text.add(" RL " + ports.outputNode + " 0 " + ports.loadText);
  text.add(" ");
  const std::string unit = spiceFrequencyUnit(header.frequencyUnit);
  // The point count is fixed, so the header's sweepStep and close look do not reach this file.
  text.add(".AC LIN 51 " + writtenNumber(header.sweepStart, kValuePattern) +
           unit + writtenNumber(header.sweepStop, kValuePattern) + unit);
  text.add(".PROBE ");
  text.add(".END");
  return text.take();
}

}  // namespace korvel::circuit_text
