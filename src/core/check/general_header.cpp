#include "core/check/general_header.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/circuit/written_numbers.h"
#include "core/prototype/prototypes.h"

namespace korvel {
namespace {

std::string trimmedText(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// A number in the fewest digits that carry it (up to nine): 0.5 -> "0.5".
std::string shortNumber(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.9g", value);
  return buffer;
}

// "label=    1.0000 GHZ" -> hertz, or nothing.
std::optional<double> headerHertz(const std::string& line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return std::nullopt;
  const std::string rest = trimmedText(line.substr(equals + 1));
  const std::size_t blank = rest.rfind(' ');
  if (blank == std::string::npos) return std::nullopt;
  const std::optional<double> value =
      readWrittenNumber(trimmedText(rest.substr(0, blank)));
  const double unit = unitMultiplier(trimmedText(rest.substr(blank + 1)));
  if (!value || !(unit > 0) || !(*value > 0)) return std::nullopt;
  return *value * unit;
}

// "Passband ripple=    0.5000 dB" -> 0.5.
std::optional<double> headerDecibels(const std::string& line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return std::nullopt;
  std::string rest = trimmedText(line.substr(equals + 1));
  if (!rest.ends_with(" dB")) return std::nullopt;
  return readWrittenNumber(trimmedText(rest.substr(0, rest.size() - 3)));
}

// The value of the line starting with `label`, or nothing.
const std::string* lineStarting(const std::vector<std::string>& lines,
                                const std::string& label) {
  for (const std::string& line : lines) {
    if (line.starts_with(label)) return &line;
  }
  return nullptr;
}

}  // namespace
GeneralFileDesign generalFileDesign(const LadderFileReading& reading,
                                    bool screensToo) {
  GeneralFileDesign result;
  const std::vector<std::string>& lines = reading.header.titleLines;
  if (lines.size() < 3) return result;
  const std::string& title = lines[0];
  struct KindTitle {
    const char* title;
    BandTransformation transformation;
  } constexpr kTitles[] = {{"Low Pass Filter", BandTransformation::kLowpass},
                           {"High Pass Filter", BandTransformation::kHighpass},
                           {"Band Pass Filter", BandTransformation::kBandpass},
                           {"Band Stop Filter", BandTransformation::kBandstop}};
  std::optional<BandTransformation> transformation;
  std::string response;
  for (const KindTitle& kind : kTitles) {
    if (title.ends_with(kind.title)) {
      transformation = kind.transformation;
      response = trimmedText(
          title.substr(0, title.size() - std::string(kind.title).size()));
    }
  }
  if (!transformation) return result;
  DesignRequest options;
  if (response == "Bessel") {
    options.synthesized = SynthesizedResponse::kBessel;
  } else if (response == "Gaussian") {
    options.synthesized = SynthesizedResponse::kGaussian;
  } else if (response == "Legendre") {
    options.synthesized = SynthesizedResponse::kLegendre;
  } else if (response == "Elliptic") {
    options.synthesized = SynthesizedResponse::kElliptic;
  } else if (*transformation != BandTransformation::kBandstop && !screensToo) {
    return result;  // a screens' design: the record's check
  }
  result.general = true;

  // The pole count, the band and the prototype's own lines.
  const std::string& count = lines[1];
  const std::optional<double> n =
      count.starts_with("N=") ? readWrittenNumber(trimmedText(count.substr(2)))
                              : std::nullopt;
  if (!n || !(*n >= 2 && *n <= 20) || *n != std::floor(*n)) {
    result.notChecked = "the header names no pole count from 2 to 20";
    return result;
  }
  PrototypeRequest& request = options.prototype;
  request.poleCount = static_cast<float>(*n);
  const bool prototype = *transformation == BandTransformation::kLowpass &&
                         lines[2].starts_with("Normalized");
  options.transformation =
      prototype ? BandTransformation::kNone : *transformation;
  std::string cutoffLabel;
  if (!prototype) {
    const bool band = *transformation == BandTransformation::kBandpass ||
                      *transformation == BandTransformation::kBandstop;
    const std::optional<double> first = headerHertz(lines[2]);
    const std::optional<double> second =
        band && lines.size() > 3 ? headerHertz(lines[3]) : std::nullopt;
    if (!first || (band && !second)) {
      result.notChecked = "the header names no frequencies of its band";
      return result;
    }
    cutoffLabel = lines[2].substr(0, lines[2].find('='));
    if (band) {
      options.lowerEdge = static_cast<float>(*first);
      options.upperEdge = static_cast<float>(*second);
    } else {
      options.cutoff = static_cast<float>(*first);
    }
  }
  const bool mentionsRipple =
      cutoffLabel.find("ipple") != std::string::npos ||
      (prototype && lines[2].find("ipple") != std::string::npos);
  const std::string* rippleLine = lineStarting(lines, "Passband ripple=");
  std::optional<double> ripple;
  if (rippleLine != nullptr) ripple = headerDecibels(*rippleLine);

  // The terminations and the form from the file.
  request.rSource = static_cast<float>(reading.ladder.rSource);
  request.rLoad = static_cast<float>(reading.ladder.rLoad);
  const bool seriesFirst =
      !reading.ladder.branches.empty() && reading.ladder.branches[0].series;

  if (options.synthesized == SynthesizedResponse::kNone) {
    if (response == "Butterworth") {
      request.response = PrototypeResponse::kButterworth;
      result.response = "Butterworth";
    } else if (response == "Chebyshev") {
      if (ripple) {
        request.response = mentionsRipple
                               ? PrototypeResponse::kChebyshevRippleBand
                               : PrototypeResponse::kChebyshevThreeDb;
        request.rippleDb = static_cast<float>(*ripple);
        result.response = std::string("Chebyshev, ") +
                          (mentionsRipple ? "ripple band edge" : "3 dB") +
                          ", ripple " + shortNumber(request.rippleDb) + " dB";
      } else {
        // The band alone is known, which the Butterworth design of it
        // describes.
        request.response = PrototypeResponse::kButterworth;
        result.response = "Chebyshev";
        result.notChecked =
            "the header names no ripple, and the ladder is no record to read "
            "it from";
      }
    } else {
      // A typed-in prototype's values are in no header: the band alone is
      // known, which the Butterworth design of it describes.
      request.response = PrototypeResponse::kButterworth;
      result.notChecked =
          "a typed-in prototype carries its values and nothing else";
    }
    if (leadingElementForLoad(request.rLoad / request.rSource) ==
        kUserChoosesLeadingElement) {
      options.first = seriesFirst ? "series" : "shunt";
      request.leadingElement =
          seriesFirst ? kSeriesInductorFirst : kShuntCapacitorFirst;
    }
  } else {
    options.first = seriesFirst ? "series" : "shunt";
    result.response = trimmedText(response);
    if (options.synthesized == SynthesizedResponse::kElliptic) {
      const std::string* stopLine =
          lineStarting(lines, "Stop band attenuation=");
      std::optional<double> stop;
      if (stopLine != nullptr) stop = headerDecibels(*stopLine);
      if (!ripple || !stop || !(*stop > *ripple)) {
        result.notChecked =
            "the header names no ripple and stop-band attenuation";
        return result;
      }
      options.ellipticRippleDb = *ripple;
      options.stopDb = *stop;
      result.response += ", ripple " + shortNumber(*ripple) +
                         " dB, stop band " + shortNumber(*stop) + " dB";
    }
  }
  result.options = std::move(options);
  return result;
}

NamedDesign namedDesign(const GeneralFileDesign& named) {
  NamedDesign result;
  if (!named.options) return result;
  const DesignRequest& options = *named.options;
  DesignOutcome outcome = generalDesign(
      options, static_cast<int>(std::lround(options.prototype.poleCount)));
  if (outcome.design) {
    result.designed = std::move(outcome.design);
    return result;
  }
  result.standIn = true;
  result.error = outcome.error;
  DesignRequest band = options;
  band.synthesized = SynthesizedResponse::kNone;
  band.prototype.response = PrototypeResponse::kButterworth;
  band.first.clear();
  band.prototype.leadingElement = kShuntCapacitorFirst;
  result.designed =
      generalDesign(band,
                    static_cast<int>(std::lround(options.prototype.poleCount)))
          .design;
  if (result.designed) {
    result.designed->design.responseName =
        std::string(named.response.substr(0, named.response.find(','))) + " ";
  }
  return result;
}

}  // namespace korvel
