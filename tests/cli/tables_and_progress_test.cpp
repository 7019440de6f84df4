// Rows a reader takes at their word: the report's parts table names each
// termination with its own value where the two differ; the loss table puts
// each loss resistor in series with its inductor (2 pi F L / Q) and across
// its capacitor (Q / (2 pi F C)), its value the Q given says; the yield's
// progress line gives the share of the trials done as the whole percent
// they are, and ends at 100 %.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numbers>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "cli/commands/yield_run.h"
#include "core/ladder/ladder_response.h"
#include "support/memory_file_system.h"

namespace korvel::cli {
namespace {

using korvel::testing::MemoryFileSystem;

struct CommandRun {
  int status = 0;
  std::string out;
  std::string err;
  MemoryFileSystem files;
};

CommandRun design(const std::vector<std::string>& options) {
  CommandRun run;
  std::vector<std::string> arguments{"design"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  std::ostringstream out, err;
  CommandIo io{out, err, run.files, {}};
  run.status = runCommand(arguments, io);
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(ReportPartsTable, EachTerminationShowsItsOwnValue) {
  for (const auto& [rs, rl] :
       {std::pair{"50", "100"}, std::pair{"75", "50"}, std::pair{"50", "50"}}) {
    SCOPED_TRACE(std::string("Rs ") + rs + ", RL " + rl);
    const CommandRun run = design({"--poles", "3", "--lowpass", "1MHz", "--rs",
                                   rs, "--rl", rl, "--report", "r.html"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& page = run.files.files.at("r.html");
    const auto row = [&](const std::string& name, const std::string& ohms,
                         const std::string& what) {
      return "<tr><td>" + name + "</td><td>resistor</td><td class=\"number\">" +
             ohms + " \u03A9</td><td>" + what + "</td></tr>";
    };
    EXPECT_NE(page.find(row("Rs", rs, "source resistance")), std::string::npos)
        << page;
    EXPECT_NE(page.find(row("RL", rl, "load resistance")), std::string::npos)
        << page;
  }
}

TEST(LossTable, EachResistorSitsWhereItsPartsQSaysAndIsWorthIt) {
  // Q 50 for the inductors and 200 for the capacitors at 2 MHz.
  const CommandRun run =
      design({"--poles", "5", "--lowpass", "1MHz", "--q-inductor", "50",
              "--q-capacitor", "200", "--q-at", "2MHz", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const CommandRun text =
      design({"--poles", "5", "--lowpass", "1MHz", "--q-inductor", "50",
              "--q-capacitor", "200", "--q-at", "2MHz"});
  ASSERT_EQ(text.status, 0) << text.err;
  // The designed values, from the JSON's components (their four decimals:
  // the loss resistors come from the unrounded values, 1E-4 apart at most).
  const nlohmann::json json = nlohmann::json::parse(run.out);
  std::map<std::string, double> values;
  for (const auto& component : json["circuit"]["components"]) {
    const std::string index = std::to_string(component["index"].get<int>());
    if (component.contains("inductance")) {
      values["L" + index] = component["inductance"]["si"].get<double>();
    }
    if (component.contains("capacitance")) {
      values["C" + index] = component["capacitance"]["si"].get<double>();
    }
  }
  ASSERT_EQ(values.size(), 5u) << json["circuit"].dump();
  const std::regex line(
      R"(^(R[LC](\d+)) +([0-9.eE+-]+) ohms (in series with|across) ([LC]\d+)$)");
  int rows = 0;
  std::istringstream lines(text.out);
  for (std::string s; std::getline(lines, s);) {
    std::smatch m;
    if (!std::regex_match(s, m, line)) continue;
    ++rows;
    const std::string part = m[5];
    const bool inductor = part[0] == 'L';
    SCOPED_TRACE(s);
    EXPECT_EQ(m[1].str(), "R" + part);
    EXPECT_EQ(m[4].str(), inductor ? "in series with" : "across");
    const double w = 2 * std::numbers::pi * 2e6;
    ASSERT_TRUE(values.count(part));
    const double want =
        inductor ? w * values[part] / 50 : 200 / (w * values[part]);
    EXPECT_NEAR(std::stod(m[3]) / want, 1, 1e-4);
  }
  EXPECT_EQ(rows, 5) << text.out;
}

// A stream buffer that keeps what it is given (the progress is written
// from the calling thread only, but read here as it comes).
class Kept : public std::streambuf {
 public:
  std::string text;

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) text.push_back(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text.append(s, static_cast<std::size_t>(n));
    return n;
  }
};

TEST(YieldProgress, ThePercentIsTheShareOfTrialsDoneAndEndsAt100) {
  // One inductor against one band: trials of a few microseconds, so that
  // ten million of them run for some seconds and the line shows many
  // shares on the way.
  Ladder ladder;
  ladder.rSource = 50;
  ladder.rLoad = 50;
  ladder.branches.push_back(
      networkBranch(true, partNetwork(PartKind::kInductor, 100e-9, "L1")));
  const std::vector<MaskBand> mask = {{BandKind::kPass, 1e6, 100e6, 3}};
  ToleranceSpec spec;
  spec.inductorPercent = 5;
  spec.trials = 3'000'000;
  spec.jobs = 4;
  // The full search on every trial: the run must outlast the second
  // before the first progress line, which the bounded first pass makes
  // too short for a one-part ladder.
  spec.bounded = false;
  Kept kept;
  std::ostream progress(&kept);
  const YieldResult result = runTolerance(ladder, mask, spec, progress, true);
  EXPECT_EQ(result.trialsDone, spec.trials);
  // "\rtrials D of T (P %)" each time, blanks after a shorter one.
  const std::regex shown(R"(trials (\d+) of (\d+) \((\d+) %\))");
  int lines = 0;
  long long last = -1;
  for (std::sregex_iterator it(kept.text.begin(), kept.text.end(), shown), end;
       it != end; ++it) {
    const long long done = std::stoll((*it)[1]);
    const long long trials = std::stoll((*it)[2]);
    const long long percent = std::stoll((*it)[3]);
    EXPECT_EQ(trials, spec.trials);
    EXPECT_EQ(percent, done * 100 / trials) << it->str();
    EXPECT_GE(done, last);
    last = done;
    ++lines;
  }
  if (lines == 0) {
    GTEST_SKIP() << "the run ended within the second before the first line";
  }
  EXPECT_EQ(last, spec.trials) << "the last line is not the whole run";
  EXPECT_NE(kept.text.find("(100 %)"), std::string::npos);
  // The line is erased at the end: blanks over it, the cursor back.
  EXPECT_EQ(kept.text.back(), '\r');
}

}  // namespace
}  // namespace korvel::cli
