// `korvel check` against the design a file's header names: every file
// `korvel design` writes passes, in every format, whatever its frequencies
// and however much the files' four decimals cost; a file with one value
// changed fails at the place the change shows, and the comparison's figures
// are its own, not the design's.
#include "cli/file_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "core/circuit/circuit_reader.h"
#include "support/memory_file_system.h"

namespace korvel::cli {
namespace {

using korvel::testing::MemoryFileSystem;
using nlohmann::json;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs a command against the files in memory; `check` reads from them.
Outcome run(const std::vector<std::string>& arguments,
            MemoryFileSystem& files) {
  std::ostringstream out, err;
  CommandIo io{out, err, files,
               [&files](const std::string& name,
                        std::string& reason) -> std::optional<std::string> {
                 const auto file = files.files.find(name);
                 if (file == files.files.end()) {
                   reason = "No such file or directory";
                   return std::nullopt;
                 }
                 return file->second;
               }};
  Outcome result;
  result.status = runCommand(arguments, io);
  result.out = out.str();
  result.err = err.str();
  return result;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

// Every response, pole counts from 2 to 20, every transformation, equal and
// unequal terminations, and frequencies that the header's four decimals
// cannot hold exactly (1.00004 GHz shows as 1.0000 GHZ), narrow bands among
// them.
TEST(FileCheck, EveryFileTheDesignCommandWritesPasses) {
  const char* responses[] = {
      "--butterworth",         "--chebyshev 0.5",
      "--chebyshev 2.7 --3db", "--chebyshev 0.1234 --3db",
      "--chebyshev 9.5",
  };
  // Series first (chosen, and fixed by a load above the source) and shunt
  // first (fixed by a load below it).
  const char* terminations[] = {"--rs 50 --rl 50 --first series",
                                "--rs 50 --rl 75", "--rs 600 --rl 50"};
  const char* transformations[] = {
      "",
      "--lowpass 1.00004G",
      "--lowpass 123.45678k",
      "--highpass 2.4G",
      "--highpass 0.0123456",
      "--bandpass 88MHz,108MHz",
      "--bandpass 1.00004G,1.00107G",
      "--bandpass 10MHz,10.01MHz",
      "--bandpass 1G,1.001G",
      "--bandpass 1G,1.01G",
  };
  int checked = 0;
  for (const int poles : {2, 3, 5, 11, 20}) {
    for (const char* response : responses) {
      for (const char* terms : terminations) {
        for (const char* transformation : transformations) {
          const std::string design = std::string(response) + " " + terms +
                                     " --poles " + std::to_string(poles) + " " +
                                     transformation;
          MemoryFileSystem files;
          std::vector<std::string> arguments = words("design " + design);
          for (const char* file :
               {"--touchstone t.ckt", "--mmicad m.ckt", "--spice s.cir"}) {
            for (const std::string& w : words(file)) arguments.push_back(w);
          }
          const Outcome written = run(arguments, files);
          // Unrealizable even-order designs and values the files cannot
          // carry are refused, and nothing is there to check.
          if (written.status == 2) {
            EXPECT_TRUE(written.err.find("not realizable") !=
                            std::string::npos ||
                        written.err.find("no circuit file can carry it") !=
                            std::string::npos)
                << design << ": " << written.err;
            EXPECT_TRUE(files.files.empty()) << design;
            continue;
          }
          ASSERT_EQ(written.status, 0) << design << ": " << written.err;
          for (const char* file : {"t.ckt", "m.ckt", "s.cir"}) {
            const Outcome check = run({"check", file, "--json"}, files);
            EXPECT_EQ(check.status, 0)
                << design << " " << file << ": " << check.err;
            if (check.status != 0 && check.status != 3) continue;
            const json report = json::parse(check.out);
            EXPECT_TRUE(report["check"]["passed"].get<bool>())
                << design << " " << file;
            EXPECT_TRUE(report["check"]["checked"].get<bool>())
                << design << " " << file;
            ++checked;
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

// The Chebyshev ripple, which no header names, is read back from the values:
// a design of 0.5 dB reads 0.5, not 0.5000001.
TEST(FileCheck, ReadsTheRippleBackFromTheValues) {
  struct Case {
    const char* design;
    double ripple;
  } cases[] = {
      {"--poles 5 --chebyshev 0.5 --bandpass 88MHz,108MHz", 0.5},
      {"--poles 7 --chebyshev 0.01 --lowpass 1G", 0.01},
      {"--poles 9 --chebyshev 3 --3db --highpass 15k", 3},
      {"--poles 7 --chebyshev 0.1234 --bandpass 1G,1.2G", 0.1234},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    std::vector<std::string> arguments =
        words(std::string("design ") + c.design + " --spice f.cir");
    ASSERT_EQ(run(arguments, files).status, 0) << c.design;
    const Outcome check = run({"check", "f.cir", "--json"}, files);
    ASSERT_EQ(check.status, 0) << c.design << ": " << check.err;
    EXPECT_EQ(json::parse(check.out)["check"]["rippleDb"].get<double>(),
              c.ripple)
        << c.design;
  }
}

// One value changed in a file, ten times too large or by a few per cent:
// the check fails with status 3 and says where.
TEST(FileCheck, AChangedValueFailsWithItsWorstPoint) {
  struct Case {
    const char* label;
    const char* design;
    const char* from;  // a component line of the PSPICE file
    const char* to;
    const char* band;  // where the worst departure shows
  } cases[] = {
      {"bandpass C1 x10", "--poles 5 --chebyshev 0.5 --bandpass 88MHz,108MHz",
       " C1 1  0   271.4818pF", " C1 1  0  2714.8180pF", "pass band"},
      {"lowpass C1 x10", "--poles 3 --lowpass 1G", " C1 1  0     3.1831pF",
       " C1 1  0    31.8310pF", "pass band"},
      {"lowpass L2 +5 %", "--poles 5 --lowpass 1G", " L2 1  2    12.8759nH",
       " L2 1  2    13.5197nH", "pass band"},
      {"highpass C1 /10", "--poles 3 --highpass 1G --first series",
       " C1 1  2     3.1831pF", " C1 1  2     0.3183pF", "pass band"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryFileSystem files;
    std::vector<std::string> arguments =
        words(std::string("design ") + c.design + " --spice f.cir");
    ASSERT_EQ(run(arguments, files).status, 0);
    std::string& text = files.files["f.cir"];
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, std::string(c.from).size(), c.to);

    const Outcome check = run({"check", "f.cir"}, files);
    EXPECT_EQ(check.status, 3) << check.err;
    EXPECT_TRUE(check.err.starts_with(
        "korvel check: f.cir fails its check: S21 departs from the design by "))
        << check.err;
    EXPECT_NE(check.err.find(std::string("in the ") + c.band),
              std::string::npos)
        << check.err;
    EXPECT_NE(check.out.find("Result: FAILED"), std::string::npos);

    const Outcome report = run({"check", "f.cir", "--json"}, files);
    EXPECT_EQ(report.status, 3);
    const json comparison = json::parse(report.out)["check"];
    EXPECT_FALSE(comparison["passed"].get<bool>());
    EXPECT_GT(comparison["passBand"]["worstDb"].get<double>(), 0.05);
    EXPECT_FALSE(comparison["passBand"]["atHz"].is_null());
  }
}

// A ladder whose leading element is not the one its header's design puts
// first: unequal terminations fix it, and the file that swaps it fails.
TEST(FileCheck, TheWrongLeadingElementFails) {
  MemoryFileSystem files;
  ASSERT_EQ(run(words("design --poles 3 --rs 50 --rl 75 --chebyshev 0.5 "
                      "--spice f.cir"),
                files)
                .status,
            0);
  ASSERT_EQ(run(words("design --poles 3 --rs 50 --rl 50 --first shunt "
                      "--chebyshev 0.5 --spice g.cir"),
                files)
                .status,
            0);
  // g.cir's ladder (shunt first) under f.cir's header and terminations:
  // 50 to 75 ohms puts a series inductor first.
  const std::string& f = files.files["f.cir"];
  const std::string& g = files.files["g.cir"];
  const std::string ladder =
      g.substr(g.find(" C1 1  0"), g.find(" RL  2  0") - g.find(" C1 1  0"));
  files.files["h.cir"] = f.substr(0, f.find(" L1 1  2")) + ladder +
                         " RL  2  0  1.5 " +
                         f.substr(f.find(" RL  3  0  1.5 ") + 15);
  const Outcome check = run({"check", "h.cir"}, files);
  EXPECT_EQ(check.status, 3) << check.out << check.err;
}

// A typed-in prototype, lowpass or highpass carries only its own values:
// reported as not checked, status 0. A typed-in bandpass is checked: each
// resonator must agree with one value and the band.
TEST(FileCheck, TypedInValuesAreCheckedWhereTheFileCanTell) {
  struct Case {
    const char* design;
    bool checked;
  } cases[] = {
      {"--values 1,2,1", false},
      {"--values 1,2,1 --lowpass 1G", false},
      {"--values 1,2,1 --highpass 1G", false},
      {"--values 0.7,1.9,0.7 --bandpass 1G,1.2G", true},
      {"--values 0.7,1.9,0.7 --bandpass 1.00004G,1.10107G", true},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    ASSERT_EQ(
        run(words(std::string("design ") + c.design + " --spice f.cir"), files)
            .status,
        0)
        << c.design;
    const Outcome check = run({"check", "f.cir", "--json"}, files);
    EXPECT_EQ(check.status, 0) << c.design << ": " << check.err;
    const json comparison = json::parse(check.out)["check"];
    EXPECT_EQ(comparison["checked"].get<bool>(), c.checked) << c.design;
    EXPECT_TRUE(comparison["passed"].get<bool>()) << c.design;
  }
  // A resonator detuned in a typed-in bandpass fails.
  MemoryFileSystem files;
  ASSERT_EQ(run(words("design --values 0.7,1.9,0.7 --bandpass 1G,1.2G "
                      "--spice f.cir"),
                files)
                .status,
            0);
  std::string& text = files.files["f.cir"];
  const std::size_t c2 = text.find(" C2 ");
  ASSERT_NE(c2, std::string::npos);
  const std::size_t value = text.find_first_of("0123456789", c2 + 10);
  text[value] = text[value] == '9' ? '8' : static_cast<char>(text[value] + 1);
  EXPECT_EQ(run({"check", "f.cir"}, files).status, 3) << text;
}

// A value in another unit than the file's others: read as a simulator reads
// it, and said on standard error and in the JSON; the filter still passes.
TEST(FileCheck, TheReadersWarningsAreShown) {
  MemoryFileSystem files;
  ASSERT_EQ(
      run(words("design --poles 3 --lowpass 1G --spice f.cir"), files).status,
      0);
  std::string& text = files.files["f.cir"];
  const std::size_t c3 = text.find(" C3 2  0     3.1831pF");
  ASSERT_NE(c3, std::string::npos) << text;
  text.replace(c3, 21, " C3 2  0     3.1831E-12");
  const Outcome check = run({"check", "f.cir"}, files);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_TRUE(check.err.starts_with("korvel check: f.cir: warning: line 21: "))
      << check.err;
  EXPECT_EQ(std::count(check.err.begin(), check.err.end(), '\n'), 1)
      << check.err;
  const Outcome report = run({"check", "f.cir", "--json"}, files);
  const json warnings = json::parse(report.out)["warnings"];
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].get<std::string>().starts_with("line 21: C3 "));
}

}  // namespace
}  // namespace korvel::cli
