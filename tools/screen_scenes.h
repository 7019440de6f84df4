#pragma once

#include <string_view>
#include <vector>

#include "platform/key.h"
#include "platform/screen.h"

namespace korvel::pictures {

// A named picture of the program: the keys typed from the start, and the
// screen as it stands when the program then waits for the next key.
struct Scene {
  std::string_view name;  // file name without ".svg"
  std::string_view title;
  std::vector<Key> keys;
};

// Every scene, in the order the program reaches them.
const std::vector<Scene>& screenScenes();

// Runs the whole program on an in-process console with `scene`'s keys and
// returns the screen at the wait after the last of them. Files the program
// writes are discarded.
Screen sceneScreen(const Scene& scene);

}  // namespace korvel::pictures
