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

}  // namespace korvel::cli
