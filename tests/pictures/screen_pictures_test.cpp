// The screen pictures in docs/: drawn from the program's own screens, kept
// current, and valid SVG.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/screen_scenes.h"
#include "tools/screen_svg.h"

namespace korvel::pictures {
namespace {

const std::string kDocs = KORVEL_DOCS_DIR;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string committedPath(const Scene& scene) {
  return kDocs + "/" + std::string(scene.name) + ".svg";
}

bool screenHolds(const Screen& screen, std::string_view text) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (screen.text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(ScreenPictures, EachSceneShowsTheScreenItIsNamedFor) {
  struct Case {
    std::string_view scene;
    std::string_view shown;
  } cases[] = {
      {"welcome", " Welcome to KORVEL, the electronic filter calculator."},
      {"parameters", "INPUT FILTER PARAMETERS"},
      {"prototype", "Press any key to continue..."},
      {"output", "Generate Output Files"},
      {"bandpass", "Center Frequency=    1.4142 GHZ"},
  };
  for (const Case& c : cases) {
    bool found = false;
    for (const Scene& scene : screenScenes()) {
      if (scene.name != c.scene) continue;
      found = true;
      EXPECT_TRUE(screenHolds(sceneScreen(scene), c.shown)) << c.scene;
    }
    EXPECT_TRUE(found) << "no scene " << c.scene;
  }
}

TEST(ScreenPictures, CommittedPicturesAreCurrent) {
  for (const Scene& scene : screenScenes()) {
    const std::string path = committedPath(scene);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(slurp(path) == screenSvg(sceneScreen(scene), scene.title))
        << path
        << " no longer matches the program's screen; redraw the pictures "
           "with `cmake --build build --target pictures`";
  }
}

// Width and height from a PNG file's header.
std::pair<int, int> pngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    return {-1, -1};
  }
  const auto word = [&](std::size_t at) {
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      value = value * 256 + static_cast<unsigned char>(png[at + i]);
    }
    return value;
  };
  return {word(16), word(20)};
}

TEST(ScreenPictures, CommittedPicturesRenderAsSvg) {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  }
  char folder[] = "/tmp/korvel-pictures-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  for (const Scene& scene : screenScenes()) {
    const std::string png = std::string(folder) + "/picture.png";
    const std::string command = "rsvg-convert '" + committedPath(scene) +
                                "' -o '" + png + "' 2>" + folder + "/err";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << scene.name << ": " << slurp(std::string(folder) + "/err");
    EXPECT_EQ(pngSize(slurp(png)), std::pair(80 * kCellWidth, 25 * kCellHeight))
        << scene.name;
  }
  std::filesystem::remove_all(folder);
}

TEST(ScreenSvg, CellsBecomeColouredShapesAndText) {
  Screen screen;
  screen.fill(Cell{' ', 7, 5});
  screen.at(1, 1) = Cell{'&', 12, 4};  // light red on red, to be escaped
  screen.at(1, 2) = Cell{'<', 12, 4};
  screen.at(2, 3) = Cell{0xDA, 15, 5};      // a box corner: shapes, no text
  screen.at(3, 4) = Cell{'B', 16 + 14, 1};  // blinking yellow on blue
  const std::string svg = screenSvg(screen, "A & B");

  EXPECT_NE(svg.find("<title>A &amp; B</title>"), std::string::npos);
  // Backgrounds: red under the first two cells, blue under the blinking one,
  // magenta for the rest, the colours of the text palette.
  EXPECT_NE(svg.find("<path fill=\"#AA0000\" d=\"M0 0h20v20h-20z\"/>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<path fill=\"#0000AA\" d=\"M30 40h10v20h-10z\"/>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<path fill=\"#AA00AA\""), std::string::npos);
  // Text one cell per character, escaped, in its colour.
  EXPECT_NE(svg.find("<g fill=\"#FF5555\">\n<text x=\"0 10\" y=\"15\">"
                     "&amp;&lt;</text>"),
            std::string::npos)
      << svg;
  // The corner is two arms meeting at the cell's centre, in white.
  EXPECT_NE(svg.find("<path fill=\"#FFFFFF\" d=\"M24 29h6v2h-6zM24 29h2v11h-2z"
                     "\"></path>"),
            std::string::npos)
      << svg;
  EXPECT_EQ(svg.find("\u250C"), std::string::npos);
  // The blinking text blinks; nothing else does.
  const std::size_t blinkGroup = svg.find("<g fill=\"#FFFF55\">\n<animate");
  EXPECT_NE(blinkGroup, std::string::npos) << svg;
  EXPECT_EQ(svg.find("<animate"), svg.find("<animate", blinkGroup));
  EXPECT_EQ(svg, screenSvg(screen, "A & B"));
}

}  // namespace
}  // namespace korvel::pictures
