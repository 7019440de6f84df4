/*
 * Writes a finished design as a bill of materials, a SPICE subcircuit and a KiCad schematic, and
 * reads the subcircuit back for a check. The three writers start from the ladder schematicLadder
 * picks, so they describe the same parts. subcircuitFileText hides the whole PSPICE file in
 * comment lines marked "*| ", and subcircuitDeck later joins those lines to the parts of the
 * .SUBCKT body, so that edited parts are checked against the original design.
 * benchFileCheckRefusal words the refusal of files that cannot be checked; it does not look for
 * "*| " lines, so subcircuitDeck has to be tried before it.
 */
#include "cli/outputs/bench_outputs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/outputs/built_filter.h"
#include "cli/outputs/built_outputs.h"
#include "cli/outputs/design_outputs.h"
#include "cli/outputs/schematic_output.h"
#include "cli/text/shell_text.h"
#include "core/drawing/kicad_schematic.h"
#include "core/ladder/parts_list.h"
#include "core/ladder/subcircuit_file.h"
#include "numtext/engineering_units.h"

namespace korvel::cli {
namespace {

// Six significant digits with trailing zeros dropped: 5.0 gives "5 %" and 2.50 gives "2.5 %".
std::string percentText(double percent) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g %%", percent);
  return buffer;
}

std::string numberText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

// Names in the order lossResistors gives them; the parts list and the schematic use them to tell
// resistors that model Q from real parts.
std::vector<std::string> lossNames(const Ladder& ladder) {
  std::vector<std::string> names;
  for (const LossResistor& loss : lossResistors(ladder)) {
    names.push_back(loss.name);
  }
  return names;
}

// "a source of 50 Ω at IN and a load of 75 Ω at OUT"; with `ascii` in
// ohms ("50 ohms"), as a SPICE file's comments stay ASCII.
std::string terminationsText(const Ladder& ladder, bool ascii) {
  const auto ohms = [&](double value) {
    return ascii ? unitText(value, PrefixedUnit{1, "ohms"},
                            Digits::significant(6))
                 : engineeringText(value, "\u03A9", kPartValues);
  };
  return "a source of " + ohms(ladder.rSource) + " at IN and a load of " +
         ohms(ladder.rLoad) + " at OUT";
}

std::string titleOf(const DesignResult& result) {
  return utf8Text(plotTitle(result.design.record, result.design.design));
}

}  // namespace

// A note is filled only where the request asked for the matter: without a series, a tolerance or a
// Q its field keeps its default. The Q's frequency is added only for a lossy request, as it means
// nothing without a Q.
std::string billOfMaterialsText(const DesignResult& result) {
  const BuiltFilter& filter = result.filter;
  const Ladder& ladder = schematicLadder(filter);
  PartsListNotes notes;
  if (filter.request.series) {
    notes.series = std::string(seriesName(*filter.request.series));
  }
  if (const auto& tolerance = result.request.spec.tolerance) {
    notes.inductorTolerance = percentText(tolerance->inductorPercent);
    notes.capacitorTolerance = percentText(tolerance->capacitorPercent);
  }
  if (filter.request.inductorQ) {
    notes.inductorQ = numberText(*filter.request.inductorQ);
  }
  if (filter.request.capacitorQ) {
    notes.capacitorQ = numberText(*filter.request.capacitorQ);
  }
  if (filter.request.lossy()) {
    notes.qAt = engineeringText(filter.q.hertz, "Hz", kHertz);
  }
  notes.lossResistorNames = lossNames(ladder);
  return partsListCsv(ladder, notes);
}

// The result is a subcircuit followed by comment lines, so a simulator reads only the subcircuit
// while subcircuitDeck can recover the terminations and the rest of the design's file from the
// comments.
std::string subcircuitFileText(const DesignResult& result) {
  const BuiltFilter& filter = result.filter;
  const Ladder& ladder = schematicLadder(filter);
  const std::string title = titleOf(result);
  SubcircuitHeader header;
  // The name comes from the same title as the first comment, and the X1 example line below repeats
  // it, so all three agree.
  header.name = subcircuitName(title);
  header.comments = {
      "KORVEL subcircuit: " + title,
      "expects " + terminationsText(ladder, true) +
          ", both to GND (not included)",
      "built of " + (filter.built ? builtDescription(filter)
                                  : std::string("the designed values")),
  };
  if (filter.request.lossy()) {
    header.comments.push_back(
        "loss: a resistor 2 pi F L / Q in series with each inductor, "
        "2 pi F C / Q as a conductance across each capacitor (RL.., RC..)");
  }
  header.comments.push_back("place it as: X1 in out 0 " + header.name);
  // The PSPICE file but its parts: from its first line to Rs, and from RL
  // to its end.
  std::string text = subcircuitText(ladder, header);
  text +=
      "* For korvel check: the PSPICE file this subcircuit stands for, its "
      "parts read from those above\n";
  // Every line of the deck is copied, its parts included: subcircuitDeck drops their values but
  // needs their names and nodes to number the subcircuit's nodes.
  const std::string deck = circuitFileText(result, CircuitFormat::kSpice, "-");
  std::size_t at = 0;
  while (at < deck.size()) {
    std::size_t end = deck.find('\n', at);
    if (end == std::string::npos) end = deck.size();
    std::string line = deck.substr(at, end - at);
    at = end + 1;
    // The deck may end its lines with CR LF; the CR goes, so the whole text has LF ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The marker is three characters with its space, and subcircuitDeck cuts exactly those three.
    // An empty deck line becomes "*| " and comes back empty.
    text += "*| " + line + "\n";
  }
  return text;
}

std::string kicadFileText(const DesignResult& result) {
  const BuiltFilter& filter = result.filter;
  const Ladder& built = schematicLadder(filter);
  // Taken from the ladder before any part is removed, so that the note on Q below is written also
  // when the loss resistors are left out of the drawing.
  const std::vector<std::string> losses = lossNames(built);
  const bool drawLosses = result.request.outputs.kicadLosses;
  const Ladder ladder = drawLosses ? built : ladderWithout(built, losses);
  KicadOptions options;
  options.title = titleOf(result);
  options.textLines = {
      "KORVEL: " + options.title,
      "IN and OUT expect " + terminationsText(built, false) +
          " (the terminations are not drawn)",
      "built of " + (filter.built ? builtDescription(filter)
                                  : std::string("the designed values")),
  };
  if (!losses.empty()) {
    options.textLines.push_back(
        drawLosses ? "the loss resistors (RL.., RC..) model the parts' Q"
                   : "the parts' Q is not drawn: its loss resistors are "
                     "models, not parts");
  }
  return kicadSchematicText(ladder, options);
}

namespace {

// Splits at blanks, tabs and CR; a blank line gives no words, so callers test for that before they
// use the first.
std::vector<std::string> wordsOf(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos) return words;
    const std::size_t end = line.find_first_of(" \t\r", at);
    // For the last word end is npos, and the huge count is cut by substr to what is left of the
    // line.
    words.emplace_back(line.substr(at, end - at));
    if (end == std::string_view::npos) return words;
    at = end;
  }
}

std::string upper(std::string text) {
  for (char& c : text) {
    // toupper is undefined for negative values, which a plain char holds for bytes above 127, as
    // in UTF-8 text; hence the cast.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

// The SI value of a SPICE number ("130n", "4.7MEG", "2E-11"), or nothing.
std::optional<double> spiceNumber(const std::string& word) {
  char* end = nullptr;
  const double mantissa = std::strtod(word.c_str(), &end);
  // strtod that moved nowhere found no number, so a word such as "abc" gives nothing rather than
  // 0.
  if (end == word.c_str()) return std::nullopt;
  const std::string suffix = upper(end);
  double scale = 1;
  // MEG is tested before the single letters, or "4.7MEG" would be read as milli, 4.7e-3 in place
  // of 4.7e6. Only the start of the suffix counts, so "130nH" is 130e-9 as "130n" is.
  if (suffix.starts_with("MEG")) {
    scale = 1e6;
  } else if (!suffix.empty()) {
    switch (suffix.front()) {
      case 'T':
        scale = 1e12;
        break;
      case 'G':
        scale = 1e9;
        break;
      case 'K':
        scale = 1e3;
        break;
      case 'M':
        scale = 1e-3;
        break;
      case 'U':
        scale = 1e-6;
        break;
      case 'N':
        scale = 1e-9;
        break;
      case 'P':
        scale = 1e-12;
        break;
      case 'F':
        scale = 1e-15;
        break;
      default:
        return std::nullopt;
    }
  }
  return mantissa * scale;
}

// The PSPICE unit of a value's size: {scale, "nH"}.
std::pair<double, std::string> deckUnit(double value, char kind) {
  static constexpr std::pair<double, const char*> kPrefixes[] = {
      {1, ""},     {1e-3, "m"},  {1e-6, "u"},
      {1e-9, "n"}, {1e-12, "p"}, {1e-15, "f"}};
  for (const auto& [scale, prefix] : kPrefixes) {
    // Takes the largest prefix not above the value: 1.5e-6 H is below 1 and 1e-3 but not 1e-6, so
    // it gets "uH". The last entry takes whatever is smaller, zero and negative values too.
    if (value >= scale || scale == 1e-15) {
      // A bare H or F after a number would read as a scale (F is femto):
      // henries and farads go without a unit, as the PSPICE file has them.
      if (scale == 1) return {1, ""};
      return {scale, std::string(prefix) + (kind == 'L' ? "H" : "F")};
    }
  }
  return {1, ""};
}

}  // namespace

// Works in three passes: split the text into embedded lines and .SUBCKT elements, take the
// terminations' nodes and the parts' nodes from the embedded file, then write that file with the
// elements in place of its parts. Gives nothing unless there is exactly one .SUBCKT, embedded
// lines, and both Rs and RL among them. Each output line carries the line number of the text it
// came from, so that an error can point into the user's file.
std::optional<SubcircuitDeck> subcircuitDeck(const std::string& text) {
  struct Line {
    std::string text;
    int number = 0;
  };
  std::vector<Line> embedded;
  std::vector<std::pair<std::vector<std::string>, int>> elements;
  bool inside = false;
  bool seen = false;
  int number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Must come before the skipping of comments, since these lines begin with '*' too.
    if (line.starts_with("*| ")) {
      embedded.push_back({line.substr(3), number});
      continue;
    }
    const std::vector<std::string> words = wordsOf(line);
    if (words.empty() || words.front().front() == '*') continue;
    const std::string first = upper(words.front());
    if (first == ".SUBCKT") {
      // Five words are the directive, the name and three nodes. A second .SUBCKT is refused, as it
      // would be unclear which one stands for the design.
      if (seen || words.size() != 5) return std::nullopt;
      inside = seen = true;
    } else if (first == ".ENDS") {
      inside = false;
    } else if (inside) {
      elements.emplace_back(words, number);
    }
  }
  if (!seen || embedded.empty()) return std::nullopt;
  // The file's lines, its parts (between Rs and RL) apart: their nodes
  // number the subcircuit's nodes where the names agree.
  std::string inNode;
  std::string outNode;
  std::vector<Line> kept;
  std::map<std::string, std::pair<std::string, std::string>> fileParts;
  bool parts = false;
  for (const Line& line : embedded) {
    const std::vector<std::string> words = wordsOf(line.text);
    // RL ends the parts before the line is sorted and Rs starts them after it, so both
    // terminations are kept. The match is exact, so a loss resistor such as RL1 does not end the
    // parts early.
    if (words.size() >= 2 && words[0] == "RL") {
      outNode = words[1];
      parts = false;
    }
    if (!parts) {
      kept.push_back(line);
    } else if (words.size() >= 3 && words[0].front() != '*') {
      fileParts[upper(words[0])] = {words[1], words[2]};
    }
    if (words.size() >= 3 && words[0] == "Rs") {
      inNode = words[2];
      parts = true;
    }
  }
  if (inNode.empty() || outNode.empty()) return std::nullopt;
  embedded = std::move(kept);
  // One unit for every inductor and one for every capacitor: the first's.
  std::map<char, std::pair<double, std::string>> units;
  std::map<std::string, std::string> nodes = {
      {"IN", inNode}, {"OUT", outNode}, {"GND", "0"}};
  // A node takes the file's number where a part of the same name meets it
  // there, the number free and the node not yet numbered.
  std::set<std::string> used = {inNode, outNode, "0"};
  for (const auto& [words, from] : elements) {
    if (words.size() < 3) continue;
    const auto file = fileParts.find(upper(words[0]));
    if (file == fileParts.end()) continue;
    // Nodes are paired by position: if the file has L2 between 1 and 2 and the subcircuit has L2
    // between in and n1, IN is already known and N1 becomes 2. The first match stands; later parts
    // cannot renumber a node.
    for (const auto& [mine, theirs] :
         {std::pair{words[1], file->second.first},
          std::pair{words[2], file->second.second}}) {
      if (nodes.count(upper(mine)) || used.count(theirs)) continue;
      nodes[upper(mine)] = theirs;
      used.insert(theirs);
    }
  }
  // A kept number has at most three digits, so numbers given out from 1000 up cannot meet one.
  int inner = 1000;
  // A node numbered in the subcircuit keeps its number (they are the
  // PSPICE file's), unless it would fall on the source's, IN's or OUT's.
  const auto node = [&](const std::string& name) {
    const bool numbered =
        !name.empty() && name.size() < 4 &&
        name.find_first_not_of("0123456789") == std::string::npos &&
        name != "100" && !used.count(name);
    // emplace leaves a known node as it is, so a name gets the same number each time, in upper or
    // lower case; the counter moves only when its number was used.
    const auto [it, added] =
        nodes.emplace(upper(name), numbered ? name : std::to_string(inner));
    if (added && !numbered) ++inner;
    return it->second;
  };
  SubcircuitDeck deck;
  // Text and line numbers grow together, one entry per line; writing to either elsewhere would
  // shift every later line number.
  const auto add = [&](const std::string& line, int from) {
    deck.text += line + "\n";
    deck.lines.push_back(from);
  };
  for (const Line& line : embedded) {
    add(line.text, line.number);
    if (!line.text.starts_with(" Rs ")) continue;
    for (const auto& [words, from] : elements) {
      // A line the deck cannot take is left as it is, for the reader to
      // refuse at its line.
      const char kind = static_cast<char>(
          std::toupper(static_cast<unsigned char>(words[0].front())));
      const std::optional<double> value =
          words.size() == 4 ? spiceNumber(words[3]) : std::nullopt;
      if (!value || (kind != 'L' && kind != 'C' && kind != 'R')) {
        std::string raw;
        // Words 1 and 2 are the nodes and are still renumbered, so the rest of the circuit stays
        // connected to the refused line.
        for (std::size_t i = 0; i < words.size(); ++i) {
          raw += " " + (i == 1 || i == 2 ? node(words[i]) : words[i]);
        }
        add(raw, from);
        continue;
      }
      std::string valueText;
      char buffer[64];
      if (kind == 'R') {
        std::snprintf(buffer, sizeof buffer, "%.10g", *value);
        valueText = buffer;
      } else {
        // emplace keeps the first unit of a kind: after an inductor of 1.5u sets "uH", one of 130n
        // is written as 0.13uH and not 130nH.
        const auto unit =
            units.emplace(kind, deckUnit(*value, kind)).first->second;
        std::snprintf(buffer, sizeof buffer, "%.10g", *value / unit.first);
        valueText = buffer + unit.second;
      }
      add(" " + words[0] + " " + node(words[1]) + " " + node(words[2]) + " " +
              valueText,
          from);
    }
  }
  return deck;
}

// An empty string means no refusal: the text is none of the three kinds known here, which does not
// say that it is a readable circuit file.
std::string benchFileCheckRefusal(const std::string& text) {
  std::string_view rest = text;
  // A UTF-8 byte order mark would keep the header test below from matching at the first character.
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  const char* what = nullptr;
  if (rest.starts_with("References,Quantity,")) {
    what = "a bill of materials (korvel design --bom)";
  } else {
    const std::size_t first = rest.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos &&
        rest.substr(first).starts_with("(kicad_sch")) {
      what = "a KiCad schematic (korvel design --kicad)";
    }
  }
  // The first line that is neither blank nor a comment.
  std::size_t at = 0;
  while (!what && at < rest.size()) {
    std::size_t end = rest.find('\n', at);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view line = rest.substr(at, end - at);
    at = end + 1;
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) continue;
    if (line[start] == '*') continue;
    // Seven characters are the length of ".SUBCKT"; a shorter line gives a shorter word, which
    // cannot match.
    std::string word(line.substr(start, 7));
    for (char& c : word) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (word == ".SUBCKT") {
      what = "a SPICE subcircuit (korvel design --subckt)";
    }
    // Only the first statement decides, so a circuit file that has a .SUBCKT further down is not
    // refused here.
    break;
  }
  if (!what) return "";
  return std::string(what) +
         " is no circuit file and names no design to check against; korvel "
         "check reads TOUCHSTONE, MMICAD and PSPICE circuit files";
}

}  // namespace korvel::cli
