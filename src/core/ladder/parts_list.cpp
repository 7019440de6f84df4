/*
 * Builds a ladder's parts list as CSV text in two passes: parts are first gathered into rows, then
 * each row is written as one line. The gathering ends before any row is written, since a row's
 * quantity and references are settled only once the last part is seen. Header and data fields
 * alike pass through csvField, so a comma or quote in the caller's notes cannot shift the columns.
 */
#include "core/ladder/parts_list.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "numtext/engineering_units.h"

namespace korvel {
namespace {

const char* unitOf(PartKind kind) {
  switch (kind) {
    case PartKind::kInductor:
      return "H";
    case PartKind::kCapacitor:
      return "F";
    case PartKind::kResistor:
      break;
  }
  return "\u03A9";
}

// %G drops trailing zeros, so 50 gives "50".
std::string siText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.10G", value);
  return buffer;
}

struct Row {
  PartKind kind;
  double value;
  std::vector<std::string> references;
};

}  // namespace

std::string csvField(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    // A quote is added here and again below: a"b becomes "a""b".
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string partsListCsv(const Ladder& ladder, const PartsListNotes& notes) {
  std::vector<Row> rows;
  // Branches held only in shorthand have no named parts until generalLadder gives them some, such
  // as L3 and C3 at position 3.
  for (const Part& part : ladderParts(generalLadder(ladder))) {
    if (std::find(notes.lossResistorNames.begin(),
                  notes.lossResistorNames.end(),
                  part.name) != notes.lossResistorNames.end()) {
      continue;
    }
    // Equality is exact: values differing in the last bit get separate rows, even if both read
    // 19.1 pF.
    const auto same = [&](const Row& row) {
      return row.kind == part.kind && row.value == part.value;
    };
    if (const auto it = std::find_if(rows.begin(), rows.end(), same);
        it != rows.end()) {
      it->references.push_back(part.name);
    } else {
      rows.push_back({part.kind, part.value, {part.name}});
    }
  }
  const auto line = [](const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      text += (i ? "," : "") + csvField(fields[i]);
    }
    return text + "\r\n";
  };
  std::string text = "\xEF\xBB\xBF";
  text += line({"References", "Quantity", "Kind", "Value", "SI value", "Unit",
                "Series", "Tolerance", "Q", "Q at"});
  for (const Row& row : rows) {
    std::string references;
    for (const std::string& name : row.references) {
      references += (references.empty() ? "" : " ") + name;
    }
    const bool inductor = row.kind == PartKind::kInductor;
    const bool capacitor = row.kind == PartKind::kCapacitor;
    // Resistors get no Q, and an empty Q also blanks "Q at", even where notes.qAt is set.
    const std::string q = inductor    ? notes.inductorQ
                          : capacitor ? notes.capacitorQ
                                      : std::string();
    text += line({references, std::to_string(row.references.size()),
                  partKindName(row.kind),
                  engineeringText(row.value, unitOf(row.kind), kPartValues),
                  siText(row.value), unitOf(row.kind),
                  inductor || capacitor ? notes.series : std::string(),
                  inductor    ? notes.inductorTolerance
                  : capacitor ? notes.capacitorTolerance
                              : std::string(),
                  q, q.empty() ? std::string() : notes.qAt});
  }
  return text;
}

}  // namespace korvel
