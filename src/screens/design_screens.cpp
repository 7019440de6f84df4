#include "screens/design_screens.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "console/entry_prompts.h"
#include "console/line_editor.h"
#include "console/menus.h"
#include "console/value_prompt.h"
#include "console/windows.h"
#include "core/prototype/prototype_design.h"
#include "core/prototype/prototypes.h"
#include "core/transform/prototype_circuit.h"
#include "numtext/number_reader.h"
#include "numtext/number_text.h"

namespace korvel {
namespace {

constexpr char kPressAnyKey[] = "Press any key to continue...";
constexpr int kErrorBoxRight = 71;

// The most element rows one page of the prototype table holds as a single
// page: its box then reaches row N + 9 and its shadow row N + 10 = 25.
constexpr int kSinglePageRows = 15;

// A shadowed box in the box colours, leaving the text colours set.
void drawTextBox(Session& session, int top, int left, int bottom, int right) {
  const ScreenColors& colors = session.colors;
  drawShadowBox(session.console, top, left, bottom, right, colors.boxForeground,
                colors.background);
  session.console.setColors(colors.textForeground, colors.background);
}

MenuDef choiceMenu(const ScreenColors& colors, std::string title, int itemCount,
                   int top, int left, int right) {
  return MenuDef{std::move(title),
                 itemCount,
                 top,
                 left,
                 right,
                 colors.textForeground,
                 colors.background,
                 colors.textForeground,
                 colors.highlightBackground};
}

std::string runMenu(Console& console, const MenuDef& menu,
                    const MenuItems& items, std::string choice) {
  drawMenu(console, menu, items);
  selectMenuItem(console, menu, items, choice);
  return choice;
}

// The number of poles: 2 to 20 as the prompt accepts them, and a whole
// number, since the parity, the loops and the node numbering count
// elements. 5.5 is refused like an out-of-range value and asked again.
float enterPoleCount(Session& session) {
  const ValuePrompt prompt = poleCountPrompt();
  for (;;) {
    const float n = promptForValue(session.console, session.colors, prompt,
                                   session.design.poleCountText);
    if (isWholeNumber(n)) return n;
    showValueError(session.console, session.colors, kErrorBoxRight,
                   " Error: N=" + printedNumber(n) +
                       " is not a whole number, please use 2<=N<=20 ",
                   kPressReturn);
  }
}

// The request for the design's terminations and pole count.
PrototypeRequest requestFor(const FilterDesign& design,
                            PrototypeResponse response) {
  PrototypeRequest request;
  request.rSource = design.rSource;
  request.rLoad = design.rLoad;
  request.poleCount = design.poleCount;
  request.response = response;
  return request;
}

// With equal terminations the user chooses the leading element.
void askLeadingElement(Session& session, PrototypeRequest& request) {
  if (leadingElementForLoad(session.design.normalizedLoad) ==
      kUserChoosesLeadingElement) {
    chooseLeadingElement(session);
    request.leadingElement = session.design.leadingElement;
  }
}

// Runs the design and keeps it, with the pair count the designs count
// while designPrototype runs. False when it cannot be realized.
bool adoptDesign(Session& session, const PrototypeRequest& request) {
  const PrototypeOutcome outcome = prototypeDesign(request, session.design);
  session.design = outcome.design;
  session.design.pairCount = designPairCount(session.design.poleCount);
  return outcome.realizable;
}

// One page of the prototype table: element rows first..last (1-based) in
// the box from row 4, followed by the normalized load on the last page.
void showTablePage(Session& session, const std::vector<std::string>& rows,
                   std::size_t first, std::size_t last, bool lastPage) {
  Console& console = session.console;
  const int count = static_cast<int>(last - first + 1);

  drawStandardFrame(console);
  // Bottom row = rows + 9, to the nearest whole number, halves to even.
  const int bottom =
      static_cast<int>(std::nearbyint(static_cast<float>(count) + 9.0f));
  drawTextBox(session, 4, 12, bottom, 62);
  console.writeAt(5, 15, kPrototypeTableTitle);
  console.writeAt(6, 15, kPrototypeTableNote);

  int row = 7;
  for (std::size_t k = first; k <= last; ++k) {
    console.writeLineAt(row++, 15, rows[k - 1]);
  }
  if (lastPage) {
    console.writeLineAt(row, 15, normalizedLoadLine(session.design));
  } else {
    console.writeLineAt(row, 15, "More components on the next page.");
  }
  console.writeAt(row + 1, 15, kPressAnyKey);
  console.waitForKey();
}

}  // namespace

void designPrototype(Session& session) {
  Console& console = session.console;
  FilterDesign& design = session.design;

  design.designError = "ERROR";
  while (design.designError == "ERROR") {
    drawStandardFrame(console);
    design.designError.clear();
    design.reverseOrder = 0;
    drawTextBox(session, 5, 22, 7, 52);
    console.writeAt(6, 25, "INPUT FILTER PARAMETERS");

    design.rSource =
        promptForValue(console, session.colors, sourceResistancePrompt(),
                       design.sourceResistanceText);
    design.rLoad =
        promptForValue(console, session.colors, loadResistancePrompt(),
                       design.loadResistanceText);
    design.poleCount = enterPoleCount(session);
    design.normalizedLoad = design.rLoad / design.rSource;
    design.parity = parityText(design.poleCount);
    design.pairCount = designPairCount(design.poleCount);

    drawStandardFrame(console);
    const MenuDef menu =
        choiceMenu(session.colors, "Please choose the desired filter response",
                   3, 8, 20, 54);
    const MenuItems items = {
        MenuItem{},
        MenuItem{"Butterworth Response", "B", 1},
        MenuItem{"Chebyshev Response", "C", 1},
        MenuItem{"Enter prototype from table", "E", 1},
    };
    const std::string response = runMenu(console, menu, items, "B");
    if (response == "B") {
      designButterworth(session);
    } else if (response == "C") {
      designChebyshev(session);
    } else {
      enterUserPrototype(session);
    }
  }

  // The design delivers its values in source-to-load order; the table
  // fills the prototype's circuit record for the output menu.
  showPrototypeTable(session);
  if (session.showOutputMenu) session.showOutputMenu(session);

  // From here on the transformations count CEIL(N/2) element pairs.
  design.pairCount = transformPairCount(design.poleCount);
}

void showPrototypeTable(Session& session) {
  const FilterDesign& design = session.design;
  session.circuit = prototypeCircuit(design, session.circuit);
  const std::vector<std::string> rows =
      prototypeTableRows(design, session.circuit);

  const std::size_t n = rows.size();
  if (n <= static_cast<std::size_t>(kSinglePageRows)) {
    showTablePage(session, rows, 1, n, true);
  } else {
    // Two pages of at most ten rows keep the box and its shadow inside the
    // frame, clear of its title and bottom lines.
    const std::size_t firstPageRows = (n + 1) / 2;
    showTablePage(session, rows, 1, firstPageRows, false);
    showTablePage(session, rows, firstPageRows + 1, n, true);
  }
}

void designButterworth(Session& session) {
  PrototypeRequest request =
      requestFor(session.design, PrototypeResponse::kButterworth);
  askLeadingElement(session, request);
  adoptDesign(session, request);
}

void designChebyshev(Session& session) {
  Console& console = session.console;

  const MenuDef menu = choiceMenu(
      session.colors, "Please select how Chebyshev design will be specified", 2,
      7, 15, 63);
  const MenuItems items = {
      MenuItem{},
      MenuItem{"Design in terms of Ripple band frequency.", "R", 20},
      MenuItem{"Design in terms of 3dB frequency", "3", 20},
      MenuItem{"", "", 0},
  };

  float rippleDb = 0;
  double epsilon = 0;
  std::string choice;
  for (;;) {
    drawStandardFrame(console);
    drawTextBox(session, 5, 20, 7, 55);
    console.writeAt(6, 21, "Chebyshev Filter Design");
    std::string rippleText;  // the prompt resets it to "0.1    "
    rippleDb =
        promptForValue(console, session.colors, ripplePrompt(), rippleText);

    drawStandardFrame(console);
    choice = runMenu(console, menu, items, "");
    epsilon = rippleFactor(rippleDb);
    if (choice != "3" || hasThreeDbFrequency(epsilon)) break;
    // Above 10*log10(2) dB of ripple the response never falls 3 dB below
    // its peak, so there is no 3 dB frequency to put at 1 rad/s.
    showValueError(console, session.colors, kErrorBoxRight,
                   " Error: Ripple=" + printedNumber(rippleDb) +
                       " is too large for 3 dB, use <=3.0103 ",
                   kPressReturn);
  }

  PrototypeRequest request = requestFor(
      session.design, choice == "R" ? PrototypeResponse::kChebyshevRippleBand
                                    : PrototypeResponse::kChebyshevThreeDb);
  request.rippleDb = rippleDb;
  askLeadingElement(session, request);
  if (!adoptDesign(session, request)) showNotRealizable(session, epsilon);
}

void showNotRealizable(Session& session, double epsilon) {
  Console& console = session.console;
  session.design.designError = "ERROR";
  const RealizableLoadLimits limits =
      realizableLoadLimits(epsilon, session.design.rSource);

  drawStandardFrame(console);
  drawTextBox(session, 5, 12, 7, 62);
  console.writeAt(6, 15, "***** ERROR-THIS FILTER IS NOT REALIZABLE *****");
  drawTextBox(session, 10, 10, 22, 65);
  console.writeAt(11, 11,
                  "Your load resistor is outside the acceptable range for");
  console.writeAt(12, 11, "the specified network order and ripple");
  console.writeLineAt(
      13, 11, "Choose RL in range 0.01 to " + printedNumber(limits.below));
  console.writeAt(14, 11, "or...");
  console.writeAt(15, 11,
                  "greater than " + printedNumber(limits.above) + " Ohms.");
  console.writeAt(17, 11,
                  "Otherwise,  choose odd network order or smaller ripple.");
  console.writeAt(19, 11, kPressAnyKey);
  console.waitForKey();
}

void enterUserPrototype(Session& session) {
  Console& console = session.console;
  FilterDesign& design = session.design;
  const ScreenColors& colors = session.colors;
  PrototypeRequest request = requestFor(design, PrototypeResponse::kTypedIn);

  console.setBackground(colors.background);
  console.clearScreen();
  drawStandardFrame(console);
  drawTextBox(session, 5, 19, 7, 56);
  console.writeAt(6, 20, "NORMALIZED LOWPASS ELEMENT ENTRY");
  drawTextBox(session, 10, 9, 12, 65);
  console.writeAt(11, 10,
                  "Elements must be normalized to Rs=1, and W3dB=1 rad/sec");

  const float n = design.poleCount;
  for (float i = 1; i <= n; i += 1) {
    const std::size_t k = slot(i);
    const std::string label = "G(" + printedNumber(i) + ")=";
    for (;;) {
      // The box covers the previous element's field (or this one's error).
      drawTextBox(session, 15, 26, 17, 46);
      console.writeAt(16, 28, label);
      editLine(console, design.elementEntryText[k], 10, colors.textForeground,
               colors.background, colors.highlightBackground);
      const double value = readNumber(design.elementEntryText[k]);
      if (isUsableElementValue(value)) {
        request.typedValues[k] = value;
        break;
      }
      showValueError(console, colors, kErrorBoxRight,
                     " Error: " + label + printedNumber(value) +
                         " is out of range, please use G>0 ",
                     kPressReturn);
    }
  }

  askLeadingElement(session, request);
  adoptDesign(session, request);
}

void chooseLeadingElement(Session& session) {
  Console& console = session.console;
  console.setBackground(session.colors.background);
  console.clearScreen();
  drawStandardFrame(console);

  const MenuDef menu = choiceMenu(session.colors, "", 2, 7, 22, 56);
  const MenuItems items = {
      MenuItem{},
      MenuItem{"Series Inductor   ", "S", 1},
      MenuItem{"Parallel Capacitor", "P", 1},
      MenuItem{"", "", 0},
  };
  drawTextBox(session, 5, 8, 8, 68);
  console.writeAt(
      6, 9, "Since the SOURCE equals the LOAD resistance, you may choose");
  console.writeAt(7, 9,
                  "the leading element in the low pass prototype filter.");
  const std::string choice = runMenu(console, menu, items, "");
  session.design.leadingElement =
      choice == "S" ? kSeriesInductorFirst : kShuntCapacitorFirst;
}

void reverseElementOrder(FilterDesign& design) {
  reverseValues(design.prototypeValues, design.poleCount);
}

}  // namespace korvel
