/*
 * Builds one HTML page as a string from pieces made beforehand. reportHtml lays out the sections
 * from a ReportPage, while designComponentsHtml and fileComponentsHtml make bodies fit for its
 * components section, both through one parts table. Plain text is escaped at the point where it
 * enters the markup, so callers hand over raw text; the pictures and section bodies go in as they
 * are and must already be markup. Nothing is kept between calls.
 */
#include "cli/outputs/html_report.h"

#include <map>

#include "cli/outputs/report.h"
#include "cli/text/shell_text.h"
#include "core/drawing/markup_text.h"
#include "core/drawing/schematic.h"
#include "numtext/engineering_units.h"

#ifndef KORVEL_VERSION
// A version defined by the build takes precedence. It must be a string literal, quotes included,
// because reportVersion appends it to a string.
#define KORVEL_VERSION "2.0"
#endif

namespace korvel::cli {
namespace {

// Black on white, the pictures as wide as the page allows; in print each
// section begins a page and the pictures keep whole.
constexpr char kStyle[] = R"(
html { background: #fff; color: #000; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif;
       margin: 2em auto; max-width: 60em; padding: 0 1em; line-height: 1.4; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.2em; border-bottom: 1px solid #000; padding-bottom: 0.1em; }
section { margin-bottom: 2em; }
pre { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace;
      font-size: 0.85em; white-space: pre; overflow-x: auto; }
pre.command { white-space: pre-wrap; word-break: break-all;
              border: 1px solid #000; padding: 0.5em; }
figure { margin: 0; }
figure svg { max-width: 100%; height: auto; display: block; }
table { border-collapse: collapse; margin-bottom: 1em; }
th, td { border: 1px solid #000; padding: 0.15em 0.6em; text-align: left; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
.verdict-passed { font-weight: bold; }
.verdict-failed { font-weight: bold; text-decoration: underline; }
@media print {
  html, body { background: #fff; color: #000; }
  body { margin: 0; max-width: none; }
  section { break-before: page; page-break-before: always; }
  section:first-of-type { break-before: auto; page-break-before: auto; }
  figure, table, pre { break-inside: avoid; page-break-inside: avoid; }
}
)";

// Escapes its text, so markup passed in would show as characters. `number` picks the class that
// the style sheet aligns right with digits of equal width.
std::string cell(const std::string& text, bool number = false) {
  return std::string(number ? "<td class=\"number\">" : "<td>") +
         htmlEscaped(text) + "</td>";
}

// The table of a ladder's parts, Rs first and RL last; with `changes` the
// designed and standard value of each L and C.
std::string partsTable(const Ladder& ladder,
                       const std::vector<StandardValueChange>& changes) {
  // Finds a change by part name. The map holds pointers into `changes`, which outlives it; if a
  // name came twice, the later change would be used.
  std::map<std::string, const StandardValueChange*> changed;
  for (const StandardValueChange& change : changes) {
    changed[change.name] = &change;
  }
  // Keyed by the loss resistor's own name, so that its row can say which part it goes with, as in
  // "loss: in series with L1".
  std::map<std::string, std::string> notes;
  for (const LossResistor& loss : lossResistors(ladder)) {
    notes[loss.name] =
        (loss.series ? "loss: in series with " : "loss: across ") + loss.part;
  }
  // One change is enough to switch the whole table from a single value column to three, and each
  // row must then fill all three.
  const bool standard = !changes.empty();
  std::string html =
      "<table class=\"parts\">\n<thead><tr><th>Part</th>"
      "<th>Kind</th>";
  html += standard ? "<th>Designed</th><th>Standard</th><th>Difference</th>"
                   : "<th>Value</th>";
  html += "<th>Note</th></tr></thead>\n<tbody>\n";
  // Adds one row whose cells match the heading: name, kind, then one value cell or three columns'
  // worth, then the note. A column added to the heading needs a cell in each of the three branches
  // here.
  const auto row = [&](const std::string& name, PartKind kind, double value,
                       const std::string& note) {
    const auto shown = [&](double si) {
      return engineeringText(si, partUnit(kind), kPartValues);
    };
    html += "<tr>" + cell(name) + cell(partKindName(kind));
    const auto it = changed.find(name);
    // A part with a change shows both of its values from that change, and `value` is not used for
    // it.
    if (standard && it != changed.end()) {
      html += cell(shown(it->second->designed), true) +
              cell(shown(it->second->standard), true) +
              cell(unitText(it->second->differencePercent, "%",
                            Digits::decimals(2, true)),
                   true);
    } else if (standard) {
      // a termination or a loss resistor: no standard value, one value for
      // both columns
      html += "<td class=\"number\" colspan=\"2\">" +
              htmlEscaped(shown(value)) + "</td>" + cell("");
    } else {
      html += cell(shown(value), true);
    }
    html += cell(note) + "</tr>\n";
  };
  // The terminations are fields of the ladder, so their rows are added by hand around the loop
  // over its parts. They share the row code, and so span two columns when standard values are
  // shown.
  row("Rs", PartKind::kResistor, ladder.rSource, "source resistance");
  for (const Part& part : ladderParts(generalLadder(ladder))) {
    const auto note = notes.find(part.name);
    row(part.name, part.kind, part.value,
        note == notes.end() ? "" : note->second);
  }
  row("RL", PartKind::kResistor, ladder.rLoad, "load resistance");
  return html + "</tbody>\n</table>\n";
}

// The id and heading are escaped here but the body is not, so a body of plain text has to be
// escaped by the caller first.
std::string section(const std::string& id, const std::string& heading,
                    const std::string& body) {
  return "<section id=\"" + htmlEscaped(id) + "\">\n<h2>" +
         htmlEscaped(heading) + "</h2>\n" + body + "</section>\n";
}

}  // namespace

std::string reportVersion() { return std::string("KORVEL ") + KORVEL_VERSION; }

// The bytes are made UTF-8 before the escaping, so that xmlText works on proper characters.
// Escaping the apostrophe as well lets the result stand inside an attribute with either kind of
// quote.
std::string htmlEscaped(std::string_view bytes) {
  return xmlText(
      utf8Text(bytes),
      {.apostrophe = true, .controls = ControlCharacters::kReplacement});
}

std::string inlineSvg(std::string_view svgDocument) {
  // Whatever comes before the element is dropped: if it starts at index 39, the first 39 bytes go.
  // Text without the element is returned whole, and the test is needed because substr throws when
  // given npos.
  const std::size_t at = svgDocument.find("<svg");
  return std::string(at == std::string_view::npos ? svgDocument
                                                  : svgDocument.substr(at));
}

std::string preformattedHtml(std::string_view text) {
  return "<pre>" + htmlEscaped(text) + "</pre>\n";
}

std::string reportHtml(const ReportPage& page) {
  // Escaped once here and used twice below, as the page's title and as its top heading, so it must
  // not be escaped again.
  const std::string title = htmlEscaped(page.title);
  // The policy refuses all loading by default and then lets inline styles and data images through.
  // The style sheet below relies on that exception, and a script or linked sheet added to the page
  // would be blocked.
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
      "'none'; style-src 'unsafe-inline'; img-src data:\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"" +
      htmlEscaped(reportVersion()) + "\">\n<title>KORVEL report: " + title +
      "</title>\n<style>" + kStyle +
      "</style>\n</head>\n<body>\n<header>\n<h1>" + title +
      "</h1>\n</header>\n";
  // The order of these calls is the order on the page. In print each section but the first starts
  // a new page, so whichever is added first stays under the title.
  html += section("inputs", "Inputs",
                  "<p>Made by the command line</p>\n<pre class=\"command\">" +
                      htmlEscaped(page.commandLine) +
                      "</pre>\n<p>Program: <span class=\"version\">" +
                      htmlEscaped(reportVersion()) + "</span></p>\n");
  html += section("schematic", "Schematic",
                  "<figure class=\"schematic\">\n" +
                      inlineSvg(page.schematicSvg) + "</figure>\n");
  html += section("components", "Components", page.componentsHtml);
  html += section(
      "response", "Response",
      "<figure class=\"plot\">\n" + inlineSvg(page.plotSvg) + "</figure>\n");
  // Extra sections keep the caller's order. Their ids should differ from the fixed ones used here,
  // such as "inputs" and "files", since an id must be unique in an HTML page.
  for (const ReportSection& extra : page.extraSections) {
    html += section(extra.id, extra.heading, extra.html);
  }
  // The files written, and apart from them those that could not be, each
  // with the system's reason.
  std::string written;
  // One pass splits the files into two lists and keeps their order within each. An empty reason
  // means written, so a file that failed needs a reason text to be listed as such.
  std::string failed;
  for (const ReportFile& file : page.files) {
    // The name "-" stands for standard output and is spelt out in words; other names are shown as
    // code.
    const std::string name =
        file.name == "-"
            ? std::string("<td>standard output</td>")
            : "<td><code>" + htmlEscaped(file.name) + "</code></td>";
    if (file.failure.empty()) {
      written += "<tr>" + cell(file.option) + name + "</tr>\n";
    } else {
      failed +=
          "<tr>" + cell(file.option) + name + cell(file.failure) + "</tr>\n";
    }
  }
  // "None." depends on the written files alone, so it also appears when every file failed, with
  // the table of failures following it.
  std::string files =
      written.empty()
          ? std::string("<p>None.</p>\n")
          : "<table class=\"files\">\n<thead><tr><th>Option</th><th>File</th>"
            "</tr></thead>\n<tbody>\n" +
                written + "</tbody>\n</table>\n";
  if (!failed.empty()) {
    files +=
        "<p>Not written:</p>\n<table class=\"files failed\">\n<thead><tr>"
        "<th>Option</th><th>File</th><th>Why</th></tr></thead>\n<tbody>\n" +
        failed + "</tbody>\n</table>\n";
  }
  html += section("files", "Files written", files);
  return html + "</body>\n</html>\n";
}

std::string designComponentsHtml(const CircuitRecord& circuit,
                                 const FilterDesign& design,
                                 const BuiltFilter& filter,
                                 const std::string* tableText) {
  // Takes the ladder as built where there is one, else the designed one, so the table's values are
  // those of the filter finally made.
  const Ladder& shown = filter.built ? *filter.built : filter.designed;
  std::string html;
  if (filter.built) {
    html += "<p>As built: " + htmlEscaped(builtDescription(filter)) + "</p>\n";
  }
  // The changes decide the table's form: an empty list gives one value column, otherwise designed,
  // standard and difference.
  html += partsTable(shown, filter.changes);
  html += "<p>The component table as the command prints it:</p>\n";
  // A given table text replaces the one made from the record, and componentTableText is then not
  // called. The "As built" text is joined on before the escaping, so both land in one block.
  html += preformattedHtml((tableText != nullptr
                                ? *tableText
                                : componentTableText(circuit, design)) +
                           builtTableText(filter));
  return html;
}

std::string fileComponentsHtml(const CircuitRecord& circuit,
                               const FilterDesign& design, const Ladder& ladder,
                               const std::string* tableText) {
  // A ladder from a file comes with no designed values to compare, so the empty list of changes
  // gives the form with a single value column.
  return partsTable(ladder, {}) +
         "<p>The component table as the command prints it:</p>\n" +
         preformattedHtml(tableText != nullptr
                              ? *tableText
                              : componentTableText(circuit, design));
}

}  // namespace korvel::cli
