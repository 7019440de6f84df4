// The refusals of designs that cannot be made, taken at their word: every
// way out a refusal names (a range of --rl, the other --first) is followed
// and must design, a way it leaves out must not, and a design the digits
// cannot carry says so rather than pointing at a form or a load. The order
// search names each skipped order's own cause.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/design/design.h"
#include "core/judge/mask_judgement.h"

namespace korvel {
namespace {

DesignRequest synthesized(SynthesizedResponse response, int poles, double rs,
                          double rl, const std::string& first) {
  DesignRequest request;
  request.synthesized = response;
  request.prototype.poleCount = static_cast<float>(poles);
  request.prototype.rSource = static_cast<float>(rs);
  request.prototype.rLoad = static_cast<float>(rl);
  request.first = first;
  return request;
}

// An elliptic design of `ripple` dB whose stop band is `stopDb` deep.
DesignRequest elliptic(int poles, double ripple, double stopDb, double rs,
                       double rl, const std::string& first) {
  DesignRequest request =
      synthesized(SynthesizedResponse::kElliptic, poles, rs, rl, first);
  request.ellipticRippleDb = ripple;
  request.stopDb = stopDb;
  return request;
}

int polesOf(const DesignRequest& request) {
  return static_cast<int>(std::lround(request.prototype.poleCount));
}

bool designs(const DesignRequest& request) {
  return designFilter(request, polesOf(request)).design.has_value();
}

// The request with --rl as the command reads the text `ohms`.
DesignRequest withLoad(DesignRequest request, const std::string& ohms) {
  request.prototype.rLoad = static_cast<float>(std::strtod(ohms.c_str(), 0));
  return request;
}

// The form the request designs in, and the other one.
std::string formOf(const DesignRequest& request) {
  return seriesFirstFor(request) ? "series" : "shunt";
}
std::string otherForm(const DesignRequest& request) {
  return seriesFirstFor(request) ? "shunt" : "series";
}

enum class Refused { kPrecision, kLoad };

TEST(DesignRefusal, EveryWayOutItNamesDesignsAndNoOtherWayIsLeftOut) {
  using R = SynthesizedResponse;
  struct Case {
    const char* label;
    DesignRequest request;
    Refused refused;
  };
  const std::vector<Case> cases = {
      // Equal terminations at the precision limit: both forms are duals,
      // so neither helps, nor does another load.
      {"elliptic N=13 0.5 dB 40 dB", elliptic(13, 0.5, 40, 50, 50, ""),
       Refused::kPrecision},
      {"elliptic N=13 0.5 dB 40 dB series first",
       elliptic(13, 0.5, 40, 50, 50, "series"), Refused::kPrecision},
      {"elliptic N=11 3 dB 30 dB, 1 ohm", elliptic(11, 3, 30, 1, 1, ""),
       Refused::kPrecision},
      {"elliptic N=11 3 dB 30 dB, 1 ohm, series first",
       elliptic(11, 3, 30, 1, 1, "series"), Refused::kPrecision},
      // An even order in the form its load cannot take, where the other
      // form is beyond the digits too.
      {"elliptic N=20 0.1 dB 100 dB, 100 ohms shunt first",
       elliptic(20, 0.1, 100, 50, 100, "shunt"), Refused::kPrecision},
      // Loads out of the form's range: the range, and the other form where
      // it builds.
      {"elliptic N=4 0.1 dB 40 dB, 100 ohms shunt first",
       elliptic(4, 0.1, 40, 50, 100, "shunt"), Refused::kLoad},
      {"elliptic N=4 0.1 dB 40 dB, 25 ohms series first",
       elliptic(4, 0.1, 40, 50, 25, "series"), Refused::kLoad},
      {"elliptic N=4 0.1 dB 0.2 dB: a narrow range below the source",
       elliptic(4, 0.1, 0.2, 50, 50, ""), Refused::kLoad},
      {"elliptic N=4 0.1 dB 0.2 dB series first",
       elliptic(4, 0.1, 0.2, 50, 50, "series"), Refused::kLoad},
      {"Legendre N=4, 100 ohms shunt first",
       synthesized(R::kLegendre, 4, 50, 100, "shunt"), Refused::kLoad},
      {"Legendre N=6, 20 ohms series first",
       synthesized(R::kLegendre, 6, 50, 20, "series"), Refused::kLoad},
      // Beyond the loads any form takes: the range within what --rl
      // accepts, and no other form.
      {"Bessel N=20, 1E9 ohms from 0.001 ohm",
       synthesized(R::kBessel, 20, 0.001, 1e9, ""), Refused::kLoad},
      {"Gaussian N=20, 1E9 ohms", synthesized(R::kGaussian, 20, 50, 1e9, ""),
       Refused::kLoad},
      {"Legendre N=5, 1E6 ohms shunt first",
       synthesized(R::kLegendre, 5, 50, 1e6, "shunt"), Refused::kLoad},
  };
  const std::regex range("choose --rl from (\\S+) to (\\S+) ohms");
  const std::regex single("choose --rl (\\S+) ohms");
  const std::regex first("--first (series|shunt)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const DesignOutcome outcome = designFilter(c.request, polesOf(c.request));
    ASSERT_FALSE(outcome.design.has_value());
    const std::string& text = outcome.error;
    SCOPED_TRACE(text);
    const bool precision =
        text.find("beyond the precision of its synthesis") != std::string::npos;
    EXPECT_EQ(precision, c.refused == Refused::kPrecision);

    // Each end of a range of --rl designs, and so does its middle.
    std::smatch loads;
    std::vector<std::string> suggested;
    if (std::regex_search(text, loads, range)) {
      suggested = {loads[1], loads[2]};
      const double middle = std::sqrt(std::strtod(suggested[0].c_str(), 0) *
                                      std::strtod(suggested[1].c_str(), 0));
      suggested.push_back(std::to_string(middle));
    } else if (std::regex_search(text, loads, single)) {
      suggested = {loads[1]};
    }
    for (const std::string& ohms : suggested) {
      // A value --rl takes at all (it reads single floats).
      const auto value = static_cast<float>(std::strtod(ohms.c_str(), 0));
      EXPECT_GE(value, kLowestResistance) << "--rl " << ohms;
      EXPECT_LE(value, kHighestResistance) << "--rl " << ohms;
      EXPECT_TRUE(designs(withLoad(c.request, ohms))) << "--rl " << ohms;
    }
    EXPECT_EQ(!suggested.empty(), c.refused == Refused::kLoad);

    // The other form is named where, and only where, it designs.
    DesignRequest other = c.request;
    other.first = otherForm(c.request);
    std::smatch named;
    const bool namesForm = std::regex_search(text, named, first);
    EXPECT_EQ(namesForm, designs(other));
    if (namesForm) {
      EXPECT_EQ(named[1], other.first);
    }
    EXPECT_NE(formOf(c.request), other.first);
  }
}

// --poles auto skips what it cannot design and says why, each cause once.
TEST(DesignRefusal, TheOrderSearchNamesEachSkippedOrdersOwnCause) {
  struct Case {
    const char* label;
    DesignRequest request;
    std::optional<int> chosen;
    std::vector<int> skipped;
    const char* cause;  // part of the reason of each skipped order
  };
  const auto masked = [](DesignRequest request, double passHz, double stopHz,
                         double stopDb) {
    request.transformation = BandTransformation::kLowpass;
    request.cutoff = static_cast<float>(passHz);
    request.spec.autoPoles = true;
    request.spec.bands = {
        {{BandKind::kStop, stopHz, 10 * stopHz, stopDb}, "--stop", ""}};
    return request;
  };
  DesignRequest chebyshev;
  chebyshev.prototype.response = PrototypeResponse::kChebyshevRippleBand;
  chebyshev.prototype.rippleDb = 0.5f;
  const std::vector<Case> cases = {
      {"Chebyshev between equal terminations",
       masked(chebyshev, 1e6, 2e6, 30),
       5,
       {2, 4},
       "an even-order Chebyshev filter these terminations cannot realize"},
      {"Legendre, 100 ohms shunt first",
       masked(synthesized(SynthesizedResponse::kLegendre, 2, 50, 100, "shunt"),
              1e6, 1.5e6, 60),
       11,
       {2, 4, 6, 8, 10},
       "the Legendre filter cannot be built for --rl 100 ohms in the "
       "shunt-first form"},
      // The stop band's 40 dB from 1.0009 fc are beyond N = 12; from 13 on
      // the digits run out.
      {"elliptic beyond the precision",
       masked(elliptic(2, 0.5, 40, 50, 50, ""), 1e6, 1.0009e6, 40),
       std::nullopt,
       {13, 14, 15, 16, 17, 18, 19, 20},
       "beyond the precision of the elliptic synthesis"},
      // Legendre N = 8 designs like any other order.
      {"Legendre between equal terminations",
       masked(synthesized(SynthesizedResponse::kLegendre, 2, 50, 50, ""), 1e6,
              2e6, 70),
       8,
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<OrderSearch> search = searchPoles(c.request);
    ASSERT_TRUE(search.has_value());
    EXPECT_EQ(
        search->chosen ? std::optional(search->chosen->order) : std::nullopt,
        c.chosen);
    std::vector<int> skipped;
    for (const SkippedOrder& order : search->skipped) {
      skipped.push_back(order.order);
      EXPECT_NE(order.reason.find(c.cause), std::string::npos)
          << order.order << ": " << order.reason;
    }
    EXPECT_EQ(skipped, c.skipped);
  }
}

}  // namespace
}  // namespace korvel
