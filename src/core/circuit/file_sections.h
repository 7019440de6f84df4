#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel {

// THE SECTIONS OF THE THREE CIRCUIT FILES
//
// The Touchstone, MMICAD and PSPICE files have one layout whatever they
// describe: a header of comment lines, the units, the component lines, the
// terminations, the sweep, and the output and grid blocks. Both models
// write them through the functions here: the circuit record
// (circuit_files.h) and the general ladder (ladder_files.h) each give the
// header, the two-port's ends as they print them, and their own component
// lines; everything else is written once, here.

// What the files say around the ladder: the caller's texts and the
// sweep's numbers, in the record's single precision.
struct LadderFileHeader {
  // The header's description lines, each written after the comment mark
  // and a blank, between the two empty comment lines and the FILENAME
  // line: {"Butterworth Band Pass Filter", "N= 3 ",
  // "Lower 3 dB frequency=    1.0000 GHZ", ...}.
  std::vector<std::string> titleLines;
  std::string circuitFileName;  // FILENAME of the Touchstone and MMICAD files
  std::string spiceFileName;    // FILENAME of the PSPICE file
  // The displayed units: their texts ("GHZ", "nH", "pF") and the scales
  // the MMICAD file's DIM line gives (1E9, 1E-9, 1E-12).
  std::string frequencyUnit = "HZ";
  float frequencyScale = 1;
  std::string inductanceUnit = "H";
  float inductanceScale = 1;
  std::string capacitanceUnit = "F";
  float capacitanceScale = 1;
  // The sweep and the close look (its second plot range), in the
  // displayed frequency unit.
  float sweepStart = 0;
  float sweepStop = 0;
  float sweepStep = 0;
  float detailStart = 0;
  float detailStop = 0;
  // The relative error a value may take from the file's digits (see
  // valueTolerance in circuit_files.h): 0 lets the four decimals stand.
  double valueTolerance = 0;
};

namespace circuit_text {

// The text of a file, one line at a time, each ended by CR LF.
class FileText {
 public:
  void add(std::string_view line) {
    text_ += line;
    text_ += "\r\n";
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// The two-port's ends as a file prints them. The texts are the caller's,
// since the record prints its singles as the screens do and the ladder
// writers print the shortest digits that read back as the value
// (ladderTerminationText), which for a single of more than seven digits
// differ.
struct FilePorts {
  std::string outputNode;  // the output node, printed: " 3 "
  std::string sourceNode;  // the PSPICE source's node: "100"
  std::string sourceText;  // the terminations, printed: " 50 "
  std::string loadText;
  double source = 0;  // ohms, for the PSPICE source's magnitude
  double load = 0;
};

// Adds a file's component lines where its circuit stands: after CKT in
// the Touchstone and MMICAD files, after the source in the PSPICE file.
using ComponentLines = std::function<void(FileText&)>;

// A component line of the Touchstone and MMICAD files: keyword, the two
// printed nodes, the value with its prefix:
//   partLine("IND", " 1  2 ", "L=", "    1.0000") -> " IND 1  2 L=    1.0000"
std::string partLine(std::string_view keyword, std::string_view nodes,
                     std::string_view prefix, std::string_view value);

// A resonator line, its inductance and capacitance as written:
//   " PLC 2  0 L=    0.5000 C=   12.5000"
std::string resonatorLine(std::string_view keyword, std::string_view nodes,
                          std::string_view inductance,
                          std::string_view capacitance);

// A PSPICE element line: name, the two printed nodes, the value with its
// unit: " L2 1  103     0.5000uH".
std::string spiceLine(std::string_view name, std::string_view nodes,
                      std::string_view value);

// A unit text after a PSPICE number: "H" and "F" as a blank, since after a
// number F means femto and H means nothing.
std::string spiceValueUnit(const std::string& unit);

// A multiplier of the MMICAD file's DIM line: 1E-9 -> " 1.00E-09".
std::string dimScale(float scale);

// The whole files: the header's lines, the units block, `components`, the
// two-port and its terminations, the sweep (MMICAD's four times finer),
// the output and grid blocks; PSPICE's source, load and .AC sweep.
std::string touchstoneFile(const LadderFileHeader& header,
                           const FilePorts& ports,
                           const ComponentLines& components);
std::string mmicadFile(const LadderFileHeader& header, const FilePorts& ports,
                       const ComponentLines& components);
std::string spiceFile(const LadderFileHeader& header, const FilePorts& ports,
                      const ComponentLines& components);

}  // namespace circuit_text
}  // namespace korvel
