/*
 * Turns the mask, pole-count and tolerance words of a command line into a SpecOptions, or into one
 * line of text saying why they are refused. The bands are read first, because automatic poles and
 * a tolerance run both depend on a mask being there; then the options are checked against each
 * other, and only then are the tolerance values read. Each reader returns an empty string for
 * success, and the first problem ends the reading. A refusal can leave the result partly filled,
 * so the returned string must be looked at before the options are used.
 */
#include "cli/options/mask_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

#include "cli/options/option_words.h"
#include "cli/text/shell_text.h"
#include "numtext/engineering_number.h"

namespace korvel::cli {
namespace {

constexpr char kMaskOptions[] = "give --pass, --stop or --return-loss";

// One band "F1:F2:DB", or the refusal of it.
std::string readBand(const std::string& option, const std::string& text,
                     BandKind kind, std::vector<SpecBand>& bands) {
  const std::string shown = option + " " + echoed(text);
  const std::vector<std::string> parts = splitAt(text, ':');
  if (parts.size() != 3) {
    return shown + " needs F1:F2:DB, such as 1MHz:2MHz:30";
  }
  double edges[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const std::string& part = parts[static_cast<std::size_t>(i)];
    const std::optional<double> hertz = readEngineeringNumber(part, "Hz");
    const char* name = i == 0 ? "F1" : "F2";
    if (!hertz) {
      return shown + ": " + name + " '" + echoed(part) +
             "' is not a frequency (such as 100MHz, 2.4G, 15k or 1e9)";
    }
    // Written as "not above zero" so that a NaN is refused too; the second test refuses infinity.
    if (!(*hertz > 0) || !std::isfinite(*hertz)) {
      return shown + ": " + name + " " + echoed(part) +
             " is out of range; use a frequency above 0 Hz";
    }
    edges[i] = *hertz;
  }
  // Compares the values in hertz, not the words. Equal edges are refused as well, so a stored band
  // has a width above zero.
  if (!(edges[0] < edges[1])) {
    return shown + ": F1 " + echoed(parts[0]) + " must lie below F2 " +
           echoed(parts[1]);
  }
  const std::optional<double> db = readPlainNumber(parts[2], "dB");
  if (!db) {
    return shown + ": the level '" + echoed(parts[2]) +
           "' is not a number of dB";
  }
  if (!(*db > 0) || !std::isfinite(*db)) {
    return shown + ": the level " + echoed(parts[2]) +
           " is out of range; use more than 0 dB";
  }
  // Reached only when all three parts have passed, so a refused band adds nothing to the list. The
  // option and its text are kept beside the numbers.
  bands.push_back({MaskBand{kind, edges[0], edges[1], *db}, option, text});
  return "";
}

// A percentage from `lowest` to `highest`, "5" or "5%".
std::string readPercent(const std::string& option, const std::string& text,
                        double lowest, double highest, const char* range,
                        double& value) {
  const std::optional<double> percent = readPlainNumber(text, "%");
  // A missing value has two causes. Text that is no number is refused here; a number that could
  // not be held falls through to the range message below.
  if (!percent && !isOutOfRangeNumber(text, "%")) {
    return option + " '" + echoed(text) + "' is not a percentage";
  }
  if (!percent || !(lowest <= *percent && *percent <= highest)) {
    return option + " " + echoed(text) + " is out of range; use " + range;
  }
  // Written only on success, so the caller's value survives a refusal.
  value = *percent;
  return "";
}

// A whole number from `lowest` to `highest`.
template <typename Whole>
std::string readWhole(const std::string& option, const std::string& text,
                      Whole lowest, Whole highest, Whole& value) {
  const std::string range =
      std::to_string(lowest) + " to " + std::to_string(highest);
  Whole whole{};
  const char* end = text.data() + text.size();
  // from_chars takes no leading blank or plus sign, and a minus sign only for signed types: "-1"
  // is out of range for --trials but not a whole number for --seed.
  const auto [ptr, error] = std::from_chars(text.data(), end, whole);
  // On overflow from_chars still moves past all the digits, so ptr == end tells a number that is
  // too large from digits with other text behind them.
  if (error == std::errc::result_out_of_range && ptr == end) {
    return option + " " + echoed(text) + " is out of range; use " + range;
  }
  // "2.5" stops at the point and leaves ptr before the end, so it is refused here instead of being
  // read as 2.
  if (error != std::errc() || ptr != end || text.empty()) {
    return option + " '" + echoed(text) + "' is not a whole number; use " +
           range;
  }
  if (whole < lowest || whole > highest) {
    return option + " " + echoed(text) + " is out of range; use " + range;
  }
  value = whole;
  return "";
}

// The mask's bands, in the order given, passes first.
std::string readBands(const OptionWords& words, std::vector<SpecBand>& bands) {
  // The order given holds within one option only: "--stop A --pass B" stores B before A. The names
  // below must stay in step with these entries, as both are indexed by k.
  const std::pair<const std::vector<std::string>*, BandKind> kinds[] = {
      {&words.texts("--pass"), BandKind::kPass},
      {&words.texts("--stop"), BandKind::kStop},
      {&words.texts("--return-loss"), BandKind::kReturnLoss}};
  const char* names[] = {"--pass", "--stop", "--return-loss"};
  for (std::size_t k = 0; k < 3; ++k) {
    for (const std::string& text : *kinds[k].first) {
      if (std::string problem =
              readBand(names[k], text, kinds[k].second, bands);
          !problem.empty()) {
        return problem;
      }
    }
  }
  return "";
}

// The tolerance run: the tolerances (both kinds, or each), the spread,
// the trials, the seed, the workers and the least yield.
std::string readTolerance(const OptionWords& words, bool both, bool eachL,
                          bool eachC, SpecOptions& spec) {
  ToleranceSpec run;
  // A kind that is not named stays at 0, so "--tolerance-l 5" alone gives 5 % for inductors and 0
  // % for capacitors.
  run.inductorPercent = 0;
  run.capacitorPercent = 0;
  const char* range = "0 to 50 %";
  if (both) {
    double percent = 0;
    if (std::string problem =
            readPercent("--tolerance", words.text("--tolerance"), 0,
                        kMostTolerancePercent, range, percent);
        !problem.empty()) {
      return problem;
    }
    // The caller has already refused --tolerance beside either single option, so the blocks below
    // cannot overwrite this pair.
    run.inductorPercent = run.capacitorPercent = percent;
  }
  if (eachL) {
    if (std::string problem =
            readPercent("--tolerance-l", words.text("--tolerance-l"), 0,
                        kMostTolerancePercent, range, run.inductorPercent);
        !problem.empty()) {
      return problem;
    }
  }
  if (eachC) {
    if (std::string problem =
            readPercent("--tolerance-c", words.text("--tolerance-c"), 0,
                        kMostTolerancePercent, range, run.capacitorPercent);
        !problem.empty()) {
      return problem;
    }
  }
  if (words.given("--distribution")) {
    if (words.text("--distribution") == "uniform") {
      run.distribution = ToleranceDistribution::kUniform;
    } else if (words.text("--distribution") == "normal") {
      run.distribution = ToleranceDistribution::kNormal;
    } else {
      return "--distribution '" + echoed(words.text("--distribution")) +
             "' must be uniform or normal";
    }
  }
  // The defaults for trials, seed and jobs go in first; readWhole replaces them only when the
  // given word is accepted.
  run.trials = 10'000;
  if (words.given("--trials")) {
    if (std::string problem = readWhole<long long>(
            "--trials", words.text("--trials"), 1, kMostTrials, run.trials);
        !problem.empty()) {
      return problem;
    }
  }
  run.seed = 1;
  if (words.given("--seed")) {
    if (std::string problem = readWhole<std::uint64_t>(
            "--seed", words.text("--seed"), 0, UINT64_MAX, run.seed);
        !problem.empty()) {
      return problem;
    }
  }
  run.jobs = defaultJobs();
  if (words.given("--jobs")) {
    if (std::string problem = readWhole<int>("--jobs", words.text("--jobs"), 1,
                                             kMostJobs, run.jobs);
        !problem.empty()) {
      return problem;
    }
  }
  if (words.given("--min-yield")) {
    double percent = 0;
    if (std::string problem =
            readPercent("--min-yield", words.text("--min-yield"), 0, 100,
                        "0 to 100 %", percent);
        !problem.empty()) {
      return problem;
    }
    spec.minYieldPercent = percent;
  }
  // Checks the run as a whole, after its fields are filled. The run is stored in spec only once it
  // passes.
  if (const auto problem = toleranceError(run)) return *problem;
  spec.tolerance = run;
  return "";
}

}  // namespace

int defaultJobs() {
  // The library may return 0 when the number of cores is unknown; the clamp turns that into one
  // worker and caps large machines at kMostJobs.
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, kMostJobs);
}

// These are the options readBands reads as lists; the others here are read as a single text. A new
// band option has to be added in both places.
bool isRepeatableSpecOption(const std::string& name) {
  return name == "--pass" || name == "--stop" || name == "--return-loss";
}

std::string interpretSpecOptions(const OptionWords& words,
                                 const std::string& polesText, bool typedIn,
                                 SpecOptions& spec) {
  // Clears whatever the caller's object held, so the bands are not appended to those of an earlier
  // reading.
  spec = SpecOptions{};
  if (std::string problem = readBands(words, spec.bands); !problem.empty()) {
    return problem;
  }
  const bool hasMask = !spec.bands.empty();

  // Only the exact word "auto" is handled; any other pole text passes without a message from here.
  if (polesText == "auto") {
    if (!hasMask)
      return "--poles auto needs a mask to meet; " + std::string(kMaskOptions);
    if (typedIn) {
      return "--poles auto and --values: typed-in values fix the pole count; "
             "give one of them";
    }
    spec.autoPoles = true;
  }

  const bool both = words.given("--tolerance");
  const bool eachL = words.given("--tolerance-l");
  const bool eachC = words.given("--tolerance-c");
  if (both && (eachL || eachC)) {
    return std::string("--tolerance and ") +
           (eachL ? "--tolerance-l" : "--tolerance-c") +
           " both set a tolerance; give --tolerance for both kinds or "
           "--tolerance-l and --tolerance-c";
  }
  const bool anyTolerance = both || eachL || eachC;
  // Without a tolerance these options would have no effect, so "--seed 7" alone is refused rather
  // than silently dropped.
  if (!anyTolerance) {
    for (const char* name :
         {"--distribution", "--trials", "--seed", "--jobs", "--min-yield"}) {
      if (words.given(name)) {
        return std::string(name) +
               " applies to a tolerance run; give --tolerance P as well";
      }
    }
    return "";
  }
  // Names an option that was really given, so the message matches what was typed; with both single
  // options it names --tolerance-l.
  const char* toleranceName =
      both ? "--tolerance" : (eachL ? "--tolerance-l" : "--tolerance-c");
  if (!hasMask) {
    return std::string(toleranceName) +
           " needs a mask to judge the trials by; " + kMaskOptions;
  }

  return readTolerance(words, both, eachL, eachC, spec);
}

}  // namespace korvel::cli
