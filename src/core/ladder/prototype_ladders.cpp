#include "core/ladder/prototype_ladders.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <string>
#include <utility>

#include "core/prototype/prototypes.h"
#include "core/transform/transformations.h"

namespace korvel {
namespace {

// Full-precision 2 pi: these ladders are not the screens' records.
constexpr double kFullTwoPi = 2 * std::numbers::pi;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The angular quantities of a band, rad/s: the cut-off, or the width and
// the squared centre.
struct Angular {
  double cutoff = 0;         // wc
  double width = 0;          // B = w2 - w1
  double centreSquared = 0;  // w0^2 = w1 w2
};

Angular angularOf(const FrequencyBand& band) {
  Angular a;
  a.cutoff = kFullTwoPi * band.cutoffHz;
  // The width from the edges' difference in hertz, exact for edges within
  // a factor of two of each other, so a narrow band keeps its digits.
  a.width = kFullTwoPi * (band.upperHz - band.lowerHz);
  a.centreSquared = (kFullTwoPi * band.lowerHz) * (kFullTwoPi * band.upperHz);
  return a;
}

// The names of the parts one prototype element becomes.
struct ImageNames {
  std::string inductor;
  std::string capacitor;
};

// The network a prototype inductor (or capacitor) of value g becomes.
Network elementImage(bool inductor, double g, const FrequencyBand& band,
                     const Angular& a, double r, const ImageNames& names) {
  const auto l = [&](double henries) {
    return partNetwork(PartKind::kInductor, henries, names.inductor);
  };
  const auto c = [&](double farads) {
    return partNetwork(PartKind::kCapacitor, farads, names.capacitor);
  };
  switch (band.transformation) {
    case Transformation::kLowpass:
      return inductor ? l(g * r / a.cutoff) : c(g / (r * a.cutoff));
    case Transformation::kHighpass:
      return inductor ? c(1 / (g * r * a.cutoff)) : l(r / (g * a.cutoff));
    case Transformation::kBandpass:
      if (inductor) {
        return seriesNetwork(
            {l(g * r / a.width), c(a.width / (g * r * a.centreSquared))});
      }
      return parallelNetwork(
          {l(r * a.width / (g * a.centreSquared)), c(g / (r * a.width))});
    case Transformation::kBandstop:
      if (inductor) {
        return parallelNetwork(
            {l(g * r * a.width / a.centreSquared), c(1 / (g * r * a.width))});
      }
      return seriesNetwork(
          {l(r / (g * a.width)), c(g * a.width / (r * a.centreSquared))});
  }
  return {};
}

// The join of two networks, a member already joined the same way spliced
// in: parallel(parallel(L, C), series(L, C)) -> parallel(L, C, series(L, C)).
Network joined(Join join, Network first, Network second) {
  Network result;
  result.join = join;
  for (Network* member : {&first, &second}) {
    if (member->join == join) {
      for (Network& inner : member->members) {
        result.members.push_back(std::move(inner));
      }
    } else {
      result.members.push_back(std::move(*member));
    }
  }
  return result;
}

// The network of the prototype branch at `position`.
Network branchImage(const PrototypeBranch& branch, int position,
                    const FrequencyBand& band, const Angular& a, double r) {
  const std::string k = std::to_string(position);
  const bool hasL = branch.inductance != 0;
  const bool hasC = branch.capacitance != 0;
  if (hasL != hasC) {
    const ImageNames names{"L" + k, "C" + k};
    return hasL ? elementImage(true, branch.inductance, band, a, r, names)
                : elementImage(false, branch.capacitance, band, a, r, names);
  }
  // Both: under bandpass and bandstop each element brings an L and a C, so
  // the arm's parts are told apart by the element they come from.
  const bool twoOfEach = band.transformation == Transformation::kBandpass ||
                         band.transformation == Transformation::kBandstop;
  const ImageNames fromL = twoOfEach ? ImageNames{"L" + k + "a", "C" + k + "a"}
                                     : ImageNames{"L" + k, "C" + k};
  const ImageNames fromC = twoOfEach ? ImageNames{"L" + k + "b", "C" + k + "b"}
                                     : ImageNames{"L" + k, "C" + k};
  // A series arm's tank is L parallel C, a shunt arm's L in series with C.
  return joined(branch.series ? Join::kParallel : Join::kSeries,
                elementImage(true, branch.inductance, band, a, r, fromL),
                elementImage(false, branch.capacitance, band, a, r, fromC));
}

}  // namespace

FrequencyBand lowpassTransformation(double cutoffHz) {
  FrequencyBand band;
  band.transformation = Transformation::kLowpass;
  band.cutoffHz = cutoffHz;
  return band;
}

FrequencyBand highpassTransformation(double cutoffHz) {
  FrequencyBand band;
  band.transformation = Transformation::kHighpass;
  band.cutoffHz = cutoffHz;
  return band;
}

FrequencyBand bandpassTransformation(double lowerHz, double upperHz) {
  FrequencyBand band;
  band.transformation = Transformation::kBandpass;
  band.lowerHz = lowerHz;
  band.upperHz = upperHz;
  return band;
}

FrequencyBand bandstopTransformation(double lowerHz, double upperHz) {
  FrequencyBand band = bandpassTransformation(lowerHz, upperHz);
  band.transformation = Transformation::kBandstop;
  return band;
}

PrototypeLadder designPrototypeLadder(const FilterDesign& design) {
  PrototypeLadder prototype;
  prototype.rSource = 1;
  prototype.rLoad = static_cast<double>(design.normalizedLoad);
  const std::size_t n = slot(design.poleCount);
  for (std::size_t k = 1; k <= n && k < design.prototypeValues.size(); ++k) {
    PrototypeBranch branch;
    branch.series = isSeriesElement(design.leadingElement, k);
    (branch.series ? branch.inductance : branch.capacitance) =
        design.prototypeValues[k];
    prototype.branches.push_back(branch);
  }
  return prototype;
}

Ladder prototypeBandLadder(const PrototypeLadder& prototype,
                           const FrequencyBand& band, double rSource) {
  // A prototype with a source other than 1 ohm scales as its ratio.
  const double r = rSource / prototype.rSource;
  const Angular a = angularOf(band);
  Ladder ladder;
  ladder.rSource = rSource;
  ladder.rLoad = prototype.rLoad * r;
  int position = 0;
  for (const PrototypeBranch& branch : prototype.branches) {
    ++position;
    ladder.branches.push_back(networkBranch(
        branch.series, branchImage(branch, position, band, a, r)));
  }
  return ladder;
}

Ladder designBandLadder(const FilterDesign& design, const FrequencyBand& band,
                        double rSource) {
  return prototypeBandLadder(designPrototypeLadder(design), band, rSource);
}

double prototypeFrequency(const FrequencyBand& band, double hertz) {
  // The 2 pi of each side cancels: the ratios are taken in hertz.
  const double f1 = band.lowerHz;
  const double f2 = band.upperHz;
  switch (band.transformation) {
    case Transformation::kLowpass:
      return std::abs(hertz) / band.cutoffHz;
    case Transformation::kHighpass:
      return hertz == 0 ? kInfinity : band.cutoffHz / std::abs(hertz);
    case Transformation::kBandpass:
      // |f - f1 f2 / f| / (f2 - f1)
      if (hertz == 0) return kInfinity;
      return std::abs(hertz - f1 * f2 / hertz) / (f2 - f1);
    case Transformation::kBandstop: {
      // (f2 - f1) / |f - f1 f2 / f|: infinite at the centre.
      if (hertz == 0) return 0;
      const double offset = std::abs(hertz - f1 * f2 / hertz);
      return offset == 0 ? kInfinity : (f2 - f1) / offset;
    }
  }
  return 0;
}

std::vector<double> bandFrequencies(const FrequencyBand& band, double omega) {
  const double f1 = band.lowerHz;
  const double f2 = band.upperHz;
  const double width = f2 - f1;
  const double centreSquared = f1 * f2;
  switch (band.transformation) {
    case Transformation::kLowpass:
      return {omega * band.cutoffHz};
    case Transformation::kHighpass:
      return {band.cutoffHz / omega};
    case Transformation::kBandpass: {
      // f^2 - W B f - f0^2 = 0: the upper root, the lower one f0^2 / it.
      const double wb = omega * width;
      const double upper = (wb + std::sqrt(wb * wb + 4 * centreSquared)) / 2;
      return {centreSquared / upper, upper};
    }
    case Transformation::kBandstop: {
      // W f^2 + B f - W f0^2 = 0: the root below the centre, written
      // without the cancellation of (-B + sqrt(...)) / 2W for small W.
      const double root =
          std::sqrt(width * width + 4 * omega * omega * centreSquared);
      const double lower = 2 * omega * centreSquared / (width + root);
      return {lower, centreSquared / lower};
    }
  }
  return {};
}

BandFigures bandFigures(const FrequencyBand& band,
                        std::span<const double> prototypeZeros,
                        const std::optional<EllipticStopband>& stopband) {
  BandFigures figures;
  const bool twoEdges = band.transformation == Transformation::kBandpass ||
                        band.transformation == Transformation::kBandstop;
  if (twoEdges) {
    figures.centreHz = std::sqrt(band.lowerHz * band.upperHz);
    figures.bandwidthHz = band.upperHz - band.lowerHz;
  } else {
    figures.centreHz = band.cutoffHz;
  }
  for (const double zero : prototypeZeros) {
    for (const double hertz : bandFrequencies(band, zero)) {
      figures.notchesHz.push_back(hertz);
    }
  }
  if (band.transformation == Transformation::kBandstop) {
    figures.notchesHz.push_back(figures.centreHz);
  }
  std::sort(figures.notchesHz.begin(), figures.notchesHz.end());
  if (stopband) {
    figures.stopEdgesHz = bandFrequencies(band, stopband->stopEdge);
    figures.stopAttenuationDb = stopband->attenuationDb;
  }
  return figures;
}

}  // namespace korvel
