/*
 * Takes the prototype in session.design through a lowpass, highpass or bandpass transformation,
 * from the typed frequency to the table on screen. The frequency is validated first, then the new
 * circuit is stored in session.circuit, and only then are the table's texts made, because units,
 * nodes and values are read from that record. The table is shown on one or two pages, and the same
 * record finally goes to the output stage. The design itself is only read.
 */
#include "transform/transform_screens.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "console/value_prompt.h"
#include "console/windows.h"
#include "design/prototypes.h"
#include "numtext/number_text.h"
#include "transform/transformations.h"

namespace korvel {
namespace {

constexpr char kPressAnyKey[] = "Press any key to continue...";
constexpr char kMoreComponents[] = "More components on the next page.";
// Padded with blanks to 10 characters, the width of the entry field. The upper default must stay
// above the lower one, so that pressing Enter twice gives a valid band.
constexpr char kDefaultEdge[] = "1E9       ";
constexpr char kDefaultUpperEdge[] = "2E9       ";
constexpr char kLowpassTitle[] = "Transformed Lowpass Filter Components:";
constexpr char kHighpassTitle[] = "Transformed Highpass Filter Components:";

constexpr int kTableLeft = 15;
constexpr int kTableRight = 60;
constexpr int kTextColumn = 16;
// The last row a box may reach on the 25-row screen: its shadow takes the
// row below.
constexpr int kLastBoxRow = 24;

constexpr float kLowestFrequency = 0.001f;
constexpr float kHighestFrequency = 1E12f;

// The heading box every transformation opens with, drawn over the frame
// the main menu left.
void drawHeading(Session& session, const char* heading) {
  const ScreenColors& colors = session.colors;
  drawShadowBox(session.console, 5, kTableLeft, 7, kTableRight,
                colors.boxForeground, colors.background);
  session.console.setColors(colors.textForeground, colors.background);
  session.console.writeLineAt(6, kTextColumn, heading);
}

// "F=GHZ IND=nH CAP=pF RS= 50  RL= 50 ": the units only, no frequency.
std::string unitsLine(const CircuitRecord& circuit,
                      const FilterDesign& design) {
  // No blanks are added after the numbers: printedNumber brings one on either side, which is why
  // two stand between "50" and "RL". The unit names are those of the circuit, so this must run
  // after the transformation has set them.
  return "F=" + circuit.frequencyUnit + " IND=" + circuit.inductanceUnit +
         " CAP=" + circuit.capacitanceUnit +
         " RS=" + printedNumber(design.rSource) +
         " RL=" + printedNumber(design.rLoad);
}

// The number of components, within the record's 30 slots.
float componentCount(const FilterDesign& design) {
  // A negative count becomes 0 and gives an empty table; a count above 30 is cut to 30, which
  // keeps the row loops within the record's arrays.
  return std::clamp(design.poleCount, 0.0f, 30.0f);
}

// The orientation of component k: 1 series (between two ladder nodes),
// 0 shunt (to ground).
std::size_t orientation(const CircuitRecord& circuit, std::size_t k) {
  // Node 0 is ground. The result is also the first index into elementLabels, so the labels must be
  // stored in this order.
  return circuit.secondNode[k] != 0 ? 1 : 0;
}

// The blanks around each printed number separate the nodes from each other and from the texts
// beside them: 1 and 2 give " 1  2 ".
std::string nodePair(const CircuitRecord& circuit, std::size_t k) {
  return printedNumber(circuit.firstNode[k]) +
         printedNumber(circuit.secondNode[k]);
}

// "IND 1  2 L=    7.9578": keyword, nodes, prefix and value of a lowpass
// or highpass component.
std::vector<std::string> valueRows(const CircuitRecord& circuit,
                                   const FilterDesign& design,
                                   const ComponentValues& values) {
  // Lowpass and highpass differ only in the array the caller passes as `values`, which must belong
  // to the same circuit as the nodes and labels. The pattern is 10 characters wide with four
  // decimals, so 7.95775 prints as "    7.9578" and the values line up.
  std::vector<std::string> rows;
  for (float i = 1; i <= componentCount(design); i += 1) {
    const std::size_t k = slot(i);
    const auto& labels = circuit.elementLabels[orientation(circuit, k)];
    rows.push_back(labels[1] + nodePair(circuit, k) + labels[2] +
                   formatWithPattern(values[k], "#####.####"));
  }
  return rows;
}

// "SLC 1  2 L=    7.95775 C=    1.59155": a bandpass resonator.
std::vector<std::string> resonatorRows(const CircuitRecord& circuit,
                                       const FilterDesign& design) {
  std::vector<std::string> rows;
  for (float i = 1; i <= componentCount(design); i += 1) {
    const std::size_t k = slot(i);
    // Only the keyword depends on the orientation. A resonator has both an inductor and a
    // capacitor, so the two prefixes are fixed here and label 2 is not used.
    rows.push_back(
        circuit.elementLabels[orientation(circuit, k)][1] +
        nodePair(circuit, k) +
        "L=" + formatWithPattern(circuit.bandpassInductance[k], "#####.#####") +
        " C=" +
        formatWithPattern(circuit.bandpassCapacitance[k], "#####.#####"));
  }
  return rows;
}

// One page of a component table: `count` rows from row index `first`.
void showTablePage(Session& session, const ComponentTable& table,
                   std::size_t first, std::size_t count, bool lastPage) {
  Console& console = session.console;
  const ScreenColors& colors = session.colors;
  const int firstRow = table.secondLine ? 9 : 8;
  // A page that is not the last needs one row more for the notice about further components. Ten
  // rows from row 8 end at row 17, the notice takes 18, the key prompt 19 and the bottom border
  // 20.
  const int pressRow = firstRow + static_cast<int>(count) + (lastPage ? 0 : 1);

  console.setColors(colors.textForeground, colors.background);
  console.clearScreen();
  drawStandardFrame(console);
  drawShadowBox(console, 5, kTableLeft, pressRow + 1, kTableRight,
                colors.boxForeground, colors.background);
  // Set again because the box was drawn in its own foreground colour.
  console.setColors(colors.textForeground, colors.background);
  console.writeLineAt(6, kTextColumn, table.title);
  console.writeLineAt(7, kTextColumn, table.unitsLine);
  if (table.secondLine) console.writeLineAt(8, kTextColumn, *table.secondLine);
  int row = firstRow;
  for (std::size_t k = first; k < first + count; ++k) {
    console.writeLineAt(row++, kTextColumn, table.rows[k]);
  }
  // After the loop `row` is one past the last component, which is pressRow - 1 on such a page.
  if (!lastPage) console.writeLineAt(row, kTextColumn, kMoreComponents);
  console.writeLineAt(pressRow, kTextColumn, kPressAnyKey);
  console.waitForKey();
}

// Hands the finished circuit in session.circuit to the output stage.
void handOff(Session& session) {
  // Calling an empty std::function would throw, so without an output stage the transformation
  // simply ends here.
  if (session.showOutputMenu) session.showOutputMenu(session);
}

}  // namespace

float enterFrequency(Session& session, const std::string& label,
                     const std::string& defaultText, int promptRight,
                     int errorRight, std::optional<float> lowerEdge) {
  ValuePrompt prompt;
  prompt.boxTop = 10;
  prompt.boxLeft = 10;
  prompt.boxBottom = 12;
  prompt.boxRight = promptRight;
  prompt.promptRow = 11;
  prompt.promptColumn = 11;
  prompt.promptText = "Please enter the " + label + ":";
  prompt.resetText = defaultText;
  prompt.width = 10;
  prompt.errorBoxRight = errorRight;
  prompt.errorHead = " Error: " + label + "=";
  prompt.errorTail = " is out of range, ";
  const std::string rest = "< F <1E12 ...    Press <RETURN> to continue...";
  // A given lower edge marks the entry of an upper edge, which must lie strictly above it: after
  // 1E9 another 1E9 is refused, so the band cannot have zero width. The error text then names that
  // edge in place of 0.001.
  if (lowerEdge) {
    const float lower = *lowerEdge;
    prompt.accepts = [lower](float value) {
      return lower < value && value <= kHighestFrequency;
    };
    prompt.secondErrorLine = "please use " + printedNumber(lower) + rest;
  } else {
    prompt.accepts = acceptRange(kLowestFrequency, kHighestFrequency);
    prompt.secondErrorLine = "please use 0.001" + rest;
  }
  // Local, so the typed text is dropped on return and the caller gets only the accepted number.
  std::string frequencyText;
  return promptForValue(session.console, session.colors, prompt, frequencyText);
}

void showComponentTable(Session& session, const ComponentTable& table) {
  const std::size_t n = table.rows.size();
  const int firstRow = table.secondLine ? 9 : 8;
  // One page while the box (rows 5 .. last row + 2) and its shadow fit.
  if (firstRow + static_cast<int>(n) + 1 <= kLastBoxRow) {
    // The press line and the bottom border follow the rows, so 15 rows from row 8 end the box
    // exactly at row 24. With a second line the rows start at 9 and 14 is the limit.
    showTablePage(session, table, 0, n, true);
    return;
  }
  // Two pages of at most ten rows keep the box and its shadow inside the
  // frame, clear of its title and bottom lines.
  const std::size_t firstPageRows = (n + 1) / 2;
  // An odd count puts the extra row on the first page: 17 components give 9 and 8.
  showTablePage(session, table, 0, firstPageRows, false);
  showTablePage(session, table, firstPageRows, n - firstPageRows, true);
}

void runLowpassTransform(Session& session) {
  const FilterDesign& design = session.design;
  drawHeading(session, "LOW PASS ==> LOW PASS TRANSFORMATION");
  const float cutoff =
      enterFrequency(session, design.cutoffLabel, kDefaultEdge, 65, 71, {});
  // The previous record is an input to the transformation and is then replaced by its result.
  session.circuit = lowpassCircuit(design, cutoff, session.circuit);
  const CircuitRecord& circuit = session.circuit;
  showComponentTable(session,
                     {kLowpassTitle,
                      unitsLine(circuit, design),
                      {},
                      valueRows(circuit, design, circuit.lowpassValues)});
  handOff(session);
}

void runHighpassTransform(Session& session) {
  const FilterDesign& design = session.design;
  drawHeading(session, "LOW PASS ==> HIGH PASS TRANSFORMATION");
  const float cutoff =
      enterFrequency(session, design.cutoffLabel, kDefaultEdge, 65, 71, {});
  session.circuit = highpassCircuit(design, cutoff, session.circuit);
  const CircuitRecord& circuit = session.circuit;
  showComponentTable(session,
                     {kHighpassTitle,
                      unitsLine(circuit, design),
                      {},
                      valueRows(circuit, design, circuit.highpassValues)});
  handOff(session);
}

void runBandpassTransform(Session& session) {
  const FilterDesign& design = session.design;
  drawHeading(session, "LOW PASS ==> BAND PASS TRANSFORMATION");
  const float lower =
      enterFrequency(session, design.lowerEdgeLabel, kDefaultEdge, 68, 68, {});
  // Asked second, because the accepted lower edge sets the limit for this one.
  const float upper = enterFrequency(session, design.upperEdgeLabel,
                                     kDefaultUpperEdge, 68, 71, lower);
  session.circuit = bandpassCircuit(design, lower, upper, session.circuit);
  const CircuitRecord& circuit = session.circuit;
  // After a bandpass transformation cutoffFrequency holds the band's centre in hertz. Dividing by
  // the scale brings it to the unit printed beside it: 1.5E9 with a scale of 1E9 shows as 1.5000.
  const float centre =
      static_cast<float>(static_cast<double>(circuit.cutoffFrequency) /
                         static_cast<double>(circuit.frequencyScale));
  showComponentTable(
      session, {kLowpassTitle, unitsLine(circuit, design),
                "Center Frequency=" + formatWithPattern(centre, "#####.####") +
                    " " + circuit.frequencyUnit,
                resonatorRows(circuit, design)});
  handOff(session);
}

}  // namespace korvel
