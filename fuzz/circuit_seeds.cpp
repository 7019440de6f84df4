// Writes the circuit-file fuzzer's seeds into the folder given: the files
// the writers make for a filter of every kind (prototype, lowpass,
// highpass, bandpass; series and shunt first) in all three formats, and
// one damaged copy for each kind of file the reader refuses as no filter
// (a part or termination of 0 or below, a cut-off or band edge of 0 or too
// large, a sweep that runs backwards or starts below 0, a step of 0, more
// than 20 components, an output node below the last, PRLC in a TOUCHSTONE
// file).
//   korvel_circuit_seeds <folder>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/circuit/circuit_files.h"
#include "core/prototype/prototype_design.h"
#include "core/transform/prototype_circuit.h"
#include "core/transform/transformations.h"

namespace {

using namespace korvel;

struct Designed {
  FilterDesign design;
  CircuitRecord circuit;
};

enum class Kind { kPrototype, kLowpass, kHighpass, kBandpass };

Designed designed(float n, float leading, Kind kind, float f1 = 0, float f2 = 0,
                  float rippleDb = 0) {
  PrototypeRequest request;
  request.poleCount = n;
  request.leadingElement = leading;
  if (rippleDb > 0) {
    request.response = PrototypeResponse::kChebyshevRippleBand;
    request.rippleDb = rippleDb;
  }
  Designed d;
  d.design = prototypeDesign(request).design;
  d.circuit = prototypeCircuit(d.design, CircuitRecord{});
  switch (kind) {
    case Kind::kPrototype:
      break;
    case Kind::kLowpass:
      d.circuit = lowpassCircuit(d.design, f1, d.circuit);
      break;
    case Kind::kHighpass:
      d.circuit = highpassCircuit(d.design, f1, d.circuit);
      break;
    case Kind::kBandpass:
      d.circuit = bandpassCircuit(d.design, f1, f2, d.circuit);
      break;
  }
  return d;
}

// Line `number` (from 1) of a CR LF text replaced.
std::string withLine(const std::string& text, int number,
                     const std::string& replacement) {
  std::string result;
  int line = 1;
  for (std::size_t start = 0; start < text.size(); ++line) {
    const std::size_t end = text.find("\r\n", start);
    result += (line == number ? replacement : text.substr(start, end - start)) +
              "\r\n";
    start = end + 2;
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  int failures = 0;
  const auto seed = [&](const std::string& name, const std::string& text) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out << text;
    out.close();
    if (!out) ++failures;
  };

  struct Named {
    const char* name;
    Designed d;
  } filters[] = {
      {"prototype", designed(5, kShuntCapacitorFirst, Kind::kPrototype)},
      {"lowpass", designed(3, kShuntCapacitorFirst, Kind::kLowpass, 1e9f)},
      {"lowpass_series",
       designed(7, kSeriesInductorFirst, Kind::kLowpass, 100e6f, 0, 0.5f)},
      {"highpass", designed(4, kShuntCapacitorFirst, Kind::kHighpass, 3e6f)},
      {"bandpass",
       designed(3, kSeriesInductorFirst, Kind::kBandpass, 1e9f, 2e9f)},
      {"bandpass_shunt",
       designed(5, kShuntCapacitorFirst, Kind::kBandpass, 88e6f, 108e6f, 0.5f)},
      {"bandpass_narrow",
       designed(3, kShuntCapacitorFirst, Kind::kBandpass, 10e6f, 10.01e6f)},
  };
  for (const Named& f : filters) {
    const std::string name = f.name;
    seed(name + ".ckt", touchstoneText(f.d.circuit, f.d.design));
    seed(name + "_mmicad.ckt", mmicadText(f.d.circuit, f.d.design));
    seed(name + ".cir", spiceText(f.d.circuit, f.d.design));
  }

  // The refusals, on the 3-pole bandpass 1 to 2 GHz, series first: in its
  // Touchstone file 6 and 7 are the band edges, 17..19 the components, 20
  // DEF2P, 22 and 25 the terminations, 32 SWEEP, 45 the pass band's RANGE;
  // MMICAD 15 RSOURCE, 28 SWEEP; PSPICE 18 Rs, 20..25 the parts, 27 RL, 29
  // .AC. The lowpass (shunt first): 6 the cut-off.
  const Designed& bp = filters[4].d;
  const std::string ckt = touchstoneText(bp.circuit, bp.design);
  const std::string mmi = mmicadText(bp.circuit, bp.design);
  const std::string cir = spiceText(bp.circuit, bp.design);
  const Designed& lp = filters[1].d;
  const std::string lowpass = touchstoneText(lp.circuit, lp.design);
  const Designed longest =
      designed(20, kShuntCapacitorFirst, Kind::kLowpass, 1e9f);
  const std::string longCkt = touchstoneText(longest.circuit, longest.design);
  struct Refusal {
    const char* name;
    std::string text;
  } refusals[] = {
      {"zero_inductance.ckt",
       withLine(ckt, 17, " SLC 1  2 L=    0.0000 C=    1.5916")},
      {"negative_capacitance.ckt",
       withLine(ckt, 18, " PLC 2  0 L=    1.9894 C=   -6.3662")},
      {"zero_inductance.cir", withLine(cir, 20, " L1 1  102     0.0000nH")},
      {"zero_source.ckt", withLine(ckt, 22, " RES 1 0 R= 0 ")},
      {"negative_load.ckt", withLine(ckt, 25, " RES 1 0 R=-50 ")},
      {"zero_source_mmicad.ckt", withLine(mmi, 15, " RSOURCE= 0 ")},
      {"negative_load.cir", withLine(cir, 27, " RL  3  0 -50 ")},
      {"zero_cutoff.ckt",
       withLine(lowpass, 6, "! 3 dB cut off frequency=    0.0000 GHZ")},
      {"negative_edge.ckt",
       withLine(ckt, 6, "! Lower 3 dB frequency=   -1.0000 GHZ")},
      {"huge_edge.ckt",
       withLine(ckt, 7, "! Upper 3 dB frequency= 1.0E+31 GHZ")},
      {"backwards_sweep.ckt",
       withLine(ckt, 32, " SWEEP    3.4142    0.1414    0.0818")},
      {"negative_sweep.ckt",
       withLine(ckt, 32, " SWEEP   -0.1414    3.4142    0.0818")},
      {"infinite_sweep.ckt",
       withLine(ckt, 32, " SWEEP    0.1414 1.0E+39    0.0818")},
      {"zero_step_mmicad.ckt",
       withLine(mmi, 28, " SWEEP    0.1414    3.4142    0.0000")},
      {"backwards_range.ckt",
       withLine(ckt, 45, " RANGE     2.0000    1.0000    0.1000")},
      {"backwards_sweep.cir",
       withLine(cir, 29, ".AC LIN 51     3.4142GHZ    0.1414GHZ")},
      {"components_21.ckt",
       withLine(longCkt, 36, " IND 11  12 L=    1.0000\r\nDEF2P 1 12  FILTER")},
      {"output_node_below.ckt", withLine(ckt, 20, "DEF2P 1 2  FILTER")},
      {"prlc_in_touchstone.ckt",
       withLine(ckt, 18, " PRLC 2  0 L=    1.9894 C=    6.3662")},
      {"bare_farads.cir", withLine(cir, 23, " C2 2  0 6.3662E-12")},
  };
  for (const Refusal& r : refusals) seed(r.name, r.text);
  return failures == 0 ? 0 : 1;
}
