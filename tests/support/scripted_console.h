#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace korvel::testing {

// The script ran out of keys where the program waited for one.
class ScriptExhausted : public InputEnded {
 public:
  ScriptExhausted() : InputEnded("the key script ran dry") {}
};

// A console for tests: keys come from a queue the test fills, bells are
// counted, and the screen's cells can be read. Waiting for a key with an
// empty queue fails the test (unless the test said the script may end
// there) and throws ScriptExhausted, so nothing ever hangs.
class ScriptedConsole : public Console {
 public:
  // Queue keys: plain characters of a text, or single keys.
  void type(std::string_view text);
  void press(Key key);
  void press(std::initializer_list<Key> keys);

  // From now on, running out of keys ends the run without a failure; the
  // test then expects ScriptExhausted.
  void allowEndOfScript() { endAllowed_ = true; }

  int bellCount() const { return bells_; }
  std::size_t pendingKeys() const { return keys_.size(); }
  int keysRead() const { return keysRead_; }

  // Row text (CP437 bytes) of columns first..last.
  std::string text(int row, int first = 1, int last = kScreenColumns) const {
    return screen().text(row, first, last);
  }
  // One hex digit per cell: foreground (0..f, blink shown as the same
  // colour; see blinkDump), background (0..7).
  std::string foregrounds(int row, int first = 1,
                          int last = kScreenColumns) const;
  std::string backgrounds(int row, int first = 1,
                          int last = kScreenColumns) const;
  // 'b' for a blinking cell, '.' otherwise.
  std::string blinks(int row, int first = 1, int last = kScreenColumns) const;

 protected:
  Key readKey() override;
  void soundBell() override { ++bells_; }

 private:
  std::deque<Key> keys_;
  int bells_ = 0;
  int keysRead_ = 0;
  bool endAllowed_ = false;
};

// A scripted console that keeps a copy of the screen at every wait for a
// key: screens[k] is what the user saw when asked for key k.
class RecordingConsole : public ScriptedConsole {
 public:
  std::vector<Screen> screens;

 protected:
  Key readKey() override {
    screens.push_back(screen());
    return ScriptedConsole::readKey();
  }
};

// "┌──┐" and friends: CP437 box characters spelled as UTF-8 in test
// goldens, converted to the screen's bytes. Covers the characters the
// screens use (box lines, blocks); other text passes through.
std::string cp437(std::string_view utf8);

}  // namespace korvel::testing
