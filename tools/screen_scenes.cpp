/*
 * Produces pictures by running the real program against a console that replays a scene's keys and
 * a file system that stores nothing. When the keys run out, the next wait throws, which unwinds
 * the program and leaves its last screen in the console. Each scene starts a fresh program, so its
 * keys spell out the whole path from the welcome screen.
 */
#include "tools/screen_scenes.h"

#include <deque>
#include <memory>

#include "app/program.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace korvel::pictures {
namespace {

// The keys have run out: the screen is the scene's picture.
class SceneShown : public InputEnded {
 public:
  SceneShown() : InputEnded("the scene is shown") {}
};

class SceneConsole : public Console {
 public:
  // Copies the keys, because replaying consumes them while the scene stays constant.
  explicit SceneConsole(const std::vector<Key>& keys)
      : keys_(keys.begin(), keys.end()) {}

 protected:
  Key readKey() override {
    if (keys_.empty()) throw SceneShown();
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void soundBell() override {}

 private:
  std::deque<Key> keys_;
};

// Every step reports success, so the program never shows a write error in a picture.
class DiscardedFile : public TextFile {
 public:
  bool write(std::string_view) override { return true; }
  bool close() override { return true; }
  bool commit() override { return true; }
  bool discard() override { return true; }
  std::string failure() const override { return {}; }
};

class NoFiles : public FileSystem {
 public:
  CreatedFile create(const std::string&) override {
    return {std::make_unique<DiscardedFile>(), {}};
  }
  NameCheck checkOutputName(const std::string&) override { return {}; }
};

std::vector<Key> concat(std::initializer_list<std::vector<Key>> parts) {
  std::vector<Key> keys;
  for (const auto& part : parts)
    keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

// Any key leaves the welcome screen.
const std::vector<Key> kPastWelcome = {Key::plain(' ')};
// Source and load resistance 50, five poles, Butterworth, a parallel
// capacitor first: the prototype table.
const std::vector<Key> kToPrototypeTable = {
    keys::enter, keys::enter, keys::enter, keys::enter, keys::enter};

}  // namespace

const std::vector<Scene>& screenScenes() {
  // Built on the first call and kept until exit, so the returned reference stays valid. Scenes
  // share their opening keys through concat: "bandpass" replays 1 + 5 + 5 = 11 keys. A change in
  // the program's questions shifts what every later key answers.
  static const std::vector<Scene> kScenes = {
      {"welcome", "KORVEL: the welcome screen", {}},
      {"parameters", "KORVEL: the filter parameters, source resistance asked",
       kPastWelcome},
      {"prototype",
       "KORVEL: a five-pole Butterworth prototype, 50 ohms both ends",
       concat({kPastWelcome, kToPrototypeTable})},
      {"output", "KORVEL: the output menu after a design, Continue... first",
       concat({kPastWelcome, kToPrototypeTable, {Key::plain(' ')}})},
      {"bandpass",
       "KORVEL: the prototype as a bandpass from 1 to 2 GHz, 50 ohms",
       concat({kPastWelcome,
               kToPrototypeTable,
               {Key::plain(' '), keys::enter, Key::plain('B'), keys::enter,
                keys::enter}})},
  };
  return kScenes;
}

Screen sceneScreen(const Scene& scene) {
  // Declared outside the try block so that the screen survives the unwinding. Only the end of the
  // keys is caught here; any other exception reaches the caller.
  SceneConsole console(scene.keys);
  NoFiles files;
  try {
    runProgram(console, files);
  } catch (const SceneShown&) {
  }
  return console.screen();
}

}  // namespace korvel::pictures
