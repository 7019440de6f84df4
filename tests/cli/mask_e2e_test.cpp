// The korvel binary designing to a mask: textbook attenuation and return
// loss judged at their worst points, the smallest order against the order
// formulas, tolerance yields that repeat on any number of jobs and agree
// with a probability worked out from the circuit's own equations, Ctrl-C,
// refusals that leave the folder empty, and the plot through rsvg-convert.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using e2e::CommandResult;
using e2e::runShell;
using e2e::shellQuote;
using nlohmann::json;

const std::string kKorvel = KORVEL_BINARY;

// A folder of its own for each test, removed afterwards.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/korvel-spec-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~Folder() { fs::remove_all(path_); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const fs::path& path() const { return path_; }

  CommandResult korvel(const std::string& arguments) const {
    return runShell("cd " + shellQuote(path_.string()) + " && " +
                    shellQuote(kKorvel) + " " + arguments + " </dev/null");
  }
  bool empty() const { return fs::is_empty(path_); }

 private:
  fs::path path_;
};

json parsed(const CommandResult& result) {
  try {
    return json::parse(result.out);
  } catch (const json::exception& error) {
    ADD_FAILURE() << error.what() << "\n" << result.out << result.err;
    return json::object();
  }
}

// The Chebyshev polynomial T_N(x) for x >= 1.
double chebyshevT(int n, double x) { return std::cosh(n * std::acosh(x)); }

double epsilonSquared(double rippleDb) {
  return std::pow(10.0, rippleDb / 10) - 1;
}

// ---------------------------------------------------------------------------
// The mask judged on textbook filters.

TEST(DesignToAMask, ChebyshevAttenuationAndReturnLossAtTheirWorstPoints) {
  // A 0.1 dB Chebyshev: |S21|^2 = 1 / (1 + e^2 T_N(w)^2). At twice the
  // cut-off a 5-pole one loses 10 log10(1 + e^2 T_5(2)^2) = 34.85 dB; in
  // the pass band its reflection peaks at |S11|^2 = 1 - 10^(-0.01), a
  // return loss of 16.43 dB.
  const double e2 = epsilonSquared(0.1);
  const double stopDb = 10 * std::log10(1 + e2 * std::pow(chebyshevT(5, 2), 2));
  const double returnLossDb = -10 * std::log10(1 - std::pow(10.0, -0.01));
  ASSERT_NEAR(stopDb, 34.85, 0.005);
  ASSERT_NEAR(returnLossDb, 16.43, 0.005);

  struct Case {
    const char* label;
    std::string band;
    int status;
    double worstDb;
    double worstHz;  // 0: anywhere in the band
  } cases[] = {
      {"stop just inside", "--stop 2MHz:10MHz:34.8", 0, stopDb, 2e6},
      {"stop just outside", "--stop 2MHz:10MHz:34.9", 3, stopDb, 2e6},
      {"return loss just inside", "--return-loss 1kHz:1MHz:16.4", 0,
       returnLossDb, 0},
      {"return loss just outside", "--return-loss 1kHz:1MHz:16.5", 3,
       returnLossDb, 0},
      {"pass band with room", "--pass 1kHz:1MHz:0.11", 0, 0.1, 0},
      {"stop at four times", "--stop 4MHz:8MHz:60", 0,
       10 * std::log10(1 + e2 * std::pow(chebyshevT(5, 4), 2)), 4e6},
  };
  Folder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string arguments =
        "design --poles 5 --chebyshev 0.1 --lowpass 1MHz " + c.band;
    const CommandResult text = folder.korvel(arguments);
    EXPECT_EQ(text.status, c.status) << text.out << text.err;
    EXPECT_NE(text.out.find(c.status == 0 ? ", PASS\n" : ", FAIL\n"),
              std::string::npos)
        << text.out;
    if (c.status == 3) {
      EXPECT_TRUE(text.err.starts_with(
          "korvel design: the filter as designed fails its mask: "))
          << text.err;
    } else {
      EXPECT_EQ(text.err, "");
    }

    const CommandResult asJson = folder.korvel(arguments + " --json");
    EXPECT_EQ(asJson.status, c.status);
    const json report = parsed(asJson);
    const json& band = report["mask"]["designed"]["bands"][0];
    EXPECT_NEAR(band["worstDb"].get<double>(), c.worstDb, 1e-3);
    if (c.worstHz > 0) {
      EXPECT_NEAR(band["atHz"].get<double>(), c.worstHz, c.worstHz * 1e-6);
    }
    EXPECT_EQ(band["passed"].get<bool>(), c.status == 0);
    EXPECT_EQ(report["mask"]["passed"].get<bool>(), c.status == 0);
  }
}

TEST(DesignToAMask, EveryBandIsReportedAndTheWorstDecides) {
  Folder folder;
  const CommandResult result = folder.korvel(
      "design --poles 5 --chebyshev 0.1 --lowpass 1MHz --json "
      "--pass 1kHz:1MHz:0.11 --stop 2MHz:10MHz:34.9 --stop 4MHz:8MHz:60 "
      "--return-loss 1kHz:1MHz:16.4");
  EXPECT_EQ(result.status, 3);
  const json bands = parsed(result)["mask"]["designed"]["bands"];
  ASSERT_EQ(bands.size(), 4u);
  const char* options[] = {"--pass", "--stop", "--stop", "--return-loss"};
  const bool passes[] = {true, false, true, true};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(bands[i]["option"], options[i]) << i;
    EXPECT_EQ(bands[i]["passed"].get<bool>(), passes[i]) << i;
  }
  // Only the failing band is named on standard error.
  EXPECT_NE(result.err.find("stop 2 MHz to 10 MHz, at least 34.9 dB, by "),
            std::string::npos)
      << result.err;
}

// ---------------------------------------------------------------------------
// The smallest order against the order formulas.

// The smallest N meeting `neededRatio` = (10^(As/10) - 1) / (10^(Ap/10) - 1)
// at the normalized stop frequency `omega`.
int butterworthOrder(double neededRatio, double omega) {
  return static_cast<int>(
      std::ceil(std::log10(neededRatio) / (2 * std::log10(omega))));
}
int chebyshevOrder(double neededRatio, double omega) {
  return static_cast<int>(
      std::ceil(std::acosh(std::sqrt(neededRatio)) / std::acosh(omega)));
}

TEST(DesignToAMask, PolesAutoGivesTheTextbookOrder) {
  struct Case {
    const char* label;
    bool chebyshev;
    double rippleDb;        // the response's (Chebyshev) or 3.0103
    std::string transform;  // --lowpass ...
    std::string mask;       // the bands
    double omega;           // the normalized stop frequency that binds
    double stopDb;
  } cases[] = {
      {"Butterworth lowpass, 40 dB at 2 fc", false, 0, "--lowpass 1MHz",
       "--pass 1kHz:1MHz:3.02 --stop 2MHz:20MHz:40", 2, 40},
      {"Butterworth lowpass, 60 dB at 3 fc", false, 0, "--lowpass 10kHz",
       "--pass 100Hz:10kHz:3.02 --stop 30kHz:300kHz:60", 3, 60},
      {"Butterworth highpass, 30 dB at fc / 1.5", false, 0, "--highpass 100MHz",
       "--pass 100MHz:1GHz:3.02 --stop 1MHz:66.6667MHz:30", 1.5, 30},
      {"Butterworth bandpass, 30 dB one bandwidth above", false, 0,
       "--bandpass 90MHz,110MHz",
       "--pass 90MHz:110MHz:3.02 --stop 130MHz:300MHz:30",
       (130 / std::sqrt(90.0 * 110) - std::sqrt(90.0 * 110) / 130) /
           (20 / std::sqrt(90.0 * 110)),
       30},
      {"Chebyshev 0.1 dB lowpass, 30 dB at 2 fc", true, 0.1, "--lowpass 1MHz",
       "--pass 1kHz:1MHz:0.11 --stop 2MHz:20MHz:30", 2, 30},
      {"Chebyshev 0.5 dB lowpass, 50 dB at 1.5 fc", true, 0.5, "--lowpass 1GHz",
       "--pass 1MHz:1GHz:0.51 --stop 1.5GHz:5GHz:50", 1.5, 50},
      {"Chebyshev 1 dB highpass, 45 dB at fc / 2", true, 1, "--highpass 2.4G",
       "--pass 2.4G:10G:1.01 --stop 100MHz:1.2GHz:45", 2, 45},
      {"Chebyshev 0.5 dB bandpass, both sides", true, 0.5,
       "--bandpass 88MHz,108MHz",
       "--pass 88MHz:108MHz:0.51 --stop 10MHz:75MHz:40 --stop "
       "125MHz:500MHz:40",
       // The upper stop edge is nearer in the bandpass mapping.
       std::min((125 / std::sqrt(88.0 * 108) - std::sqrt(88.0 * 108) / 125),
                (std::sqrt(88.0 * 108) / 75 - 75 / std::sqrt(88.0 * 108))) /
           (20 / std::sqrt(88.0 * 108)),
       40},
  };
  Folder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const double passDb = c.chebyshev ? c.rippleDb : 10 * std::log10(2.0);
    const double ratio = epsilonSquared(c.stopDb) / epsilonSquared(passDb);
    int expected = c.chebyshev ? chebyshevOrder(ratio, c.omega)
                               : butterworthOrder(ratio, c.omega);
    // An even-order Chebyshev cannot be made between equal terminations:
    // the next odd order is the smallest there is.
    const bool skipped = c.chebyshev && expected % 2 == 0;
    if (skipped) ++expected;
    ASSERT_GE(expected, 3);

    const std::string response =
        c.chebyshev ? "--chebyshev " + std::to_string(c.rippleDb)
                    : std::string("--butterworth");
    const std::string arguments =
        "design --poles auto " + response + " " + c.transform + " " + c.mask;
    const CommandResult text = folder.korvel(arguments);
    EXPECT_EQ(text.status, 0) << text.out << text.err;
    EXPECT_NE(text.out.find("Order: N = " + std::to_string(expected) +
                            ", the smallest that meets the mask; N = "),
              std::string::npos)
        << text.out;

    const json report = parsed(folder.korvel(arguments + " --json"));
    EXPECT_EQ(report["order"]["chosen"], expected);
    EXPECT_EQ(report["inputs"]["poles"], expected);
    const json& below = report["order"]["below"];
    // The one below: N - 1, or N - 2 past an unrealizable even order.
    EXPECT_EQ(below["poles"], expected - (c.chebyshev ? 2 : 1));
    EXPECT_FALSE(below["passed"].get<bool>());
    EXPECT_LT(below["worstMarginDb"].get<double>(), 0);
    // It fails for want of attenuation, not in its pass band.
    EXPECT_EQ(below["worstOption"], "--stop");
    if (c.chebyshev) {
      EXPECT_NE(report["order"]["unrealizable"].size(), 0u);
      EXPECT_NE(text.out.find("an even-order Chebyshev filter these "
                              "terminations cannot realize"),
                std::string::npos);
    }
  }
}

TEST(DesignToAMask, NoOrderUpToTwentyIsSaidAndExitsThree) {
  Folder folder;
  const CommandResult result = folder.korvel(
      "design --poles auto --lowpass 1MHz --stop 1.1MHz:2MHz:200 --spice "
      "f.cir");
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(result.out.find("Order: no N from 2 to 20 meets the mask; the "
                            "closest, N = 20, fails stop"),
            std::string::npos)
      << result.out;
  EXPECT_TRUE(
      result.err.starts_with("korvel design: no N from 2 to 20 meets "
                             "the mask"))
      << result.err;
  EXPECT_TRUE(folder.empty()) << "no design, so no file";
}

// ---------------------------------------------------------------------------
// Tolerance yields.

TEST(DesignToAMask, AYieldRepeatsWhateverTheNumberOfJobs) {
  Folder folder;
  const std::string run =
      "design --poles 7 --chebyshev 0.5 --bandpass 88MHz,108MHz "
      "--pass 88.5MHz:107.5MHz:1 --stop 60MHz:75MHz:40 "
      "--return-loss 89MHz:107MHz:8 --tolerance 2 --trials 3000";
  for (const char* form : {"", " --json", " --distribution normal --json"}) {
    SCOPED_TRACE(form);
    const CommandResult one = folder.korvel(run + form + " --seed 77 --jobs 1");
    const CommandResult eight =
        folder.korvel(run + form + " --seed 77 --jobs 8");
    EXPECT_EQ(one.status, eight.status);
    EXPECT_EQ(one.out, eight.out);
    EXPECT_EQ(one.err, eight.err);
  }
  const json first = parsed(folder.korvel(run + " --json --seed 77"));
  const json again = parsed(folder.korvel(run + " --json --seed 77"));
  const json other = parsed(folder.korvel(run + " --json --seed 78"));
  EXPECT_EQ(first["yield"], again["yield"]);
  EXPECT_NE(first["yield"]["passCount"], other["yield"]["passCount"])
      << "another seed draws other parts";
  EXPECT_EQ(first["yield"]["trialsDone"], 3000);
  EXPECT_FALSE(first["yield"]["interrupted"].get<bool>());
}

// The 95 % Wilson score interval, as statistics books give it.
std::pair<double, double> wilson(double successes, double n) {
  const double z = 1.959963984540054;
  const double p = successes / n;
  const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
  const double half =
      z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n);
  return {centre - half, centre + half};
}

// The attenuation in dB of the 3-pole Butterworth prototype C1 = 1, L2 = 2,
// C3 = 1 between 1 ohm terminations, with L2 scaled by `ratio`, at `omega`
// rad/s: S21 = 2 / (A + B + C + D) of the chain shunt C, series L, shunt C.
double attenuationDb(double ratio, double omega) {
  const std::complex<double> s(0, omega);
  const std::complex<double> z = s * 2.0 * ratio, y = s;
  const std::complex<double> a = 1.0 + z * y, b = z, c = y + y + y * z * y,
                             d = 1.0 + y * z;
  return 20 * std::log10(std::abs((a + b + c + d) / 2.0));
}

// The standard normal distribution function.
double phi(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

TEST(DesignToAMask, AYieldAgreesWithTheProbabilityOfItsOnePart) {
  // Far above the cut-off (100 fc) the stop band's worst point is its lower
  // edge and the loss grows with L2 alone when only the inductor varies: a
  // trial passes when L2 is at least the L2* whose attenuation is the
  // level. With t = 10 % the yield is P(L2 / L2nominal >= r*).
  // The nominal filter loses 10 log10(1 + 100^6) = 120 dB there and
  // passes; a trial whose L2 is 4.5 % low or more fails.
  const double levelDb = 119.6;
  double low = 0.5, high = 1.5;
  for (int i = 0; i < 200; ++i) {
    const double middle = (low + high) / 2;
    (attenuationDb(middle, 100) < levelDb ? low : high) = middle;
  }
  const double threshold = (low + high) / 2;  // r*
  const double t = 0.10;
  ASSERT_GT(threshold, 1.0 - t);
  ASSERT_LT(threshold, 1.0);
  const double deviation = (threshold - 1) / t;  // in units of t
  struct Case {
    const char* distribution;
    double probability;
  } cases[] = {
      {"uniform", (1 - deviation) / 2},
      // 3 sigma = t, truncated at it.
      {"normal", (phi(3) - phi(3 * deviation)) / (phi(3) - phi(-3))},
  };
  Folder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distribution);
    const CommandResult result = folder.korvel(
        "design --poles 3 --lowpass 1kHz --stop 100kHz:200kHz:119.6 "
        "--tolerance-l 10 --tolerance-c 0 --trials 40000 --json "
        "--distribution " +
        std::string(c.distribution));
    EXPECT_EQ(result.status, 0) << result.err;
    const json yield = parsed(result)["yield"];
    const double n = yield["trialsDone"].get<double>();
    const double passes = yield["passCount"].get<double>();
    ASSERT_EQ(n, 40000);
    const double measured = passes / n;
    EXPECT_DOUBLE_EQ(yield["yield"].get<double>(), measured);
    // Four standard errors: a fault, not chance, if it is further away.
    const double sigma = std::sqrt(c.probability * (1 - c.probability) / n);
    EXPECT_NEAR(measured, c.probability, 4 * sigma)
        << "expected " << c.probability;
    const auto [lower, upper] = wilson(passes, n);
    EXPECT_NEAR(yield["yieldLower"].get<double>(), lower, 1e-12);
    EXPECT_NEAR(yield["yieldUpper"].get<double>(), upper, 1e-12);
    // The worst trial's inductor lies below r* and within the tolerance.
    const json& parts = yield["worstTrial"]["parts"];
    ASSERT_EQ(parts.size(), 3u);
    const double drawn =
        parts[1]["drawn"].get<double>() / parts[1]["nominal"].get<double>();
    EXPECT_LT(drawn, threshold);
    EXPECT_GE(drawn, 1 - t);
    EXPECT_EQ(parts[0]["drawn"], parts[0]["nominal"]) << "C1 does not vary";
  }
}

TEST(DesignToAMask, MinYieldMakesAPoorYieldFail) {
  Folder folder;
  const std::string run =
      "design --poles 3 --lowpass 1kHz --stop 100kHz:200kHz:119.6 "
      "--tolerance-l 10 --tolerance-c 0 --trials 2000";
  struct Case {
    const char* label;
    std::string more;
    int status;
  } cases[] = {
      {"no minimum", "", 0},
      // About 72 % pass.
      {"a minimum it meets", " --min-yield 60", 0},
      {"a minimum it misses", " --min-yield 90%", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CommandResult result = folder.korvel(run + c.more);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err.find("is below --min-yield 90 %") != std::string::npos,
              c.status == 3)
        << result.err;
  }
}

// Whether the process `pid` catches SIGINT, from its SigCgt mask.
bool catchesInterrupt(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("SigCgt:")) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (SIGINT - 1)) & 1;
    }
  }
  return false;
}

// The user and system CPU time of `pid` in clock ticks, from its stat.
long cpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)),
                   std::istreambuf_iterator<char>());
  // The fields after the name in parentheses: state is the 3rd field,
  // utime the 14th and stime the 15th.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stol(field);
  }
  return ticks;
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DesignToAMask, CtrlCStopsALongRunWithWhatItCounted) {
  Folder folder;
  const fs::path out = folder.path() / "out.txt";
  const fs::path err = folder.path() / "err.txt";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!freopen(out.c_str(), "w", stdout) ||
        !freopen(err.c_str(), "w", stderr)) {
      _exit(99);
    }
    execl(kKorvel.c_str(), kKorvel.c_str(), "design", "--poles", "9",
          "--chebyshev", "0.5", "--bandpass", "88MHz,108MHz", "--pass",
          "88MHz:108MHz:1", "--stop", "60MHz:80MHz:40", "--tolerance", "2",
          "--trials", "10000000", "--jobs", "2", static_cast<char*>(nullptr));
    _exit(98);
  }
  // The handler is there only while the trials run: once the process
  // catches SIGINT, the run is under way.
  bool running = false;
  for (int i = 0; i < 60000 && !running; ++i) {
    running = catchesInterrupt(pid);
    if (!running) usleep(1000);
  }
  ASSERT_TRUE(running) << "the run never caught SIGINT";
  // Let the trials do some work first (a third of a CPU second; a trial
  // takes well under a millisecond), so that some are counted.
  const long start = cpuTicks(pid);
  for (int i = 0; i < 60000 && cpuTicks(pid) - start < 33; ++i) usleep(1000);
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, not cleanly";
  EXPECT_EQ(WEXITSTATUS(status), 130);

  const std::string report = readAll(out);
  const std::string::size_type at = report.find("  interrupted after ");
  ASSERT_NE(at, std::string::npos) << report;
  const long long done = std::stoll(report.substr(at + 20));
  EXPECT_GT(done, 0);
  EXPECT_LT(done, 10'000'000);
  EXPECT_NE(report.find(" of 10000000 trials\n", at), std::string::npos);
  EXPECT_NE(report.find("  yield "), std::string::npos) << report;
  EXPECT_NE(
      readAll(err).find("korvel design: interrupted; " + std::to_string(done) +
                        " of 10000000 trials counted\n"),
      std::string::npos)
      << readAll(err);
}

TEST(DesignToAMask, ATerminalSeesProgressAndCtrlCEndsTheRun) {
  if (!e2e::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  // Standard error on the terminal, as a person runs it.
  const e2e::TmuxPane pane(
      {"sh", "-c",
       "exec " + shellQuote(kKorvel) +
           " design --poles 9 --chebyshev 0.5 --bandpass 88MHz,108MHz "
           "--pass 88MHz:108MHz:1 --stop 60MHz:80MHz:40 --tolerance 2 "
           "--trials 10000000 --jobs 2 2>/dev/tty"},
      {});
  ASSERT_TRUE(pane.waitFor([](const e2e::ShownScreen& screen) {
    return screen.contains(" of 10000000 (") && screen.contains("trials ");
  })) << pane.capture().dump();
  pane.sendKey("C-c");
  const std::optional<int> status = pane.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 130);
  ASSERT_TRUE(pane.waitFor([](const e2e::ShownScreen& screen) {
    return screen.contains("AFTER-PROGRAM");
  }));
  const e2e::ShownScreen screen = pane.capture();
  // (The report's head has scrolled away; the last line says it.)
  EXPECT_TRUE(screen.contains("korvel design: interrupted; ")) << screen.dump();
  // The progress line was erased before the report.
  EXPECT_FALSE(screen.contains(" of 10000000 (")) << screen.dump();
}

// ---------------------------------------------------------------------------
// Refusals and the plot.

TEST(DesignToAMask, RefusalsExitTwoAndWriteNothing) {
  const std::string design =
      "design --lowpass 1MHz --spice f.cir --plot f.svg --touchstone f.ckt ";
  struct Case {
    const char* label;
    std::string arguments;
    std::string starts;  // the line on standard error begins so
  } cases[] = {
      {"F1 above F2", "--stop 2MHz:1MHz:30",
       "--stop 2MHz:1MHz:30: F1 2MHz must lie below F2 1MHz"},
      {"F1 equal to F2", "--pass 1MHz:1MHz:1", "--pass 1MHz:1MHz:1: F1 1MHz"},
      {"level zero", "--pass 1kHz:1MHz:0",
       "--pass 1kHz:1MHz:0: the level 0 is out of range"},
      {"level negative", "--return-loss 1kHz:1MHz:-10",
       "--return-loss 1kHz:1MHz:-10: the level -10 is out of range"},
      {"a band of two fields", "--stop 2MHz:3MHz", "--stop 2MHz:3MHz needs"},
      {"no frequency", "--stop two:3MHz:30", "--stop two:3MHz:30: F1 'two'"},
      {"a frequency of 0", "--stop 0:3MHz:30", "--stop 0:3MHz:30: F1 0"},
      {"auto without a mask", "--poles auto", "--poles auto needs a mask"},
      {"auto with typed-in values",
       "--poles auto --values 1,2,1 --stop "
       "2MHz:3MHz:10",
       "--poles auto and --values"},
      {"tolerance above 50", "--stop 2MHz:3MHz:10 --tolerance 60",
       "--tolerance 60 is out of range; use 0 to 50 %"},
      {"tolerance below 0", "--stop 2MHz:3MHz:10 --tolerance -1",
       "--tolerance -1 is out of range; use 0 to 50 %"},
      {"inductor tolerance above 50", "--stop 2MHz:3MHz:10 --tolerance-l 51",
       "--tolerance-l 51 is out of range"},
      {"tolerance twice over",
       "--stop 2MHz:3MHz:10 --tolerance 5 "
       "--tolerance-c 2",
       "--tolerance and --tolerance-c"},
      {"zero trials", "--stop 2MHz:3MHz:10 --tolerance 5 --trials 0",
       "--trials 0 is out of range; use 1 to 10000000"},
      {"too many trials", "--stop 2MHz:3MHz:10 --tolerance 5 --trials 10000001",
       "--trials 10000001 is out of range"},
      {"trials not whole", "--stop 2MHz:3MHz:10 --tolerance 5 --trials 2.5",
       "--trials '2.5' is not a whole number"},
      {"tolerance without a mask", "--tolerance 5", "--tolerance needs a mask"},
      {"trials without a tolerance", "--stop 2MHz:3MHz:10 --trials 10",
       "--trials applies to a tolerance run"},
      {"an unknown distribution",
       "--stop 2MHz:3MHz:10 --tolerance 5 "
       "--distribution gauss",
       "--distribution 'gauss' must be uniform or normal"},
      {"zero jobs", "--stop 2MHz:3MHz:10 --tolerance 5 --jobs 0",
       "--jobs 0 is out of range; use 1 to 256"},
      {"a minimum yield above 100",
       "--stop 2MHz:3MHz:10 --tolerance 5 "
       "--min-yield 101",
       "--min-yield 101 is out of range; use 0 to 100 %"},
      {"a misspelt option", "--stop 2MHz:3MHz:10 --tolerence 5",
       "--tolerence is not an option; did you mean --tolerance P?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Folder folder;
    const CommandResult result = folder.korvel(design + c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.err.starts_with("korvel design: " + c.starts))
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
        << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(folder.empty());
  }
}

// The first coordinate of the SVG's geometry (points, x, y, x1 ... y2)
// that is not a finite number, or empty.
std::string unfiniteCoordinate(const std::string& svg) {
  const std::regex attribute(R"re(\b(points|x|y|x1|y1|x2|y2)="([^"]*)")re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), attribute);
       it != std::sregex_iterator(); ++it) {
    std::string value = (*it)[2];
    std::replace(value.begin(), value.end(), ',', ' ');
    std::istringstream numbers(value);
    std::string word;
    while (numbers >> word) {
      char* end = nullptr;
      const double number = std::strtod(word.c_str(), &end);
      if (*end != '\0' || !std::isfinite(number)) return (*it)[0];
    }
  }
  return "";
}

TEST(DesignToAMask, APlotWithMaskLinesAndAnEnvelopeRenders) {
  if (runShell("command -v rsvg-convert >/dev/null").status != 0) {
    GTEST_SKIP() << "rsvg-convert is not installed";
  }
  struct Case {
    const char* label;
    std::string arguments;
    int lines;  // limit lines drawn (a pass band's in both of its panels)
  } cases[] = {
      {"bandpass with every kind of band",
       "--poles 5 --chebyshev 0.5 --bandpass 88MHz,108MHz "
       "--pass 88MHz:108MHz:0.6 --stop 60MHz:75MHz:30 --stop "
       "125MHz:160MHz:30 --return-loss 88MHz:108MHz:9 --tolerance 3 "
       "--trials 2000",
       5},
      {"lowpass as built, a band beyond the sweep left out",
       "--poles 5 --chebyshev 0.1 --lowpass 1MHz --series E12 "
       "--q-inductor 100 --stop 2MHz:10MHz:34 --stop 50MHz:60MHz:80 "
       "--tolerance 5 --trials 1000",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Folder folder;
    const CommandResult result =
        folder.korvel("design " + c.arguments + " --plot p.svg");
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string svg = readAll(folder.path() / "p.svg");
    EXPECT_NE(svg.find("<polygon fill=\"#1f4fbf\" fill-opacity=\"0.25\""),
              std::string::npos);
    EXPECT_NE(svg.find("shaded: S21 over "), std::string::npos);
    int lines = 0;
    for (auto at = svg.find("stroke-width=\"3\"/>"); at != std::string::npos;
         at = svg.find("stroke-width=\"3\"/>", at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(unfiniteCoordinate(svg), "");
    const CommandResult rendered = runShell(
        "cd " + shellQuote(folder.path().string()) +
        " && rsvg-convert p.svg -o p.png && od -An -tx1 -j16 -N8 p.png");
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    // The PNG's header: 800 x 840 pixels.
    EXPECT_EQ(rendered.out, " 00 00 03 20 00 00 03 48\n");
  }
}

}  // namespace
}  // namespace korvel
