/*
 * Turns a design request into the text of three circuit files, returned in memory under fixed
 * names. The request is designed, then built, and its values are checked before any text is made,
 * so the caller gets either the whole map or nothing and a reason. One lambda then serves the
 * three formats, taking each one's name field and pair of writers.
 */
#include "written_files.h"

#include <cmath>

#include "core/circuit/circuit_files.h"
#include "core/design/build.h"
#include "core/design/design.h"
#include "core/ladder/ladder_files.h"

namespace korvel::testing {

std::optional<std::map<std::string, std::string>> writtenFiles(
    const DesignRequest& request, std::string& refusal) {
  // The pole count is a float in the request, so it is rounded, not truncated: 2.9999 gives 3.
  const DesignOutcome outcome = designFilter(
      request, static_cast<int>(std::lround(request.prototype.poleCount)));
  if (!outcome.design) {
    refusal = outcome.error;
    return std::nullopt;
  }
  const Design& designed = *outcome.design;
  const BuiltFilter filter = buildFilter(designed, request.built);
  const bool general = !designed.specified;
  const Ladder& ladder = filter.built ? *filter.built : filter.designed;
  // A general design and a build with loss resistors are written from
  // their ladder, the screens' designs from their record.
  const bool fromLadder = general || request.built.lossy();
  // The check must look at the same source the writers will use, ladder or record.
  const std::optional<std::string> unwritable =
      fromLadder
          ? unwritableLadderPart(ladder)
          : unwritableComponent(filter.writtenRecord, filter.writtenDesign);
  if (unwritable) {
    refusal = *unwritable + " is 0 or not a number";
    return std::nullopt;
  }
  const auto text =
      [&](const std::string& name, std::string CircuitRecord::*field,
          std::string (*recordText)(const CircuitRecord&, const FilterDesign&),
          std::string (*ladderText)(const Ladder&, const LadderFileHeader&)) {
        // A fresh copy for each file keeps one format's name out of the next one's header.
        CircuitRecord record = filter.writtenRecord;
        record.*field = name;
        const auto named = [&](const LadderFileHeader& header) {
          return filter.built ? builtFileHeader(header, request.built.series,
                                                filter.q, designed.rippleDb)
                              : header;
        };
        // Tested before fromLadder, which is also true here, because a general design needs its
        // own header.
        if (general)
          return ladderText(ladder, named(generalFileHeader(designed, record)));
        if (fromLadder) {
          return ladderText(
              ladder, named(recordFileHeader(record, filter.writtenDesign)));
        }
        return recordText(record, filter.writtenDesign);
      };
  return std::map<std::string, std::string>{
      {"t.ckt", text("t.ckt", &CircuitRecord::circuitFileName, touchstoneText,
                     ladderTouchstoneText)},
      {"m.ckt", text("m.ckt", &CircuitRecord::circuitFileName, mmicadText,
                     ladderMmicadText)},
      {"s.cir", text("s.cir", &CircuitRecord::spiceFileName, spiceText,
                     ladderSpiceText)}};
}

}  // namespace korvel::testing
