#include "cli/html_report.h"

namespace korvel::cli {

// The design command takes no mask or tolerance options yet, so a report
// has no verdicts to show. When it does, this builds one section per
// verdict table ("mask": each band's worst point, margin and pass/fail;
// "yield": the trials and the yield) from the results the command already
// computed, and nothing else in the report changes.
std::vector<ReportSection> maskReportSections(const DesignOptions& options,
                                              const BuiltFilter& filter) {
  static_cast<void>(options);
  static_cast<void>(filter);
  return {};
}

}  // namespace korvel::cli
