// The three transformation screens driven through a scripted console: the
// heading, the frequency prompts with their default texts and error boxes,
// the result tables (paged for long ladders) and the hand-off to the output
// stage.
#include "screens/transform_screens.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "console/screen_rows.h"
#include "console/windows.h"
#include "core/prototype/prototypes.h"
#include "support/memory_file_system.h"
#include "support/scripted_console.h"

namespace korvel {
namespace {

using testing::cp437;
using testing::MemoryFileSystem;
using testing::RecordingConsole;
using testing::ScriptedConsole;

constexpr char kPressAnyKey[] = "Press any key to continue...";

// A design as designPrototype leaves it, with the Butterworth labels.
FilterDesign makeDesign(const std::vector<double>& g, float leading,
                        float rSource = 50, float rLoad = 50) {
  FilterDesign design;
  design.rSource = rSource;
  design.rLoad = rLoad;
  design.poleCount = static_cast<float>(g.size());
  design.normalizedLoad = rLoad / rSource;
  design.pairCount = transformPairCount(design.poleCount);
  design.leadingElement = leading;
  for (std::size_t i = 0; i < g.size(); ++i) {
    design.prototypeValues[i + 1] = g[i];
  }
  design.cutoffLabel = "3 dB cut off frequency";
  design.lowerEdgeLabel = "Lower 3 dB frequency";
  design.upperEdgeLabel = "Upper 3 dB frequency";
  return design;
}

// The units a prototype design leaves in the record.
CircuitRecord afterPrototype() {
  CircuitRecord record;
  record.frequencyUnit = "HZ";
  record.inductanceUnit = "H";
  record.capacitanceUnit = "F";
  return record;
}

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The node columns of component i of a ladder that starts with a series
// element, as a table row prints them (each number with a blank before and
// after it). The series components 1, 3, 5, ... step along the ladder:
// component 2j-1 joins node j to node j+1, and the shunt component 2j
// after it joins node j+1 to ground. Worked by hand for N = 5: 1-2, 2-0,
// 2-3, 3-0, 3-4; for component 19 of 20: 10-11, and 20: 11-0.
std::string seriesFirstNodes(int i) {
  const int j = (i + 1) / 2;
  const bool series = i % 2 == 1;
  const int first = series ? j : j + 1;
  const int second = series ? j + 1 : 0;
  return " " + std::to_string(first) + "  " + std::to_string(second) + " ";
}

TEST(SeriesFirstNodes, WorkedByHand) {
  const char* n5[] = {" 1  2 ", " 2  0 ", " 2  3 ", " 3  0 ", " 3  4 "};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(seriesFirstNodes(i), n5[i - 1]) << i;
  EXPECT_EQ(seriesFirstNodes(19), " 10  11 ");
  EXPECT_EQ(seriesFirstNodes(20), " 11  0 ");
}

std::vector<std::string> trimmedRows(std::vector<std::string> rows) {
  for (std::string& row : rows) row = trimmed(row);
  return rows;
}

// Whether one of the recorded screens shows the red error box.
bool hasErrorBox(const std::vector<Screen>& screens) {
  for (const Screen& screen : screens) {
    if (screen.at(17, 5).background == 4) return true;
  }
  return false;
}

// Component values of a lowpass ladder by the textbook scaling, with the
// program's 2-pi (the single-precision 6.28318): a series inductor
// L = g R / (2 pi f), a shunt capacitor C = g / (2 pi f R). Printed in the
// given unit with four decimals, as the tables print them.
std::string lowpassValue(double g, bool series, double r, double f,
                         double unit) {
  const double twoPi = static_cast<double>(6.28318f);
  const double value = series ? g * r / (twoPi * f) : g / (twoPi * f * r);
  char text[32];
  std::snprintf(text, sizeof text, "%10.4f", value / unit);
  return text;
}

class TransformScreensTest : public ::testing::Test {
 protected:
  TransformScreensTest() {
    session.circuit = afterPrototype();
    session.showOutputMenu = [this](Session& s) {
      ++outputMenuCalls;
      handedOff = s.circuit;
      keysAtHandOff = console.keysRead();
    };
  }

  RecordingConsole console;
  MemoryFileSystem files;
  Session session{console,        files,           ScreenColors{},
                  FilterDesign{}, CircuitRecord{}, {}};
  int outputMenuCalls = 0;
  CircuitRecord handedOff;
  int keysAtHandOff = -1;

  void enter() { console.press(keys::enter); }
  void key(char c) { console.press(Key::plain(static_cast<std::uint8_t>(c))); }
  // Types over the default text (the field starts in overwrite mode).
  void frequency(const std::string& text) {
    console.type(text);
    enter();
  }

  // The recorded screens whose row shows `text` from `column`.
  std::vector<Screen> screensWith(int row, int column,
                                  const std::string& text) const {
    std::vector<Screen> found;
    const int last = column + static_cast<int>(text.size()) - 1;
    for (const Screen& s : console.screens) {
      if (s.text(row, column, last) == text) found.push_back(s);
    }
    return found;
  }
  static std::vector<std::string> box(const Screen& s, int top, int bottom,
                                      int left, int right) {
    std::vector<std::string> rows;
    for (int row = top; row <= bottom; ++row) {
      rows.push_back(s.text(row, left, right));
    }
    return rows;
  }
  // The component rows of a table page from `firstRow` on.
  static std::vector<std::string> componentRows(const Screen& page,
                                                int firstRow) {
    std::vector<std::string> rows;
    for (int row = firstRow; row <= 25; ++row) {
      const std::string text = trimmed(page.text(row, 16, 70));
      const std::string kind = text.substr(0, 3);
      if (kind != "IND" && kind != "CAP" && kind != "SLC" && kind != "PLC") {
        break;
      }
      rows.push_back(text);
    }
    return rows;
  }
};

TEST_F(TransformScreensTest, LowpassRunWithTheDefaultCutOff) {
  session.design = makeDesign({1, 2, 1}, kSeriesInductorFirst);
  enter();   // "1E9       "
  key('x');  // the table
  runLowpassTransform(session);
  EXPECT_EQ(console.pendingKeys(), 0u);
  EXPECT_EQ(console.bellCount(), 0);
  ASSERT_EQ(console.screens.size(), 2u);

  const Screen& entry = console.screens[0];
  EXPECT_EQ(box(entry, 5, 7, 15, 60),
            testing::golden({
                "┌────────────────────────────────────────────┐",
                "│LOW PASS ==> LOW PASS TRANSFORMATION        │",
                "└────────────────────────────────────────────┘",
            }));
  EXPECT_EQ(box(entry, 10, 12, 10, 65),
            testing::golden({
                "┌──────────────────────────────────────────────────────┐",
                "│Please enter the 3 dB cut off frequency:1E9           │",
                "└──────────────────────────────────────────────────────┘",
            }));

  const Screen& table = console.screens[1];
  EXPECT_EQ(box(table, 5, 12, 15, 60),
            testing::golden({
                "┌────────────────────────────────────────────┐",
                "│Transformed Lowpass Filter Components:      │",
                "│F=GHZ IND=nH CAP=pF RS= 50  RL= 50          │",
                "│IND 1  2 L=    7.9578                       │",
                "│CAP 2  0 C=    6.3662                       │",
                "│IND 2  3 L=    7.9578                       │",
                "│Press any key to continue...                │",
                "└────────────────────────────────────────────┘",
            }));
  // The table starts on a cleared screen with the frame drawn afresh.
  EXPECT_EQ(table.at(1, 1).background, 5);
  EXPECT_EQ(table.at(4, 10).background, 3);

  // The hand-off comes after the table's key.
  EXPECT_EQ(outputMenuCalls, 1);
  EXPECT_EQ(keysAtHandOff, 2);
  EXPECT_EQ(handedOff.circuitKind, 2);
  EXPECT_EQ(handedOff.cutoffFrequency, 1E9f);
  EXPECT_EQ(handedOff.circuitFileName, "LOWPASS.CKT ");
  EXPECT_EQ(handedOff.secondNode[3], 3);
  EXPECT_EQ(session.circuit.circuitKind, 2);
}

TEST_F(TransformScreensTest, HighpassRunShuntFirst) {
  session.design = makeDesign({1, 2, 1}, kShuntCapacitorFirst, 50, 75);
  frequency("2.5E6");
  key(' ');
  runHighpassTransform(session);
  EXPECT_EQ(console.pendingKeys(), 0u);
  EXPECT_EQ(console.screens.front().text(6, 16, 52),
            "LOW PASS ==> HIGH PASS TRANSFORMATION");
  EXPECT_EQ(box(console.screens.back(), 6, 11, 16, 59),
            std::vector<std::string>({
                "Transformed Highpass Filter Components:     ",
                "F=MHZ IND=uH CAP=pF RS= 50  RL= 75          ",
                "IND 1  0 L=    3.1831                       ",
                "CAP 1  2 C=  636.6203                       ",
                "IND 2  0 L=    3.1831                       ",
                "Press any key to continue...                ",
            }));
  EXPECT_EQ(outputMenuCalls, 1);
  EXPECT_EQ(handedOff.circuitKind, 3);
  EXPECT_EQ(handedOff.filterTitle, "High Pass Filter");
  EXPECT_EQ(handedOff.loadResistance, 75);
}

TEST_F(TransformScreensTest, BandpassRunWithTheDefaultEdges) {
  session.design = makeDesign({1, 2, 1}, kSeriesInductorFirst);
  enter();   // lower "1E9       "
  enter();   // upper "2E9       "
  key('x');  // the table
  runBandpassTransform(session);
  EXPECT_EQ(console.pendingKeys(), 0u);
  ASSERT_EQ(console.screens.size(), 3u);

  EXPECT_EQ(console.screens[0].text(6, 16, 52),
            "LOW PASS ==> BAND PASS TRANSFORMATION");
  EXPECT_EQ(box(console.screens[0], 10, 12, 10, 70),
            testing::golden({
                "┌─────────────────────────────────────────────────────────┐  ",
                "│Please enter the Lower 3 dB frequency:1E9                │  ",
                "└─────────────────────────────────────────────────────────┘  ",
            }));
  // The shadow is black.
  EXPECT_EQ(console.screens[0].at(11, 69).background, 0);
  // The upper edge's box lies exactly over the lower edge's.
  EXPECT_EQ(box(console.screens[1], 10, 12, 10, 70),
            testing::golden({
                "┌─────────────────────────────────────────────────────────┐  ",
                "│Please enter the Upper 3 dB frequency:2E9                │  ",
                "└─────────────────────────────────────────────────────────┘  ",
            }));

  EXPECT_EQ(box(console.screens[2], 5, 13, 15, 60),
            testing::golden({
                "┌────────────────────────────────────────────┐",
                "│Transformed Lowpass Filter Components:      │",
                "│F=GHZ IND=nH CAP=pF RS= 50  RL= 50          │",
                "│Center Frequency=    1.4142 GHZ             │",
                "│SLC 1  2 L=    7.95775 C=    1.59155        │",
                "│PLC 2  0 L=    1.98944 C=    6.36620        │",
                "│SLC 2  3 L=    7.95775 C=    1.59155        │",
                "│Press any key to continue...                │",
                "└────────────────────────────────────────────┘",
            }));
  EXPECT_EQ(outputMenuCalls, 1);
  EXPECT_EQ(handedOff.circuitKind, 4);
  EXPECT_EQ(handedOff.lowerEdgeFrequency, 1E9f);
  EXPECT_EQ(handedOff.upperEdgeFrequency, 2E9f);
  EXPECT_EQ(handedOff.cutoffFrequency, 1414213504.0f);
  EXPECT_EQ(handedOff.spiceFileName, "BANDPASS.CIR");
}

// The question and its field stay inside the prompt box: with the ripple
// band labels of a Chebyshev design the bandpass box grows to hold them;
// with the 3 dB labels it keeps its right border at column 68.
TEST_F(TransformScreensTest, BandEdgePromptsHoldTheirQuestionAndField) {
  session.design = makeDesign({1, 2, 1}, kSeriesInductorFirst);
  session.design.lowerEdgeLabel = "Lower ripple band edge frequency";
  session.design.upperEdgeLabel = "Upper ripple band edge frequency";
  enter();
  enter();
  key('x');
  runBandpassTransform(session);
  ASSERT_EQ(console.screens.size(), 3u);
  for (std::size_t k = 0; k < 2; ++k) {
    const std::string edge = k == 0 ? "Lower" : "Upper";
    const std::string value = k == 0 ? "1E9" : "2E9";
    EXPECT_EQ(
        box(console.screens[k], 10, 12, 10, 73),
        testing::golden({
            "┌────────────────────────────────────────────────────────────┐  ",
            "│Please enter the " + edge +
                " ripple band edge frequency:" + value + "       │  ",
            "└────────────────────────────────────────────────────────────┘  ",
        }))
        << edge;
    EXPECT_EQ(console.screens[k].at(11, 72).background, 0) << edge;  // shadow
  }
}

// An upper edge at or below the lower one is refused with the lower edge in
// the error box; only the upper edge is asked again, from its default.
TEST_F(TransformScreensTest, UpperEdgeMustLieAboveTheLowerEdge) {
  session.design = makeDesign({1, 2, 1}, kSeriesInductorFirst);
  enter();           // lower 1E9
  frequency("1E9");  // upper equal to the lower edge
  key('x');          // closes the error box
  frequency("5E8");  // upper below the lower edge
  key('x');
  enter();  // upper 2E9
  key('x');
  runBandpassTransform(session);
  EXPECT_EQ(console.pendingKeys(), 0u);

  const auto errors = screensWith(17, 5, " Error: Upper 3 dB frequency=");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(trimmed(errors[0].text(17, 5, 70)),
            " Error: Upper 3 dB frequency= 1E+09  is out of range,");
  EXPECT_EQ(trimmed(errors[1].text(17, 5, 70)),
            " Error: Upper 3 dB frequency= 5E+08  is out of range,");
  for (const Screen& error : errors) {
    EXPECT_EQ(trimmed(error.text(18, 5, 70)),
              "please use  1E+09 < F <1E12 ...    Press <RETURN> to "
              "continue...");
    // The error box reaches column 71.
    EXPECT_EQ(error.text(16, 71, 71), cp437("┐"));
    EXPECT_EQ(error.at(17, 70).background, 4);
  }

  // The lower edge was asked once; the upper edge three times, each time
  // from its default text.
  EXPECT_EQ(
      screensWith(11, 11, "Please enter the Lower 3 dB frequency:").size(), 1u);
  const auto upper =
      screensWith(11, 11, "Please enter the Upper 3 dB frequency:");
  ASSERT_GE(upper.size(), 3u);
  EXPECT_EQ(upper.back().text(11, 49, 58), "2E9       ");
  EXPECT_EQ(handedOff.upperEdgeFrequency, 2E9f);
}

// The lower band edge stops below 1E12, so that an upper edge can always
// follow it; the upper edge still takes 1E12 itself.
TEST_F(TransformScreensTest, LowerEdgeStaysBelowTheHighestFrequency) {
  struct Case {
    const char* lower;
    bool accepted;
    float value;        // the accepted lower edge
    const char* shown;  // the value in a refusal's error line
  } cases[] = {
      {"1E12", false, 0, " 1E+12 "},    {"1.1E12", false, 0, " 1.1E+12 "},
      {"1000G", false, 0, " 1E+12 "},   {"9.99999E11", true, 9.99999E11f, ""},
      {"999.99G", true, 999.99E9f, ""}, {"0.001", true, 0.001f, ""},
  };
  for (const Case& c : cases) {
    RecordingConsole fresh;
    Session s{fresh,
              files,
              ScreenColors{},
              makeDesign({1, 2, 1}, 1),
              afterPrototype(),
              {}};
    CircuitRecord result;
    s.showOutputMenu = [&](Session& done) { result = done.circuit; };
    fresh.type(c.lower);
    fresh.press(keys::enter);
    if (!c.accepted) {
      fresh.press(Key::plain('x'));  // the error box
      fresh.press(keys::enter);      // the default 1E9
    }
    fresh.type("1E12");  // the upper edge
    fresh.press(keys::enter);
    fresh.press(Key::plain('x'));  // the table
    runBandpassTransform(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << c.lower;
    EXPECT_EQ(result.upperEdgeFrequency, 1E12f) << c.lower;
    if (c.accepted) {
      EXPECT_EQ(result.lowerEdgeFrequency, c.value) << c.lower;
      continue;
    }
    EXPECT_EQ(result.lowerEdgeFrequency, 1E9f) << c.lower;
    const auto errors = [&] {
      std::vector<Screen> found;
      for (const Screen& screen : fresh.screens) {
        if (screen.at(17, 5).background == 4) found.push_back(screen);
      }
      return found;
    }();
    ASSERT_EQ(errors.size(), 1u) << c.lower;
    EXPECT_EQ(trimmed(errors[0].text(17, 5, 67)),
              std::string(" Error: Lower 3 dB frequency=") + c.shown +
                  " is out of range,")
        << c.lower;
    EXPECT_EQ(trimmed(errors[0].text(18, 5, 67)),
              "please use 0.001< F <1E12 ...    Press <RETURN> to continue...")
        << c.lower;
  }
}

// The band edges' error boxes hold their lines: with a ripple band label
// the lower edge's box (right column 68) grows past a line of 66 or more
// characters, and the upper edge's box (71) past a second line that names
// a long lower edge. The screen around them is the standard frame on a
// dotted screen, so that what a box covers and leaves behind shows.
class BandEdgeErrorBoxTest : public TransformScreensTest {
 protected:
  BandEdgeErrorBoxTest() {
    testing::fillScreen(console, '.', 7, 2);
    drawStandardFrame(console);
    framed = console.screen();
    session.design = makeDesign({1, 2, 1}, kSeriesInductorFirst);
  }
  void rippleBandLabels() {
    session.design.lowerEdgeLabel = "Lower ripple band edge frequency";
    session.design.upperEdgeLabel = "Upper ripple band edge frequency";
  }
  // The recorded screens that show the error box, and the ones right after
  // each (the prompt asked again).
  std::vector<std::size_t> errorScreens() const {
    std::vector<std::size_t> found;
    for (std::size_t k = 0; k < console.screens.size(); ++k) {
      if (console.screens[k].at(17, 5).background == 4) found.push_back(k);
    }
    return found;
  }
  // Rows 16 to 20 from column 3 (the frame's left border) to 80.
  static std::vector<std::string> errorArea(const Screen& s) {
    return box(s, 16, 20, 3, 80);
  }
  static std::vector<std::string> errorBackgrounds(const Screen& s) {
    std::vector<std::string> rows;
    for (int row = 16; row <= 20; ++row) {
      std::string digits;
      for (int column = 3; column <= 80; ++column) {
        digits += static_cast<char>('0' + s.at(row, column).background);
      }
      rows.push_back(digits);
    }
    return rows;
  }
  // After the key the error area is blank cyan again and every cell beyond
  // column 76 shows what it showed before the box.
  void expectErasedAfter(std::size_t error) const {
    ASSERT_LT(error + 1, console.screens.size());
    const Screen& after = console.screens[error + 1];
    for (int row = 16; row <= 20; ++row) {
      EXPECT_EQ(after.text(row, 3, 80),
                cp437("│") + std::string(73, ' ') + cp437("│") + "...")
          << "row " << row;
      for (int column = 77; column <= 80; ++column) {
        EXPECT_EQ(after.at(row, column), framed.at(row, column))
            << "row " << row << ", column " << column;
      }
    }
  }

  Screen framed;
};

TEST_F(BandEdgeErrorBoxTest, RippleBandLowerEdgeLineFitsItsBox) {
  rippleBandLabels();
  frequency("0.0009");
  key('x');  // the error box
  enter();   // lower 1E9
  enter();   // upper 2E9
  key('x');  // the table
  runBandpassTransform(session);
  EXPECT_EQ(console.pendingKeys(), 0u);
  const auto errors = errorScreens();
  ASSERT_EQ(errors.size(), 1u);
  // " Error: " 8 + label 32 + "=" 1 + " .0009 " 7 + " is out of range, " 18
  // = 66 characters, columns 5 to 70: the box's right border moves from
  // column 68 to 71, its shadow to columns 72 and 73.
  const Screen& error = console.screens[errors[0]];
  EXPECT_EQ(errorArea(error),
            testing::golden({
                "│┌──────────────────────────────────────────────────────────"
                "────────┐     │...",
                "││ Error: Lower ripple band edge frequency= .0009  is out of "
                "range, │     │...",
                "││please use 0.001< F <1E12 ...    Press <RETURN> to "
                "continue...    │     │...",
                "│└──────────────────────────────────────────────────────────"
                "────────┘     │...",
                "│                                                           "
                "              │...",
            }));
  const std::string red(68, '4');
  EXPECT_EQ(errorBackgrounds(error),
            std::vector<std::string>({
                "3" + red + "33333" + "3222",
                "3" + red + "00333" + "3222",
                "3" + red + "00333" + "3222",
                "3" + red + "00333" + "3222",
                "333" + std::string(68, '0') + "333" + "3222",
            }));
  expectErasedAfter(errors[0]);
}

TEST_F(BandEdgeErrorBoxTest, UpperEdgeSecondLineNamesALongLowerEdge) {
  frequency("1234567890");  // lower; the single 1234567936
  frequency("1E9");         // upper below the lower edge
  key('x');                 // the error box
  frequency("2E9");         // upper
  key('x');                 // the table
  runBandpassTransform(session);
  EXPECT_EQ(console.pendingKeys(), 0u);
  const auto errors = errorScreens();
  ASSERT_EQ(errors.size(), 1u);
  // "please use " 11 + " 1.234568E+09 " 14 + "< F <1E12 ...    Press
  // <RETURN> to continue..." 46 = 71 characters, columns 5 to 75: the box's
  // right border moves from column 71 to 76 and its shadow covers columns
  // 77 and 78, the frame's right border among them, until the key.
  const Screen& error = console.screens[errors[0]];
  EXPECT_EQ(errorArea(error),
            testing::golden({
                "│┌──────────────────────────────────────────────────────────"
                "─────────────┐│...",
                "││ Error: Upper 3 dB frequency= 1E+09  is out of range,     "
                "             │  ..",
                "││please use  1.234568E+09 < F <1E12 ...    Press <RETURN> "
                "to continue...│  ..",
                "│└──────────────────────────────────────────────────────────"
                "─────────────┘  ..",
                "│                                                           "
                "                ..",
            }));
  const std::string red(73, '4');
  EXPECT_EQ(errorBackgrounds(error), std::vector<std::string>({
                                         "3" + red + "3222",
                                         "3" + red + "0022",
                                         "3" + red + "0022",
                                         "3" + red + "0022",
                                         "333" + std::string(73, '0') + "22",
                                     }));
  expectErasedAfter(errors[0]);
  EXPECT_EQ(session.circuit.lowerEdgeFrequency, 1234567936.0f);
  EXPECT_EQ(session.circuit.upperEdgeFrequency, 2E9f);
}

// Where each band-edge box ends for other lines, and the prompts whose box
// keeps its place.
TEST_F(BandEdgeErrorBoxTest, WhereTheBoxEnds) {
  struct Case {
    const char* label;
    bool rippleBand;
    std::vector<const char*> typed;  // lower, then upper edges
    int right;                       // the error box's right column
  } cases[] = {
      // 8 + 32 + 1 + 9 (" 1.1E+12 ") + 18 = 68 characters: column 73.
      {"ripple lower 1.1E12", true, {"1.1E12"}, 73},
      // 8 + 32 + 1 + 14 ("-1.234568E+08 ") + 18 = 73 characters: the
      // widest box, to column 78, its shadow on 79 and 80.
      {"ripple lower, long negative", true, {"-123456789"}, 78},
      {"ripple upper, long negative", true, {"1E9", "-123456789"}, 78},
      // 8 + 32 + 1 + 7 (" 1E+09 ") + 18 = 66 characters: column 71, where
      // the upper edge's box stands anyway.
      {"ripple upper at the lower edge", true, {"1E9", "1E9"}, 71},
      // The 3 dB labels fit: 54 characters.
      {"3 dB lower", false, {"0.0009"}, 68},
      {"3 dB upper", false, {"1E9", "5E8"}, 71},
  };
  for (const Case& c : cases) {
    RecordingConsole fresh;
    testing::fillScreen(fresh, '.', 7, 2);
    drawStandardFrame(fresh);
    const Screen before = fresh.screen();
    Session s{fresh,
              files,
              ScreenColors{},
              makeDesign({1, 2, 1}, kSeriesInductorFirst),
              afterPrototype(),
              {}};
    if (c.rippleBand) {
      s.design.lowerEdgeLabel = "Lower ripple band edge frequency";
      s.design.upperEdgeLabel = "Upper ripple band edge frequency";
    }
    const bool upperRefused = c.typed.size() == 2;
    fresh.type(c.typed[0]);
    fresh.press(keys::enter);
    if (upperRefused) {
      fresh.type(c.typed[1]);
      fresh.press(keys::enter);
    }
    fresh.press(Key::plain('x'));                 // the error box
    if (!upperRefused) fresh.press(keys::enter);  // lower 1E9
    fresh.press(keys::enter);                     // upper 2E9
    fresh.press(Key::plain('x'));                 // the table
    runBandpassTransform(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << c.label;
    std::size_t k = 0;
    while (k < fresh.screens.size() &&
           fresh.screens[k].at(17, 5).background != 4) {
      ++k;
    }
    ASSERT_LT(k + 1, fresh.screens.size()) << c.label;
    const Screen& error = fresh.screens[k];
    EXPECT_EQ(error.text(16, c.right, c.right), cp437("┐")) << c.label;
    EXPECT_EQ(error.text(19, c.right, c.right), cp437("┘")) << c.label;
    EXPECT_EQ(error.at(17, c.right - 1).background, 4) << c.label;
    EXPECT_EQ(error.at(17, c.right + 1).background, 0) << c.label;  // shadow
    // The lines end inside the box.
    EXPECT_EQ(error.text(17, c.right, c.right), cp437("│")) << c.label;
    EXPECT_EQ(error.text(18, c.right, c.right), cp437("│")) << c.label;
    // Nothing of the box is left after the key.
    const Screen& after = fresh.screens[k + 1];
    for (int row = 16; row <= 20; ++row) {
      EXPECT_EQ(after.text(row, 4, 76), std::string(73, ' '))
          << c.label << " row " << row;
      for (int column = 77; column <= 80; ++column) {
        EXPECT_EQ(after.at(row, column), before.at(row, column))
            << c.label << " row " << row << ", column " << column;
      }
    }
  }
}

// The cut-off prompt's error box keeps its right column 71 (its longest
// label, "Ripple band edge frequency", fits with the usual values).
TEST_F(BandEdgeErrorBoxTest, CutOffBoxKeepsItsPlace) {
  session.design.cutoffLabel = "Ripple band edge frequency";
  frequency("1.1E12");
  key('x');
  enter();
  key('x');
  runLowpassTransform(session);
  const auto errors = errorScreens();
  ASSERT_EQ(errors.size(), 1u);
  const Screen& error = console.screens[errors[0]];
  EXPECT_EQ(error.text(16, 71, 73), cp437("┐") + "  ");
  EXPECT_EQ(trimmed(error.text(17, 5, 70)),
            " Error: Ripple band edge frequency= 1.1E+12  is out of range,");
}

TEST_F(TransformScreensTest, CutOffRangeAndTheDefaultAfterARefusal) {
  struct Case {
    const char* typed;
    bool accepted;
    float value;        // the accepted value
    const char* shown;  // the value in a refusal's error line
  } cases[] = {
      {"0.001", true, 0.001f, ""},
      {"1E12", true, 1E12f, ""},
      {"0.0009", false, 0, " .0009 "},
      {"1.1E12", false, 0, " 1.1E+12 "},
      {"abc", false, 0, " 0 "},
      {"-5 ", false, 0, "-5 "},  // the blank covers the default's "9"
  };
  for (const auto& c : cases) {
    RecordingConsole fresh;
    Session s{fresh,
              files,
              ScreenColors{},
              makeDesign({1, 2, 1}, 1),
              afterPrototype(),
              {}};
    CircuitRecord result;
    s.showOutputMenu = [&](Session& done) { result = done.circuit; };
    fresh.type(c.typed);
    fresh.press(keys::enter);
    if (!c.accepted) {
      fresh.press(Key::plain('x'));  // the error box
      fresh.press(keys::enter);      // the default 1E9
    }
    fresh.press(Key::plain('x'));  // the table
    runLowpassTransform(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << c.typed;
    if (c.accepted) {
      EXPECT_EQ(result.cutoffFrequency, c.value) << c.typed;
      continue;
    }
    // The error box waits for one key; the next wait is the prompt again.
    std::size_t k = 0;
    while (k < fresh.screens.size() &&
           fresh.screens[k].at(17, 5).background != 4) {
      ++k;
    }
    ASSERT_LT(k + 1, fresh.screens.size()) << c.typed;
    const Screen& error = fresh.screens[k];
    EXPECT_EQ(trimmed(error.text(17, 5, 70)),
              std::string(" Error: 3 dB cut off frequency=") + c.shown +
                  " is out of range,")
        << c.typed;
    EXPECT_EQ(trimmed(error.text(18, 5, 70)),
              "please use 0.001< F <1E12 ...    Press <RETURN> to continue...")
        << c.typed;
    // Asked again from the default text, not the refused one.
    EXPECT_EQ(fresh.screens[k + 1].text(11, 11, 60),
              "Please enter the 3 dB cut off frequency:1E9       ")
        << c.typed;
    EXPECT_EQ(result.cutoffFrequency, 1E9f) << c.typed;
  }
}

// A frequency typed with its SI multiplier (and "Hz") is read with it: the
// table of a three-pole Butterworth lowpass (g = 1, 2, 1, series inductor
// first, 50 ohms) shows the components of that frequency. Texts with no
// letter after the number read as before.
TEST_F(TransformScreensTest, CutOffTypedWithItsMultiplier) {
  struct Case {
    const char* typed;
    float hertz;
    const char* units;  // of the units line
    double inductance;  // henries per displayed unit
    double capacitance;
  } cases[] = {
      {"100MHz", 1E8f, "F=MHZ IND=nH CAP=pF", 1e-9, 1e-12},
      {"100mhz", 1E8f, "F=MHZ IND=nH CAP=pF", 1e-9, 1e-12},
      {"100 M", 1E8f, "F=MHZ IND=nH CAP=pF", 1e-9, 1e-12},
      {"2.4G", 2.4E9f, "F=GHZ IND=nH CAP=pF", 1e-9, 1e-12},
      {"2.4 GHz", 2.4E9f, "F=GHZ IND=nH CAP=pF", 1e-9, 1e-12},
      // The blank covers the default's "9" ("1k9" would be refused).
      {"1k ", 1000.0f, "F=KHZ IND=mH CAP=uF", 1e-3, 1e-6},
      {"1kHz", 1000.0f, "F=KHZ IND=mH CAP=uF", 1e-3, 1e-6},
      {" 5 0 ", 50.0f, "F=HZ IND=mH CAP=uF", 1e-3, 1e-6},
      {"5E1", 50.0f, "F=HZ IND=mH CAP=uF", 1e-3, 1e-6},
      {"50Hz", 50.0f, "F=HZ IND=mH CAP=uF", 1e-3, 1e-6},
  };
  for (const Case& c : cases) {
    RecordingConsole fresh;
    Session s{fresh,
              files,
              ScreenColors{},
              makeDesign({1, 2, 1}, kSeriesInductorFirst),
              afterPrototype(),
              {}};
    CircuitRecord result;
    s.showOutputMenu = [&](Session& done) { result = done.circuit; };
    fresh.type(c.typed);
    fresh.press(keys::enter);
    fresh.press(Key::plain('x'));  // the table
    SCOPED_TRACE(c.typed);
    runLowpassTransform(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << c.typed;
    EXPECT_FALSE(hasErrorBox(fresh.screens)) << c.typed;
    EXPECT_EQ(result.cutoffFrequency, c.hertz) << c.typed;
    const double f = static_cast<double>(c.hertz);
    const Screen& table = fresh.screens.back();
    EXPECT_EQ(trimmedRows(box(table, 7, 10, 16, 59)),
              std::vector<std::string>({
                  std::string(c.units) + " RS= 50  RL= 50",
                  "IND 1  2 L=" + lowpassValue(1, true, 50, f, c.inductance),
                  "CAP 2  0 C=" + lowpassValue(2, false, 50, f, c.capacitance),
                  "IND 2  3 L=" + lowpassValue(1, true, 50, f, c.inductance),
              }))
        << c.typed;
  }
}

// Hand-worked rows for 100 MHz: L = 50 / (2 pi 1E8) = 79.5775 nH and
// C = 2 / (2 pi 1E8 * 50) = 63.6620 pF.
TEST_F(TransformScreensTest, HundredMegahertzWorkedByHand) {
  session.design = makeDesign({1, 2, 1}, kSeriesInductorFirst);
  frequency("100MHz");
  key('x');
  runLowpassTransform(session);
  EXPECT_FALSE(hasErrorBox(console.screens));
  EXPECT_EQ(box(console.screens.back(), 7, 10, 16, 42),
            std::vector<std::string>({
                "F=MHZ IND=nH CAP=pF RS= 50 ",
                "IND 1  2 L=   79.5775      ",
                "CAP 2  0 C=   63.6620      ",
                "IND 2  3 L=   79.5775      ",
            }));
}

// A letter that is no multiplier or unit is refused as a text with no
// number is: the same error box, showing 0.
TEST_F(TransformScreensTest, UnknownLetterAfterTheFrequencyIsRefused) {
  const auto errorLine = [this](const char* typed) {
    RecordingConsole fresh;
    Session s{fresh,
              files,
              ScreenColors{},
              makeDesign({1, 2, 1}, kSeriesInductorFirst),
              afterPrototype(),
              {}};
    s.showOutputMenu = [](Session&) {};
    fresh.type(typed);
    fresh.press(keys::enter);
    fresh.press(Key::plain('x'));  // the error box
    fresh.press(keys::enter);      // the default 1E9
    fresh.press(Key::plain('x'));  // the table
    runLowpassTransform(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << typed;
    for (const Screen& screen : fresh.screens) {
      if (screen.at(17, 5).background == 4) return box(screen, 16, 20, 1, 80);
    }
    ADD_FAILURE() << "no error box for " << typed;
    return std::vector<std::string>();
  };
  const auto nonNumber = errorLine("abc");
  ASSERT_EQ(nonNumber.size(), 5u);
  EXPECT_EQ(trimmed(nonNumber[1].substr(4, 60)),
            " Error: 3 dB cut off frequency= 0  is out of range,");
  for (const char* typed : {"100x", "100 MHzz", "1k5", "100ohm", "MHz"}) {
    EXPECT_EQ(errorLine(typed), nonNumber) << typed;
  }
}

// Up to 15 components (14 for the bandpass) the table stands on one page;
// longer ladders take two pages of the same box, every row in order, and
// nothing reaches the frame's title line, its bottom line or below.
TEST_F(TransformScreensTest, LongLaddersArePaged) {
  ScriptedConsole reference;
  reference.setColors(15, 5);
  reference.clearScreen();
  drawStandardFrame(reference);

  struct Kind {
    const char* name;
    std::function<void(Session&)> run;
    int enters;    // frequency entries
    int firstRow;  // of the component rows
    int onePageUpTo;
  } kinds[] = {
      {"lowpass", runLowpassTransform, 1, 8, 15},
      {"highpass", runHighpassTransform, 1, 8, 15},
      {"bandpass", runBandpassTransform, 2, 9, 14},
  };
  for (const Kind& kind : kinds) {
    for (int n = kind.onePageUpTo; n <= 20; ++n) {
      const std::string what =
          std::string(kind.name) + " N=" + std::to_string(n);
      RecordingConsole fresh;
      Session s{fresh,
                files,
                ScreenColors{},
                makeDesign(std::vector<double>(static_cast<std::size_t>(n), 1),
                           kSeriesInductorFirst),
                afterPrototype(),
                {}};
      const bool paged = n > kind.onePageUpTo;
      for (int i = 0; i < kind.enters; ++i) fresh.press(keys::enter);
      fresh.type(paged ? "xx" : "x");
      kind.run(s);
      EXPECT_EQ(fresh.pendingKeys(), 0u) << what;

      std::vector<Screen> pages(fresh.screens.begin() + kind.enters,
                                fresh.screens.end());
      ASSERT_EQ(pages.size(), paged ? 2u : 1u) << what;
      if (!paged) {
        const auto rows = componentRows(pages[0], kind.firstRow);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(n)) << what;
        EXPECT_EQ(pages[0].text(kind.firstRow + n, 16, 43), kPressAnyKey);
        EXPECT_EQ(pages[0].text(kind.firstRow + n + 1, 15, 15), cp437("└"));
        continue;
      }
      const std::size_t firstRows = static_cast<std::size_t>((n + 1) / 2);
      std::vector<std::string> rows = componentRows(pages[0], kind.firstRow);
      ASSERT_EQ(rows.size(), firstRows) << what;
      for (const auto& row : componentRows(pages[1], kind.firstRow)) {
        rows.push_back(row);
      }
      ASSERT_EQ(rows.size(), static_cast<std::size_t>(n)) << what;
      for (std::size_t i = 1; i <= rows.size(); ++i) {
        const std::string nodes = seriesFirstNodes(static_cast<int>(i));
        EXPECT_EQ(rows[i - 1].substr(3, nodes.size()), nodes)
            << what << " row " << i;
      }
      const int afterFirst = kind.firstRow + static_cast<int>(firstRows);
      EXPECT_EQ(trimmed(pages[0].text(afterFirst, 16, 59)),
                "More components on the next page.")
          << what;
      EXPECT_EQ(pages[0].text(afterFirst + 1, 16, 43), kPressAnyKey) << what;
      const int afterLast = kind.firstRow + n - static_cast<int>(firstRows);
      EXPECT_EQ(pages[1].text(afterLast, 16, 43), kPressAnyKey) << what;
      for (const Screen& page : pages) {
        EXPECT_EQ(page.text(6, 16, 53).substr(0, 6), "Transf") << what;
        EXPECT_EQ(page.text(7, 16, 21), "F=GHZ ") << what;
        for (const int row : {2, 23, 24, 25}) {
          for (int column = 1; column <= 80; ++column) {
            EXPECT_EQ(page.at(row, column), reference.screen().at(row, column))
                << what << " row " << row << " column " << column;
          }
        }
      }
    }
  }
}

TEST_F(TransformScreensTest, TwentyComponentLowpassPages) {
  session.design = makeDesign(std::vector<double>(20, 1), kShuntCapacitorFirst);
  enter();
  console.type("xx");
  runLowpassTransform(session);
  ASSERT_EQ(console.screens.size(), 3u);
  EXPECT_EQ(box(console.screens[1], 5, 20, 15, 60),
            testing::golden({
                "┌────────────────────────────────────────────┐",
                "│Transformed Lowpass Filter Components:      │",
                "│F=GHZ IND=nH CAP=pF RS= 50  RL= 50          │",
                "│CAP 1  0 C=    3.1831                       │",
                "│IND 1  2 L=    7.9578                       │",
                "│CAP 2  0 C=    3.1831                       │",
                "│IND 2  3 L=    7.9578                       │",
                "│CAP 3  0 C=    3.1831                       │",
                "│IND 3  4 L=    7.9578                       │",
                "│CAP 4  0 C=    3.1831                       │",
                "│IND 4  5 L=    7.9578                       │",
                "│CAP 5  0 C=    3.1831                       │",
                "│IND 5  6 L=    7.9578                       │",
                "│More components on the next page.           │",
                "│Press any key to continue...                │",
                "└────────────────────────────────────────────┘",
            }));
  EXPECT_EQ(box(console.screens[2], 8, 19, 16, 40),
            testing::golden({
                "CAP 6  0 C=    3.1831    ",
                "IND 6  7 L=    7.9578    ",
                "CAP 7  0 C=    3.1831    ",
                "IND 7  8 L=    7.9578    ",
                "CAP 8  0 C=    3.1831    ",
                "IND 8  9 L=    7.9578    ",
                "CAP 9  0 C=    3.1831    ",
                "IND 9  10 L=    7.9578   ",
                "CAP 10  0 C=    3.1831   ",
                "IND 10  11 L=    7.9578  ",
                "Press any key to continue",
                "─────────────────────────",
            }));
  EXPECT_EQ(outputMenuCalls, 1);
}

// Whatever finite positive values the design screens accept, no table
// shows an infinite or undefined value.
TEST_F(TransformScreensTest, ExtremeDesignsShowNumbers) {
  const double kMax = std::numeric_limits<double>::max();
  const double kTiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    std::vector<double> g;
    float r;
    const char* frequency;
    const char* upper;
  } cases[] = {
      {{kMax, kMax, kMax}, 1E9f, "0.001", "0.0011"},
      {{kTiny, kTiny, kTiny}, 0.001f, "0.001", "1E12"},
      {{kMax, kTiny, kMax}, 1E9f, "1E12", "1E12"},
      {{kTiny, kMax, kTiny}, 0.001f, "1E12", "1E12"},
  };
  const std::function<void(Session&)> runs[] = {
      runLowpassTransform, runHighpassTransform, runBandpassTransform};
  for (const auto& c : cases) {
    for (std::size_t kind = 0; kind < 3; ++kind) {
      RecordingConsole fresh;
      Session s{fresh,
                files,
                ScreenColors{},
                makeDesign(c.g, 1, c.r),
                afterPrototype(),
                {}};
      const bool bandpass = kind == 2;
      // The bandpass needs a lower edge below 1E12.
      fresh.type(bandpass && std::string(c.frequency) == "1E12" ? "9E11"
                                                                : c.frequency);
      fresh.press(keys::enter);
      if (bandpass) {
        fresh.type(c.upper);
        fresh.press(keys::enter);
      }
      fresh.press(Key::plain('x'));
      runs[kind](s);
      EXPECT_EQ(fresh.pendingKeys(), 0u) << kind << " " << c.frequency;
      const Screen& table = fresh.screens.back();
      for (int row = 5; row <= 14; ++row) {
        const std::string text = table.text(row);
        EXPECT_EQ(text.find("INF"), std::string::npos) << text;
        EXPECT_EQ(text.find("NAN"), std::string::npos) << text;
      }
    }
  }
}

}  // namespace
}  // namespace korvel
