#pragma once

#include <string>
#include <vector>

namespace korvel::cli {

// The names of the picture outputs, --schematic, --smith and --step
// FILE.svg and --report FILE.html.

// Why `name` cannot be the file of `option` ("--schematic", "--smith",
// "--step" or "--report"),
// or empty: what fileNameRefusal refuses of any output, and a name that
// does not end in ".svg" (a schematic) or ".html" (a report), in any case:
//   "--schematic 'ladder.png' must name an .svg file; the schematic is SVG
//    text"
//   "--report 'page.txt' must name an .html file; the report is an HTML
//    page"
// "-" (standard output) passes here; the command decides where it may go.
std::string pictureFileRefusal(const std::string& option,
                               const std::string& name);

// The same for the bench's files: --bom must name a ".csv" file, --kicad a
// ".kicad_sch" file (in any case), --subckt any file (SPICE libraries go by
// many endings):
//   "--kicad 'filter.sch' must name a .kicad_sch file; it is a KiCad 6
//    schematic"
// "-" (standard output) passes.
std::string benchFileRefusal(const std::string& option,
                             const std::string& name);

}  // namespace korvel::cli
