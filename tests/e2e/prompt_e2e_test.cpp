// korvel's number prompts in a real 80 x 25 terminal: resistances and
// frequencies typed with their SI multipliers, read back from the component
// tables, and a band edge's error box that grows over the frame's border and
// gives it back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/tmux_driver.h"

namespace korvel::e2e {
namespace {

const std::string kKorvel = KORVEL_BINARY;

// The component row at `row`: its label and nodes ("IND 1  2 L=") and its
// value read back as a number.
struct ComponentRow {
  std::string head;
  double value = 0;
};
ComponentRow componentRow(const ShownScreen& s, int row) {
  const std::string text = s.text(row, 16, 59);
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) return {text, 0};
  return {text.substr(0, equals + 1),
          std::strtod(text.c_str() + equals + 1, nullptr)};
}

// The tables print four decimals, and the program's Butterworth values
// differ from 1, 2, 1 in their fifth digit (its pi/2 is a single): a factor
// of ten, a thousand or a million is what the check is for.
constexpr double kRelativeTolerance = 2e-4;

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

constexpr double kPi = 3.14159265358979323846;

// One expected component row from row 8 on.
struct Expected {
  const char* head;
  double value;  // in the table's units
};
template <std::size_t N>
void expectRows(const ShownScreen& s, const Expected (&rows)[N]) {
  for (std::size_t k = 0; k < N; ++k) {
    const int row = 8 + static_cast<int>(k);
    const ComponentRow shownRow = componentRow(s, row);
    EXPECT_EQ(shownRow.head, rows[k].head) << "row " << row;
    EXPECT_NEAR(shownRow.value, rows[k].value,
                rows[k].value * kRelativeTolerance)
        << "row " << row << ": " << s.text(row);
  }
}

class PromptsInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }

  static bool shows(const TmuxPane& pane, const std::string& text) {
    return pane.waitFor([&](const ShownScreen& s) { return s.contains(text); });
  }

  // From the welcome screen: a three-pole Butterworth design between the
  // given source and load texts (typed over the start-up "50"), series
  // inductor first, to the main menu.
  static void designPrototype(const TmuxPane& pane, const std::string& source,
                              const std::string& load) {
    ASSERT_TRUE(shows(pane, "Welcome to KORVEL")) << pane.capture().dump();
    pane.sendKey("Space");
    ASSERT_TRUE(pane.waitForText(11, 15, "Please enter the SOURCE resistance:"))
        << pane.capture().dump();
    pane.sendText(source);
    pane.sendKey("Enter");
    ASSERT_TRUE(pane.waitForText(11, 15, "Please enter the LOAD resistance:"))
        << pane.capture().dump();
    pane.sendText(load);
    pane.sendKey("Enter");
    ASSERT_TRUE(pane.waitForText(11, 15, "Please enter the NUMBER OF POLES:"))
        << pane.capture().dump();
    pane.sendText("3");
    pane.sendKey("Enter");
    ASSERT_TRUE(shows(pane, "Butterworth Response")) << pane.capture().dump();
    pane.sendKey("Enter");
    ASSERT_TRUE(shows(pane, "Series Inductor")) << pane.capture().dump();
    pane.sendText("s");
    ASSERT_TRUE(pane.waitForText(11, 15, "Press any key to continue..."))
        << pane.capture().dump();
    pane.sendKey("Space");
    ASSERT_TRUE(pane.waitForText(7, 28, "Generate Output Files"))
        << pane.capture().dump();
    pane.sendKey("Enter");  // "Continue..."
    ASSERT_TRUE(pane.waitForText(7, 28, "Filter Transformations"))
        << pane.capture().dump();
  }

  // Back from a table through the output menu to the main menu.
  static void leaveTable(const TmuxPane& pane) {
    pane.sendKey("Space");
    ASSERT_TRUE(pane.waitForText(7, 28, "Generate Output Files"))
        << pane.capture().dump();
    pane.sendKey("Enter");
    ASSERT_TRUE(pane.waitForText(7, 28, "Filter Transformations"))
        << pane.capture().dump();
  }
};

// 1k ohm at both ends, then a 100MHz lowpass and a 1k (hertz) highpass. The
// tables show the components of 1000 ohms and of 1E8 and 1E3 Hz, by the
// textbook scaling of g = 1, 2, 1:
//   lowpass   series L = g R / (2 pi f)     shunt C = g / (2 pi f R)
//   highpass  series C = 1 / (2 pi f R g)   shunt L = R / (2 pi f g)
TEST_F(PromptsInTerminal, MultipliersTypedWithResistancesAndFrequencies) {
  TmuxPane pane({kKorvel}, {});
  ASSERT_NO_FATAL_FAILURE(designPrototype(pane, "1k", "1k"));
  const double r = 1000;

  pane.sendText("l");
  ASSERT_TRUE(
      pane.waitForText(11, 11, "Please enter the 3 dB cut off frequency:1E9"))
      << pane.capture().dump();
  pane.sendText("100MHz");
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(6, 16, "Transformed Lowpass Filter Components:"))
      << pane.capture().dump();
  {
    const ShownScreen s = pane.capture();
    const double w = 2 * kPi * 1e8;
    EXPECT_EQ(trimmed(s.text(7, 16, 59)),
              "F=MHZ IND=uH CAP=pF RS= 1000  RL= 1000")
        << s.dump();
    // Worked by hand: 1000 / (2 pi 1E8) H = 1.5915 uH, 2 / (2 pi 1E8 * 1000)
    // F = 3.1831 pF.
    const Expected rows[] = {
        {"IND 1  2 L=", 1 * r / w / 1e-6},     // 1.5915
        {"CAP 2  0 C=", 2 / (w * r) / 1e-12},  // 3.1831
        {"IND 2  3 L=", 1 * r / w / 1e-6},
    };
    expectRows(s, rows);
  }
  ASSERT_NO_FATAL_FAILURE(leaveTable(pane));

  pane.sendText("h");
  ASSERT_TRUE(
      pane.waitForText(11, 11, "Please enter the 3 dB cut off frequency:1E9"))
      << pane.capture().dump();
  pane.sendText("1k ");  // the blank covers the default's "9"
  pane.sendKey("Enter");
  ASSERT_TRUE(
      pane.waitForText(6, 16, "Transformed Highpass Filter Components:"))
      << pane.capture().dump();
  {
    const ShownScreen s = pane.capture();
    const double w = 2 * kPi * 1e3;
    EXPECT_EQ(trimmed(s.text(7, 16, 59)),
              "F=KHZ IND=mH CAP=nF RS= 1000  RL= 1000")
        << s.dump();
    const Expected rows[] = {
        {"CAP 1  2 C=", 1 / (w * r * 1) / 1e-9},  // 159.155
        {"IND 2  0 L=", r / (w * 2) / 1e-3},      // 79.577
        {"CAP 2  3 C=", 1 / (w * r * 1) / 1e-9},
    };
    expectRows(s, rows);
  }
  ASSERT_NO_FATAL_FAILURE(leaveTable(pane));

  pane.sendText("q");
  EXPECT_EQ(pane.waitForExit(), 0);
  EXPECT_EQ(pane.programStderr(), "");
}

// A lower edge whose printed form is long makes the upper edge's error box
// reach column 76: its shadow covers the frame's right border (column 77)
// and column 78 until the key, and the border is back afterwards.
TEST_F(PromptsInTerminal, UpperEdgeErrorBoxGrowsAndGivesTheBorderBack) {
  TmuxPane pane({kKorvel}, {});
  ASSERT_NO_FATAL_FAILURE(designPrototype(pane, "50", "50"));
  pane.sendText("b");
  ASSERT_TRUE(
      pane.waitForText(11, 11, "Please enter the Lower 3 dB frequency:1E9"))
      << pane.capture().dump();
  pane.sendText("1234567890");
  pane.sendKey("Enter");
  ASSERT_TRUE(
      pane.waitForText(11, 11, "Please enter the Upper 3 dB frequency:2E9"))
      << pane.capture().dump();
  pane.sendText("1E9");  // below the lower edge
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(18, 5, "please use  1.234568E+09 < F <1E12"))
      << pane.capture().dump();
  {
    const ShownScreen s = pane.capture();
    EXPECT_EQ(s.text(18, 5, 76),
              "please use  1.234568E+09 < F <1E12 ...    Press <RETURN> to "
              "continue...│")
        << s.dump();
    EXPECT_EQ(s.text(16, 76, 77), "┐│");
    EXPECT_EQ(s.text(19, 76, 76), "┘");
    for (int row = 17; row <= 20; ++row) {
      for (const int column : {77, 78}) {
        EXPECT_EQ(s.at(row, column).background, 0)  // the shadow
            << row << "," << column;
      }
    }
  }
  pane.sendKey("Space");
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.text(18, 5, 14) == "          ";
  })) << pane.capture().dump();
  {
    const ShownScreen s = pane.capture();
    for (int row = 16; row <= 20; ++row) {
      EXPECT_EQ(s.text(row, 77, 77), "│") << row << "\n" << s.dump();
      EXPECT_EQ(s.at(row, 77).background, 6) << row;  // the frame's cyan
      EXPECT_EQ(s.at(row, 78).background, 5) << row;  // the cleared magenta
    }
  }
  pane.sendKey("Enter");  // upper 2E9
  ASSERT_TRUE(pane.waitForText(8, 16, "Center Frequency="))
      << pane.capture().dump();
  pane.sendKey("Space");
  ASSERT_TRUE(pane.waitForText(7, 28, "Generate Output Files"))
      << pane.capture().dump();
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(7, 28, "Filter Transformations"))
      << pane.capture().dump();
  pane.sendText("q");
  EXPECT_EQ(pane.waitForExit(), 0);
}

}  // namespace
}  // namespace korvel::e2e
