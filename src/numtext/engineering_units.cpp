#include "numtext/engineering_units.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <system_error>

namespace korvel {
namespace {

struct Prefix {
  int exponent;
  double multiplier;
  std::string_view symbol;  // "" for micro: the rule spells it
};

// Femto to tera, one a power of a thousand.
constexpr Prefix kPrefixes[] = {{kFemto, 1e-15, "f"}, {kPico, 1e-12, "p"},
                                {kNano, 1e-9, "n"},   {kMicro, 1e-6, ""},
                                {kMilli, 1e-3, "m"},  {kUnprefixed, 1, ""},
                                {kKilo, 1e3, "k"},    {kMega, 1e6, "M"},
                                {kGiga, 1e9, "G"},    {kTera, 1e12, "T"}};

const Prefix& prefixOf(int exponent) {
  return kPrefixes[(exponent - kFemto) / 3];
}

std::string symbolOf(const Prefix& prefix, const PrefixRule& rule) {
  return std::string(prefix.exponent == kMicro ? rule.micro : prefix.symbol);
}

// Half a unit in the last of `digits` significant digits of a value just
// below 1: 5E-7 at 6. Divided by an exact power of ten, so it is the double
// nearest to that decimal.
double halfLastDigit(int digits) {
  if (digits <= 0) return 0;
  double power = 1;
  for (int i = 0; i < digits && i < 22; ++i) power *= 10;  // exact to 1E22
  return 0.5 / power;
}

std::string toChars(double value, std::chars_format format, int precision) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  if (result.ec != std::errc()) return "?";
  return std::string(buffer, result.ptr);
}

// "46.2300" -> "46.23", "47.00" -> "47", "100" -> "100".
std::string withoutTrailingZeros(std::string digits) {
  if (digits.find('.') == std::string::npos) return digits;
  while (digits.back() == '0') digits.pop_back();
  if (digits.back() == '.') digits.pop_back();
  return digits;
}

std::string roundedOnce(double value, std::string_view unit,
                        const EngineeringStyle& style) {
  const std::string suffix = " " + std::string(unit);
  if (!std::isfinite(value)) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr) + suffix;
  }
  if (value == 0) return "0" + suffix;

  // The digits rounded once, correctly, in exponent form: "4.623e-08". Its
  // exponent is that of the rounded value, so 9.99996e-7 reads 1.000e-06.
  const std::string scientific = toChars(value, std::chars_format::scientific,
                                         style.significantDigits - 1);
  const std::size_t e = scientific.find('e');
  // from_chars takes a minus sign but no plus: "e+01" is read from "01".
  const std::size_t digits = scientific[e + 1] == '+' ? e + 2 : e + 1;
  int exponent = 0;
  std::from_chars(scientific.data() + digits,
                  scientific.data() + scientific.size(), exponent);
  if (exponent < style.prefixes.lowest ||
      exponent >= style.prefixes.highest + 3) {
    return withoutTrailingZeros(scientific.substr(0, e)) +
           scientific.substr(e) + suffix;
  }

  // Floor division by 3, also for negative exponents: -8 -> -9.
  const int group = exponent >= 0 ? exponent / 3 : -((-exponent + 2) / 3);
  const int prefixExponent = group * 3;
  const auto integerDigits =
      static_cast<std::size_t>(exponent - prefixExponent + 1);  // 1, 2 or 3
  // Move the point of "4.623" right: 1 digit before it stays "4.623", 2
  // give "46.23", 3 give "462.3" (a short mantissa padded: "5" -> "500").
  std::string mantissa = scientific.substr(0, e);
  const std::size_t sign = mantissa.front() == '-' ? 1 : 0;
  if (mantissa.size() > sign + 1) mantissa.erase(sign + 1, 1);
  while (mantissa.size() < sign + integerDigits) mantissa.push_back('0');
  mantissa.insert(sign + integerDigits, ".");
  return withoutTrailingZeros(mantissa) + " " +
         symbolOf(prefixOf(prefixExponent), style.prefixes) + std::string(unit);
}

}  // namespace

std::string numberText(double value, Digits digits) {
  const bool significant = digits.kind == Digits::Kind::kSignificant;
  const char* format = significant ? (digits.plusSign ? "%+.*g" : "%.*g")
                                   : (digits.plusSign ? "%+.*f" : "%.*f");
  const int length = std::snprintf(nullptr, 0, format, digits.count, value);
  if (length < 0) return "?";
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, digits.count, value);
  text.pop_back();
  return text;
}

std::string unitText(double value, std::string_view unit, Digits digits) {
  return numberText(value, digits) + " " + std::string(unit);
}

PrefixedUnit prefixedUnit(double magnitude, std::string_view unit,
                          const PrefixRule& rule) {
  const auto named = [&](const Prefix& prefix) {
    return PrefixedUnit{prefix.multiplier,
                        symbolOf(prefix, rule) + std::string(unit)};
  };
  const double size = std::fabs(magnitude);
  if (rule.zeroUnprefixed && !(size > 0)) return named(prefixOf(kUnprefixed));
  const double carry = 1 - halfLastDigit(rule.carryDigits);
  for (int exponent = rule.highest; exponent > rule.lowest; exponent -= 3) {
    const Prefix& prefix = prefixOf(exponent);
    if (size >= prefix.multiplier * carry) return named(prefix);
  }
  return named(prefixOf(rule.lowest));
}

std::string unitText(double value, const PrefixedUnit& unit, Digits digits) {
  return unitText(value / unit.multiplier, unit.name, digits);
}

std::string engineeringText(double value, std::string_view unit,
                            const EngineeringStyle& style) {
  if (style.rounding == PrefixRounding::kOnce) {
    return roundedOnce(value, unit, style);
  }
  return unitText(value, prefixedUnit(value, unit, style.prefixes),
                  Digits::significant(style.significantDigits));
}

}  // namespace korvel
