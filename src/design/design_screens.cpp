/*
 * Leads the user from three numbers to a finished lowpass prototype: designPrototype asks for the
 * resistances and the pole count, lets a menu pick where the element values come from, and starts
 * again while designError holds "ERROR". Each source writes its values from index 1 of
 * session.design.prototypeValues and settles the leading element. Only then can the table be
 * shown, because the node numbers follow from the leading element. The result travels in the
 * session: the values in its design, the nodes, units and sweep in its circuit, where the output
 * menu and later transformations find them.
 */
#include "design/design_screens.h"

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
#include "design/prototypes.h"
#include "numtext/number_reader.h"
#include "numtext/number_text.h"

namespace korvel {
namespace {

constexpr char kPressAnyKey[] = "Press any key to continue...";
constexpr int kErrorBoxRight = 71;

// The most element rows one page of the prototype table holds as a single
// page: its box then reaches row N + 9 and its shadow row N + 10 = 25.
constexpr int kSinglePageRows = 15;

// The prototype's sweep: 0.01 to 2.5 rad/s in steps of 0.05 rad/s, with a
// close look from 0.01 rad/s to the cut-off, 1 rad/s, all in hertz.
constexpr float kPrototypeSweepStart = 0.00159155065f;
constexpr float kPrototypeSweepStop = 0.397887677f;
constexpr float kPrototypeSweepStep = 0.00795775373f;
constexpr float kPrototypeDetailStop = 0.159155071f;

// A shadowed box in the box colours, leaving the text colours set.
void drawTextBox(Session& session, int top, int left, int bottom, int right) {
  const ScreenColors& colors = session.colors;
  drawShadowBox(session.console, top, left, bottom, right, colors.boxForeground,
                colors.background);
  session.console.setColors(colors.textForeground, colors.background);
}

// itemCount is the number of real choices, not the length of the MenuItems list. The lists built
// here start with an empty entry so that choices count from 1: the response menu passes 3 for a
// list of four.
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

// choice goes through selectMenuItem and the value left in it is returned. Callers compare that
// value with the key strings of their items, such as "B" or "R", so a key changed in a list must
// be changed in the comparison too.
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
    // The number is returned as a float because the design code carries N in that type. Whole
    // numbers this small are exact in a float, so later loops and comparisons up to N hit it
    // precisely.
    if (isWholeNumber(n)) return n;
    showValueError(session.console, session.colors, kErrorBoxRight,
                   " Error: N=" + printedNumber(n) +
                       " is not a whole number, please use 2<=N<=20 ",
                   kPressReturn);
  }
}

// All five labels have the same type, so two arguments in the wrong order still compile and only
// show up as wrong wording in prompts or output.
void setLabels(FilterDesign& design, const char* note, const char* cutoff,
               const char* lower, const char* upper, const char* response) {
  design.normalizedFrequencyNote = note;
  design.cutoffLabel = cutoff;
  design.lowerEdgeLabel = lower;
  design.upperEdgeLabel = upper;
  design.responseName = response;
}

// Stores g(1..N), and the by-product g(N+1) of an even order, as the
// designs deliver them.
void storeValues(FilterDesign& design, const PrototypeValues& values) {
  // For N=5 this copies indexes 1 to 6; the extra entry is copied for odd N as well. The second
  // bound keeps the read inside the array, and entries past the last one keep what an earlier
  // design left there.
  const std::size_t last =
      std::min(slot(design.poleCount) + 1, values.size() - 1);
  for (std::size_t i = 1; i <= last; ++i) {
    design.prototypeValues[i] = values[i];
  }
}

// A load that fixes the leading element is stored directly. The special value
// kUserChoosesLeadingElement is never stored: it opens a full-screen menu instead, so a caller
// must expect its own screen to be replaced.
void setLeadingElement(Session& session, float fromLoad) {
  if (fromLoad == kUserChoosesLeadingElement) {
    chooseLeadingElement(session);
  } else {
    session.design.leadingElement = fromLoad;
  }
}

// One page of the prototype table: elements first..last (1-based) in the
// box from row 4, followed by the normalized load on the last page.
void showTablePage(Session& session, const LadderNodes& nodes, float first,
                   float last, bool lastPage) {
  Console& console = session.console;
  const FilterDesign& design = session.design;
  const CircuitRecord& circuit = session.circuit;
  // Both ends are included, hence the + 1: elements 11 to 20 take 10 rows.
  const int rows = static_cast<int>(std::lround(last - first + 1.0f));

  drawStandardFrame(console);
  // Bottom row = rows + 9, to the nearest whole number, halves to even.
  const int bottom =
      static_cast<int>(std::nearbyint(static_cast<float>(rows) + 9.0f));
  // Row 4 is the top border, rows 5 and 6 the heading, and elements start at row 7. With 15
  // elements they end at row 21, the load line is row 22, the key prompt row 23 and the bottom
  // border row 24, which is 15 + 9.
  drawTextBox(session, 4, 12, bottom, 62);
  console.writeAt(5, 15, "Normalized Lowpass Prototype Filter Components:");
  console.writeAt(6, 15, "Wc=1 rad/sec, Normalized Source Resistance=1");

  int row = 7;
  for (float i = first; i <= last; i += 1) {
    const std::size_t k = slot(i);
    // The orientation doubles as the row of elementLabels: row 0 holds the capacitor texts and row
    // 1 the inductor texts, as showPrototypeTable fills them before it draws a page.
    const std::size_t t = slot(nodes.orientation[k]);
    console.moveTo(row, 15);
    console.write(circuit.elementLabels[t][1]);
    console.write(printedNumber(circuit.firstNode[k]));
    console.write(printedNumber(circuit.secondNode[k]));
    console.write(circuit.elementLabels[t][2]);
    console.write(formatWithPattern(design.prototypeValues[k], "######.####"));
    console.endLine();
    ++row;
  }
  // row now stands just below the last element, so this line and the key prompt under it move with
  // the length of the page.
  if (lastPage) {
    console.writeLineAt(row, 15,
                        "The Normalized Load Resistance=" +
                            printedNumber(design.normalizedLoad));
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
  CircuitRecord& circuit = session.circuit;

  // Set only to enter the loop. Each pass clears it first, and showNotRealizable sets it again
  // when the load cannot be met, which brings the user back to the resistance prompts with a
  // chance to change load or order.
  design.designError = "ERROR";
  while (design.designError == "ERROR") {
    drawStandardFrame(console);
    design.designError.clear();
    // Only designButterworth writes this flag. Without the reset, a Chebyshev or typed-in design
    // made after a reversed Butterworth one would be turned round as well.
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
    // All designs work with a source of 1 ohm, so only the ratio matters: 50 ohms feeding 100 ohms
    // gives 2. This has to precede the response menu, since each branch reads it to choose the
    // leading element or the values.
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
      setLabels(design, "Normalized 3 dB cutoff frequency Wc=1, fc=1/2/PI",
                "3 dB cut off frequency", "Lower 3 dB frequency",
                "Upper 3 dB frequency", "Butterworth ");
      designButterworth(session);
    } else if (response == "C") {
      // This is the branch that can leave designError set and so repeat the whole entry.
      designChebyshev(session);
    } else {
      enterUserPrototype(session);
    }
  }

  // Done once, after the loop has accepted a design and before the table is drawn, so that the
  // table, the output menu and the transformations all see the same final order.
  if (design.reverseOrder == 1) reverseElementOrder(design);
  showPrototypeTable(session);

  circuit.filterTitle = "Low Pass Filter";
  // The circuit is the normalized one, so it gets a source of 1 and the load ratio, not the
  // resistances typed in. Those stay in design.rSource and design.rLoad.
  circuit.sourceResistance = 1;
  circuit.loadResistance = design.normalizedLoad;
  circuit.sweepStart = kPrototypeSweepStart;
  circuit.sweepStop = kPrototypeSweepStop;
  circuit.sweepStep = kPrototypeSweepStep;
  circuit.detailStart = circuit.sweepStart;
  circuit.detailStop = kPrototypeDetailStop;
  circuit.circuitKind = 1;
  circuit.circuitFileName = "PROTO.CKT   ";
  circuit.spiceFileName = "PROTO.CIR  ";
  // The hook may be empty, in which case the step is skipped. While it runs, pairCount is still
  // the design's own count; the transformation count replaces it only afterwards.
  if (session.showOutputMenu) session.showOutputMenu(session);

  // From here on the transformations count CEIL(N/2) element pairs.
  design.pairCount = transformPairCount(design.poleCount);
}

// Fills the circuit's units, labels and nodes before drawing, so it does more than display: the
// circuit's node numbers come from here. The leading element and the final order of the values
// must be settled first.
void showPrototypeTable(Session& session) {
  FilterDesign& design = session.design;
  CircuitRecord& circuit = session.circuit;

  // The prototype is in hertz, henries and farads, whatever units an
  // earlier transformation chose.
  circuit.frequencyUnit = "HZ";
  circuit.frequencyScale = 1;
  circuit.inductanceUnit = "H";
  circuit.inductanceScale = 1;
  circuit.capacitanceUnit = "F";
  circuit.capacitanceScale = 1;
  circuit.elementLabels[0][1] = "CAP";
  circuit.elementLabels[0][5] = "C";
  circuit.elementLabels[0][2] = "C=";
  circuit.elementLabels[1][1] = "IND";
  circuit.elementLabels[1][5] = "L";
  circuit.elementLabels[1][2] = "L=";

  const float n = design.poleCount;
  // The local nodes are still needed after the copy below, because the orientation that tells
  // capacitors from inductors is not copied into the circuit.
  const LadderNodes nodes = ladderNodes(design.leadingElement, n);
  for (float i = 1; i <= n; i += 1) {
    circuit.firstNode[slot(i)] = nodes.firstNode[slot(i)];
    circuit.secondNode[slot(i)] = nodes.secondNode[slot(i)];
  }

  if (n <= static_cast<float>(kSinglePageRows)) {
    showTablePage(session, nodes, 1, n, true);
  } else {
    // Two pages of at most ten rows keep the box and its shadow inside the
    // frame, clear of its title and bottom lines.
    const float firstPageRows = transformPairCount(n);
    // An odd count puts the extra element on the first page: N=17 gives 9, so the pages show 1 to
    // 9 and 10 to 17. N=20 gives 1 to 10 and 11 to 20.
    showTablePage(session, nodes, 1, firstPageRows, false);
    showTablePage(session, nodes, firstPageRows + 1, n, true);
  }
}

void designButterworth(Session& session) {
  FilterDesign& design = session.design;
  const ButterworthPrototype prototype =
      butterworthPrototype(design.poleCount, design.normalizedLoad);
  storeValues(design, prototype.values);
  // The values are stored as delivered and the need to reverse them is only noted. designPrototype
  // carries it out later, so reversing here too would undo it.
  design.reverseOrder = prototype.reverseOrder;
  design.pairCount = designPairCount(design.poleCount);
  setLeadingElement(session, prototype.leadingElement);
}

void designChebyshev(Session& session) {
  Console& console = session.console;
  FilterDesign& design = session.design;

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
  // A refused combination returns to the ripple prompt and then the menu, so the user may either
  // lower the ripple or switch to the ripple band definition.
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
    // The ripple band choice leaves at once with any ripple the prompt accepted. For the 3 dB
    // choice the limit is 3.0103 dB, where 10^0.30103 = 2 and the ripple itself just reaches half
    // power.
    if (choice != "3" || hasThreeDbFrequency(epsilon)) break;
    // Above 10*log10(2) dB of ripple the response never falls 3 dB below
    // its peak, so there is no 3 dB frequency to put at 1 rad/s.
    showValueError(console, session.colors, kErrorBoxRight,
                   " Error: Ripple=" + printedNumber(rippleDb) +
                       " is too large for 3 dB, use <=3.0103 ",
                   kPressReturn);
  }

  // A factor of 1 keeps the ripple band edge at 1 rad/s. The 3 dB choice replaces it with a factor
  // depending on ripple and order, which puts the 3 dB point there instead.
  double frequencyFactor = 1;
  if (choice == "R") {
    setLabels(design, "Normalized ripple band edge frequency Wc=1, fc=1/2/PI",
              "Ripple band edge frequency", "Lower ripple band edge frequency",
              "Upper ripple band edge frequency", "Chebyshev ");
  } else {
    setLabels(design, "Normalized 3 dB frequency Wc=1", "3 dB frequency",
              "Lower 3 dB frequency", "Upper 3 dB frequency", "Chebyshev ");
    frequencyFactor = threeDbFrequencyFactor(epsilon, design.poleCount);
  }

  setLeadingElement(session, leadingElementForLoad(design.normalizedLoad));

  // On refusal nothing is stored and prototypeValues keeps its old contents. That is harmless to
  // the flow because designError makes designPrototype ask again before anything reads them.
  if (!isChebyshevRealizable(design.poleCount, design.normalizedLoad,
                             epsilon)) {
    showNotRealizable(session, epsilon);
    return;
  }
  storeValues(design, chebyshevValues(design.poleCount, design.normalizedLoad,
                                      epsilon, frequencyFactor));
}

void showNotRealizable(Session& session, double epsilon) {
  Console& console = session.console;
  session.design.designError = "ERROR";
  // The limits are worked out from the actual source resistance because the message quotes them in
  // ohms, to be compared with the load the user typed.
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
  // The caller's loop redraws the frame soon after this returns, so the wait is what keeps the
  // message on the screen long enough to read.
  console.waitForKey();
}

void enterUserPrototype(Session& session) {
  Console& console = session.console;
  FilterDesign& design = session.design;
  const ScreenColors& colors = session.colors;

  setLabels(design, "Normalized 3dB cutoff frequency Wc=1, fc=1/2/PI",
            "3 dB cut off frequency", "Lower 3dB frequency",
            "Upper 3dB frequency", " USER DEFINED ");
  console.setBackground(colors.background);
  console.clearScreen();
  drawStandardFrame(console);
  drawTextBox(session, 5, 19, 7, 56);
  console.writeAt(6, 20, "NORMALIZED LOWPASS ELEMENT ENTRY");
  drawTextBox(session, 10, 9, 12, 65);
  console.writeAt(11, 10,
                  "Elements must be normalized to Rs=1, and W3dB=1 rad/sec");

  const float n = design.poleCount;
  // Only G(1) to G(N) are asked for. Index N+1, which the calculated designs also fill, keeps
  // whatever it held before.
  for (float i = 1; i <= n; i += 1) {
    const std::size_t k = slot(i);
    const std::string label = "G(" + printedNumber(i) + ")=";
    for (;;) {
      // The box covers the previous element's field (or this one's error).
      drawTextBox(session, 15, 26, 17, 46);
      console.writeAt(16, 28, label);
      editLine(console, design.elementEntryText[k], 10, colors.textForeground,
               colors.background, colors.highlightBackground);
      // The text is read back from the design, where each element has its own entry. Zero, a
      // negative number, infinity and NaN all fail the test below, and the same element is then
      // asked for again.
      const double value = readNumber(design.elementEntryText[k]);
      // Every later step divides by the element values.
      if (std::isfinite(value) && value > 0) {
        design.prototypeValues[k] = value;
        break;
      }
      showValueError(console, colors, kErrorBoxRight,
                     " Error: " + label + printedNumber(value) +
                         " is out of range, please use G>0 ",
                     kPressReturn);
    }
  }

  // The load decides the leading element just as for a Chebyshev design. reverseOrder is still 0,
  // so the values are used in the order typed.
  setLeadingElement(session, leadingElementForLoad(design.normalizedLoad));
}

void chooseLeadingElement(Session& session) {
  Console& console = session.console;
  console.setBackground(session.colors.background);
  console.clearScreen();
  drawStandardFrame(console);

  // The title is empty because the box drawn below carries the explanation instead.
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
  // Any answer other than "S" selects the parallel capacitor.
  session.design.leadingElement =
      choice == "S" ? kSeriesInductorFirst : kShuntCapacitorFirst;
}

// Changes the stored values in place, so it must run once per design.
void reverseElementOrder(FilterDesign& design) {
  reverseValues(design.prototypeValues, design.poleCount);
}

}  // namespace korvel
