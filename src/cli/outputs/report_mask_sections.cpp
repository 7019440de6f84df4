/*
 * Builds the HTML report's sections about a mask: the order and the verdicts in one, the tolerance
 * yield in the other. maskReportSections picks what the evaluation holds and maskTable turns one
 * filter's result into a table.
 */
#include "cli/outputs/html_report.h"
#include "cli/outputs/mask_report.h"

namespace korvel::cli {
namespace {

std::string dbCell(double db) {
  return "<td class=\"number\">" + dbText(db) + "</td>";
}

// One filter's verdicts: a row per band with its worst point, the margin
// and PASS or FAIL.
std::string maskTable(const std::vector<SpecBand>& bands,
                      const MaskResult& result, const std::string& which) {
  std::string html =
      "<p>The filter " + htmlEscaped(which) + ": <span class=\"verdict-" +
      (result.passes ? "passed\">meets its mask" : "failed\">fails its mask") +
      "</span></p>\n<table class=\"mask\">\n<thead><tr>"
      "<th>Option</th><th>Band</th><th>Worst</th><th>At</th>"
      "<th>Margin</th><th>Verdict</th></tr></thead>\n<tbody>\n";
  // Bands and results are paired by position, so both must be in the same order; the loop ends
  // with the shorter list.
  for (std::size_t i = 0; i < bands.size() && i < result.bands.size(); ++i) {
    const BandResult& band = result.bands[i];
    html += "<tr><td>" + htmlEscaped(bands[i].option + " " + bands[i].text) +
            "</td><td>" + htmlEscaped(bandText(bands[i].band)) + "</td>" +
            dbCell(band.worstDb) + "<td class=\"number\">" +
            htmlEscaped(hertzText(band.worstHz)) + "</td>" +
            dbCell(band.marginDb) + "<td>" +
            (band.passes ? "PASS" : "<strong>FAIL</strong>") + "</td></tr>\n";
  }
  return html + "</tbody>\n</table>\n";
}

}  // namespace

std::vector<ReportSection> maskReportSections(const DesignRequest& options,
                                              const SpecEvaluation& spec) {
  const std::vector<SpecBand>& bands = options.spec.bands;
  // Without limits there is nothing to judge, and the report gets no section, not even an empty
  // one.
  if (bands.empty()) return {};
  std::string mask;
  if (spec.order) {
    mask += "<p>" + htmlEscaped(orderText(bands, *spec.order)) + "</p>\n";
  }
  // The designed and the built filter are judged separately, each with its own table, and either
  // may be absent.
  if (spec.designed) mask += maskTable(bands, *spec.designed, "as designed");
  if (spec.built) mask += maskTable(bands, *spec.built, "as built");
  std::vector<ReportSection> sections = {{"mask", "Mask", mask}};
  // The yield text needs the trials' outcome and the tolerance they ran with, so both must be
  // present.
  if (spec.yield && options.spec.tolerance) {
    sections.push_back(
        {"yield", "Tolerance yield",
         preformattedHtml(yieldText(bands, *options.spec.tolerance, *spec.yield,
                                    spec.which))});
  }
  return sections;
}

}  // namespace korvel::cli
