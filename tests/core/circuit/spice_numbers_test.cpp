// The SPICE number rule the circuit-file readers share, against SPICE
// itself: each value text, written as a resistor's value in a netlist, must
// be read as ngspice reads it (the device's resistance, as ngspice reports
// it). The older files' "%" form, which no simulator reads, is checked
// against its own rule.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/circuit/file_numbers.h"
#include "support/ngspice_runner.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// The value a text stands for in SI units, as the readers take it.
std::optional<double> readValue(const std::string& text) {
  const auto read = circuit_text::readSpiceNumber(text);
  if (!read) return std::nullopt;
  return read->number * read->scale;
}

// The resistances ngspice gives resistors R1, R2, ... of the value texts,
// from its operating point; those it does not report are missing (its
// output in `log`).
std::map<int, double> ngspiceResistances(const std::vector<std::string>& texts,
                                         std::string& log) {
  std::string pattern =
      (fs::temp_directory_path() / "korvel_spice_numbers_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  const fs::path dir = pattern;
  std::ostringstream netlist;
  netlist << "values as ngspice reads them\n";
  for (std::size_t k = 0; k < texts.size(); ++k) {
    netlist << "V" << k + 1 << " " << k + 1 << " 0 DC 1\n"
            << "R" << k + 1 << " " << k + 1 << " 0 " << texts[k] << "\n";
  }
  netlist << ".control\nop\nset numdgt=15\n";
  for (std::size_t k = 0; k < texts.size(); ++k) {
    netlist << "print @r" << k + 1 << "[resistance]\n";
  }
  netlist << ".endc\n.end\n";
  std::ofstream(dir / "values.cir") << netlist.str();
  const std::string command =
      "cd '" + dir.string() + "' && ngspice -b values.cir > out.txt 2>&1";
  // ngspice -b exits with 1 after a .control block that runs no analysis
  // of its own; the values it printed are the result.
  const bool ran = std::system(command.c_str()) != -1;
  std::ifstream in(dir / "out.txt");
  std::map<int, double> resistances;
  for (std::string line; std::getline(in, line);) {
    log += line + "\n";
    int index = 0;
    double value = 0;
    // "@r3[resistance] = 7.957700000000000e-09"
    if (std::sscanf(line.c_str(), "@r%d[resistance] = %lf", &index, &value) ==
        2) {
      resistances[index] = value;
    }
  }
  fs::remove_all(dir);
  if (!ran) return {};
  return resistances;
}

TEST(SpiceNumbers, ReadAsNgspiceReadsThem) {
  if (!testing::ngspiceAvailable()) {
    GTEST_SKIP() << "ngspice is not installed: the SPICE number rule was NOT "
                    "checked against SPICE";
  }
  const std::vector<std::string> texts = {
      // As the files write them: a bare number, a suffix and a unit.
      "7.9577",
      "7.9577nH",
      "14.7872pF",
      "1.47872E-11",
      "0.0139320",
      "4.00000E-04",
      "1591550.76",
      // Each scale, in both cases where SPICE takes both.
      "2T",
      "2t",
      "3G",
      "3g",
      "1.5MEG",
      "1.5meg",
      "1.5Meg",
      "4.7K",
      "4.7k",
      "2MIL",
      "2mil",
      "1M",
      "1m",
      "47U",
      "47u",
      "10N",
      "10n",
      "22P",
      "22p",
      "3F",
      "3f",
      // Letters after the scale are ignored: M is milli whatever follows.
      "1Mohm",
      "1MEGohm",
      "4.7kOhm",
      "3.3nH",
      "10pF",
      "1meter",
      // An exponent where digits follow the E, before a scale too.
      "1E3",
      "1e3",
      "1E+3",
      "1E-3",
      "2.5e-3m",
      "1e3k",
      "1E3F",
      // Points.
      ".5",
      "5.",
      "0.25",
      "-0.5",
  };
  std::string log;
  const std::map<int, double> spice = ngspiceResistances(texts, log);
  ASSERT_EQ(spice.size(), texts.size()) << log;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const std::optional<double> read = readValue(texts[k]);
    ASSERT_TRUE(read.has_value()) << "'" << texts[k] << "' was not read";
    const double want = spice.at(static_cast<int>(k) + 1);
    EXPECT_NEAR(*read, want, 1e-13 * std::fabs(want))
        << "'" << texts[k] << "': ngspice reads " << want;
  }
}

TEST(SpiceNumbers, OlderOverflowFormsAndWhatNoValueIs) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      // An older file's "%" overflow form, its exponent with E or D.
      {"%123456.7000", 123456.7},
      {"%1000.0000E+07", 1E10},
      {"%1.5D+07", 1.5E7},
      {"%1.5d-3nH", 1.5E-12},
      // Without the "%", D is no exponent: what follows the number must be
      // letters, and "D+07" is not.
      {"1.5D+07", std::nullopt},
      // No digits, two points, a sign in the middle, a blank inside.
      {"nH", std::nullopt},
      {".", std::nullopt},
      {"1.2.3", std::nullopt},
      {"7.95-77nH", std::nullopt},
      {"7.9 nH", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> read = readValue(c.text);
    ASSERT_EQ(read.has_value(), c.value.has_value()) << "'" << c.text << "'";
    if (c.value) {
      EXPECT_NEAR(*read, *c.value, 1e-15 * *c.value) << "'" << c.text << "'";
    }
  }
}

}  // namespace
}  // namespace korvel
