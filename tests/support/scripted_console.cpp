/*
 * Feeds a program under test from a queue of keys and turns the resulting screen into strings that
 * tests can compare. The test queues its keys before running the program, since reading takes from
 * the front and an empty queue throws instead of waiting. The colour dumps share one helper that
 * visits the cells of a row and maps each to a character.
 */
#include "support/scripted_console.h"

#include <gtest/gtest.h>

#include <utility>

namespace korvel::testing {

void ScriptedConsole::type(std::string_view text) {
  // Queues one key per byte, so a box character spelled in UTF-8 would become three keys.
  for (char c : text) keys_.push_back(Key::plain(static_cast<std::uint8_t>(c)));
}

void ScriptedConsole::press(Key key) { keys_.push_back(key); }

void ScriptedConsole::press(std::initializer_list<Key> keys) {
  for (const Key& key : keys) keys_.push_back(key);
}

Key ScriptedConsole::readKey() {
  if (keys_.empty()) {
    // ADD_FAILURE records the failure but does not leave the function; the throw below is what
    // ends the run.
    if (!endAllowed_) {
      ADD_FAILURE() << "the program waited for a key the script does not have";
    }
    throw ScriptExhausted();
  }
  Key key = keys_.front();
  keys_.pop_front();
  ++keysRead_;
  return key;
}

namespace {

char hexDigit(int value) { return "0123456789abcdef"[value & 15]; }

template <typename F>
std::string dump(const Screen& screen, int row, int first, int last, F f) {
  std::string result;
  for (int column = first; column <= last; ++column) {
    result.push_back(f(screen.at(row, column)));
  }
  return result;
}

}  // namespace

std::string ScriptedConsole::foregrounds(int row, int first, int last) const {
  // The mask drops the blink bit: a foreground of 30 (16 + 14) gives 'e', the same as 14.
  return dump(screen(), row, first, last,
              [](const Cell& c) { return hexDigit(c.foreground & 15); });
}

std::string ScriptedConsole::backgrounds(int row, int first, int last) const {
  return dump(screen(), row, first, last,
              [](const Cell& c) { return hexDigit(c.background); });
}

std::string ScriptedConsole::blinks(int row, int first, int last) const {
  return dump(screen(), row, first, last,
              [](const Cell& c) { return (c.foreground & 16) ? 'b' : '.'; });
}

std::string cp437(std::string_view utf8) {
  static const std::pair<std::string_view, char> kTable[] = {
      {"┌", '\xDA'}, {"─", '\xC4'}, {"┐", '\xBF'}, {"│", '\xB3'}, {"└", '\xC0'},
      {"┘", '\xD9'}, {"█", '\xDB'}, {"▄", '\xDC'}, {"▀", '\xDF'},
  };
  std::string result;
  std::size_t i = 0;
  while (i < utf8.size()) {
    bool matched = false;
    for (const auto& [glyph, byte] : kTable) {
      // A match skips the whole glyph, three bytes in UTF-8, and emits one, so "┌─" shrinks from
      // six bytes to two. Near the end substr gives a shorter piece, which simply fails to match.
      if (utf8.substr(i, glyph.size()) == glyph) {
        result.push_back(byte);
        i += glyph.size();
        matched = true;
        break;
      }
    }
    if (!matched) result.push_back(utf8[i++]);
  }
  return result;
}

}  // namespace korvel::testing
