/*
 * Drives the interactive session from the welcome screen to "Quit". runProgram builds one Session
 * that holds the console, the files, the colors, the current design and its circuit, and passes it
 * by reference to each screen. A prototype is designed before the menu loop starts, so the
 * transforms offered there have a design in the session to work from.
 */
#include "app/program.h"

#include <string>

#include "console/menus.h"
#include "console/welcome_screen.h"
#include "console/windows.h"
#include "screens/design_screens.h"
#include "screens/output_menu.h"
#include "screens/transform_screens.h"

namespace korvel {

MenuDef mainMenu(const ScreenColors& colors) {
  return MenuDef{"Filter Transformations",
                 5,
                 8,
                 20,
                 54,
                 colors.textForeground,
                 colors.background,
                 colors.textForeground,
                 colors.highlightBackground};
}

MenuItems mainMenuItems() {
  // Slot 0 is a blank filler so that items count from 1. The number after each hot key is the
  // position of its letter in the text, from 1: the H of "High" is character 13.
  return {
      MenuItem{},
      MenuItem{"Low Pass to Low Pass", "L", 1},
      MenuItem{"Low Pass to High Pass", "H", 13},
      MenuItem{"Low Pass to Band Pass", "B", 13},
      MenuItem{"Start a New Low Pass Prototype", "N", 9},
      MenuItem{"Quit", "Q", 1},
  };
}

void runMainMenu(Session& session) {
  Console& console = session.console;
  const MenuDef menu = mainMenu(session.colors);
  const MenuItems items = mainMenuItems();
  // Any value but "Q" lets the loop start.
  std::string menuChoice = "N";
  while (menuChoice != "Q") {
    // Every showing opens on "Start a New Low Pass Prototype".
    menuChoice = "N";
    drawStandardFrame(console);
    drawMenu(console, menu, items);
    selectMenuItem(console, menu, items, menuChoice);
    drawStandardFrame(console);
    if (menuChoice == "L") {
      runLowpassTransform(session);
    } else if (menuChoice == "H") {
      runHighpassTransform(session);
    } else if (menuChoice == "B") {
      runBandpassTransform(session);
    } else if (menuChoice == "N") {
      designPrototype(session);
    }
  }
}

void runProgram(Console& console, FileSystem& files) {
  Session session{console,        files,           ScreenColors{},
                  FilterDesign{}, CircuitRecord{}, showOutputMenu};
  console.setBackground(5);
  console.clearScreen();
  showWelcomeScreen(console, session.colors);
  console.waitForKey();
  console.setBackground(5);
  console.clearScreen();
  drawStandardFrame(console);
  designPrototype(session);
  runMainMenu(session);
}

}  // namespace korvel
