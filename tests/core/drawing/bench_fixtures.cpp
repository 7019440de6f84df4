// Writes the files for the bench of hand-made ladders whose branches the
// designs of today do not make (deep series/parallel trees, branches that
// do not alternate, parts in pairs, resonators coupled by series
// capacitors), for bench_fixtures_test.py to read back with outside tools.
// For each ladder NAME, into the folder given: NAME.lib (the subcircuit),
// NAME.kicad_sch, NAME.csv, and NAME.txt: the terminations, then one line
// "hertz s21Db" a frequency of the ladder's response as the core computes
// it, then "parts" and every part's name.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/drawing/kicad_schematic.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/parts_list.h"
#include "core/ladder/subcircuit_file.h"

using namespace korvel;

namespace {

Network part(PartKind kind, double value, const char* name) {
  return partNetwork(kind, value, name);
}

Ladder nested() {
  Ladder ladder;
  ladder.rSource = 50;
  ladder.rLoad = 75;
  ladder.branches.push_back(networkBranch(
      true,
      parallelNetwork({seriesNetwork({part(PartKind::kInductor, 1e-7, "L1"),
                                      part(PartKind::kCapacitor, 1e-11, "C1")}),
                       part(PartKind::kInductor, 2.2e-7, "L2"),
                       part(PartKind::kCapacitor, 3.3e-12, "C2")})));
  ladder.branches.push_back(networkBranch(
      false,
      parallelNetwork({seriesNetwork({part(PartKind::kInductor, 1e-7, "L3"),
                                      part(PartKind::kCapacitor, 1e-11, "C3")}),
                       part(PartKind::kInductor, 2.2e-7, "L4"),
                       part(PartKind::kCapacitor, 3.3e-12, "C4")})));
  ladder.branches.push_back(networkBranch(
      false, seriesNetwork(
                 {part(PartKind::kInductor, 4.7e-8, "L5"),
                  part(PartKind::kResistor, 0.5, "RL5"),
                  parallelNetwork({part(PartKind::kCapacitor, 1e-10, "C5"),
                                   part(PartKind::kResistor, 1e5, "RC5")})})));
  ladder.branches.push_back(
      networkBranch(true, part(PartKind::kInductor, 1.5e-6, "L6")));
  ladder.branches.push_back(networkBranch(
      true, seriesNetwork(
                {parallelNetwork(
                     {seriesNetwork({part(PartKind::kInductor, 1e-8, "L7"),
                                     part(PartKind::kCapacitor, 1e-12, "C7")}),
                      part(PartKind::kResistor, 1e3, "R7")}),
                 part(PartKind::kCapacitor, 2.2e-9, "C8")})));
  ladder.branches.push_back(
      networkBranch(false, part(PartKind::kCapacitor, 1e-11, "C9")));
  ladder.branches.push_back(
      networkBranch(false, part(PartKind::kCapacitor, 2e-11, "C10")));
  return ladder;
}

// Three shunt resonators coupled by series capacitors, the ends matched by
// series capacitors too.
Ladder coupled() {
  Ladder ladder;
  ladder.rSource = 50;
  ladder.rLoad = 50;
  const auto add = [&](bool series, Network network) {
    ladder.branches.push_back(networkBranch(series, std::move(network)));
  };
  add(true, part(PartKind::kCapacitor, 4.1e-12, "C1"));
  add(false, parallelNetwork({part(PartKind::kInductor, 1e-7, "L2"),
                              part(PartKind::kCapacitor, 2.1e-11, "C2")}));
  add(true, part(PartKind::kCapacitor, 1.2e-12, "C3"));
  add(false, parallelNetwork({part(PartKind::kInductor, 1e-7, "L4"),
                              part(PartKind::kCapacitor, 2.3e-11, "C4")}));
  add(true, part(PartKind::kCapacitor, 1.2e-12, "C5"));
  add(false, parallelNetwork({part(PartKind::kInductor, 1e-7, "L6"),
                              part(PartKind::kCapacitor, 2.1e-11, "C6")}));
  add(true, part(PartKind::kCapacitor, 4.1e-12, "C7"));
  return ladder;
}

// A build of parts in pairs: two capacitors side by side for one value,
// two inductors end to end, one of them of a value another part shares.
Ladder paired() {
  Ladder ladder;
  ladder.rSource = 50;
  ladder.rLoad = 50;
  ladder.branches.push_back(networkBranch(
      false, parallelNetwork({part(PartKind::kCapacitor, 2.7e-11, "C1a"),
                              part(PartKind::kCapacitor, 3.9e-12, "C1b")})));
  ladder.branches.push_back(networkBranch(
      true, seriesNetwork({part(PartKind::kInductor, 1.5e-7, "L2a"),
                           part(PartKind::kInductor, 1.2e-8, "L2b")})));
  ladder.branches.push_back(networkBranch(
      false, parallelNetwork({part(PartKind::kCapacitor, 6.8e-11, "C3a"),
                              part(PartKind::kCapacitor, 2.7e-11, "C3b")})));
  ladder.branches.push_back(networkBranch(
      true, seriesNetwork({part(PartKind::kInductor, 1.5e-7, "L4a"),
                           part(PartKind::kInductor, 1.2e-8, "L4b")})));
  ladder.branches.push_back(networkBranch(
      false, parallelNetwork({part(PartKind::kCapacitor, 2.7e-11, "C5a"),
                              part(PartKind::kCapacitor, 3.9e-12, "C5b")})));
  return ladder;
}

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvel_bench_fixtures FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::pair<const char*, Ladder> ladders[] = {
      {"nested", nested()}, {"coupled", coupled()}, {"paired", paired()}};
  for (const auto& [name, ladder] : ladders) {
    const std::string base = folder + "/" + name;
    write(base + ".lib", subcircuitText(ladder, {"FIXTURE", {name}}));
    write(base + ".kicad_sch", kicadSchematicText(ladder, {{name}, name}));
    write(base + ".csv", partsListCsv(ladder, {}));
    std::string text = std::to_string(ladder.rSource) + " " +
                       std::to_string(ladder.rLoad) + "\n";
    for (double hertz = 1e6; hertz < 2e9; hertz *= 1.5) {
      char line[64];
      std::snprintf(line, sizeof line, "%.17g %.17g\n", hertz,
                    ladderResponse(ladder, hertz).s21Db);
      text += line;
    }
    text += "parts";
    for (const Part& p : ladderParts(ladder)) text += " " + p.name;
    write(base + ".txt", text + "\n");
  }
  return 0;
}
