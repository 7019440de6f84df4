#include "core/check/general_header.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "core/circuit/written_numbers.h"
#include "core/ladder/standard_values.h"
#include "core/prototype/prototypes.h"
#include "core/transform/transformations.h"

namespace korvel {
namespace {

std::string trimmedText(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// A number of the header in the fewest digits that read back as it, as
// the header wrote it: 0.5 -> "0.5", 0.1 -> "0.1".
std::string shortNumber(double value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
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

// The filter the title names: "Elliptic Band Pass Filter" -> the
// bandpass and "Elliptic".
struct HeaderTitle {
  BandTransformation transformation;
  std::string response;
};
std::optional<HeaderTitle> headerTitle(const std::string& title) {
  struct KindTitle {
    const char* title;
    BandTransformation transformation;
  } constexpr kTitles[] = {{"Low Pass Filter", BandTransformation::kLowpass},
                           {"High Pass Filter", BandTransformation::kHighpass},
                           {"Band Pass Filter", BandTransformation::kBandpass},
                           {"Band Stop Filter", BandTransformation::kBandstop}};
  std::optional<HeaderTitle> named;
  for (const KindTitle& kind : kTitles) {
    if (title.ends_with(kind.title)) {
      named =
          HeaderTitle{kind.transformation,
                      trimmedText(title.substr(
                          0, title.size() - std::string(kind.title).size()))};
    }
  }
  return named;
}

// The synthesized response a title names, or kNone.
SynthesizedResponse synthesizedNamed(const std::string& response) {
  if (response == "Bessel") return SynthesizedResponse::kBessel;
  if (response == "Gaussian") return SynthesizedResponse::kGaussian;
  if (response == "Legendre") return SynthesizedResponse::kLegendre;
  if (response == "Elliptic") return SynthesizedResponse::kElliptic;
  return SynthesizedResponse::kNone;
}

// The pole count (line 2, "N= 5 ") and the band (lines 3 and 4, or a
// prototype's "Normalized ..." line) into `options`, with the label of the
// cut-off or lower edge in `cutoffLabel`; what the header lacks, or empty.
std::string readPolesAndBand(const std::vector<std::string>& lines,
                             BandTransformation transformation,
                             DesignRequest& options, std::string& cutoffLabel) {
  const std::string& count = lines[1];
  const std::optional<double> n =
      count.starts_with("N=") ? readWrittenNumber(trimmedText(count.substr(2)))
                              : std::nullopt;
  if (!n || !(*n >= 2 && *n <= 20) || *n != std::floor(*n)) {
    return "the header names no pole count from 2 to 20";
  }
  options.prototype.poleCount = static_cast<float>(*n);
  const bool prototype = transformation == BandTransformation::kLowpass &&
                         lines[2].starts_with("Normalized");
  options.transformation =
      prototype ? BandTransformation::kNone : transformation;
  if (prototype) return "";
  const bool band = transformation == BandTransformation::kBandpass ||
                    transformation == BandTransformation::kBandstop;
  const std::optional<double> first = headerHertz(lines[2]);
  const std::optional<double> second =
      band && lines.size() > 3 ? headerHertz(lines[3]) : std::nullopt;
  if (!first || (band && !second)) {
    return "the header names no frequencies of its band";
  }
  // A band KORVEL could not have designed (1E-100 GHZ, 1E99 MHZ) is no
  // design to check against.
  for (const std::optional<double>& hertz : {first, second}) {
    if (hertz && !(*hertz >= static_cast<double>(kLowestFrequency) &&
                   *hertz <= static_cast<double>(kHighestFrequency))) {
      return "the header names a frequency of its band outside 0.001 Hz to "
             "1E12 Hz";
    }
  }
  cutoffLabel = lines[2].substr(0, lines[2].find('='));
  if (band) {
    options.lowerEdge = static_cast<float>(*first);
    options.upperEdge = static_cast<float>(*second);
  } else {
    options.cutoff = static_cast<float>(*first);
  }
  return "";
}

// The screens' responses: Butterworth, or Chebyshev where the header names
// its ripple; a Chebyshev header without it and a typed-in one are the
// Butterworth design of their band, not checked. The leading element from
// the file where the terminations leave it open.
void nameScreensResponse(const std::string& response,
                         std::optional<double> ripple, bool mentionsRipple,
                         bool seriesFirst, DesignRequest& options,
                         GeneralFileDesign& result) {
  PrototypeRequest& request = options.prototype;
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
                        ", ripple " + shortNumber(*ripple) + " dB";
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
}

// A synthesized response in the file's form; an elliptic one with the
// ripple and the least stop-band attenuation its header names. What the
// header lacks, or empty.
std::string nameSynthesizedResponse(const std::vector<std::string>& lines,
                                    const std::string& response,
                                    std::optional<double> ripple,
                                    bool seriesFirst, DesignRequest& options,
                                    GeneralFileDesign& result) {
  options.first = seriesFirst ? "series" : "shunt";
  result.response = trimmedText(response);
  if (options.synthesized != SynthesizedResponse::kElliptic) return "";
  const std::string* stopLine = lineStarting(lines, "Stop band attenuation=");
  std::optional<double> stop;
  if (stopLine != nullptr) stop = headerDecibels(*stopLine);
  if (!ripple || !stop || !(*stop > *ripple)) {
    return "the header names no ripple and stop-band attenuation";
  }
  options.ellipticRippleDb = *ripple;
  options.stopDb = *stop;
  result.response += ", ripple " + shortNumber(*ripple) + " dB, stop band " +
                     shortNumber(*stop) + " dB";
  return "";
}

// The build the header's lines name after the design's (builtFileHeader):
// the series of standard values, the Q of each kind of part and where
// they hold. Nothing is built where none is named.
void readBuild(const std::vector<std::string>& lines, BuiltRequest& built) {
  const auto after = [&lines](const std::string& label) {
    const std::string* line = lineStarting(lines, label);
    return line != nullptr
               ? std::optional(trimmedText(line->substr(label.size())))
               : std::nullopt;
  };
  if (const auto series = after("Standard values=")) {
    built.series = seriesNamed(*series);
  }
  const auto q = [&after](const std::string& label) -> std::optional<double> {
    const auto text = after(label);
    if (!text) return std::nullopt;
    const std::optional<double> value = readWrittenNumber(*text);
    if (!value || !(*value > 0)) return std::nullopt;
    return value;
  };
  built.inductorQ = q("Inductor Q=");
  built.capacitorQ = q("Capacitor Q=");
  if (const std::string* line = lineStarting(lines, "Q frequency=")) {
    built.qAtHertz = headerHertz(*line);
  }
}

// The coupled-resonator form and resonator part the header names
// ("Coupled resonators= top-C", "Resonator inductance=    1.0000 uH"), or
// nothing.
std::optional<DesignRequest::Coupled> coupledNamed(
    const std::vector<std::string>& lines) {
  const std::string* form = lineStarting(lines, "Coupled resonators=");
  if (form == nullptr) return std::nullopt;
  DesignRequest::Coupled coupled;
  const std::string name = trimmedText(form->substr(form->find('=') + 1));
  bool known = false;
  for (const CoupledForm each :
       {CoupledForm::kTopC, CoupledForm::kTopL, CoupledForm::kShuntC}) {
    if (name == coupledFormName(each)) {
      coupled.form = each;
      known = true;
    }
  }
  if (!known) return std::nullopt;
  const bool inductor = resonatorIsInductor(coupled.form);
  const std::string* part = lineStarting(
      lines, inductor ? "Resonator inductance=" : "Resonator capacitance=");
  if (part == nullptr) return coupled;
  const std::string rest = trimmedText(part->substr(part->find('=') + 1));
  const std::size_t blank = rest.rfind(' ');
  if (blank == std::string::npos) return coupled;
  const std::optional<double> value =
      readWrittenNumber(trimmedText(rest.substr(0, blank)));
  const double unit = unitMultiplier(trimmedText(rest.substr(blank + 1)));
  if (value && *value > 0 && unit > 0) {
    (inductor ? coupled.inductor : coupled.capacitor) = *value * unit;
  }
  return coupled;
}

}  // namespace

GeneralFileDesign generalFileDesign(const LadderFileReading& reading,
                                    bool screensToo) {
  GeneralFileDesign result;
  const std::vector<std::string>& lines = reading.header.titleLines;
  if (lines.size() < 3) return result;
  const std::optional<HeaderTitle> title = headerTitle(lines[0]);
  if (!title) return result;
  DesignRequest options;
  options.synthesized = synthesizedNamed(title->response);
  options.coupled = coupledNamed(lines);
  if (options.synthesized == SynthesizedResponse::kNone &&
      title->transformation != BandTransformation::kBandstop &&
      !options.coupled && !screensToo) {
    return result;  // a screens' design: the record's check
  }
  result.general = true;

  // The pole count, the band and the prototype's own lines.
  std::string cutoffLabel;
  result.notChecked =
      readPolesAndBand(lines, title->transformation, options, cutoffLabel);
  if (!result.notChecked.empty()) return result;
  const bool prototype = options.transformation == BandTransformation::kNone;
  const bool mentionsRipple =
      cutoffLabel.find("ipple") != std::string::npos ||
      (prototype && lines[2].find("ipple") != std::string::npos);
  const std::string* rippleLine = lineStarting(lines, "Passband ripple=");
  std::optional<double> ripple;
  if (rippleLine != nullptr) ripple = headerDecibels(*rippleLine);

  // The terminations and the form from the file.
  options.prototype.rSource = static_cast<float>(reading.ladder.rSource);
  options.prototype.rLoad = static_cast<float>(reading.ladder.rLoad);
  const bool seriesFirst =
      !reading.ladder.branches.empty() && reading.ladder.branches[0].series;

  if (options.synthesized == SynthesizedResponse::kNone) {
    nameScreensResponse(title->response, ripple, mentionsRipple, seriesFirst,
                        options, result);
  } else {
    result.notChecked = nameSynthesizedResponse(lines, title->response, ripple,
                                                seriesFirst, options, result);
    if (!result.notChecked.empty()) return result;
  }
  readBuild(lines, options.built);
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
