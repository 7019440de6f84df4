#include "console/line_editor.h"

#include <string_view>

namespace korvel {
namespace {

constexpr int kIndicatorRow = 22;
constexpr int kIndicatorColumn = 66;
constexpr std::string_view kOverwriteIndicator = "<INS>=OFF";
constexpr std::string_view kInsertIndicator = "<INS>=ON ";

// How a stored character is drawn in the field. Control characters (Escape,
// Tab, control letters, DEL) are kept in the text as typed but shown as the
// small square of code page 437, so no control byte ever reaches a screen
// cell and the user still sees that something stands there.
constexpr char kControlPlaceholder = '\xFE';

char shown(char character) {
  const auto code = static_cast<unsigned char>(character);
  return (code < 32 || code == 127) ? kControlPlaceholder : character;
}

std::string shown(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char character : text) result.push_back(shown(character));
  return result;
}

// One edit session. Positions are 1-based: `cursorIndex` runs from 1 to the
// text's length + 1, and the cursor cell is at column
// fieldColumn + cursorIndex - 1 of the field's row. Every write goes to that
// row at a column computed from a position in the text; the console drops
// cells beyond column 80, so a text grown past the screen's edge is clipped
// there and never spills onto another row.
class LineEditor {
 public:
  LineEditor(Console& console, std::string& text, int fieldWidth,
             int foreground, int background, int cursorBackground)
      : console_(console),
        text_(text),
        fieldWidth_(fieldWidth),
        foreground_(foreground),
        background_(background),
        cursorBackground_(cursorBackground),
        fieldRow_(console.cursorRow()),
        fieldColumn_(console.cursorColumn()) {}

  void run() {
    writeIndicator();
    normalColors();
    writeAtIndex(1, shown(text_) + padding());
    drawCursorCell();
    Key key = console_.waitForKey();
    while (!key.is(keys::kEnter)) {
      eraseCursorCell();
      act(key);
      drawCursorCell();
      key = console_.waitForKey();
    }
    normalColors();
    writeAtIndex(1, shown(text_) + padding());
    console_.moveTo(fieldRow_, fieldColumn_);
    console_.endLine();
  }

 private:
  int length() const { return static_cast<int>(text_.size()); }

  std::size_t offset(int index) const {
    return static_cast<std::size_t>(index - 1);
  }

  // Blanks that fill the field after a text shorter than it.
  std::string padding() const {
    const int missing = fieldWidth_ - length();
    return std::string(static_cast<std::size_t>(missing > 0 ? missing : 0),
                       ' ');
  }

  void normalColors() { console_.setColors(foreground_, background_); }

  // Writes `text` from the cell of text position `index`.
  void writeAtIndex(int index, std::string_view text) {
    console_.moveTo(fieldRow_, fieldColumn_ + index - 1);
    console_.write(text);
  }

  // The text from position `index` to its end, as drawn.
  std::string shownFrom(int index) const {
    return shown(std::string_view(text_).substr(offset(index)));
  }

  void writeIndicator() {
    normalColors();
    console_.moveTo(kIndicatorRow, kIndicatorColumn);
    console_.write(insertMode_ ? kInsertIndicator : kOverwriteIndicator);
  }

  char characterAtCursor() const {
    return cursorIndex_ <= length() ? shown(text_[offset(cursorIndex_)]) : ' ';
  }

  // The cursor cell blinks: the same colour 16 higher, on the cursor
  // background.
  void drawCursorCell() {
    console_.setColors(foreground_ | 16, cursorBackground_);
    writeAtIndex(cursorIndex_, std::string(1, characterAtCursor()));
  }

  // Restores the cell under the cursor to the text's character (a blank past
  // the text's end). A text grown past the field keeps its characters shown
  // right of the field, so the cell shows the character there too.
  void eraseCursorCell() {
    normalColors();
    writeAtIndex(cursorIndex_, std::string(1, characterAtCursor()));
  }

  void act(const Key& key) {
    if (key.isExtended()) {
      switch (key.scanCode) {
        case keys::kRight:
          if (cursorIndex_ <= length()) ++cursorIndex_;
          break;
        case keys::kLeft:
          if (cursorIndex_ > 1) --cursorIndex_;
          break;
        case keys::kDelete:
          deleteAtCursor();
          break;
        case keys::kInsert:
          insertMode_ = !insertMode_;
          writeIndicator();
          break;
        default:  // other extended keys are ignored without a beep
          break;
      }
      return;
    }
    if (key.is(keys::kBackspace)) {
      backspace();
    } else if (insertMode_) {
      insertCharacter(static_cast<char>(key.character));
    } else {
      overwriteCharacter(static_cast<char>(key.character));
    }
  }

  void deleteAtCursor() {
    if (cursorIndex_ > length()) return;
    text_.erase(offset(cursorIndex_), 1);
    writeAtIndex(cursorIndex_, shownFrom(cursorIndex_) + " ");
  }

  // Removes the character left of the cursor; the rest of the text moves one
  // cell left and a blank clears the cell of the former last character.
  void backspace() {
    if (cursorIndex_ <= 1) return;
    const std::string moved =
        cursorIndex_ > length() ? " " : shownFrom(cursorIndex_) + " ";
    writeAtIndex(cursorIndex_ - 1, moved);
    text_.erase(offset(cursorIndex_ - 1), 1);
    --cursorIndex_;
  }

  // Overwrite mode replaces the character under the cursor; past the text's
  // end it appends only on the field's last cell:
  //   "5 " in 6 cells, typing 1 2 3 -> "12", then a beep for the 3.
  void overwriteCharacter(char character) {
    if (cursorIndex_ <= length()) {
      text_[offset(cursorIndex_)] = character;
    } else if (cursorIndex_ == fieldWidth_) {
      text_.push_back(character);
    } else {
      console_.bell();
      return;
    }
    writeAtIndex(cursorIndex_, std::string(1, shown(character)));
    ++cursorIndex_;
  }

  // Insert mode accepts a character at every position up to the field's
  // width, so a full field grows past its right edge.
  void insertCharacter(char character) {
    if (cursorIndex_ > fieldWidth_) {
      console_.bell();
      return;
    }
    text_.insert(offset(cursorIndex_), 1, character);
    writeAtIndex(cursorIndex_, shownFrom(cursorIndex_));
    ++cursorIndex_;
  }

  Console& console_;
  std::string& text_;
  const int fieldWidth_;
  const int foreground_;
  const int background_;
  const int cursorBackground_;
  const int fieldRow_;
  const int fieldColumn_;
  bool insertMode_ = false;
  int cursorIndex_ = 1;
};

}  // namespace

void editLine(Console& console, std::string& fieldText, int fieldWidth,
              int foreground, int background, int cursorBackground) {
  LineEditor(console, fieldText, fieldWidth, foreground, background,
             cursorBackground)
      .run();
}

}  // namespace korvel
