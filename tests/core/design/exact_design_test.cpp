// The designed ladder of the screens' Butterworth and Chebyshev responses,
// held against the closed forms of their responses: symmetric where the
// terminations are equal, exactly 3 dB (or the ripple) down at the band
// edge, and the attenuation the transfer function gives at twice the
// edge, for every order between equal and unequal terminations. The
// expected figures are computed here from the response's definition.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "core/circuit/circuit_files.h"
#include "core/design/build.h"
#include "core/design/design.h"
#include "core/ladder/ladder_response.h"

namespace korvel {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The responses: Butterworth (ripple 0), and Chebyshev with the ripple
// band or the 3 dB point at the edge.
struct Response {
  const char* label;
  PrototypeResponse response;
  double rippleDb;
};
const Response kResponses[] = {
    {"Butterworth", PrototypeResponse::kButterworth, 0},
    {"Chebyshev 0.01 dB", PrototypeResponse::kChebyshevRippleBand, 0.01},
    {"Chebyshev 0.1 dB", PrototypeResponse::kChebyshevRippleBand, 0.1},
    {"Chebyshev 0.5 dB", PrototypeResponse::kChebyshevRippleBand, 0.5},
    {"Chebyshev 1 dB", PrototypeResponse::kChebyshevRippleBand, 1},
    {"Chebyshev 0.01 dB --3db", PrototypeResponse::kChebyshevThreeDb, 0.01},
    {"Chebyshev 0.1 dB --3db", PrototypeResponse::kChebyshevThreeDb, 0.1},
    {"Chebyshev 0.5 dB --3db", PrototypeResponse::kChebyshevThreeDb, 0.5},
    {"Chebyshev 1 dB --3db", PrototypeResponse::kChebyshevThreeDb, 1},
};
// Load over source: equal, half and twice, and far from the source both
// ways (where the closed forms' differences of nearly equal numbers are
// formed directly).
const double kLoads[] = {1, 0.5, 2, 1E-4, 1E4};

constexpr double kSourceOhms = 50;

DesignRequest requestOf(const Response& response, int poles, double load,
                        BandTransformation transformation) {
  DesignRequest request;
  request.prototype.rSource = static_cast<float>(kSourceOhms);
  request.prototype.rLoad = static_cast<float>(kSourceOhms * load);
  request.prototype.poleCount = static_cast<float>(poles);
  request.prototype.response = response.response;
  request.prototype.rippleDb = static_cast<float>(response.rippleDb);
  request.transformation = transformation;
  request.cutoff = 100e6f;
  request.lowerEdge = 100e6f;
  request.upperEdge = 120e6f;
  return request;
}

double epsilonOf(double rippleDb) {
  return std::sqrt(std::pow(10.0, rippleDb / 10) - 1);
}

double chebyshevT(int n, double x) {
  if (std::abs(x) <= 1) return std::cos(n * std::acos(x));
  return std::cosh(n * std::acosh(x));
}

// The response by its definition: |S21|^2 = Kmax / (1 + C(W)) at the
// prototype frequency W, C = W^2N (Butterworth) or eps^2 T_N(W)^2 with W
// in units of the ripple band edge; Kmax the peak transmission,
// 4r/(1+r)^2, and for an even-order Chebyshev that over 1/(1+eps^2) since
// T_N(0)^2 = 1 there.
struct ClosedForm {
  const Response& response;
  int n;
  double r;

  double peak() const {
    const double k = 4 * r / ((1 + r) * (1 + r));
    if (response.rippleDb == 0 || n % 2 == 1) return k;
    const double e = epsilonOf(response.rippleDb);
    return k * (1 + e * e);
  }
  bool realizable() const { return peak() <= 1 + 1e-12; }
  // |S21|^2 at prototype frequency w (1 the design's band edge).
  double power(double w) const {
    if (response.rippleDb == 0) return peak() / (1 + std::pow(w, 2 * n));
    const double e = epsilonOf(response.rippleDb);
    const double edge =
        response.response == PrototypeResponse::kChebyshevThreeDb
            ? std::cosh(std::acosh(1 / e) / n)
            : 1.0;
    const double t = chebyshevT(n, w * edge);
    return peak() / (1 + e * e * t * t);
  }
  double db(double w) const { return 10 * std::log10(power(w)); }
};

double s21Db(const Ladder& ladder, double hertz) {
  return 20 * std::log10(std::abs(twoPortResponse(ladder, hertz).s21));
}

// The prototype g value of each branch, in branch order.
std::vector<double> gValues(const PrototypeLadder& prototype) {
  std::vector<double> g;
  for (const PrototypeBranch& branch : prototype.branches) {
    g.push_back(branch.series ? branch.inductance : branch.capacitance);
  }
  return g;
}

// Every order, load and response, as a lowpass of 100 MHz from 50 ohms.
TEST(ExactDesign, EveryOrderMeetsItsClosedFormAtTheEdgeAndTwiceIt) {
  int designs = 0;
  for (const Response& response : kResponses) {
    for (int n = 2; n <= 20; ++n) {
      for (const double r : kLoads) {
        SCOPED_TRACE(std::string(response.label) + " N=" + std::to_string(n) +
                     " r=" + std::to_string(r));
        const ClosedForm form{response, n, r};
        const DesignOutcome outcome = designFilter(
            requestOf(response, n, r, BandTransformation::kLowpass), n);
        ASSERT_EQ(outcome.design.has_value(), form.realizable())
            << outcome.error;
        if (!outcome.design) continue;
        ++designs;
        const Design& design = *outcome.design;
        ASSERT_TRUE(design.specified);
        // The ripple the design names is the one it has: 0.1 dB, not the
        // single nearest it.
        EXPECT_EQ(design.rippleDb, response.rippleDb);
        const Ladder& ladder = design.ladder;
        // The band edge: 3 dB below the peak, or the ripple.
        const double edgeDb =
            response.response == PrototypeResponse::kChebyshevRippleBand
                ? -response.rippleDb
                : -10 * std::log10(2.0);
        EXPECT_NEAR(s21Db(ladder, 100e6) - 10 * std::log10(form.peak()), edgeDb,
                    1e-9);
        EXPECT_NEAR(form.db(1) - 10 * std::log10(form.peak()), edgeDb, 1e-12);
        // Twice the edge.
        EXPECT_NEAR(s21Db(ladder, 200e6), form.db(2), 1e-9);
        // The same filter is what the build calls designed.
        const BuiltFilter built = buildFilter(design, {});
        EXPECT_NEAR(s21Db(built.designed, 200e6), form.db(2), 1e-9);

        // Symmetric where the terminations are equal: g(k) = g(N+1-k).
        const std::vector<double> g = gValues(design.prototype);
        ASSERT_EQ(g.size(), static_cast<std::size_t>(n));
        if (r == 1) {
          for (int k = 0; k < n / 2; ++k) {
            EXPECT_NEAR(g[k] / g[n - 1 - k], 1, 1e-12) << "g" << k + 1;
          }
        }
        // The real ladder's parts are those g values, scaled.
        const std::vector<Part> parts = ladderParts(ladder);
        ASSERT_EQ(parts.size(), static_cast<std::size_t>(n));
        const double wc = kTwoPi * 100e6;
        for (int k = 0; k < n; ++k) {
          const double normalized = parts[k].kind == PartKind::kInductor
                                        ? parts[k].value * wc / kSourceOhms
                                        : parts[k].value * wc * kSourceOhms;
          EXPECT_NEAR(normalized / g[k], 1, 1e-13) << parts[k].name;
        }
      }
    }
  }
  // Every order between equal ends of every response, and most of the
  // unequal ones (an even-order Chebyshev of 1 dB between 50 and 25 ohms
  // is not realizable).
  EXPECT_GT(designs, 9 * 19 * 4);
}

// The symmetric 5-pole Butterworth is the golden ratio's ladder, to the
// last digits: g1 = g5 = 2 sin(pi/10), g2 = g4 = 2 sin(3pi/10), g3 = 2.
TEST(ExactDesign, FivePoleButterworthIsItsClosedForm) {
  const DesignOutcome outcome = designFilter(
      requestOf(kResponses[0], 5, 1, BandTransformation::kNone), 5);
  ASSERT_TRUE(outcome.design);
  const std::vector<double> g = gValues(outcome.design->prototype);
  const double expected[] = {2 * std::sin(std::numbers::pi / 10),
                             2 * std::sin(3 * std::numbers::pi / 10), 2,
                             2 * std::sin(3 * std::numbers::pi / 10),
                             2 * std::sin(std::numbers::pi / 10)};
  ASSERT_EQ(g.size(), 5u);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(g[k], expected[k], 1e-14);
  // The prototype ladder itself: 3 dB at 1 rad/s.
  EXPECT_NEAR(s21Db(outcome.design->ladder, 1 / kTwoPi), -10 * std::log10(2.0),
              1e-12);
}

// A transformation of the prototype, by name.
struct BandCase {
  const char* label;
  BandTransformation transformation;
};

// Highpass, bandpass, bandstop and the prototype itself: the edge and the
// attenuation at W = 2 from the transformations' definitions.
TEST(ExactDesign, EveryTransformationMeetsTheClosedForm) {
  const BandCase bands[] = {
      {"prototype", BandTransformation::kNone},
      {"highpass", BandTransformation::kHighpass},
      {"bandpass", BandTransformation::kBandpass},
      {"bandstop", BandTransformation::kBandstop},
  };
  for (const BandCase& band : bands) {
    for (const Response& response : kResponses) {
      for (const int n : {3, 4, 9, 16}) {
        for (const double r : kLoads) {
          SCOPED_TRACE(std::string(band.label) + " " + response.label +
                       " N=" + std::to_string(n) + " r=" + std::to_string(r));
          const ClosedForm form{response, n, r};
          if (!form.realizable()) continue;
          const DesignOutcome outcome =
              designFilter(requestOf(response, n, r, band.transformation), n);
          ASSERT_TRUE(outcome.design) << outcome.error;
          const Ladder& ladder = outcome.design->ladder;
          // The real frequencies (Hz) where the prototype sees W.
          std::vector<double> at1, at2;
          const double w1 = kTwoPi * 100e6, w2 = kTwoPi * 120e6;
          const double b = w2 - w1, w0 = std::sqrt(w1 * w2);
          for (const double w : {1.0, 2.0}) {
            std::vector<double>& hz = w == 1 ? at1 : at2;
            switch (band.transformation) {
              case BandTransformation::kNone:
                hz = {w / kTwoPi};
                break;
              case BandTransformation::kHighpass:
                hz = {100e6 / w};
                break;
              case BandTransformation::kBandpass: {
                const double upper =
                    (w * b + std::sqrt(w * w * b * b + 4 * w0 * w0)) / 2;
                hz = {w0 * w0 / upper / kTwoPi, upper / kTwoPi};
                break;
              }
              default: {
                const double lower =
                    (-b + std::sqrt(b * b + 4 * w * w * w0 * w0)) / (2 * w);
                hz = {lower / kTwoPi, w0 * w0 / lower / kTwoPi};
                break;
              }
            }
          }
          for (const double hertz : at1) {
            EXPECT_NEAR(s21Db(ladder, hertz), form.db(1), 1e-9) << hertz;
          }
          for (const double hertz : at2) {
            EXPECT_NEAR(s21Db(ladder, hertz), form.db(2), 1e-9) << hertz;
          }
        }
      }
    }
  }
}

// The designed ladder is the record's, part for part: the same parts in
// the same branches, named alike (standard values find their record slot
// by name), each within the screens' single precision of the record's
// value; the files stay the record's as written.
TEST(ExactDesign, TheDesignedLadderIsTheRecordsPartForPart) {
  const BandCase bands[] = {
      {"prototype", BandTransformation::kNone},
      {"lowpass", BandTransformation::kLowpass},
      {"highpass", BandTransformation::kHighpass},
      {"bandpass", BandTransformation::kBandpass},
  };
  for (const BandCase& band : bands) {
    for (const Response& response : kResponses) {
      for (const int n : {2, 5, 8, 13, 20}) {
        for (const double r : kLoads) {
          for (const float first :
               {kSeriesInductorFirst, kShuntCapacitorFirst}) {
            SCOPED_TRACE(std::string(band.label) + " " + response.label +
                         " N=" + std::to_string(n) + " r=" + std::to_string(r) +
                         " first " + std::to_string(first));
            if (!ClosedForm{response, n, r}.realizable()) continue;
            DesignRequest request =
                requestOf(response, n, r, band.transformation);
            request.prototype.leadingElement = first;
            const DesignOutcome outcome = designFilter(request, n);
            ASSERT_TRUE(outcome.design) << outcome.error;
            const Design& design = *outcome.design;
            const Ladder record = circuitLadder(design.record, design.design,
                                                ValueSource::kUnrounded);
            ASSERT_EQ(design.ladder.branches.size(), record.branches.size());
            for (std::size_t k = 0; k < record.branches.size(); ++k) {
              EXPECT_EQ(design.ladder.branches[k].series,
                        record.branches[k].series);
            }
            const std::vector<Part> exact = ladderParts(design.ladder);
            const std::vector<Part> screens = ladderParts(record);
            ASSERT_EQ(exact.size(), screens.size());
            for (std::size_t k = 0; k < exact.size(); ++k) {
              EXPECT_EQ(exact[k].name, screens[k].name);
              EXPECT_EQ(exact[k].kind, screens[k].kind);
              EXPECT_NEAR(exact[k].value / screens[k].value, 1, 1e-4)
                  << exact[k].name;
            }
            EXPECT_DOUBLE_EQ(design.ladder.rSource, record.rSource);
            // The load the decimal asks for (the record's is its single).
            EXPECT_NEAR(design.ladder.rLoad / (record.rSource * r), 1, 1e-15);
            EXPECT_NEAR(design.ladder.rLoad / record.rLoad, 1, 1e-7);
            const BuiltFilter built = buildFilter(design, {});
            const std::vector<Part> files = ladderParts(built.files);
            const std::vector<Part> written = ladderParts(circuitLadder(
                design.record, design.design, ValueSource::kAsWritten));
            ASSERT_EQ(files.size(), written.size());
            for (std::size_t k = 0; k < files.size(); ++k) {
              EXPECT_EQ(files[k].value, written[k].value) << files[k].name;
            }
          }
        }
      }
    }
  }
}

// Typed-in values stay as typed: the ladder is the record's.
TEST(ExactDesign, TypedInValuesStayAsTyped) {
  DesignRequest request =
      requestOf(kResponses[0], 3, 1, BandTransformation::kLowpass);
  request.prototype.response = PrototypeResponse::kTypedIn;
  request.prototype.typedValues[1] = 1.0001;
  request.prototype.typedValues[2] = 2.0002;
  request.prototype.typedValues[3] = 0.9999;
  const DesignOutcome outcome = designFilter(request, 3);
  ASSERT_TRUE(outcome.design);
  const std::vector<double> g = gValues(outcome.design->prototype);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0], 1.0001);
  EXPECT_EQ(g[1], 2.0002);
  EXPECT_EQ(g[2], 0.9999);
  const Ladder record = circuitLadder(
      outcome.design->record, outcome.design->design, ValueSource::kUnrounded);
  const std::vector<Part> a = ladderParts(outcome.design->ladder);
  const std::vector<Part> b = ladderParts(record);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].value, b[k].value);
}

}  // namespace
}  // namespace korvel
