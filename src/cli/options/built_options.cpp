/*
 * Turns the texts of the series, Q and sweep options into typed values. A reader that succeeds
 * returns the value and leaves `refusal` alone; one that fails returns nothing after writing a
 * complete message there. --q-at and both ends of --sweep go through one frequency reader, so they
 * share their syntax and limits. For frequencies and Qs, text that is no number gets a different
 * message from a number outside the range.
 */
#include "cli/options/built_options.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "cli/options/option_words.h"
#include "cli/text/shell_text.h"
#include "core/ladder/component_loss.h"
#include "numtext/engineering_number.h"

namespace korvel::cli {
namespace {

constexpr char kSweepFrequencyRange[] =
    "use a frequency above 0 Hz, at most 1E15 Hz";

// A frequency of --sweep or --q-at, or nothing with the refusal.
std::optional<double> sweepFrequency(const std::string& prefix,
                                     const std::string& text,
                                     std::string& refusal) {
  const std::optional<double> value = readEngineeringNumber(text, "Hz");
  if (!value && !isOutOfRangeNumber(text, "Hz")) {
    refusal = prefix + quoted(text) +
              " is not a frequency (such as 100MHz, 2.4G, 15k or 1e9)";
    return std::nullopt;
  }
  // A missing value here means a number that a double cannot hold, so it gets the range message
  // too. Writing the test as a negated "inside" also refuses a NaN, which fails both comparisons.
  if (!value || !(*value > 0 && *value <= kHighestSweepHertz)) {
    refusal =
        prefix + echoed(text) + " is out of range; " + kSweepFrequencyRange;
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<ESeries> seriesOption(const std::string& text,
                                    std::string& refusal) {
  if (const std::optional<ESeries> series = seriesNamed(text)) return series;
  refusal = "--series " + quoted(text) +
            " is not a series; use E6, E12, E24, E48, E96 or E192";
  return std::nullopt;
}

std::optional<double> qOption(const std::string& option,
                              const std::string& text, std::string& refusal) {
  const std::optional<double> value = readEngineeringNumber(text);
  if (!value && !isOutOfRangeNumber(text)) {
    refusal = option + " " + quoted(text) +
              " is not a number (an unloaded Q such as 100, 250 or 1k)";
    return std::nullopt;
  }
  if (!value || !(*value >= kMinimumQ && *value <= kMaximumQ)) {
    refusal = option + " " + echoed(text) + " is out of range; use 1 to 1E6";
    return std::nullopt;
  }
  return value;
}

std::optional<double> qAtOption(const std::string& text, std::string& refusal) {
  return sweepFrequency("--q-at ", text, refusal);
}

std::optional<Sweep> sweepOption(const std::string& text,
                                 std::string& refusal) {
  const std::vector<std::string> parts = splitAt(text, ':');
  // Messages about one part of the sweep start with the whole text and then name the part:
  // "--sweep 0:1G" gives "--sweep 0:1G: F1 0 is out of range; ...".
  const std::string prefix = "--sweep " + echoed(text) + ": ";
  if (parts.size() < 2 || parts.size() > 4) {
    refusal = "--sweep " + quoted(text) +
              " needs F1:F2[:POINTS[:log|lin]], such as 10MHz:1GHz or "
              "1k:1MEG:201:lin";
    return std::nullopt;
  }
  // Points and spacing keep the defaults of Sweep unless the third and fourth parts replace them.
  Sweep sweep;
  const std::optional<double> start =
      sweepFrequency(prefix + "F1 ", parts[0], refusal);
  if (!start) return std::nullopt;
  const std::optional<double> stop =
      sweepFrequency(prefix + "F2 ", parts[1], refusal);
  if (!stop) return std::nullopt;
  if (!(*start < *stop)) {
    refusal = prefix + "F1 " + echoed(parts[0]) + " must lie below F2 " +
              echoed(parts[1]);
    return std::nullopt;
  }
  sweep.startHz = *start;
  sweep.stopHz = *stop;
  if (parts.size() >= 3) {
    const std::optional<double> points = readPlainNumber(parts[2]);
    // The range is tested before the whole-number test and the cast, so the cast to int stays
    // within what an int holds. 201 passes; 2.5 is in range but differs from its floor of 2 and is
    // refused.
    if (!points || !(*points >= 2 && *points <= kMostSweepPoints) ||
        std::floor(*points) != *points) {
      refusal = prefix + "POINTS " + quoted(parts[2]) +
                " is out of range; use a whole number from 2 to 100001";
      return std::nullopt;
    }
    sweep.points = static_cast<int>(*points);
  }
  if (parts.size() == 4) {
    std::string spacing = parts[3];
    // Works on a copy, so "LIN" is accepted while a refusal still quotes the text as typed. The
    // cast to unsigned char is needed because tolower is undefined for negative values.
    for (char& c : spacing) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (spacing == "log") {
      sweep.spacing = SweepSpacing::kLogarithmic;
    } else if (spacing == "lin") {
      sweep.spacing = SweepSpacing::kLinear;
    } else {
      refusal =
          prefix + "the spacing " + quoted(parts[3]) + " must be log or lin";
      return std::nullopt;
    }
  }
  return sweep;
}

}  // namespace korvel::cli
