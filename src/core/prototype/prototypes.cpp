#include "core/prototype/prototypes.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

namespace korvel {
namespace {

double wide(float value) { return static_cast<double>(value); }

}  // namespace

std::size_t slot(float index) {
  return static_cast<std::size_t>(std::lround(index));
}

bool isEvenOrder(float poleCount) {
  return 2.0f * std::floor(poleCount / 2.0f) == poleCount;
}

float designPairCount(float poleCount) {
  return isEvenOrder(poleCount) ? poleCount / 2.0f : (poleCount - 1.0f) / 2.0f;
}

float transformPairCount(float poleCount) {
  return isEvenOrder(poleCount) ? poleCount / 2.0f : (poleCount + 1.0f) / 2.0f;
}

const char* parityText(float poleCount) {
  return isEvenOrder(poleCount) ? "EVEN" : "ODD";
}

bool isWholeNumber(float value) {
  return std::isfinite(value) && std::floor(value) == value;
}

LadderNodes ladderNodes(float leadingElement, float poleCount) {
  LadderNodes nodes;
  float t = std::fabs(leadingElement - 2.0f);
  float node = 1;
  for (float i = 1; i <= poleCount; i += 1) {
    const std::size_t k = slot(i);
    nodes.firstNode[k] = node;
    nodes.secondNode[k] = (node + 1.0f) * t;
    nodes.orientation[k] = t;
    node += t;
    t = t == 0.0f ? 1.0f : 0.0f;
  }
  return nodes;
}

ButterworthPrototype butterworthPrototype(float poleCount,
                                          float normalizedLoad) {
  ButterworthPrototype result;
  PrototypeValues& g = result.values;
  const double n = wide(poleCount);
  const double r = wide(normalizedLoad);
  const double theta = wide(kHalfPi) / n;
  const double s = 2.0 * std::sin(theta);

  // alpha = |(1 - r) / (1 + r)|^(1/N). Far from r = 1 the ratio lies within
  // 1E-12 of 1, where 1 - ratio (2r/(1+r) below 1, 2/(1+r) above) and
  // 1 - alpha are formed directly so that g(1) keeps its digits.
  double alpha = 0;
  double oneMinusAlpha = 1;
  if (normalizedLoad != 1.0f) {
    const double oneMinusRatio = 2.0 * std::fmin(r, 1.0) / (1.0 + r);
    const double logAlpha = std::log1p(-oneMinusRatio) / n;
    alpha = std::exp(logAlpha);
    oneMinusAlpha = -std::expm1(logAlpha);
  }

  g[1] = s / (r * oneMinusAlpha);
  if (normalizedLoad < 1.0f) {
    result.reverseOrder = 1;
    result.leadingElement =
        isEvenOrder(poleCount) ? kShuntCapacitorFirst : kSeriesInductorFirst;
    g[1] = r / oneMinusAlpha * s;
  } else if (normalizedLoad > 1.0f) {
    result.reverseOrder = 1;
    result.leadingElement =
        isEvenOrder(poleCount) ? kSeriesInductorFirst : kShuntCapacitorFirst;
  }

  const float pairCount = designPairCount(poleCount);
  for (float k = 1; k <= pairCount; k += 1) {
    const double a = 2.0 * std::sin(wide(4.0f * k - 3.0f) * theta);
    const double b = 2.0 * std::sin(wide(4.0f * k - 1.0f) * theta);
    const double c = 2.0 * std::cos(wide(4.0f * k - 2.0f) * theta);
    const double d = 2.0 * std::cos(wide(4.0f * k) * theta);
    const double e = 2.0 * std::sin(wide(4.0f * k + 1.0f) * theta);
    const std::size_t odd = slot(2.0f * k - 1.0f);
    const std::size_t even = slot(2.0f * k);
    const std::size_t next = slot(2.0f * k + 1.0f);
    g[even] = a / (g[odd] * (1.0 - c * alpha + alpha * alpha)) * b;
    g[next] = b / (g[even] * (1.0 - d * alpha + alpha * alpha)) * e;
  }
  return result;
}

void reverseValues(PrototypeValues& values, float poleCount) {
  const float half = std::floor(poleCount / 2.0f);
  for (float i = 1; i <= half; i += 1) {
    std::swap(values[slot(i)], values[slot(poleCount + 1.0f - i)]);
  }
}

double rippleFactor(float rippleDb) {
  return std::sqrt(std::pow(10.0, wide(rippleDb) / 10.0) - 1.0);
}

bool hasThreeDbFrequency(double epsilon) {
  return epsilon > 0 && 1.0 / (epsilon * epsilon) - 1.0 >= 0.0;
}

double threeDbFrequencyFactor(double epsilon, float poleCount) {
  const double inverse = 1.0 / epsilon;
  const double a = std::log(inverse + std::sqrt(inverse * inverse - 1.0));
  const double n = wide(poleCount);
  return (std::exp(a / n) + std::exp(-a / n)) / 2.0;
}

double realizabilityMeasure(float poleCount, float normalizedLoad,
                            double epsilon) {
  const double r = wide(normalizedLoad);
  double t = 4.0 / ((r + 1.0) * (r + 1.0)) * r;
  if (isEvenOrder(poleCount)) t = (epsilon * epsilon + 1.0) * t;
  return t;
}

bool isChebyshevRealizable(float poleCount, float normalizedLoad,
                           double epsilon) {
  return !isEvenOrder(poleCount) ||
         realizabilityMeasure(poleCount, normalizedLoad, epsilon) <= 1.0;
}

float leadingElementForLoad(float normalizedLoad) {
  if (normalizedLoad > 1.0f) return kSeriesInductorFirst;
  if (normalizedLoad < 1.0f) return kShuntCapacitorFirst;
  return kUserChoosesLeadingElement;
}

PrototypeValues chebyshevValues(float poleCount, float normalizedLoad,
                                double epsilon, double frequencyFactor) {
  PrototypeValues g{};
  const double n = wide(poleCount);
  const double theta = wide(kHalfPi) / n;
  const double t = realizabilityMeasure(poleCount, normalizedLoad, epsilon);

  // x = 2 sinh(u / N) and y = 2 sinh(v / N) with u = arsinh(1 / eps) and
  // v = arsinh(sqrt(1 - T) / eps); these equal A2 - 1/A2 and A1 - 1/A1 of
  // the powers (1/eps + sqrt(1/eps^2 + 1))^(1/N) and their T counterpart.
  const double inverse = 1.0 / epsilon;
  const double scaled = std::sqrt(1.0 - t) / epsilon;
  const double u = std::asinh(inverse);
  const double v = std::asinh(scaled);
  const double x = 2.0 * std::sinh(u / n);
  const double y = 2.0 * std::sinh(v / n);
  // x - y from the difference u - v = arsinh(a sqrt(1+b^2) - b sqrt(1+a^2))
  // (a = 1/eps, b = sqrt(1-T)/eps), whose argument is (a^2 - b^2) / (...) =
  // (T / eps^2) / (...): for a load far from the source (T near 0) x and y
  // agree in nearly all their digits, and subtracting them would leave g(1)
  // only a few.
  const double spread =
      std::asinh(t / (epsilon * epsilon) /
                 (inverse * std::sqrt(1.0 + scaled * scaled) +
                  scaled * std::sqrt(1.0 + inverse * inverse)));
  const double xMinusY =
      4.0 * std::cosh((u + v) / (2.0 * n)) * std::sinh(spread / (2.0 * n));

  g[1] = 4.0 * std::sin(theta) / xMinusY;
  const float pairCount = designPairCount(poleCount);
  for (float k = 1; k <= pairCount; k += 1) {
    const double a = 2.0 * std::sin(wide(4.0f * k - 3.0f) * theta);
    const double b = 2.0 * std::sin(wide(4.0f * k - 1.0f) * theta);
    const double e = 2.0 * std::sin(wide(4.0f * k + 1.0f) * theta);
    const double c = 2.0 * std::cos(wide(4.0f * k - 2.0f) * theta);
    const double d = 2.0 * std::cos(wide(4.0f * k) * theta);
    const double s2 = 2.0 * std::sin(wide(4.0f * k - 2.0f) * theta);
    const double s4 = 2.0 * std::sin(wide(4.0f * k) * theta);
    const double d1 = x * x - c * x * y + y * y + s2 * s2;
    const double d2 = x * x - d * x * y + y * y + s4 * s4;
    const std::size_t odd = slot(2.0f * k - 1.0f);
    const std::size_t even = slot(2.0f * k);
    const std::size_t next = slot(2.0f * k + 1.0f);
    g[even] = 4.0 / (g[odd] * d1) * a * b;
    g[next] = 4.0 / (g[even] * d2) * b * e;
  }
  for (float i = 1; i <= poleCount; i += 1) g[slot(i)] *= frequencyFactor;
  return g;
}

PrototypeValues exactButterworthValues(int poles, double r, bool reversed) {
  PrototypeValues g{};
  const double n = poles;
  const double theta = std::numbers::pi / (2.0 * n);
  const double s = 2.0 * std::sin(theta);
  // alpha = |(1 - r) / (1 + r)|^(1/N), with 1 - alpha formed directly so
  // that g(1) keeps its digits for a load far from the source.
  double alpha = 0;
  double oneMinusAlpha = 1;
  if (r != 1.0) {
    const double oneMinusRatio = 2.0 * std::fmin(r, 1.0) / (1.0 + r);
    const double logAlpha = std::log1p(-oneMinusRatio) / n;
    alpha = std::exp(logAlpha);
    oneMinusAlpha = -std::expm1(logAlpha);
  }
  g[1] = r < 1.0 ? r / oneMinusAlpha * s : s / (r * oneMinusAlpha);
  for (int k = 1; 2 * k <= poles; ++k) {
    const double a = 2.0 * std::sin((4 * k - 3) * theta);
    const double b = 2.0 * std::sin((4 * k - 1) * theta);
    const double c = 2.0 * std::cos((4 * k - 2) * theta);
    const double d = 2.0 * std::cos((4 * k) * theta);
    const double e = 2.0 * std::sin((4 * k + 1) * theta);
    const auto odd = static_cast<std::size_t>(2 * k - 1);
    g[odd + 1] = a / (g[odd] * (1.0 - c * alpha + alpha * alpha)) * b;
    g[odd + 2] = b / (g[odd + 1] * (1.0 - d * alpha + alpha * alpha)) * e;
  }
  // Only g(1..N) belong to the ladder.
  for (auto i = static_cast<std::size_t>(poles) + 1; i < g.size(); ++i) {
    g[i] = 0;
  }
  if (reversed) {
    for (int i = 1; 2 * i <= poles; ++i) {
      std::swap(g[static_cast<std::size_t>(i)],
                g[static_cast<std::size_t>(poles + 1 - i)]);
    }
  }
  return g;
}

PrototypeValues exactChebyshevValues(int poles, double r, double epsilon,
                                     double frequencyFactor) {
  PrototypeValues g{};
  const double n = poles;
  const double theta = std::numbers::pi / (2.0 * n);
  double t = 4.0 * r / ((r + 1.0) * (r + 1.0));
  if (poles % 2 == 0) t *= 1.0 + epsilon * epsilon;

  // x = 2 sinh(u / N), y = 2 sinh(v / N), u = arsinh(1 / eps),
  // v = arsinh(sqrt(1 - T) / eps); x - y from u - v directly (see
  // chebyshevValues) so that a load far from the source keeps g(1)'s
  // digits.
  const double inverse = 1.0 / epsilon;
  const double scaled = std::sqrt(std::fmax(1.0 - t, 0.0)) / epsilon;
  const double u = std::asinh(inverse);
  const double v = std::asinh(scaled);
  const double x = 2.0 * std::sinh(u / n);
  const double y = 2.0 * std::sinh(v / n);
  const double spread =
      std::asinh(t / (epsilon * epsilon) /
                 (inverse * std::sqrt(1.0 + scaled * scaled) +
                  scaled * std::sqrt(1.0 + inverse * inverse)));
  const double xMinusY =
      4.0 * std::cosh((u + v) / (2.0 * n)) * std::sinh(spread / (2.0 * n));

  g[1] = 4.0 * std::sin(theta) / xMinusY;
  for (int k = 1; 2 * k <= poles; ++k) {
    const double a = 2.0 * std::sin((4 * k - 3) * theta);
    const double b = 2.0 * std::sin((4 * k - 1) * theta);
    const double e = 2.0 * std::sin((4 * k + 1) * theta);
    const double c = 2.0 * std::cos((4 * k - 2) * theta);
    const double d = 2.0 * std::cos((4 * k) * theta);
    const double s2 = 2.0 * std::sin((4 * k - 2) * theta);
    const double s4 = 2.0 * std::sin((4 * k) * theta);
    const double d1 = x * x - c * x * y + y * y + s2 * s2;
    const double d2 = x * x - d * x * y + y * y + s4 * s4;
    const auto odd = static_cast<std::size_t>(2 * k - 1);
    g[odd + 1] = 4.0 / (g[odd] * d1) * a * b;
    g[odd + 2] = 4.0 / (g[odd + 1] * d2) * b * e;
  }
  // Only g(1..N) belong to the ladder.
  for (auto i = static_cast<std::size_t>(poles) + 1; i < g.size(); ++i) {
    g[i] = 0;
  }
  for (int i = 1; i <= poles; ++i) {
    g[static_cast<std::size_t>(i)] *= frequencyFactor;
  }
  return g;
}

double exactRippleFactor(double rippleDb) {
  return std::sqrt(std::expm1(rippleDb * std::numbers::ln10 / 10.0));
}

double exactThreeDbFrequencyFactor(double epsilon, int poles) {
  return std::cosh(std::acosh(1.0 / epsilon) / poles);
}

RealizableLoadLimits realizableLoadLimits(double epsilon, float rSource) {
  // Every step is a single-precision operation, Q squared included, so the
  // seven digits shown are those of the single-precision bounds: with Q
  // squared in double the 0.1 dB limit would read 36.52162, not 36.52163.
  const float e = static_cast<float>(epsilon);
  const float q = 4.0f * e * e + 2.0f;
  const float s = std::sqrt(q * q - 4.0f);
  const float x = (q + s) / 2.0f;
  const float y = (q - s) / 2.0f;
  return RealizableLoadLimits{y * rSource * 0.99f, x * rSource * 1.01f};
}

}  // namespace korvel
