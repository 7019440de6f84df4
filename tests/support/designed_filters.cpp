/*
 * Builds normalized Butterworth and Chebyshev prototypes and turns them into low-pass, high-pass
 * and band-pass filters with known element values. Each filter carries the same design twice: as a
 * circuit record in scaled units with its labels and sweep, and as a ladder in henries and farads.
 * A prototype has to be made first; the transformations copy it, keep its element order and node
 * numbers, and replace the values. checkFrequencies() then takes its test points from the finished
 * filter.
 */
#include "support/designed_filters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace korvel::testing {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Elements are counted from 1, so index 0 of the value arrays is not used by the loops here.
std::size_t at(int i) { return static_cast<std::size_t>(i); }
int poles(const DesignedFilter& f) {
  // The pole count is stored as a floating-point number; rounding keeps a value just below an
  // integer from losing a pole.
  return static_cast<int>(std::lround(f.design.poleCount));
}
// Series and shunt elements alternate. With leadingElement 1 the odd elements are series; with any
// other value the even ones are.
bool seriesAt(const DesignedFilter& f, int i) {
  const bool seriesFirst = f.design.leadingElement == 1;
  return (i % 2 == 1) == seriesFirst;
}

// Node numbers: a series element joins the running node to the next, a
// shunt element the running node to ground.
void numberNodes(DesignedFilter& f) {
  // Three poles, series first, give 1-2, 2-0, 2-3 and output node 3; shunt first gives 1-0, 1-2,
  // 2-0 and output node 2. Pole count and leading element must already be set in the design.
  float running = 1;
  for (int i = 1; i <= poles(f); ++i) {
    f.circuit.firstNode[at(i)] = running;
    if (seriesAt(f, i)) {
      f.circuit.secondNode[at(i)] = running + 1;
      running += 1;
    } else {
      f.circuit.secondNode[at(i)] = 0;
    }
  }
  f.outputNode = static_cast<int>(running);
}

void setLabels(CircuitRecord& c, const char* shuntKeyword,
               const char* seriesKeyword) {
  // Row 0 describes the shunt elements and row 1 the series elements.
  c.elementLabels[0][1] = shuntKeyword;
  c.elementLabels[1][1] = seriesKeyword;
  // Plain parts carry their letter as value prefix and SPICE letter.
  for (std::size_t row = 0; row < 2; ++row) {
    const std::string& keyword = c.elementLabels[row][1];
    // Resonator keywords have no single letter, so their rows keep what they had in these columns.
    if (keyword == "IND" || keyword == "CAP") {
      const std::string letter = keyword == "IND" ? "L" : "C";
      c.elementLabels[row][2] = letter + "=";
      c.elementLabels[row][5] = letter;
    }
  }
}

DesignedFilter prototypeFrom(const PrototypeValues& g, float n, float r,
                             float leading, bool butterworth) {
  DesignedFilter f;
  FilterDesign& d = f.design;
  d.poleCount = n;
  d.rSource = 1;
  d.normalizedLoad = r;
  d.prototypeValues = g;
  d.leadingElement = leading;
  // The response type changes only texts; the element values arrive ready in g.
  if (butterworth) {
    d.normalizedFrequencyNote =
        "Normalized 3 dB cutoff frequency Wc=1, fc=1/2/PI";
    d.cutoffLabel = "3 dB cut off frequency";
    d.lowerEdgeLabel = "Lower 3 dB frequency";
    d.upperEdgeLabel = "Upper 3 dB frequency";
    d.responseName = "Butterworth ";
  } else {
    d.normalizedFrequencyNote =
        "Normalized ripple band edge frequency Wc=1, fc=1/2/PI";
    d.cutoffLabel = "Ripple band edge frequency";
    d.lowerEdgeLabel = "Lower ripple band edge frequency";
    d.upperEdgeLabel = "Upper ripple band edge frequency";
    d.responseName = "Chebyshev ";
  }
  f.name = std::string(butterworth ? "Butterworth" : "Chebyshev") +
           " N=" + std::to_string(poles(f)) +
           (leading == 1 ? " series first" : " shunt first") +
           " r=" + std::to_string(r);

  CircuitRecord& c = f.circuit;
  c.circuitKind = 1;
  c.filterTitle = "Low Pass Filter";
  c.sourceResistance = 1;
  c.loadResistance = r;
  c.frequencyScale = 1;
  c.frequencyUnit = "HZ";
  c.inductanceScale = 1;
  c.inductanceUnit = "H";
  c.capacitanceScale = 1;
  c.capacitanceUnit = "F";
  // The band edge is 1/2π, about 0.159 Hz, and the sweep runs from about 0.01 to 2.5 times that.
  // The detail range ends at the edge.
  c.sweepStart = 0.00159155065f;
  c.sweepStop = 0.397887677f;
  c.sweepStep = 0.00795775373f;
  c.detailStart = c.sweepStart;
  c.detailStop = 0.159155071f;
  c.circuitFileName = "PROTO.CKT   ";
  c.spiceFileName = "PROTO.CIR  ";
  setLabels(c, "CAP", "IND");
  // Must come after the design fields are filled, because the numbering reads them through poles()
  // and seriesAt().
  numberNodes(f);
  f.ladder = lowpassLadder(g, poles(f), leading == 1);
  f.rSource = 1;
  f.rLoad = r;
  f.edgesHz = {1 / kTwoPi};
  return f;
}

// The fields every transformation sets alike.
DesignedFilter transformed(const DesignedFilter& prototype, float rSource,
                           const Units& u) {
  // Copying the prototype keeps its g values, pole count, leading element and node numbers, which
  // hold for every transformed filter.
  DesignedFilter f = prototype;
  CircuitRecord& c = f.circuit;
  c.sourceResistance = rSource;
  // The load keeps its ratio to the source: 50 ohms with a normalized load of 2 gives 100 ohms.
  c.loadResistance = rSource * prototype.design.normalizedLoad;
  c.frequencyScale = u.frequencyScale;
  c.frequencyUnit = u.frequencyUnit;
  c.inductanceScale = u.inductanceScale;
  c.inductanceUnit = u.inductanceUnit;
  c.capacitanceScale = u.capacitanceScale;
  c.capacitanceUnit = u.capacitanceUnit;
  // Read back from the record, so that the filter and its record agree on the terminations.
  f.rSource = c.sourceResistance;
  f.rLoad = c.loadResistance;
  f.frequencyScale = u.frequencyScale;
  // The callers append their own branches; without this the prototype's would stay in front of
  // them.
  f.ladder.clear();
  return f;
}

float inUnits(double hertz, float scale) {
  // Divides in double and rounds once at the end.
  return static_cast<float>(hertz / static_cast<double>(scale));
}

}  // namespace

DesignedFilter butterworthFilter(float n, float r, bool seriesFirst) {
  ButterworthPrototype p = butterworthPrototype(n, r);
  // Has to happen before prototypeFrom(), which uses the values for both the design and the
  // ladder.
  if (p.reverseOrder == 1) reverseValues(p.values, n);
  // seriesFirst counts only when the prototype leaves the choice open; otherwise the load decides
  // and the argument is ignored.
  const float leading = p.leadingElement == kUserChoosesLeadingElement
                            ? (seriesFirst ? 1.0f : 2.0f)
                            : p.leadingElement;
  return prototypeFrom(p.values, n, r, leading, true);
}

DesignedFilter chebyshevFilter(float n, float r, float rippleDb,
                               bool seriesFirst) {
  const PrototypeValues g = chebyshevValues(n, r, rippleFactor(rippleDb), 1);
  // As with Butterworth, the caller's wish applies only where the load resistance leaves both
  // forms possible.
  const float fromLoad = leadingElementForLoad(r);
  const float leading = fromLoad == kUserChoosesLeadingElement
                            ? (seriesFirst ? 1.0f : 2.0f)
                            : fromLoad;
  return prototypeFrom(g, n, r, leading, false);
}

DesignedFilter lowpassFilter(const DesignedFilter& prototype, float rSource,
                             float cutoffHz, const Units& u) {
  DesignedFilter f = transformed(prototype, rSource, u);
  CircuitRecord& c = f.circuit;
  const double w = kTwoPi * cutoffHz;
  for (int i = 1; i <= poles(f); ++i) {
    const double g = f.design.prototypeValues[at(i)];
    LadderBranch b;
    b.series = seriesAt(f, i);
    if (b.series) {
      // For g = 2, 50 ohms and 1 MHz, w is about 6.28e6, so a series element gets 15.9 uH and a
      // shunt element 6.37 nF.
      b.inductance = g * rSource / w;
      // The record takes the value in its display unit, while the ladder keeps henries.
      c.lowpassValues[at(i)] = b.inductance / u.inductanceScale;
    } else {
      b.capacitance = g / (rSource * w);
      c.lowpassValues[at(i)] = b.capacitance / u.capacitanceScale;
    }
    f.ladder.push_back(b);
  }
  c.circuitKind = 2;
  c.filterTitle = "Low Pass Filter";
  c.cutoffFrequency = cutoffHz;
  c.sweepStart =
      inUnits(0.1f * static_cast<double>(cutoffHz), u.frequencyScale);
  c.sweepStop = inUnits(2.5 * cutoffHz, u.frequencyScale);
  // Forty equal steps between the stored limits. A cutoff of 1 GHz in GHz units gives 0.1 to 2.5
  // in steps of 0.06.
  c.sweepStep = (c.sweepStop - c.sweepStart) / 40;
  c.detailStart = c.sweepStart;
  c.detailStop = inUnits(cutoffHz, u.frequencyScale);
  c.circuitFileName = "LOWPASS.CKT ";
  c.spiceFileName = "LOWPASS.CIR ";
  setLabels(c, "CAP", "IND");
  f.edgesHz = {cutoffHz};
  f.name = "lowpass of " + prototype.name;
  return f;
}

DesignedFilter highpassFilter(const DesignedFilter& prototype, float rSource,
                              float cutoffHz, const Units& u) {
  DesignedFilter f = transformed(prototype, rSource, u);
  CircuitRecord& c = f.circuit;
  const double w = kTwoPi * cutoffHz;
  for (int i = 1; i <= poles(f); ++i) {
    const double g = f.design.prototypeValues[at(i)];
    LadderBranch b;
    b.series = seriesAt(f, i);
    if (b.series) {
      // The transformation swaps the kinds: a series inductor becomes a capacitor and a shunt
      // capacitor an inductor. With g = 2, 50 ohms and 1 MHz, these are 1.59 nF and 3.98 uH. g
      // must not be zero, since it divides.
      b.capacitance = 1 / (rSource * w * g);
      c.highpassValues[at(i)] = b.capacitance / u.capacitanceScale;
    } else {
      b.inductance = rSource / (w * g);
      c.highpassValues[at(i)] = b.inductance / u.inductanceScale;
    }
    f.ladder.push_back(b);
  }
  c.circuitKind = 3;
  c.filterTitle = "High Pass Filter";
  c.cutoffFrequency = cutoffHz;
  c.sweepStart =
      inUnits(0.1f * static_cast<double>(cutoffHz), u.frequencyScale);
  c.sweepStop = inUnits(2.0 * cutoffHz, u.frequencyScale);
  c.sweepStep = (c.sweepStop - c.sweepStart) / 40;
  // The passband lies above the cutoff, so the detail range runs from the edge to the end of the
  // sweep.
  c.detailStart = inUnits(cutoffHz, u.frequencyScale);
  c.detailStop = c.sweepStop;
  c.circuitFileName = "HIGHPASS.CKT";
  c.spiceFileName = "HIGHPASS.CIR";
  // The keywords are the reverse of the low-pass ones, matching the swapped element kinds.
  setLabels(c, "IND", "CAP");
  f.edgesHz = {cutoffHz};
  f.name = "highpass of " + prototype.name;
  return f;
}

DesignedFilter bandpassFilter(const DesignedFilter& prototype, float rSource,
                              float lowerHz, float upperHz, const Units& u) {
  DesignedFilter f = transformed(prototype, rSource, u);
  CircuitRecord& c = f.circuit;
  // The centre is the geometric mean: edges of 1 and 4 GHz give 2 GHz, not 2.5.
  const double centre = std::sqrt(static_cast<double>(lowerHz) * upperHz);
  const double w0 = kTwoPi * centre;
  const double dw = kTwoPi * (static_cast<double>(upperHz) - lowerHz);
  for (int i = 1; i <= poles(f); ++i) {
    const double g = f.design.prototypeValues[at(i)];
    LadderBranch b;
    b.series = seriesAt(f, i);
    if (b.series) {  // series L-C in the line
      // In both branches L times C equals 1/w0², so every resonator is tuned to the centre. The
      // bandwidth sets only the ratio of L to C.
      b.inductance = g * rSource / dw;
      b.capacitance = dw / (g * rSource * w0 * w0);
    } else {  // parallel L-C to ground
      b.resonatorParallel = true;
      b.inductance = rSource * dw / (g * w0 * w0);
      b.capacitance = g / (rSource * dw);
    }
    c.bandpassInductance[at(i)] = b.inductance / u.inductanceScale;
    c.bandpassCapacitance[at(i)] = b.capacitance / u.capacitanceScale;
    f.ladder.push_back(b);
  }
  c.circuitKind = 4;
  c.filterTitle = "Band Pass Filter";
  c.cutoffFrequency = static_cast<float>(centre);
  c.lowerEdgeFrequency = lowerHz;
  c.upperEdgeFrequency = upperHz;
  // Taken from the record, so the sweep follows the centre frequency as stored there.
  const double f0 = c.cutoffFrequency;
  const double bw = static_cast<double>(upperHz) - lowerHz;
  // The lower limit keeps a wide band from starting at a negative frequency. With edges of 1 and 4
  // GHz, f0 - 2·bw is -4 GHz, so the sweep starts at 0.2 GHz and stops at 8 GHz.
  c.sweepStart = inUnits(std::max(f0 - 2 * bw, 0.1 * f0), u.frequencyScale);
  c.sweepStop = inUnits(f0 + 2 * bw, u.frequencyScale);
  c.sweepStep = (c.sweepStop - c.sweepStart) / 40;
  c.detailStart = inUnits(lowerHz, u.frequencyScale);
  c.detailStop = inUnits(upperHz, u.frequencyScale);
  c.circuitFileName = "BANDPASS.CKT";
  c.spiceFileName = "BANDPASS.CIR";
  // Set directly because the parallel pair needs two keywords, PLC and PRLC, whereas setLabels()
  // writes just one per row.
  c.elementLabels[0][1] = "PLC";
  c.elementLabels[0][9] = "PRLC";
  c.elementLabels[1][1] = "SLC";
  c.elementLabels[1][9] = "SLC";
  f.edgesHz = {lowerHz, upperHz};
  f.name = "bandpass of " + prototype.name;
  return f;
}

// Returns evenly spaced points over the sweep in hertz, both ends included, followed by the band
// edges.
std::vector<double> checkFrequencies(const DesignedFilter& filter, int count) {
  const double scale = filter.circuit.frequencyScale;
  const double start = filter.circuit.sweepStart * scale;
  const double stop = filter.circuit.sweepStop * scale;
  std::vector<double> hertz;
  for (int k = 0; k < count; ++k) {
    // count should be at least 2, since the spacing divides by count - 1. Five points from 0.1 to
    // 2.5 GHz lie 0.6 GHz apart.
    hertz.push_back(start + (stop - start) * k / (count - 1));
  }
  // The edges go at the end, so the list is not in ascending order, and an edge may repeat a grid
  // point.
  hertz.insert(hertz.end(), filter.edgesHz.begin(), filter.edgesHz.end());
  return hertz;
}

}  // namespace korvel::testing
