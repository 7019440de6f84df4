/*
 * Turns a character screen into an SVG document in two stages. The first walks the rows and
 * gathers rectangles and text runs into maps keyed by style; the second writes one element or
 * group per style, backgrounds first, because SVG paints in document order and later shapes cover
 * earlier ones. Box lines, blocks and shades become rectangles that meet at the cell borders
 * whatever font the viewer has, and the remaining characters become text. The maps are ordered, so
 * equal screens give identical files.
 */
#include "tools/screen_svg.h"

#include <map>
#include <tuple>

#include "platform/cp437.h"

namespace korvel::pictures {
namespace {

constexpr int kWidth = kScreenColumns * kCellWidth;
constexpr int kHeight = kScreenRows * kCellHeight;
// Text baseline within a cell, and the thickness of box lines.
constexpr int kBaseline = 15;
constexpr int kLine = 2;

// Covers code points up to U+FFFF, which is enough for CP437. U+2500, for example, becomes the
// bytes E2 94 80.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void appendEscaped(std::string& out, char32_t c) {
  switch (c) {
    case U'&':
      out += "&amp;";
      break;
    case U'<':
      out += "&lt;";
      break;
    case U'>':
      out += "&gt;";
      break;
    case U'"':
      out += "&quot;";
      break;
    default:
      appendUtf8(out, c);
  }
}

// Takes each byte as a code point of its own, so the title has to be ASCII.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) appendEscaped(out, static_cast<unsigned char>(c));
  return out;
}

// The arms of a single-line box character, from the cell's centre.
struct Arms {
  bool up = false;
  bool down = false;
  bool left = false;
  bool right = false;
};

// Returns false and leaves `arms` untouched for anything but a single-line box character.
bool lineArms(std::uint8_t c, Arms& arms) {
  switch (c) {
    case 0xB3:  // │
      arms = {true, true, false, false};
      return true;
    case 0xC4:  // ─
      arms = {false, false, true, true};
      return true;
    case 0xDA:  // ┌
      arms = {false, true, false, true};
      return true;
    case 0xBF:  // ┐
      arms = {false, true, true, false};
      return true;
    case 0xC0:  // └
      arms = {true, false, false, true};
      return true;
    case 0xD9:  // ┘
      arms = {true, false, true, false};
      return true;
    case 0xC3:  // ├
      arms = {true, true, false, true};
      return true;
    case 0xB4:  // ┤
      arms = {true, true, true, false};
      return true;
    case 0xC2:  // ┬
      arms = {false, true, true, true};
      return true;
    case 0xC1:  // ┴
      arms = {true, false, true, true};
      return true;
    case 0xC5:  // ┼
      arms = {true, true, true, true};
      return true;
    default:
      return false;
  }
}

// Appends a closed subpath: x 8, y 0, width 8 and height 16 give "M8 0h8v16h-8z". The absolute M
// lets many rectangles follow one another in a single path.
void appendRect(std::string& d, int x, int y, int w, int h) {
  d += 'M' + std::to_string(x) + ' ' + std::to_string(y) + 'h' +
       std::to_string(w) + 'v' + std::to_string(h) + 'h' + std::to_string(-w) +
       'z';
}

// The shapes of a graphic character in cell (x, y) and the opacity they are
// filled with; false for a character that is drawn as text.
bool appendGraphic(std::string& d, std::uint8_t c, int x, int y,
                   int& opacityPercent) {
  constexpr int w = kCellWidth;
  constexpr int h = kCellHeight;
  opacityPercent = 100;
  Arms arms;
  if (lineArms(c, arms)) {
    const int cx = x + w / 2;
    const int cy = y + h / 2;
    // Each arm runs half a line thickness past the centre, so that corners close. For ┐ the left
    // arm ends at cx + 1 and the lower arm starts at cy - 1, which fills the square where they
    // meet.
    constexpr int half = kLine / 2;
    if (arms.left) appendRect(d, x, cy - half, w / 2 + half, kLine);
    if (arms.right) appendRect(d, cx - half, cy - half, w / 2 + half, kLine);
    if (arms.up) appendRect(d, cx - half, y, kLine, h / 2 + half);
    if (arms.down) appendRect(d, cx - half, cy - half, kLine, h / 2 + half);
    return true;
  }
  switch (c) {
    case 0xDB:  // █
      appendRect(d, x, y, w, h);
      return true;
    case 0xDC:  // ▄
      appendRect(d, x, y + h / 2, w, h / 2);
      return true;
    case 0xDF:  // ▀
      appendRect(d, x, y, w, h / 2);
      return true;
    case 0xDD:  // ▌
      appendRect(d, x, y, w / 2, h);
      return true;
    case 0xDE:  // ▐
      appendRect(d, x + w / 2, y, w / 2, h);
      return true;
    case 0xB0:  // ░ ▒ ▓
    case 0xB1:
    case 0xB2:
      // The three shades give 25, 50 and 75 percent.
      opacityPercent = 25 * (c - 0xB0 + 1);
      appendRect(d, x, y, w, h);
      return true;
    default:
      return false;
  }
}

bool isBlank(std::uint8_t c) { return c == ' ' || c == 0 || c == 255; }

// Discrete steps over one second show the content for half of it and hide it for the other half.
// It animates `opacity`, so a shade's own `fill-opacity` is kept.
const char* kBlinkAnimation =
    "<animate attributeName=\"opacity\" values=\"1;0\" calcMode=\"discrete\" "
    "dur=\"1s\" repeatCount=\"indefinite\"/>";

}  // namespace

std::string_view paletteColor(int color) {
  static constexpr std::string_view kPalette[16] = {
      "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
      "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
      "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
  };
  return kPalette[color & 15];
}

std::string screenSvg(const Screen& screen, std::string_view title) {
  // Backgrounds: one path per colour, a rectangle per run of a row.
  std::map<int, std::string> backgrounds;
  // Graphic characters by colour, blink and opacity.
  std::map<std::tuple<int, bool, int>, std::string> graphics;
  // Text by colour and blink: one element per run of characters.
  std::map<std::pair<int, bool>, std::string> texts;

  for (int row = 1; row <= kScreenRows; ++row) {
    const int y = (row - 1) * kCellHeight;
    for (int column = 1; column <= kScreenColumns;) {
      const int background = screen.at(row, column).background & 7;
      int end = column;
      // The column limit is tested first, so the screen is never read past its last column. `end`
      // stops one past the run: columns 3 to 5 leave it at 6, a rectangle three cells wide
      // starting two cells in. The first cell always matches itself, so the outer loop advances.
      while (end <= kScreenColumns &&
             (screen.at(row, end).background & 7) == background) {
        ++end;
      }
      appendRect(backgrounds[background], (column - 1) * kCellWidth, y,
                 (end - column) * kCellWidth, kCellHeight);
      column = end;
    }

    std::string run;
    std::string xs;
    std::pair<int, bool> runStyle{};
    // Writes the pending run under its style and clears it; with nothing pending it does nothing,
    // so it can be called at any break.
    const auto flush = [&] {
      if (run.empty()) return;
      texts[runStyle] += "<text x=\"" + xs + "\" y=\"" +
                         std::to_string(y + kBaseline) + "\">" + run +
                         "</text>\n";
      run.clear();
      xs.clear();
    };
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.at(row, column);
      const int color = cell.foreground & 15;
      const bool blink = (cell.foreground & 16) != 0;
      const int x = (column - 1) * kCellWidth;
      std::string shape;
      int opacity = 100;
      // A blank skips the shape test and leaves `shape` empty, so it only ends the run. Its
      // background has already been drawn above.
      if (isBlank(cell.character) ||
          appendGraphic(shape, cell.character, x, y, opacity)) {
        flush();
        if (!shape.empty()) graphics[{color, blink, opacity}] += shape;
        continue;
      }
      // `runStyle` counts only while a run is pending, so the first character of a run sets it
      // without a flush.
      if (!run.empty() && runStyle != std::pair{color, blink}) flush();
      runStyle = {color, blink};
      if (!xs.empty()) xs += ' ';
      // Listing an x for every character pins each one to its cell, whatever the font's own
      // advance. An escape such as &amp; is one character to SVG, so the list stays in step.
      xs += std::to_string(x);
      appendEscaped(run, unicodeFromCp437(cell.character));
    }
    flush();
  }

  const std::string size = std::to_string(kWidth);
  const std::string height = std::to_string(kHeight);
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      size + "\" height=\"" + height + "\" viewBox=\"0 0 " + size + " " +
      height + "\">\n<title>" + escaped(title) + "</title>\n";
  svg += "<g shape-rendering=\"crispEdges\">\n";
  for (const auto& [color, d] : backgrounds) {
    svg += "<path fill=\"" + std::string(paletteColor(color)) + "\" d=\"" + d +
           "\"/>\n";
  }
  for (const auto& [style, d] : graphics) {
    const auto& [color, blink, opacity] = style;
    svg += "<path fill=\"" + std::string(paletteColor(color)) + "\"";
    // The text "0." plus the number is right only for two-digit percentages, 25 giving 0.25; full
    // opacity is the SVG default and is left out.
    if (opacity != 100) {
      svg += " fill-opacity=\"0." + std::to_string(opacity) + "\"";
    }
    svg += " d=\"" + d + "\">";
    // Only the shapes and the text blink; the background paths carry no animation and stay
    // visible.
    if (blink) svg += kBlinkAnimation;
    svg += "</path>\n";
  }
  svg += "</g>\n";
  svg +=
      "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" "
      "font-size=\"16\">\n";
  for (const auto& [style, elements] : texts) {
    svg += "<g fill=\"" + std::string(paletteColor(style.first)) + "\">\n";
    // One animation on the group makes all text of this style blink together.
    if (style.second) svg += std::string(kBlinkAnimation) + "\n";
    svg += elements + "</g>\n";
  }
  svg += "</g>\n</svg>\n";
  return svg;
}

}  // namespace korvel::pictures
