// `korvel check` as a command: its command line read into a CheckRequest,
// and the verdict (core/check, tested there) as the command reports it: a
// file that fails is exit status 3 with one line on standard error and the
// check in the report and its JSON; the reader's warnings on standard error
// and in the JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "cli/options/check_options.h"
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

// The Chebyshev ripple read back from the values is the JSON's rippleDb, as
// its shortest decimal: a design of 0.5 dB reads 0.5, not 0.5000001.
TEST(CheckCommand, TheJsonCarriesTheRippleReadBack) {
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
TEST(CheckCommand, AChangedValueFailsWithItsWorstPoint) {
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
TEST(CheckCommand, TheWrongLeadingElementFails) {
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
TEST(CheckCommand, TypedInValuesAreCheckedWhereTheFileCanTell) {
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
TEST(CheckCommand, TheReadersWarningsAreShown) {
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

// The command line read once into plain values: each output where it
// was given, "-" kept for --s2p, the sweep read, the words kept for the
// report's command line.
TEST(CheckCommandLine, ReadsTheRequestAsPlainValues) {
  const std::vector<std::string> arguments = {
      "f.cir",  "--json",      "--response", "--plot",           "p.svg",
      "--s2p",  "x.s2p",       "--sweep",    "1MHz:1GHz:11:lin", "--report",
      "r.html", "--schematic", "s.svg"};
  const CheckCommandLine line = parseCheckCommand(arguments);
  ASSERT_EQ(line.error, "");
  ASSERT_FALSE(line.help);
  const CheckRequest& request = line.request;
  EXPECT_EQ(request.file, "f.cir");
  EXPECT_TRUE(request.json);
  EXPECT_TRUE(request.response);
  EXPECT_EQ(request.plot, "p.svg");
  EXPECT_EQ(request.s2p, "x.s2p");
  EXPECT_EQ(request.report, "r.html");
  EXPECT_EQ(request.schematic, "s.svg");
  ASSERT_TRUE(request.sweep);
  EXPECT_EQ(request.sweep->startHz, 1e6);
  EXPECT_EQ(request.sweep->stopHz, 1e9);
  EXPECT_EQ(request.sweep->points, 11);
  EXPECT_EQ(request.sweep->spacing, SweepSpacing::kLinear);
  EXPECT_EQ(request.arguments, arguments);

  const CheckCommandLine bare = parseCheckCommand({"f.cir"});
  ASSERT_EQ(bare.error, "");
  EXPECT_FALSE(bare.request.json || bare.request.response);
  EXPECT_FALSE(bare.request.plot || bare.request.s2p || bare.request.report ||
               bare.request.schematic || bare.request.sweep);

  const CheckCommandLine standardOutput =
      parseCheckCommand({"f.cir", "--s2p", "-"});
  ASSERT_EQ(standardOutput.error, "");
  EXPECT_TRUE(standardOutput.request.s2pToStandardOutput());

  const CheckCommandLine help = parseCheckCommand({"--help"});
  ASSERT_TRUE(help.help);
  EXPECT_NE(help.help->find("korvel check"), std::string::npos);
}

// Every refusal of the command line is decided there, before any file is
// read, naming the option it refuses.
TEST(CheckCommandLine, EveryRefusalNamesItsOption) {
  struct Case {
    std::vector<std::string> arguments;
    const char* option;  // named in the refusal
  } cases[] = {
      {{}, "FILE"},
      {{"f.cir", "--sweep", "1MHz:1GHz"}, "--sweep"},  // nothing to show it
      {{"f.cir", "--sweep", "1GHz:1MHz", "--json"}, "--sweep"},
      {{"f.cir", "--sweep", "1MHz:1GHz:1", "--json"}, "--sweep"},
      {{"f.cir", "--s2p", "-", "--json"}, "--s2p"},
      {{"f.cir", "--s2p", " x.s2p"}, "--s2p"},
      {{"f.cir", "--plot", "-"}, "--plot"},
      {{"f.cir", "--plot", "p.txt"}, "--plot"},
      {{"f.cir", "--schematic", "-"}, "--schematic"},
      {{"f.cir", "--schematic", "s.png"}, "--schematic"},
      {{"f.cir", "--report", "-"}, "--report"},
      {{"f.cir", "--report", "r.txt"}, "--report"},
      {{"f.cir", "--plot", "a.svg", "--plot", "b.svg"}, "--plot"},
  };
  for (const Case& c : cases) {
    const CheckCommandLine line = parseCheckCommand(c.arguments);
    std::string words;
    for (const std::string& word : c.arguments) words += word + " ";
    EXPECT_NE(line.error.find(c.option), std::string::npos)
        << words << ": " << line.error;
    EXPECT_FALSE(line.help) << words;
  }
  // A sweep with any of the outputs it sets is taken.
  for (const char* output :
       {"--json", "--plot p.svg", "--s2p x.s2p", "--report r.html"}) {
    std::vector<std::string> arguments = words(output);
    arguments.insert(arguments.begin(), {"f.cir", "--sweep", "1MHz:1GHz"});
    EXPECT_EQ(parseCheckCommand(arguments).error, "") << output;
  }
}

}  // namespace
}  // namespace korvel::cli
