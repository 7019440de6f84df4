#include "core/transform/transformations.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "core/prototype/prototypes.h"

namespace korvel {
namespace {

using Wide = long double;

constexpr float kMaxComponents = 30;

// Frequency bounds, compared as singles.
constexpr float kGhzAbove = 999000000.0f;
constexpr float kMhzAbove = 999000.0f;
constexpr float kKhzAbove = 999.0f;

// Inductance and capacitance bounds: the single-precision values of the
// decade bounds and of 1.001 times them.
constexpr float kNano = 1E-9f;
constexpr float kMicro = 1E-6f;
constexpr float kMilli = 1E-3f;
constexpr float kPico = 1E-12f;
constexpr float kNanoGap = 1.001E-9f;
constexpr float kMicroGap = 1.001E-6f;
constexpr float kMilliGap = 1.001E-3f;

constexpr float kTenth = 0.1f;

Wide wide(float value) { return static_cast<Wide>(value); }
Wide wide(double value) { return static_cast<Wide>(value); }

// A component value computed in extended precision, stored as a double.
// Extended precision keeps the products and quotients of extreme designs
// (typed-in g of 1E300, 1 mHz cut-offs) from overflowing or underflowing on
// the way; a result beyond the double range is stored as the largest
// double, so a table never shows an infinite value.
double stored(Wide value) {
  constexpr Wide kMax = std::numeric_limits<double>::max();
  if (value > kMax) return std::numeric_limits<double>::max();
  if (value < -kMax) return -std::numeric_limits<double>::max();
  return static_cast<double>(value);
}

// A value in henries or farads divided by its display scale, in double.
double scaled(double value, float scale) {
  return stored(wide(value) / wide(scale));
}

// The number of components, within the record's 30 slots.
float componentCount(const FilterDesign& design) {
  return std::clamp(design.poleCount, 0.0f, kMaxComponents);
}

UnitPair frequencyPair(const CircuitRecord& record) {
  return {record.frequencyScale, record.frequencyUnit};
}
UnitPair inductancePair(const CircuitRecord& record) {
  return {record.inductanceScale, record.inductanceUnit};
}
UnitPair capacitancePair(const CircuitRecord& record) {
  return {record.capacitanceScale, record.capacitanceUnit};
}

void setUnits(CircuitRecord& record, const UnitPair& frequency,
              const UnitPair& inductance, const UnitPair& capacitance) {
  record.frequencyScale = frequency.scale;
  record.frequencyUnit = frequency.unit;
  record.inductanceScale = inductance.scale;
  record.inductanceUnit = inductance.unit;
  record.capacitanceScale = capacitance.scale;
  record.capacitanceUnit = capacitance.unit;
}

void setNodes(CircuitRecord& record, const FilterDesign& design) {
  const float n = componentCount(design);
  const LadderNodes nodes = ladderNodes(design.leadingElement, n);
  for (float i = 1; i <= n; i += 1) {
    record.firstNode[slot(i)] = nodes.firstNode[slot(i)];
    record.secondNode[slot(i)] = nodes.secondNode[slot(i)];
  }
}

void setLabels(CircuitRecord& record, int orientation, const char* keyword,
               const char* prefix, const char* spiceLetter) {
  auto& labels = record.elementLabels[static_cast<std::size_t>(orientation)];
  labels[1] = keyword;
  labels[2] = prefix;
  labels[5] = spiceLetter;
}

// The fields every transformation sets alike.
void setCommon(CircuitRecord& record, const FilterDesign& design,
               const char* title, float kind, const char* circuitFile,
               const char* spiceFile) {
  record.sourceResistance = design.rSource;
  record.loadResistance = design.rLoad;
  record.filterTitle = title;
  record.circuitKind = kind;
  record.circuitFileName = circuitFile;
  record.spiceFileName = spiceFile;
}

// A frequency in Hz in the displayed unit, as a single: 1E9 Hz in GHZ -> 1.
float inUnit(double hertz, float scale) {
  return static_cast<float>(hertz / static_cast<double>(scale));
}

float sweepStep(const CircuitRecord& record) {
  return static_cast<float>((static_cast<double>(record.sweepStop) -
                             static_cast<double>(record.sweepStart)) /
                            40.0);
}

// The inductance of the first inductor and the capacitance of the first
// capacitor of a lowpass or highpass ladder: elements 1 and 2 in the order
// their kinds give.
struct FirstValues {
  double inductance = 0;
  double capacitance = 0;
};
FirstValues firstValues(const ComponentValues& values, bool inductorFirst) {
  return inductorFirst ? FirstValues{values[1], values[2]}
                       : FirstValues{values[2], values[1]};
}

// A pair that a transformation chose before, as opposed to the base unit
// ("H", "F") a prototype leaves.
bool isRealUnit(const UnitPair& pair,
                std::initializer_list<std::string_view> units) {
  return std::find(units.begin(), units.end(), pair.unit) != units.end();
}

// What a lowpass and a highpass share: the cut-off and its frequency unit,
// the units from the ladder's first inductor and first capacitor (the pair
// in force where they choose none), every value scaled into them in
// `column`, the element labels and the nodes. A lowpass has its inductors
// in the series branches (`seriesInductors`), a highpass in the shunt
// branches. Returns the frequency unit.
UnitPair setPlainComponents(CircuitRecord& record, const FilterDesign& design,
                            float cutoff, const ComponentValues& values,
                            bool seriesInductors,
                            ComponentValues CircuitRecord::*column) {
  // The pairs in force are still the record's own until setUnits.
  record.cutoffFrequency = cutoff;
  const UnitPair frequency = chooseFrequencyUnit(cutoff, frequencyPair(record));
  const bool inductorFirst =
      (design.leadingElement == kSeriesInductorFirst) == seriesInductors;
  const FirstValues first = firstValues(values, inductorFirst);
  const UnitPair inductance =
      chooseInductanceUnit(first.inductance, inductancePair(record));
  const UnitPair capacitance =
      chooseCapacitanceUnit(first.capacitance, capacitancePair(record));
  setUnits(record, frequency, inductance, capacitance);

  const float n = componentCount(design);
  for (float i = 1; i <= n; i += 1) {
    const std::size_t k = slot(i);
    const bool inductor =
        isSeriesElement(design.leadingElement, k) == seriesInductors;
    (record.*column)[k] =
        scaled(values[k], inductor ? inductance.scale : capacitance.scale);
  }
  const std::size_t inductorRow = seriesInductors ? 1 : 0;
  setLabels(record, static_cast<int>(inductorRow), "IND", "L=", "L");
  setLabels(record, static_cast<int>(1 - inductorRow), "CAP", "C=", "C");
  setNodes(record, design);
  return frequency;
}

}  // namespace

UnitPair chooseFrequencyUnit(float f, const UnitPair& inForce) {
  // Later tests replace earlier hits: 999.5 Hz passes the kHz test and then
  // the Hz test.
  UnitPair pair = inForce;
  if (f > kGhzAbove) pair = {1E9f, "GHZ"};
  if (f > kMhzAbove && f < 1E9f) pair = {1E6f, "MHZ"};
  if (f > kKhzAbove && f < 1E6f) pair = {1E3f, "KHZ"};
  if (f > 0 && f < 1000.0f) pair = {1.0f, "HZ"};
  return pair;
}

UnitPair chooseInductanceUnit(double x, const UnitPair& inForce) {
  if (x < static_cast<double>(kMicro)) return {kNano, "nH"};
  if (x > static_cast<double>(kMicroGap) && x < static_cast<double>(kMilli)) {
    return {kMicro, "uH"};
  }
  if (x > static_cast<double>(kMilliGap) && x < 1.0) return {kMilli, "mH"};
  if (isRealUnit(inForce, {"nH", "uH", "mH"})) return inForce;
  // No range applies and henries are in force: the value's own decade.
  if (x >= static_cast<double>(kMilli)) return {kMilli, "mH"};
  if (x >= static_cast<double>(kMicro)) return {kMicro, "uH"};
  return inForce;  // not a number
}

UnitPair chooseCapacitanceUnit(double y, const UnitPair& inForce) {
  if (y < static_cast<double>(kNano)) return {kPico, "pF"};
  if (y > static_cast<double>(kNanoGap) && y < static_cast<double>(kMicro)) {
    return {kNano, "nF"};
  }
  if (y > static_cast<double>(kMicroGap) && y < static_cast<double>(kMilli)) {
    return {kMicro, "uF"};
  }
  if (y > static_cast<double>(kMilliGap) && y < 1.0) return {kMilli, "mF"};
  if (isRealUnit(inForce, {"pF", "nF", "uF", "mF"})) return inForce;
  // No range applies and farads are in force: the value's own decade.
  if (y >= static_cast<double>(kMilli)) return {kMilli, "mF"};
  if (y >= static_cast<double>(kMicro)) return {kMicro, "uF"};
  if (y >= static_cast<double>(kNano)) return {kNano, "nF"};
  return inForce;  // not a number
}

bool isSeriesElement(float leadingElement, std::size_t k) {
  const bool odd = k % 2 == 1;
  return leadingElement == kSeriesInductorFirst ? odd : !odd;
}

ComponentValues lowpassElementValues(const FilterDesign& design, float cutoff) {
  ComponentValues values{};
  const Wide r = wide(design.rSource);
  const Wide fc = wide(cutoff);
  const Wide twoPi = wide(kTwoPi);
  const float n = componentCount(design);
  for (float i = 1; i <= n; i += 1) {
    const std::size_t k = slot(i);
    const Wide g = wide(design.prototypeValues[k]);
    values[k] = isSeriesElement(design.leadingElement, k)
                    ? stored((g * r) / (fc * twoPi))
                    : stored(g / ((r * fc) * twoPi));
  }
  return values;
}

ComponentValues highpassElementValues(const FilterDesign& design,
                                      float cutoff) {
  ComponentValues values{};
  const Wide r = wide(design.rSource);
  const Wide fc = wide(cutoff);
  const Wide twoPi = wide(kTwoPi);
  const float n = componentCount(design);
  for (float i = 1; i <= n; i += 1) {
    const std::size_t k = slot(i);
    const Wide g = wide(design.prototypeValues[k]);
    values[k] = isSeriesElement(design.leadingElement, k)
                    ? stored((1 / ((r * twoPi) * fc)) / g)
                    : stored((r / (twoPi * fc)) / g);
  }
  return values;
}

BandpassResonators bandpassResonators(const FilterDesign& design,
                                      float lowerEdge, float upperEdge) {
  BandpassResonators resonators;
  const Wide r = wide(design.rSource);
  const Wide twoPi = wide(kTwoPi);
  const Wide bw = wide(static_cast<float>(static_cast<double>(upperEdge) -
                                          static_cast<double>(lowerEdge)));
  const Wide omega = twoPi * wide(centreFrequencyExact(lowerEdge, upperEdge));
  const Wide w = omega * omega;
  const float n = componentCount(design);
  for (float i = 1; i <= n; i += 1) {
    const std::size_t k = slot(i);
    const Wide g = wide(design.prototypeValues[k]);
    if (isSeriesElement(design.leadingElement, k)) {
      resonators.inductance[k] = stored((r * g) / (bw * twoPi));
      resonators.capacitance[k] = stored((bw * twoPi) / ((g * r) * w));
    } else {
      resonators.inductance[k] = stored(((r * twoPi) * bw) / (g * w));
      resonators.capacitance[k] = stored(g / ((bw * r) * twoPi));
    }
  }
  return resonators;
}

CircuitRecord lowpassCircuit(const FilterDesign& design, float cutoff,
                             const CircuitRecord& before) {
  CircuitRecord record = before;
  const UnitPair frequency = setPlainComponents(
      record, design, cutoff, lowpassElementValues(design, cutoff), true,
      &CircuitRecord::lowpassValues);
  setCommon(record, design, "Low Pass Filter", 2, "LOWPASS.CKT ",
            "LOWPASS.CIR ");
  const double fc = static_cast<double>(cutoff);
  record.sweepStart = inUnit(static_cast<double>(kTenth) * fc, frequency.scale);
  record.sweepStop = inUnit(2.5 * fc, frequency.scale);
  record.sweepStep = sweepStep(record);
  record.detailStart = record.sweepStart;
  record.detailStop = inUnit(fc, frequency.scale);
  return record;
}

CircuitRecord highpassCircuit(const FilterDesign& design, float cutoff,
                              const CircuitRecord& before) {
  CircuitRecord record = before;
  const UnitPair frequency = setPlainComponents(
      record, design, cutoff, highpassElementValues(design, cutoff), false,
      &CircuitRecord::highpassValues);
  setCommon(record, design, "High Pass Filter", 3, "HIGHPASS.CKT",
            "HIGHPASS.CIR");
  const double fc = static_cast<double>(cutoff);
  record.sweepStart = inUnit(static_cast<double>(kTenth) * fc, frequency.scale);
  record.sweepStop = inUnit(2.0 * fc, frequency.scale);
  record.sweepStep = sweepStep(record);
  record.detailStart = inUnit(fc, frequency.scale);
  record.detailStop = record.sweepStop;
  return record;
}

CircuitRecord bandpassCircuit(const FilterDesign& design, float lowerEdge,
                              float upperEdge, const CircuitRecord& before) {
  CircuitRecord record = before;
  record.lowerEdgeFrequency = lowerEdge;
  record.upperEdgeFrequency = upperEdge;
  const float centre =
      static_cast<float>(centreFrequencyExact(lowerEdge, upperEdge));
  record.cutoffFrequency = centre;
  const UnitPair frequency = chooseFrequencyUnit(centre, frequencyPair(before));
  const float bandWidth = static_cast<float>(static_cast<double>(upperEdge) -
                                             static_cast<double>(lowerEdge));

  const BandpassResonators resonators =
      bandpassResonators(design, lowerEdge, upperEdge);
  const UnitPair inductance =
      chooseInductanceUnit(resonators.inductance[1], inductancePair(before));
  const UnitPair capacitance =
      chooseCapacitanceUnit(resonators.capacitance[1], capacitancePair(before));
  setUnits(record, frequency, inductance, capacitance);

  const float n = componentCount(design);
  for (float i = 1; i <= n; i += 1) {
    const std::size_t k = slot(i);
    record.bandpassInductance[k] =
        scaled(resonators.inductance[k], inductance.scale);
    record.bandpassCapacitance[k] =
        scaled(resonators.capacitance[k], capacitance.scale);
  }
  auto& shunt = record.elementLabels[0];
  auto& series = record.elementLabels[1];
  shunt[1] = "PLC";
  shunt[9] = "PRLC";
  series[1] = "SLC";
  series[9] = "SLC";
  setNodes(record, design);

  setCommon(record, design, "Band Pass Filter", 4, "BANDPASS.CKT",
            "BANDPASS.CIR");
  const double f0 = static_cast<double>(centre);
  const double bw = static_cast<double>(bandWidth);
  // Two bandwidths below the centre, but never below a tenth of it; each
  // step is stored as a single.
  record.sweepStart = static_cast<float>(f0 - 2.0 * bw);
  const double tenth = static_cast<double>(kTenth) * f0;
  if (tenth > static_cast<double>(record.sweepStart)) {
    record.sweepStart = static_cast<float>(tenth);
  }
  record.sweepStart =
      inUnit(static_cast<double>(record.sweepStart), frequency.scale);
  record.sweepStop = inUnit(2.0 * bw + f0, frequency.scale);
  record.sweepStep = sweepStep(record);
  record.detailStart = inUnit(static_cast<double>(lowerEdge), frequency.scale);
  record.detailStop = inUnit(static_cast<double>(upperEdge), frequency.scale);
  return record;
}

}  // namespace korvel
