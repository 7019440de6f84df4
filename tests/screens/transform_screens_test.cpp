// The three transformation screens driven through a scripted console: the
// heading, the frequency prompts with their default texts and error boxes,
// the result tables (paged for long ladders) and the hand-off to the output
// stage.
#include "screens/transform_screens.h"

#include <gtest/gtest.h>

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
