#include "console/menus.h"

#include <algorithm>
#include <string_view>

#include "console/windows.h"

namespace korvel {
namespace {

// Colours a menu leaves behind.
constexpr int kRestForeground = 7;
constexpr int kRestBackground = 0;

// The centred title box stays on the screen only up to this many characters.
constexpr std::size_t kMaxTitleLength = 72;

std::string_view withoutTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{}
                                       : text.substr(0, end + 1);
}

// Slot `index` of the list; a slot the list does not have counts as empty.
const MenuItem& slot(const MenuItems& items, int index) {
  static const MenuItem kEmpty{};
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
    return kEmpty;
  }
  return items[static_cast<std::size_t>(index)];
}

bool isSelectable(const MenuItems& items, int index) {
  return slot(items, index).hotKeyPosition > 0;
}

int itemRow(const MenuDef& menu, int index) { return menu.top + 4 + index; }

// Writes item `index`'s label at its row in the given colours.
void writeItem(Console& console, const MenuDef& menu, const MenuItems& items,
               int index, int foreground, int background) {
  console.setColors(foreground, background);
  console.moveTo(itemRow(menu, index), menu.left + 3);
  console.write(withoutTrailingBlanks(slot(items, index).text));
}

void highlight(Console& console, const MenuDef& menu, const MenuItems& items,
               int index) {
  writeItem(console, menu, items, index, menu.highlightForeground,
            menu.highlightBackground);
}

void unhighlight(Console& console, const MenuDef& menu, const MenuItems& items,
                 int index) {
  writeItem(console, menu, items, index, menu.foreground, menu.background);
}

// The first selectable item among 1..last whose hot key is `key`, or 0.
int findHotKey(const MenuItems& items, int last, std::string_view key) {
  for (int index = 1; index <= last; ++index) {
    if (isSelectable(items, index) && slot(items, index).hotKey == key) {
      return index;
    }
  }
  return 0;
}

char upperCase(std::uint8_t character) {
  if (character >= 'a' && character <= 'z') {
    return static_cast<char>(character - 'a' + 'A');
  }
  return static_cast<char>(character);
}

}  // namespace

void drawMenu(Console& console, const MenuDef& menu, const MenuItems& items) {
  const int count = menu.itemCount;
  drawShadowBox(console, menu.top + 4, menu.left, menu.top + 4 + count + 1,
                menu.right, menu.foreground, menu.background);

  const std::string_view title =
      withoutTrailingBlanks(menu.title).substr(0, kMaxTitleLength);
  if (!title.empty()) {
    const int length = static_cast<int>(title.size());
    // Centred on 78 columns: a 22-character title starts in column 28.
    const int column = (78 - length) / 2;
    drawShadowBox(console, menu.top - 2, column - 2, menu.top,
                  length + column + 1, menu.foreground, menu.background);
    console.setColors(menu.foreground, menu.background);
    console.moveTo(menu.top - 1, column);
    console.write(title);
  }

  for (int index = 1; index <= count; ++index) {
    unhighlight(console, menu, items, index);
  }
  console.setColors(kRestForeground, kRestBackground);
}

void selectMenuItem(Console& console, const MenuDef& menu,
                    const MenuItems& items, std::string& choice) {
  const int count = menu.itemCount;
  // The incoming choice picks the first highlight among all items but the
  // last; no match (or an empty choice) starts on the last item.
  int selected = findHotKey(items, count - 1, choice);
  if (selected == 0) selected = count;

  choice.clear();
  highlight(console, menu, items, selected);
  while (choice.empty()) {
    const Key key = console.waitForKey();
    unhighlight(console, menu, items, selected);
    if (key.isExtended(keys::kUp)) {
      selected = selected > 1 ? selected - 1 : count;
      // Empty slots are passed over, but item 1 ends the walk.
      while (!isSelectable(items, selected) && selected > 1) --selected;
    } else if (key.isExtended(keys::kDown)) {
      selected = selected < count ? selected + 1 : 1;
      while (!isSelectable(items, selected) && selected < count) ++selected;
    } else if (key.isExtended()) {
      console.bell();
    } else if (key.is(keys::kEnter)) {
      choice = slot(items, selected).hotKey;
    } else {
      const std::string typed(1, upperCase(key.character));
      const int found = findHotKey(items, count, typed);
      if (found > 0) {
        selected = found;
        choice = typed;
      } else {
        console.bell();
      }
    }
    highlight(console, menu, items, selected);
  }
  console.setColors(kRestForeground, kRestBackground);
}

}  // namespace korvel
