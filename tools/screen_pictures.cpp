// Draws every scene of the program as DIR/<scene>.svg (DIR defaults to
// docs), or lists the scenes with --list.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "tools/screen_scenes.h"
#include "tools/screen_svg.h"

// Stops with 1 at the first picture that cannot be written, leaving the earlier ones in place;
// surplus arguments give 2. The folder must already exist, since ofstream does not create it.
int main(int argc, char** argv) {
  using namespace korvel::pictures;
  if (argc == 2 && std::string_view(argv[1]) == "--list") {
    for (const Scene& scene : screenScenes()) {
      // A string_view need not end in a null byte, so the length is passed along.
      std::printf("%.*s\n", static_cast<int>(scene.name.size()),
                  scene.name.data());
    }
    return 0;
  }
  if (argc > 2) {
    std::fputs("usage: screen_pictures [--list | DIR]\n", stderr);
    return 2;
  }
  const std::string folder = argc == 2 ? argv[1] : "docs";
  for (const Scene& scene : screenScenes()) {
    const std::string path = folder + "/" + std::string(scene.name) + ".svg";
    std::ofstream out(path, std::ios::binary);
    out << screenSvg(sceneScreen(scene), scene.title);
    // Closing flushes the buffer, so a late write error is visible to the test that follows.
    out.close();
    if (!out) {
      std::fprintf(stderr, "screen_pictures: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
