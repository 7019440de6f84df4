// The prototype design screens driven through a scripted console: the
// parameter entry with its persistent texts, the response and leading-
// element menus, the Chebyshev ripple entry and not-realizable screen, the
// typed-in entry, the prototype table and the hand-off to the output menu.
#include "screens/design_screens.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/screen_rows.h"
#include "console/windows.h"
#include "core/prototype/prototypes.h"
#include "support/ladder_response.h"
#include "support/memory_file_system.h"
#include "support/scripted_console.h"

namespace korvel {
namespace {

using testing::cp437;
using testing::MemoryFileSystem;
using testing::RecordingConsole;
using testing::ScriptedConsole;

// The first of the recorded screens, at or after `from`, with `text` at
// (row, column).
std::optional<std::size_t> findIn(const std::vector<Screen>& screens, int row,
                                  int column, const std::string& text,
                                  std::size_t from = 0) {
  const int last = column + static_cast<int>(text.size()) - 1;
  for (std::size_t k = from; k < screens.size(); ++k) {
    if (screens[k].text(row, column, last) == text) return k;
  }
  return std::nullopt;
}

constexpr char kSourcePrompt[] = "Please enter the SOURCE resistance:";
constexpr char kLoadPrompt[] = "Please enter the LOAD resistance:";
constexpr char kPolesPrompt[] = "Please enter the NUMBER OF POLES:";
constexpr char kResponseTitle[] = "Please choose the desired filter response";
constexpr char kNotRealizable[] =
    "***** ERROR-THIS FILTER IS NOT REALIZABLE *****";

constexpr char kTableHeading[] =
    "Normalized Lowpass Prototype Filter Components:";
constexpr char kLeadingQuestion[] =
    "Since the SOURCE equals the LOAD resistance, you may choose";

class DesignScreensTest : public ::testing::Test {
 protected:
  DesignScreensTest() {
    session.showOutputMenu = [this](Session& s) {
      ++outputMenuCalls;
      handedOff = s.circuit;
      pairCountAtHandOff = s.design.pairCount;
    };
  }

  RecordingConsole console;
  MemoryFileSystem files;
  Session session{console,        files,           ScreenColors{},
                  FilterDesign{}, CircuitRecord{}, {}};
  int outputMenuCalls = 0;
  CircuitRecord handedOff;
  float pairCountAtHandOff = 0;

  void enter() { console.press(keys::enter); }
  void key(char c) { console.press(Key::plain(static_cast<std::uint8_t>(c))); }
  // Replaces a field's whole text: Delete empties it from the first
  // position, then insert mode takes the new text.
  void replaceField(int oldLength, const std::string& text) {
    for (int i = 0; i < oldLength; ++i) console.press(keys::del);
    console.press(keys::insert);
    console.type(text);
    enter();
  }
  // Source, load and pole count typed over the start-up texts "50    ",
  // "50    " and "5 ".
  void parameters(const std::string& source, const std::string& load,
                  const std::string& poles) {
    replaceField(6, source);
    replaceField(6, load);
    replaceField(2, poles);
  }

  std::optional<std::size_t> findScreen(int row, int column,
                                        const std::string& text,
                                        std::size_t from = 0) const {
    return findIn(console.screens, row, column, text, from);
  }
  const Screen& screenWith(int row, int column, const std::string& text,
                           std::size_t from = 0) const {
    const auto k = findScreen(row, column, text, from);
    if (!k) {
      ADD_FAILURE() << "no screen shows \"" << text << "\" at " << row << ","
                    << column;
      return console.screen();
    }
    return console.screens[*k];
  }
  // Every table page, in order.
  std::vector<Screen> tablePages() const {
    std::vector<Screen> pages;
    for (const Screen& s : console.screens) {
      if (s.text(5, 15, 61) == kTableHeading) pages.push_back(s);
    }
    return pages;
  }
  // The rows of a page from row 7 until the first row that is no element.
  static std::vector<std::string> elementRows(const Screen& page) {
    std::vector<std::string> rows;
    for (int row = 7; row <= 25; ++row) {
      const std::string text = page.text(row, 15, 40);
      const std::string kind = text.substr(0, 3);
      if (kind != "CAP" && kind != "IND") break;
      rows.push_back(trimmed(text));
    }
    return rows;
  }
  static std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // One digit per cell: the background colours of a recorded screen.
  static std::string backgrounds(const Screen& s, int row, int first,
                                 int last) {
    std::string digits;
    for (int column = first; column <= last; ++column) {
      digits += static_cast<char>('0' + s.at(row, column).background);
    }
    return digits;
  }
  static bool highlighted(const Screen& s, int row, int column) {
    return s.at(row, column).background == 1;
  }
};

TEST_F(DesignScreensTest, ButterworthRunFromTheStartUpTexts) {
  enter();   // source "50    "
  enter();   // load "50    "
  enter();   // poles "5 "
  enter();   // "Butterworth Response", highlighted first
  enter();   // "Parallel Capacitor", highlighted first
  key('x');  // the table
  designPrototype(session);
  EXPECT_EQ(console.pendingKeys(), 0u);
  EXPECT_EQ(console.bellCount(), 0);
  ASSERT_EQ(console.screens.size(), 6u);

  // The three prompts with the start-up texts in their fields.
  const Screen& source = console.screens[0];
  EXPECT_EQ(source.text(6, 25, 47), "INPUT FILTER PARAMETERS");
  EXPECT_EQ(source.text(11, 15, 55),
            "Please enter the SOURCE resistance:50    ");
  EXPECT_EQ(console.screens[1].text(11, 15, 53),
            "Please enter the LOAD resistance:50    ");
  EXPECT_EQ(console.screens[2].text(11, 15, 53),
            "Please enter the NUMBER OF POLES:5     ");

  // The response menu opens on "Butterworth Response".
  const Screen& menu = console.screens[3];
  EXPECT_EQ(menu.text(7, 18, 58), "Please choose the desired filter response");
  EXPECT_EQ(menu.text(13, 23, 42), "Butterworth Response");
  EXPECT_EQ(menu.text(14, 23, 40), "Chebyshev Response");
  EXPECT_EQ(menu.text(15, 23, 48), "Enter prototype from table");
  EXPECT_TRUE(highlighted(menu, 13, 23));
  EXPECT_FALSE(highlighted(menu, 14, 23));

  // Equal terminations: the leading-element menu, "Parallel Capacitor"
  // first.
  const Screen& leading = console.screens[4];
  EXPECT_EQ(leading.text(6, 9, 67), kLeadingQuestion);
  EXPECT_EQ(leading.text(7, 9, 61),
            "the leading element in the low pass prototype filter.");
  EXPECT_EQ(leading.text(12, 25, 39), "Series Inductor");
  EXPECT_EQ(leading.text(13, 25, 42), "Parallel Capacitor");
  EXPECT_TRUE(highlighted(leading, 13, 25));

  // The table, box and all.
  const Screen& table = console.screens[5];
  const char* golden[] = {
      "┌─────────────────────────────────────────────────┐",
      "│  Normalized Lowpass Prototype Filter Components:│",
      "│  Wc=1 rad/sec, Normalized Source Resistance=1   │",
      "│  CAP 1  0 C=     0.6180                         │",
      "│  IND 1  2 L=     1.6180                         │",
      "│  CAP 2  0 C=     2.0000                         │",
      "│  IND 2  3 L=     1.6180                         │",
      "│  CAP 3  0 C=     0.6180                         │",
      "│  The Normalized Load Resistance= 1              │",
      "│  Press any key to continue...                   │",
      "└─────────────────────────────────────────────────┘",
  };
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(table.text(4 + i, 12, 62), cp437(golden[i])) << "row " << 4 + i;
  }

  // The prototype handed to the output menu.
  EXPECT_EQ(outputMenuCalls, 1);
  EXPECT_EQ(handedOff.circuitKind, 1);
  EXPECT_EQ(handedOff.filterTitle, "Low Pass Filter");
  EXPECT_EQ(handedOff.sourceResistance, 1);
  EXPECT_EQ(handedOff.loadResistance, 1);
  EXPECT_EQ(handedOff.circuitFileName, "PROTO.CKT   ");
  EXPECT_EQ(handedOff.spiceFileName, "PROTO.CIR  ");
  EXPECT_EQ(handedOff.frequencyUnit, "HZ");
  EXPECT_EQ(handedOff.inductanceUnit, "H");
  EXPECT_EQ(handedOff.capacitanceUnit, "F");
  EXPECT_EQ(handedOff.frequencyScale, 1);
  EXPECT_EQ(handedOff.inductanceScale, 1);
  EXPECT_EQ(handedOff.capacitanceScale, 1);
  EXPECT_EQ(handedOff.sweepStart, 0.00159155065f);
  EXPECT_EQ(handedOff.sweepStop, 0.397887677f);
  EXPECT_EQ(handedOff.sweepStep, 0.00795775373f);
  EXPECT_EQ(handedOff.detailStart, 0.00159155065f);
  EXPECT_EQ(handedOff.detailStop, 0.159155071f);
  EXPECT_EQ(handedOff.elementLabels[0][1], "CAP");
  EXPECT_EQ(handedOff.elementLabels[0][2], "C=");
  EXPECT_EQ(handedOff.elementLabels[0][5], "C");
  EXPECT_EQ(handedOff.elementLabels[1][1], "IND");
  EXPECT_EQ(handedOff.elementLabels[1][2], "L=");
  EXPECT_EQ(handedOff.elementLabels[1][5], "L");
  const float first[] = {0, 1, 1, 2, 2, 3};
  const float second[] = {0, 0, 2, 0, 3, 0};
  for (std::size_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(handedOff.firstNode[i], first[i]) << i;
    EXPECT_EQ(handedOff.secondNode[i], second[i]) << i;
  }

  // The design state the transformations read.
  const FilterDesign& d = session.design;
  EXPECT_EQ(d.rSource, 50);
  EXPECT_EQ(d.poleCount, 5);
  EXPECT_EQ(d.parity, "ODD");
  EXPECT_EQ(d.leadingElement, kShuntCapacitorFirst);
  EXPECT_EQ(d.responseName, "Butterworth ");
  EXPECT_EQ(d.normalizedFrequencyNote,
            "Normalized 3 dB cutoff frequency Wc=1, fc=1/2/PI");
  EXPECT_EQ(d.cutoffLabel, "3 dB cut off frequency");
  EXPECT_EQ(pairCountAtHandOff, 2);  // FLOOR(5/2) during the design
  EXPECT_EQ(d.pairCount, 3);         // CEIL(5/2) for the transformations
}

TEST_F(DesignScreensTest, TextsPersistFromOneDesignToTheNext) {
  parameters("75", "150", "3");
  key('b');
  key('x');
  designPrototype(session);
  enter();
  enter();
  enter();
  key('b');
  key('x');
  designPrototype(session);
  EXPECT_EQ(console.pendingKeys(), 0u);
  // The second design opens each field with the text left in it.
  const auto firstTable = findScreen(5, 15, kTableHeading);
  ASSERT_TRUE(firstTable);
  const auto source = findScreen(11, 15, kSourcePrompt, *firstTable);
  const auto load = findScreen(11, 15, kLoadPrompt, *firstTable);
  const auto poles = findScreen(11, 15, kPolesPrompt, *firstTable);
  ASSERT_TRUE(source && load && poles);
  EXPECT_EQ(console.screens[*source].text(11, 50, 55), "75    ");
  EXPECT_EQ(console.screens[*load].text(11, 48, 53), "150   ");
  EXPECT_EQ(console.screens[*poles].text(11, 48, 53), "3     ");
  EXPECT_EQ(session.design.sourceResistanceText, "75");
  EXPECT_EQ(outputMenuCalls, 2);
}

// The kind of the first element, the node numbers and the order of the
// values for each load ratio: the table shows them in source-to-load order.
TEST_F(DesignScreensTest, LeadingElementAndReversalInTheTable) {
  struct Case {
    const char* label;
    const char* source;
    const char* load;
    const char* poles;
    char response;
    const char* leadingKey;  // the key for the leading-element menu, if any
    std::vector<std::string> rows;
    const char* loadLine;
  } cases[] = {
      {"r < 1, odd: series first, reversed",
       "100",
       "50",
       "3",
       'B',
       nullptr,
       {"IND 1  2 L=     0.5905", "CAP 2  0 C=     1.5578",
        "IND 2  3 L=     1.6306"},
       "The Normalized Load Resistance= .5"},
      {"r < 1, even: shunt first, reversed",
       "100",
       "50",
       "2",
       'B',
       nullptr,
       {"CAP 1  0 C=     0.8966", "IND 1  2 L=     1.6730"},
       "The Normalized Load Resistance= .5"},
      {"r > 1, odd: shunt first",
       "50",
       "100",
       "3",
       'B',
       nullptr,
       {"CAP 1  0 C=     0.5905", "IND 1  2 L=     1.5578",
        "CAP 2  0 C=     1.6306"},
       "The Normalized Load Resistance= 2"},
      {"r > 1, even: series first",
       "50",
       "100",
       "4",
       'B',
       nullptr,
       {"IND 1  2 L=     0.4349", "CAP 2  0 C=     1.2262",
        "IND 2  3 L=     1.7652", "CAP 3  0 C=     1.5934"},
       "The Normalized Load Resistance= 2"},
      {"r = 1, series chosen",
       "50",
       "50",
       "3",
       'B',
       "s",
       {"IND 1  2 L=     1.0000", "CAP 2  0 C=     2.0000",
        "IND 2  3 L=     1.0000"},
       "The Normalized Load Resistance= 1"},
      {"r = 1, parallel chosen",
       "50",
       "50",
       "3",
       'B',
       "P",
       {"CAP 1  0 C=     1.0000", "IND 1  2 L=     2.0000",
        "CAP 2  0 C=     1.0000"},
       "The Normalized Load Resistance= 1"},
      {"Chebyshev r < 1, even: shunt first",
       "100",
       "50",
       "4",
       'C',
       nullptr,
       {"CAP 1  0 C=     2.3545", "IND 1  2 L=     0.7973",
        "CAP 2  0 C=     2.6600", "IND 2  3 L=     0.3626"},
       "The Normalized Load Resistance= .5"},
      {"Chebyshev r > 1: series first",
       "50",
       "100",
       "2",
       'C',
       nullptr,
       {"IND 1  2 L=     1.5715", "CAP 2  0 C=     0.2880"},
       "The Normalized Load Resistance= 2"},
  };
  for (const auto& c : cases) {
    RecordingConsole fresh;
    Session s{fresh,          files,           ScreenColors{},
              FilterDesign{}, CircuitRecord{}, {}};
    for (const char* text : {c.source, c.load}) {
      for (int i = 0; i < 6; ++i) fresh.press(keys::del);
      fresh.press(keys::insert);
      fresh.type(text);
      fresh.press(keys::enter);
    }
    fresh.press({keys::del, keys::del, keys::insert});
    fresh.type(c.poles);
    fresh.press(keys::enter);
    fresh.press(Key::plain(static_cast<std::uint8_t>(c.response)));
    if (c.response == 'C') {
      fresh.press(keys::enter);  // ripple "0.1    "
      fresh.type("R");           // ripple band edge at 1 rad/s
    }
    if (c.leadingKey) fresh.type(c.leadingKey);
    fresh.type("x");
    designPrototype(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << c.label;

    // The leading-element menu appears only for equal terminations.
    bool asked = false;
    for (const Screen& screen : fresh.screens) {
      asked = asked || screen.text(6, 9, 67) == kLeadingQuestion;
    }
    EXPECT_EQ(asked, c.leadingKey != nullptr) << c.label;

    const Screen& table = fresh.screens.back();
    EXPECT_EQ(elementRows(table), c.rows) << c.label;
    const int loadRow = 7 + static_cast<int>(c.rows.size());
    EXPECT_EQ(trimmed(table.text(loadRow, 15, 60)), c.loadLine) << c.label;
    EXPECT_EQ(table.text(loadRow + 1, 15, 42), "Press any key to continue...")
        << c.label;
  }
}

TEST_F(DesignScreensTest, EvenChebyshevWithEqualTerminationsIsNotRealizable) {
  struct Case {
    const char* ripple;  // typed over "0.1    "
    const char* below;
    const char* above;
  } cases[] = {
      {"1  ", " 18.61096 ", " 134.316 "},
      {"0.1", " 36.52163 ", " 68.44576 "},
  };
  for (const auto& c : cases) {
    RecordingConsole fresh;
    Session s{fresh,          files,           ScreenColors{},
              FilterDesign{}, CircuitRecord{}, {}};
    fresh.press({keys::enter, keys::enter});
    fresh.type("4");  // "5 " becomes "4 "
    fresh.press(keys::enter);
    fresh.type("C");
    fresh.type(c.ripple);
    fresh.press(keys::enter);
    fresh.type("R");
    fresh.type("P");  // r = 1: the leading element is asked for first
    fresh.type("x");  // leaves the not-realizable screen
    // The whole entry again, with the texts kept; then a realizable load.
    fresh.press({keys::enter});
    fresh.type("10");  // "50    " becomes "10    ": r = 0.2
    fresh.press({keys::enter, keys::enter});
    fresh.type("C");
    fresh.press(keys::enter);
    fresh.type("R");
    fresh.type("x");
    designPrototype(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << c.ripple;
    EXPECT_EQ(fresh.bellCount(), 0) << c.ripple;

    const auto errorAt = findIn(fresh.screens, 6, 15, kNotRealizable);
    ASSERT_TRUE(errorAt) << c.ripple;
    const Screen& error = fresh.screens[*errorAt];
    EXPECT_EQ(error.text(11, 11, 64),
              "Your load resistor is outside the acceptable range for");
    EXPECT_EQ(error.text(12, 11, 48), "the specified network order and ripple");
    EXPECT_EQ(trimmed(error.text(13, 11, 64)),
              trimmed(std::string("Choose RL in range 0.01 to ") + c.below));
    EXPECT_EQ(error.text(14, 11, 15), "or...");
    EXPECT_EQ(trimmed(error.text(15, 11, 64)),
              std::string("greater than ") + c.above + " Ohms.");
    EXPECT_EQ(error.text(17, 11, 65),
              "Otherwise,  choose odd network order or smaller ripple.");
    EXPECT_EQ(error.text(19, 11, 38), "Press any key to continue...");
    // The leading element was asked for first.
    const auto leading = findIn(fresh.screens, 6, 9, kLeadingQuestion);
    ASSERT_TRUE(leading);
    EXPECT_LT(*leading, *errorAt);

    // Back at the first prompt with the texts as left, and the response
    // menu on "Butterworth Response" again.
    const auto source = findIn(fresh.screens, 11, 15, kSourcePrompt, *errorAt);
    const auto load = findIn(fresh.screens, 11, 15, kLoadPrompt, *errorAt);
    const auto poles = findIn(fresh.screens, 11, 15, kPolesPrompt, *errorAt);
    const auto menu = findIn(fresh.screens, 7, 18, kResponseTitle, *errorAt);
    ASSERT_TRUE(source && load && poles && menu) << c.ripple;
    EXPECT_EQ(fresh.screens[*source].text(6, 25, 47),
              "INPUT FILTER PARAMETERS");
    EXPECT_EQ(fresh.screens[*source].text(11, 50, 55), "50    ");
    EXPECT_EQ(fresh.screens[*load].text(11, 48, 53), "50    ");
    EXPECT_EQ(fresh.screens[*poles].text(11, 48, 53), "4     ");
    EXPECT_EQ(fresh.screens[*menu].text(13, 23, 42), "Butterworth Response");
    EXPECT_TRUE(highlighted(fresh.screens[*menu], 13, 23));

    EXPECT_EQ(s.design.designError, "");
    EXPECT_EQ(s.design.normalizedLoad, 0.2f);
    EXPECT_EQ(elementRows(fresh.screens.back()).size(), 4u);
  }
}

TEST_F(DesignScreensTest, ChebyshevRippleEntryAndThreeDbDesign) {
  enter();
  enter();
  replaceField(2, "3");
  key('c');
  enter();  // ripple "0.1    "
  enter();  // "Design in terms of 3dB frequency", highlighted first
  key('p');
  key('x');
  designPrototype(session);
  EXPECT_EQ(console.pendingKeys(), 0u);

  const Screen& ripple = screenWith(6, 21, "Chebyshev Filter Design");
  EXPECT_EQ(ripple.text(11, 9, 62),
            "Please enter the maximum passband ripple in dB:0.1    ");
  const Screen& menu =
      screenWith(6, 13, "Please select how Chebyshev design will be specified");
  EXPECT_EQ(menu.text(12, 18, 58), "Design in terms of Ripple band frequency.");
  EXPECT_EQ(menu.text(13, 18, 49), "Design in terms of 3dB frequency");
  EXPECT_TRUE(highlighted(menu, 13, 18));
  EXPECT_FALSE(highlighted(menu, 12, 18));

  EXPECT_EQ(elementRows(console.screens.back()),
            (std::vector<std::string>{"CAP 1  0 C=     1.4328",
                                      "IND 1  2 L=     1.5937",
                                      "CAP 2  0 C=     1.4328"}));
  const FilterDesign& d = session.design;
  EXPECT_EQ(d.responseName, "Chebyshev ");
  EXPECT_EQ(d.normalizedFrequencyNote, "Normalized 3 dB frequency Wc=1");
  EXPECT_EQ(d.cutoffLabel, "3 dB frequency");
  EXPECT_EQ(d.lowerEdgeLabel, "Lower 3 dB frequency");
  EXPECT_EQ(d.upperEdgeLabel, "Upper 3 dB frequency");
  EXPECT_EQ(d.reverseOrder, 0);
}

TEST_F(DesignScreensTest, RippleOutOfRangeIsAskedAgainFromTheDefault) {
  enter();
  enter();
  replaceField(2, "3");
  key('c');
  replaceField(7, "10.5");
  key(' ');  // closes the error box
  enter();   // "0.1    " again
  key('r');
  key('s');
  key('x');
  designPrototype(session);
  EXPECT_EQ(console.pendingKeys(), 0u);
  const Screen& error = screenWith(17, 5, " Error: Ripple=");
  // This line runs two columns past the box, as long values do.
  EXPECT_EQ(trimmed(error.text(17, 5, 72)),
            " Error: Ripple= 10.5  is out of range, please use "
            "0.0001<Ripple<10");
  const auto k = findScreen(11, 9, "Please enter the maximum passband ripple",
                            *findScreen(17, 5, " Error: Ripple=") + 1);
  ASSERT_TRUE(k);
  EXPECT_EQ(console.screens[*k].text(11, 56, 62), "0.1    ");
  EXPECT_EQ(session.design.responseName, "Chebyshev ");
  EXPECT_EQ(session.design.cutoffLabel, "Ripple band edge frequency");
}

// Above 10*log10(2) dB of ripple the response never falls 3 dB below its
// peak: the 3 dB design is refused and the ripple asked again, while the
// ripple-band design takes the same ripple.
TEST_F(DesignScreensTest, ThreeDbDesignRefusesRippleAboveThreeDb) {
  enter();
  enter();
  replaceField(2, "3");
  key('c');
  console.type("5  ");
  enter();
  key('3');
  key('x');                 // closes the error box
  console.type("3.0103 ");  // the largest ripple with a 3 dB point
  enter();
  key('3');
  key('s');
  key('x');
  designPrototype(session);
  EXPECT_EQ(console.pendingKeys(), 0u);

  const auto errorAt = findScreen(17, 5, " Error: Ripple=");
  ASSERT_TRUE(errorAt);
  const Screen& error = console.screens[*errorAt];
  EXPECT_EQ(trimmed(error.text(17, 5, 70)),
            " Error: Ripple= 5  is too large for 3 dB, use <=3.0103");
  EXPECT_EQ(trimmed(error.text(18, 5, 70)), " Press <RETURN> to continue...");
  EXPECT_EQ(backgrounds(error, 17, 4, 71), std::string(68, '4'));
  // Asked again from the ripple prompt, with its default text.
  const Screen& again = console.screens[*errorAt + 1];
  EXPECT_EQ(again.text(6, 21, 43), "Chebyshev Filter Design");
  EXPECT_EQ(again.text(11, 56, 62), "0.1    ");
  for (int row = 16; row <= 20; ++row) {
    EXPECT_EQ(backgrounds(again, row, 4, 76), std::string(73, '3')) << row;
  }
  // At the limit the 3 dB point stands at the band edge: factor 1.
  EXPECT_EQ(elementRows(console.screens.back()),
            (std::vector<std::string>{"IND 1  2 L=     3.3553",
                                      "CAP 2  0 C=     0.7106",
                                      "IND 2  3 L=     3.3553"}));

  // The ripple-band design takes 5 dB.
  RecordingConsole fresh;
  Session s{fresh, files, ScreenColors{}, FilterDesign{}, CircuitRecord{}, {}};
  fresh.press({keys::enter, keys::enter, keys::enter});
  fresh.type("c5  ");
  fresh.press(keys::enter);
  fresh.type("rpx");
  designPrototype(s);
  EXPECT_EQ(fresh.pendingKeys(), 0u);
  EXPECT_EQ(elementRows(fresh.screens.back()).size(), 5u);
}

// The source and load resistances take an SI multiplier (and "ohm") after
// the number; texts with no letter after the number read as before. Each
// case has a load twice the source, so the table's normalized load is 2.
TEST_F(DesignScreensTest, ResistancesTypedWithTheirMultiplier) {
  struct Case {
    const char* source;
    const char* load;
    float rSource, rLoad;
  } cases[] = {
      {"1k", "2k", 1000.0f, 2000.0f},     {"4.7k", "9.4k", 4700.0f, 9400.0f},
      {"1kohm", "2 k", 1000.0f, 2000.0f}, {"1M", "2MEG", 1E6f, 2E6f},
      {"100m", "200m", 0.1f, 0.2f},       {" 5 0 ", "100", 50.0f, 100.0f},
      {"5E1", "1E2", 50.0f, 100.0f},      {"50ohms", "100", 50.0f, 100.0f},
  };
  for (const Case& c : cases) {
    RecordingConsole fresh;
    Session s{fresh,          files,           ScreenColors{},
              FilterDesign{}, CircuitRecord{}, {}};
    s.showOutputMenu = [](Session&) {};
    for (const char* text : {c.source, c.load}) {
      for (int i = 0; i < 6; ++i) fresh.press(keys::del);
      fresh.press(keys::insert);
      fresh.type(text);
      fresh.press(keys::enter);
    }
    fresh.press(keys::enter);      // 5 poles
    fresh.press(Key::plain('b'));  // Butterworth
    fresh.press(Key::plain('x'));  // the table
    designPrototype(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << c.source;
    EXPECT_FALSE(findIn(fresh.screens, 17, 5, " Error: ")) << c.source;
    EXPECT_EQ(s.design.rSource, c.rSource) << c.source;
    EXPECT_EQ(s.design.rLoad, c.rLoad) << c.source;
    EXPECT_EQ(trimmed(fresh.screens.back().text(12, 15, 61)),
              "The Normalized Load Resistance= 2")
        << c.source;
  }
}

// A resistance beyond the range, or a letter that is no multiplier or
// "ohm", opens the error box; the text stays for correction.
TEST_F(DesignScreensTest, ResistanceWithAWrongMultiplierIsRefused) {
  struct Case {
    const char* typed;
    const char* shown;  // the value in the error line
  } cases[] = {
      {"2.4G", " 2.4E+09 "},  // above 1E9
      {"100MHz", " 0 "},      // a frequency
      {"4k7", " 0 "},         // a multiplier in place of the point
      {"100x", " 0 "},
  };
  for (const Case& c : cases) {
    RecordingConsole fresh;
    Session s{fresh,          files,           ScreenColors{},
              FilterDesign{}, CircuitRecord{}, {}};
    for (int i = 0; i < 6; ++i) fresh.press(keys::del);
    fresh.press(keys::insert);
    fresh.type(c.typed);
    fresh.press(keys::enter);
    fresh.press(Key::plain('x'));  // the error box
    fresh.allowEndOfScript();      // the source is asked again
    EXPECT_THROW(designPrototype(s), testing::ScriptExhausted) << c.typed;
    const auto error = findIn(fresh.screens, 17, 5, " Error: Rsource=");
    ASSERT_TRUE(error) << c.typed;
    const std::string line = std::string(" Error: Rsource=") + c.shown +
                             " is out of range, please use 0.001<Rsource<1E9 ";
    EXPECT_EQ(
        fresh.screens[*error].text(17, 5, 4 + static_cast<int>(line.size())),
        line)
        << c.typed;
    EXPECT_EQ(trimmed(fresh.text(11, 15, 55)),
              std::string("Please enter the SOURCE resistance:") + c.typed)
        << c.typed;
  }
}

TEST_F(DesignScreensTest, FractionalPoleCountIsRefused) {
  enter();
  enter();
  replaceField(2, "5.5");
  key('x');  // closes the error box
  // The field offers "5.5" again for correction.
  console.press({keys::del, keys::del, keys::del, keys::insert});
  console.type("6");
  enter();
  key('b');
  key('s');
  key('x');
  designPrototype(session);
  EXPECT_EQ(console.pendingKeys(), 0u);

  const auto errorAt = findScreen(17, 5, " Error: N=");
  ASSERT_TRUE(errorAt);
  const Screen& error = console.screens[*errorAt];
  EXPECT_EQ(trimmed(error.text(17, 5, 70)),
            " Error: N= 5.5  is not a whole number, please use 2<=N<=20");
  EXPECT_EQ(trimmed(error.text(18, 5, 70)), " Press <RETURN> to continue...");
  const Screen& again = console.screens[*errorAt + 1];
  EXPECT_EQ(again.text(11, 15, 53), "Please enter the NUMBER OF POLES:5.5   ");
  EXPECT_EQ(session.design.poleCount, 6);
  EXPECT_EQ(session.design.parity, "EVEN");
  EXPECT_EQ(elementRows(console.screens.back()).size(), 6u);

  // An out-of-range count still gets the range message.
  RecordingConsole fresh;
  Session s{fresh, files, ScreenColors{}, FilterDesign{}, CircuitRecord{}, {}};
  fresh.press({keys::enter, keys::enter});
  fresh.type("1");
  fresh.press(keys::enter);
  fresh.allowEndOfScript();
  EXPECT_THROW(designPrototype(s), testing::ScriptExhausted);
  EXPECT_EQ(trimmed(fresh.text(17, 5, 70)),
            " Error: N= 1  is out of range, please use 2<=N<=20");
}

TEST_F(DesignScreensTest, TypedInValuesMustBePositiveNumbers) {
  enter();
  enter();
  replaceField(2, "3");
  key('e');
  console.type("0");  // G(1): zero
  enter();
  key('x');
  console.type("1");
  enter();
  console.type("-2");  // G(2): negative
  enter();
  key('x');
  console.type("2 ");  // "-2" becomes "2 "
  enter();
  console.type("abc");  // G(3): no number
  enter();
  key('x');
  console.type("1.0316");  // over "abc       "
  enter();
  enter();  // "Parallel Capacitor"
  key('x');
  designPrototype(session);
  EXPECT_EQ(console.pendingKeys(), 0u);

  const char* errors[] = {
      " Error: G( 1 )= 0  is out of range, please use G>0",
      " Error: G( 2 )=-2  is out of range, please use G>0",
      " Error: G( 3 )= 0  is out of range, please use G>0",
  };
  std::size_t from = 0;
  for (const char* text : errors) {
    const auto k = findScreen(17, 5, " Error: G(", from);
    ASSERT_TRUE(k) << text;
    EXPECT_EQ(trimmed(console.screens[*k].text(17, 5, 70)), text);
    // The same G(i) is asked again.
    const Screen& again = console.screens[*k + 1];
    EXPECT_EQ(again.text(16, 28, 34), std::string(text).substr(8, 7));
    for (int row = 18; row <= 20; ++row) {
      EXPECT_EQ(backgrounds(again, row, 4, 25), std::string(22, '3')) << row;
    }
    from = *k + 1;
  }

  const Screen& entry = screenWith(6, 20, "NORMALIZED LOWPASS ELEMENT ENTRY");
  EXPECT_EQ(entry.text(11, 10, 64),
            "Elements must be normalized to Rs=1, and W3dB=1 rad/sec");
  EXPECT_EQ(entry.text(16, 28, 44), "G( 1 )=          ");

  EXPECT_EQ(elementRows(console.screens.back()),
            (std::vector<std::string>{"CAP 1  0 C=     1.0000",
                                      "IND 1  2 L=     2.0000",
                                      "CAP 2  0 C=     1.0316"}));
  // Kept as typed, in double precision.
  EXPECT_EQ(session.design.prototypeValues[3], 1.0316);
  EXPECT_EQ(session.design.responseName, " USER DEFINED ");
  EXPECT_EQ(session.design.normalizedFrequencyNote,
            "Normalized 3dB cutoff frequency Wc=1, fc=1/2/PI");
  EXPECT_EQ(session.design.reverseOrder, 0);
}

TEST_F(DesignScreensTest, TypedInTextsReturnInTheNextDesign) {
  // N = 12 with source 100, load 50: no leading-element menu, shunt first.
  parameters("100", "50", "12");
  key('e');
  for (int i = 1; i <= 12; ++i) {
    console.type(std::to_string(i));
    enter();
  }
  key('x');
  // The next typed-in design, N = 2: the fields open with "1" and "2".
  enter();
  enter();
  replaceField(2, "2");
  key('e');
  enter();
  enter();
  key('x');
  designPrototype(session);
  designPrototype(session);
  EXPECT_EQ(console.pendingKeys(), 0u);

  EXPECT_TRUE(findScreen(16, 28, "G( 12 )=12        "));
  const auto firstTable = findScreen(5, 15, kTableHeading);
  ASSERT_TRUE(firstTable);
  const auto second = findScreen(16, 28, "G( 1 )=1         ", *firstTable);
  ASSERT_TRUE(second);
  EXPECT_EQ(console.screens[*second + 1].text(16, 28, 44), "G( 2 )=2         ");
  EXPECT_EQ(session.design.leadingElement, kShuntCapacitorFirst);
  const auto pages = tablePages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(elementRows(pages[1]),
            (std::vector<std::string>{"CAP 1  0 C=     1.0000",
                                      "IND 1  2 L=     2.0000"}));
}

// Up to 15 rows the table stands on one page as designed; beyond, two pages
// of the same box keep it inside the frame.
TEST_F(DesignScreensTest, FifteenElementsOnOnePage) {
  enter();
  enter();
  replaceField(2, "15");
  key('b');
  key('s');
  key('x');
  designPrototype(session);
  const auto pages = tablePages();
  ASSERT_EQ(pages.size(), 1u);
  const auto rows = elementRows(pages[0]);
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_EQ(rows[0], "IND 1  2 L=     0.2091");
  EXPECT_EQ(rows[14], "IND 8  9 L=     0.2091");
  EXPECT_EQ(trimmed(pages[0].text(22, 15, 60)),
            "The Normalized Load Resistance= 1");
  EXPECT_EQ(pages[0].text(23, 15, 42), "Press any key to continue...");
  EXPECT_EQ(pages[0].text(24, 12, 62),
            cp437("└─────────────────────────────────────────────────┘"));
}

TEST_F(DesignScreensTest, SixteenToTwentyElementsOnTwoPages) {
  // The two nodes of elements 1..20 of a ladder that starts with a series
  // inductor: a series element joins a node to the next, a shunt element
  // goes from the last node reached to ground.
  const int kSeriesFirstNodes[21][2] = {
      {0, 0},                                                       // unused
      {1, 2}, {2, 0}, {2, 3},  {3, 0},  {3, 4},   {4, 0},  {4, 5},  // 1..7
      {5, 0}, {5, 6}, {6, 0},  {6, 7},  {7, 0},   {7, 8},  {8, 0},  // 8..14
      {8, 9}, {9, 0}, {9, 10}, {10, 0}, {10, 11}, {11, 0},          // 15..20
  };
  // The frame's own rows 2 and 23 as drawn on an empty screen.
  // The leading-element menu cleared the screen to magenta before.
  ScriptedConsole reference;
  reference.setColors(7, 5);
  reference.clearScreen();
  drawStandardFrame(reference);

  for (int n = 16; n <= 20; ++n) {
    RecordingConsole fresh;
    Session s{fresh,          files,           ScreenColors{},
              FilterDesign{}, CircuitRecord{}, {}};
    fresh.press({keys::enter, keys::enter, keys::del, keys::del, keys::insert});
    fresh.type(std::to_string(n));
    fresh.press(keys::enter);
    fresh.type("bsxx");
    designPrototype(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << n;

    std::vector<Screen> pages;
    for (const Screen& screen : fresh.screens) {
      if (screen.text(5, 15, 61) == kTableHeading) pages.push_back(screen);
    }
    ASSERT_EQ(pages.size(), 2u) << n;
    const std::size_t firstRows = static_cast<std::size_t>((n + 1) / 2);

    // Every element once, in order, with its nodes and value.
    std::vector<std::string> rows = elementRows(pages[0]);
    ASSERT_EQ(rows.size(), firstRows) << n;
    for (const std::string& row : elementRows(pages[1])) rows.push_back(row);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(n)) << n;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
      const bool series = i % 2 == 1;
      const std::string expected =
          std::string(series ? "IND" : "CAP") + " " +
          std::to_string(kSeriesFirstNodes[i][0]) + "  " +
          std::to_string(kSeriesFirstNodes[i][1]) + (series ? " L=" : " C=");
      EXPECT_EQ(rows[i - 1].substr(0, expected.size()), expected)
          << "N=" << n << " element " << i;
    }
    EXPECT_EQ(trimmed(pages[0].text(7 + static_cast<int>(firstRows), 15, 60)),
              "More components on the next page.");
    const int loadRow = 7 + n - static_cast<int>(firstRows);
    EXPECT_EQ(trimmed(pages[1].text(loadRow, 15, 60)),
              "The Normalized Load Resistance= 1");
    EXPECT_EQ(pages[1].text(loadRow + 1, 15, 42),
              "Press any key to continue...");

    // Nothing over the frame's title and bottom lines, nothing below it.
    for (const Screen& page : pages) {
      EXPECT_EQ(page.text(2), reference.text(2)) << n;
      EXPECT_EQ(page.text(23), reference.text(23)) << n;
      for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(page.at(23, column), reference.screen().at(23, column))
            << "N=" << n << " column " << column;
        EXPECT_EQ(page.at(24, column), reference.screen().at(24, column));
        EXPECT_EQ(page.at(25, column), reference.screen().at(25, column));
      }
    }
    EXPECT_EQ(s.circuit.firstNode[static_cast<std::size_t>(n)],
              kSeriesFirstNodes[static_cast<std::size_t>(n)][0]);
    EXPECT_EQ(s.circuit.secondNode[static_cast<std::size_t>(n)],
              kSeriesFirstNodes[static_cast<std::size_t>(n)][1]);
  }
}

TEST_F(DesignScreensTest, TwentyElementsTableRows) {
  enter();
  enter();
  replaceField(2, "20");
  key('b');
  key('p');
  key('x');
  key('x');
  designPrototype(session);
  const auto pages = tablePages();
  ASSERT_EQ(pages.size(), 2u);
  // Equal terminations: g(k) = 2 sin((2k - 1) pi / 40).
  const char* first[] = {
      "┌─────────────────────────────────────────────────┐",
      "│  Normalized Lowpass Prototype Filter Components:│",
      "│  Wc=1 rad/sec, Normalized Source Resistance=1   │",
      "│  CAP 1  0 C=     0.1569                         │",
      "│  IND 1  2 L=     0.4669                         │",
      "│  CAP 2  0 C=     0.7654                         │",
      "│  IND 2  3 L=     1.0450                         │",
      "│  CAP 3  0 C=     1.2989                         │",
      "│  IND 3  4 L=     1.5208                         │",
      "│  CAP 4  0 C=     1.7053                         │",
      "│  IND 4  5 L=     1.8478                         │",
      "│  CAP 5  0 C=     1.9447                         │",
      "│  IND 5  6 L=     1.9938                         │",
      "│  More components on the next page.              │",
      "│  Press any key to continue...                   │",
      "└─────────────────────────────────────────────────┘",
  };
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(pages[0].text(4 + i, 12, 62), cp437(first[i])) << 4 + i;
  }
  EXPECT_EQ(elementRows(pages[1]).front(), "CAP 6  0 C=     1.9938");
  EXPECT_EQ(elementRows(pages[1]).back(), "IND 10  11 L=     0.1569");
  EXPECT_EQ(pages[1].text(17, 15, 47), "The Normalized Load Resistance= 1");
  EXPECT_EQ(session.circuit.secondNode[20], 11);
}

// The five labels each response leaves for the later prompts and file
// headers, set by the design that runs.
TEST_F(DesignScreensTest, LabelsOfEveryResponse) {
  struct Case {
    const char* label;
    const char* typed;  // after the parameters 100, 50 and 3; \r is Enter
    const char* note;
    const char* cutoff;
    const char* lower;
    const char* upper;
    const char* response;
  } cases[] = {
      {"Butterworth", "bx", "Normalized 3 dB cutoff frequency Wc=1, fc=1/2/PI",
       "3 dB cut off frequency", "Lower 3 dB frequency", "Upper 3 dB frequency",
       "Butterworth "},
      {"Chebyshev, ripple band edge", "c\rrx",
       "Normalized ripple band edge frequency Wc=1, fc=1/2/PI",
       "Ripple band edge frequency", "Lower ripple band edge frequency",
       "Upper ripple band edge frequency", "Chebyshev "},
      {"Chebyshev, 3 dB point", "c\r3x", "Normalized 3 dB frequency Wc=1",
       "3 dB frequency", "Lower 3 dB frequency", "Upper 3 dB frequency",
       "Chebyshev "},
      {"typed in", "e1\r2\r1\rx",
       "Normalized 3dB cutoff frequency Wc=1, fc=1/2/PI",
       "3 dB cut off frequency", "Lower 3dB frequency", "Upper 3dB frequency",
       " USER DEFINED "},
  };
  for (const auto& c : cases) {
    RecordingConsole fresh;
    Session s{fresh,          files,           ScreenColors{},
              FilterDesign{}, CircuitRecord{}, {}};
    for (const char* text : {"100", "50"}) {
      for (int i = 0; i < 6; ++i) fresh.press(keys::del);
      fresh.press(keys::insert);
      fresh.type(text);
      fresh.press(keys::enter);
    }
    fresh.press({keys::del, keys::del, keys::insert});
    fresh.type("3");
    fresh.press(keys::enter);
    fresh.type(c.typed);
    designPrototype(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << c.label;
    const FilterDesign& d = s.design;
    EXPECT_EQ(d.normalizedFrequencyNote, c.note) << c.label;
    EXPECT_EQ(d.cutoffLabel, c.cutoff) << c.label;
    EXPECT_EQ(d.lowerEdgeLabel, c.lower) << c.label;
    EXPECT_EQ(d.upperEdgeLabel, c.upper) << c.label;
    EXPECT_EQ(d.responseName, c.response) << c.label;
  }
}

// One run, three designs on the same state: a Butterworth design with
// unequal terminations, whose values come out reversed, then a Chebyshev and
// a typed-in design, neither of which is reversed. Each leaves its own
// leading element and labels.
TEST_F(DesignScreensTest, NothingOfOneDesignCarriesIntoTheNext) {
  std::vector<FilterDesign> handedOver;
  session.showOutputMenu = [&handedOver](Session& s) {
    handedOver.push_back(s.design);
  };
  parameters("100", "50", "3");
  key('b');
  key('x');
  // The same texts again: 100, 50, 3.
  enter();
  enter();
  enter();
  key('c');
  enter();  // ripple "0.1    "
  key('r');
  key('x');
  enter();
  enter();
  enter();
  key('e');
  for (const char* value : {"1", "2", "3"}) {
    console.type(value);
    enter();
  }
  key('x');
  for (int design = 0; design < 3; ++design) designPrototype(session);
  EXPECT_EQ(console.pendingKeys(), 0u);

  const auto pages = tablePages();
  ASSERT_EQ(pages.size(), 3u);
  ASSERT_EQ(handedOver.size(), 3u);
  EXPECT_EQ(elementRows(pages[0]),
            (std::vector<std::string>{"IND 1  2 L=     0.5905",
                                      "CAP 2  0 C=     1.5578",
                                      "IND 2  3 L=     1.6306"}));
  EXPECT_EQ(handedOver[0].reverseOrder, 1);

  EXPECT_EQ(elementRows(pages[1]),
            (std::vector<std::string>{"CAP 1  0 C=     2.2746",
                                      "IND 1  2 L=     0.6035",
                                      "CAP 2  0 C=     1.3341"}));
  EXPECT_EQ(handedOver[1].reverseOrder, 0);
  EXPECT_EQ(handedOver[1].leadingElement, kShuntCapacitorFirst);
  EXPECT_EQ(handedOver[1].responseName, "Chebyshev ");
  EXPECT_EQ(handedOver[1].cutoffLabel, "Ripple band edge frequency");
  // In source-to-load order the ladder has the equal ripple it was designed
  // for: 0.1 dB below the level at DC at the band edge, 1 rad/s.
  const auto ladder =
      testing::lowpassLadder(handedOver[1].prototypeValues, 3, false);
  EXPECT_NEAR(testing::transducerGainDb(ladder, 1, 0.5, 1.0) -
                  testing::transducerGainDb(ladder, 1, 0.5, 1e-9),
              -0.1, 1e-3);

  EXPECT_EQ(elementRows(pages[2]),
            (std::vector<std::string>{"CAP 1  0 C=     1.0000",
                                      "IND 1  2 L=     2.0000",
                                      "CAP 2  0 C=     3.0000"}));
  EXPECT_EQ(session.design.reverseOrder, 0);
  EXPECT_EQ(session.design.leadingElement, kShuntCapacitorFirst);
  EXPECT_EQ(session.design.responseName, " USER DEFINED ");
  EXPECT_EQ(session.design.lowerEdgeLabel, "Lower 3dB frequency");
}

// The typed-in entry starts on a cleared screen: every cell outside the
// frame is a blank on magenta, whatever was there before.
TEST_F(DesignScreensTest, TypedInEntryClearsTheWholeScreenToMagenta) {
  testing::fillScreen(console, '.', 7, 2);
  parameters("100", "50", "2");
  key('e');
  console.allowEndOfScript();
  EXPECT_THROW(designPrototype(session), testing::ScriptExhausted);
  ASSERT_EQ(console.text(16, 28, 34), "G( 1 )=");
  for (int row : {1, 24, 25}) {
    EXPECT_EQ(console.text(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(console.backgrounds(row), std::string(80, '5')) << "row " << row;
  }
  for (int row = 2; row <= 23; ++row) {
    EXPECT_EQ(console.text(row, 1, 2) + console.text(row, 78, 80), "     ")
        << "row " << row;
    EXPECT_EQ(console.backgrounds(row, 1, 2) + console.backgrounds(row, 78, 80),
              "55555")
        << "row " << row;
  }
}

// The sweep handed over with the prototype stands for 0.01 to 2.5 rad/s in
// steps of 0.05 rad/s, and its close look ends on the cut-off: a Butterworth
// prototype is 3 dB down at detailStop.
TEST_F(DesignScreensTest, PrototypeSweepInRadiansPerSecond) {
  enter();
  enter();
  enter();
  key('b');
  key('s');
  key('x');
  designPrototype(session);
  // Within a part in a million: the hertz values are singles.
  const double twoPi = 2 * 3.14159265358979;
  EXPECT_NEAR(handedOff.sweepStart * twoPi, 0.01, 0.01e-6);
  EXPECT_NEAR(handedOff.sweepStop * twoPi, 2.5, 2.5e-6);
  EXPECT_NEAR(handedOff.sweepStep * twoPi, 0.05, 0.05e-6);
  EXPECT_EQ(handedOff.detailStart, handedOff.sweepStart);
  EXPECT_NEAR(handedOff.detailStop * twoPi, 1.0, 1e-6);
  const auto ladder =
      testing::lowpassLadder(session.design.prototypeValues, 5, true);
  EXPECT_NEAR(testing::transducerGainDb(ladder, handedOff.sourceResistance,
                                        handedOff.loadResistance,
                                        handedOff.detailStop * twoPi),
              -3.0103, 1e-3);
}

}  // namespace
}  // namespace korvel
