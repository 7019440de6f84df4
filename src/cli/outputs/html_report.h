#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/outputs/built_filter.h"
#include "cli/outputs/mask_run.h"
#include "core/circuit/circuit_record.h"
#include "core/design/design_request.h"
#include "core/ladder/ladder_response.h"
#include "core/prototype/filter_design.h"

namespace korvel::cli {

// THE HTML REPORT (--report FILE.html)
//
// One self-contained page about one filter: no script, and nothing the
// page fetches (no font, style sheet or image from elsewhere; its pictures
// are inline SVG, its style an inline sheet). A Content-Security-Policy of
// "default-src 'none'; style-src 'unsafe-inline'; img-src data:" says so to
// the browser, which then blocks (and reports) any request the page would
// make. Black on white, on screen and in print, where each section starts
// on a new page. Every text from the user or a file (the command line, file
// names, a file's title) is HTML-escaped, its bytes shown as UTF-8
// (utf8Text).
//
// Sections, in order (each a <section> with its id):
//   inputs      the command line that made it, as a shell takes it back,
//               and the program's version
//   schematic   the ladder drawn (designSchematicSvg / fileSchematicSvg)
//   components  each part: its kind and value, with --series designed and
//               standard values and the difference in percent, loss
//               resistors with the part they go with; and the component
//               table as the command prints it
//   response    the response plot (S21 and S11, the pass band, the delay)
//   ...         further sections (a file's check; a design's mask and
//               yield, maskReportSections)
//   files       the files the command writes, each with its option
struct ReportSection {
  std::string id;       // "check"
  std::string heading;  // "Check against the design" (plain text)
  std::string html;     // the section's body, already HTML
};

struct ReportFile {
  std::string option;   // "--spice"
  std::string name;     // the name as given; "-" is standard output
  std::string failure;  // why it could not be written; empty: written
};

struct ReportPage {
  std::string title;        // bytes: "Butterworth Low Pass Filter, N=5"
  std::string commandLine;  // bytes, shellCommandLine of the words
  std::string schematicSvg;
  std::string componentsHtml;
  std::string plotSvg;
  std::vector<ReportSection> extraSections;
  std::vector<ReportFile> files;
};

// The program's version as the report names it: "KORVEL 2.0", as
// `korvel --version` prints it.
std::string reportVersion();

// Bytes as HTML text: UTF-8 (utf8Text), & < > " ' escaped, and the
// control characters HTML does not allow (all but tab and line feed)
// shown as U+FFFD: "a<b & 'c'" -> "a&lt;b &amp; &#39;c&#39;".
std::string htmlEscaped(std::string_view bytes);

// An SVG document as an element of an HTML page: without its XML
// declaration, from "<svg" on.
std::string inlineSvg(std::string_view svgDocument);

// The whole page (UTF-8, LF-ended lines).
std::string reportHtml(const ReportPage& page);

// The components section's body for a design: a table of the ladder the
// schematic draws (with --series the designed and standard values), the
// loss resistors, then the component table the command prints in <pre>
// (`tableText` where given: a general design's, which no record holds).
std::string designComponentsHtml(const CircuitRecord& circuit,
                                 const FilterDesign& design,
                                 const BuiltFilter& filter,
                                 const std::string* tableText = nullptr);

// The same for the ladder a circuit file holds (`tableText` as above).
std::string fileComponentsHtml(const CircuitRecord& circuit,
                               const FilterDesign& design, const Ladder& ladder,
                               const std::string* tableText = nullptr);

// Text as a <pre> block, escaped: what the command prints, shown as it
// prints it.
std::string preformattedHtml(std::string_view text);

// The sections a design's report shows for its mask, where one is given
// (none without): "mask", the order chosen with --poles auto, then for the
// filter as designed (and as built) a table of each band's worst point,
// where it is, the margin and PASS or FAIL; and "yield", the tolerance
// yield as the command prints it, where a tolerance is given.
std::vector<ReportSection> maskReportSections(const DesignRequest& options,
                                              const SpecEvaluation& spec);

}  // namespace korvel::cli
