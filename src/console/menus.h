#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace korvel {

// A menu: a centred title in its own shadowed box and, four rows below, a
// box listing the items. `title` is drawn with trailing blanks removed; an
// all-blank title draws no title box.
struct MenuDef {
  std::string title;
  int itemCount = 0;
  int top = 0;  // row of the title box's bottom border
  int left = 0;
  int right = 0;
  int foreground = 15;
  int background = 5;
  int highlightForeground = 15;
  int highlightBackground = 1;
};

// One slot of an item list. A slot with hotKeyPosition 0 holds no item: the
// arrows pass over it and no hot key reaches it.
struct MenuItem {
  std::string text;
  std::string hotKey;
  int hotKeyPosition = 0;
};

// Slot 0 is never used; items are slots 1..itemCount.
using MenuItems = std::vector<MenuItem>;

// Draws the menu with no item highlighted; leaves the colours at 7 on 0.
void drawMenu(Console& console, const MenuDef& menu, const MenuItems& items);

// Runs the menu's keyboard loop. On entry `choice` names the item to
// highlight first (its hot key; empty or unknown: the last item); on return
// it holds the chosen item's hot key. Leaves the colours at 7 on 0.
void selectMenuItem(Console& console, const MenuDef& menu,
                    const MenuItems& items, std::string& choice);

}  // namespace korvel
