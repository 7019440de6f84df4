#include "screens/transform_screens.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/value_prompt.h"
#include "console/windows.h"
#include "core/prototype/prototypes.h"
#include "core/transform/transformations.h"
#include "numtext/multiplied_number.h"
#include "numtext/number_text.h"

namespace korvel {
namespace {

constexpr char kPressAnyKey[] = "Press any key to continue...";
constexpr char kMoreComponents[] = "More components on the next page.";
constexpr char kDefaultEdge[] = "1E9       ";
constexpr char kDefaultUpperEdge[] = "2E9       ";

constexpr int kTableLeft = 15;
constexpr int kTableRight = 60;
constexpr int kTextColumn = 16;
// The last row a box may reach on the 25-row screen: its shadow takes the
// row below.
constexpr int kLastBoxRow = 24;

// The heading box every transformation opens with, drawn over the frame
// the main menu left.
void drawHeading(Session& session, const char* heading) {
  const ScreenColors& colors = session.colors;
  drawShadowBox(session.console, 5, kTableLeft, 7, kTableRight,
                colors.boxForeground, colors.background);
  session.console.setColors(colors.textForeground, colors.background);
  session.console.writeLineAt(6, kTextColumn, heading);
}

// One page of a component table: `count` rows from row index `first`.
void showTablePage(Session& session, const ComponentTable& table,
                   std::size_t first, std::size_t count, bool lastPage) {
  Console& console = session.console;
  const ScreenColors& colors = session.colors;
  const int firstRow = table.secondLine ? 9 : 8;
  const int pressRow = firstRow + static_cast<int>(count) + (lastPage ? 0 : 1);

  console.setColors(colors.textForeground, colors.background);
  console.clearScreen();
  drawStandardFrame(console);
  drawShadowBox(console, 5, kTableLeft, pressRow + 1, kTableRight,
                colors.boxForeground, colors.background);
  console.setColors(colors.textForeground, colors.background);
  console.writeLineAt(6, kTextColumn, table.title);
  console.writeLineAt(7, kTextColumn, table.unitsLine);
  if (table.secondLine) console.writeLineAt(8, kTextColumn, *table.secondLine);
  int row = firstRow;
  for (std::size_t k = first; k < first + count; ++k) {
    console.writeLineAt(row++, kTextColumn, table.rows[k]);
  }
  if (!lastPage) console.writeLineAt(row, kTextColumn, kMoreComponents);
  console.writeLineAt(pressRow, kTextColumn, kPressAnyKey);
  console.waitForKey();
}

// Hands the finished circuit in session.circuit to the output stage.
void handOff(Session& session) {
  if (session.showOutputMenu) session.showOutputMenu(session);
}

}  // namespace

float enterFrequency(Session& session, const std::string& label,
                     const std::string& defaultText, int promptRight,
                     int errorRight, FrequencyEntry entry, float lowerEdge) {
  ValuePrompt prompt;
  prompt.boxTop = 10;
  prompt.boxLeft = 10;
  prompt.boxBottom = 12;
  prompt.promptRow = 11;
  prompt.promptColumn = 11;
  prompt.promptText = "Please enter the " + label + ":";
  prompt.resetText = defaultText;
  prompt.width = 10;
  prompt.read = [](std::string_view text) {
    return readNumberWithMultiplier(text, "Hz", SymbolBytes::kCp437);
  };
  // The box ends at promptRight, unless the question and its field would
  // run over its right border: the ripple band labels of a Chebyshev
  // bandpass need three columns more ("...edge frequency:" + 10 cells end
  // at column 70, so the border goes to 71).
  const int fieldEnd = prompt.promptColumn +
                       static_cast<int>(prompt.promptText.size()) +
                       prompt.width - 1;
  prompt.boxRight = std::max(promptRight, fieldEnd + 1);
  prompt.errorBoxRight = errorRight;
  // A band edge's label may be long ("Lower ripple band edge frequency"),
  // and so may the upper edge's printed lower edge: its box grows to hold
  // its lines, as the prompt box above grows for the question.
  prompt.errorBoxGrows = entry != FrequencyEntry::kCutOff;
  prompt.errorHead = " Error: " + label + "=";
  prompt.errorTail = " is out of range, ";
  const std::string rest = "< F <1E12 ...    Press <RETURN> to continue...";
  switch (entry) {
    case FrequencyEntry::kCutOff:
      prompt.accepts = acceptRange(kLowestFrequency, kHighestFrequency);
      prompt.secondErrorLine = "please use 0.001" + rest;
      break;
    case FrequencyEntry::kLowerEdge:
      // 1E12 itself would leave no upper edge that passes.
      prompt.accepts = [](float value) {
        return kLowestFrequency <= value && value < kHighestFrequency;
      };
      prompt.secondErrorLine = "please use 0.001" + rest;
      break;
    case FrequencyEntry::kUpperEdge:
      prompt.accepts = [lowerEdge](float value) {
        return lowerEdge < value && value <= kHighestFrequency;
      };
      prompt.secondErrorLine = "please use " + printedNumber(lowerEdge) + rest;
      break;
  }
  std::string frequencyText;
  return promptForValue(session.console, session.colors, prompt, frequencyText);
}

void showComponentTable(Session& session, const ComponentTable& table) {
  const std::size_t n = table.rows.size();
  const int firstRow = table.secondLine ? 9 : 8;
  // One page while the box (rows 5 .. last row + 2) and its shadow fit.
  if (firstRow + static_cast<int>(n) + 1 <= kLastBoxRow) {
    showTablePage(session, table, 0, n, true);
    return;
  }
  // Two pages of at most ten rows keep the box and its shadow inside the
  // frame, clear of its title and bottom lines.
  const std::size_t firstPageRows = (n + 1) / 2;
  showTablePage(session, table, 0, firstPageRows, false);
  showTablePage(session, table, firstPageRows, n - firstPageRows, true);
}

void runLowpassTransform(Session& session) {
  const FilterDesign& design = session.design;
  drawHeading(session, "LOW PASS ==> LOW PASS TRANSFORMATION");
  const float cutoff = enterFrequency(session, design.cutoffLabel, kDefaultEdge,
                                      65, 71, FrequencyEntry::kCutOff);
  session.circuit = lowpassCircuit(design, cutoff, session.circuit);
  showComponentTable(session, lowpassTable(session.circuit, design));
  handOff(session);
}

void runHighpassTransform(Session& session) {
  const FilterDesign& design = session.design;
  drawHeading(session, "LOW PASS ==> HIGH PASS TRANSFORMATION");
  const float cutoff = enterFrequency(session, design.cutoffLabel, kDefaultEdge,
                                      65, 71, FrequencyEntry::kCutOff);
  session.circuit = highpassCircuit(design, cutoff, session.circuit);
  showComponentTable(session, highpassTable(session.circuit, design));
  handOff(session);
}

void runBandpassTransform(Session& session) {
  const FilterDesign& design = session.design;
  drawHeading(session, "LOW PASS ==> BAND PASS TRANSFORMATION");
  const float lower =
      enterFrequency(session, design.lowerEdgeLabel, kDefaultEdge, 68, 68,
                     FrequencyEntry::kLowerEdge);
  const float upper =
      enterFrequency(session, design.upperEdgeLabel, kDefaultUpperEdge, 68, 71,
                     FrequencyEntry::kUpperEdge, lower);
  session.circuit = bandpassCircuit(design, lower, upper, session.circuit);
  showComponentTable(session, bandpassTable(session.circuit, design));
  handOff(session);
}

}  // namespace korvel
