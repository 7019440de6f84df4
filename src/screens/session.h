#pragma once

#include <functional>

#include "console/windows.h"
#include "core/circuit/circuit_record.h"
#include "core/prototype/filter_design.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace korvel {

// All program-wide state, built once in the program's start and passed by
// reference to every screen.
struct Session {
  Console& console;
  FileSystem& files;
  ScreenColors colors;
  FilterDesign design;
  CircuitRecord circuit;
  // The output stage every finished screen ends with. The output layer sits
  // above the designs, so the program start wires it in; when empty the
  // screens return straight to the main menu.
  std::function<void(Session&)> showOutputMenu;
};

}  // namespace korvel
