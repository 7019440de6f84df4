/*
 * Offers the finished circuit as a text file in one of three formats. The menu choice selects an
 * OutputFormat, whose prompt, name field and writer drive one shared entry loop. The name lives in
 * session.circuit: the loop edits it there and tests it, and the writer then reads it from that
 * same field instead of getting it as an argument. Error messages use the position of the entry
 * box, so the next pass has to draw that box again.
 */
#include "screens/output_menu.h"

#include <algorithm>
#include <optional>
#include <string>

#include "console/line_editor.h"
#include "console/menus.h"
#include "console/windows.h"
#include "core/circuit/circuit_files.h"

namespace korvel {
namespace {

constexpr int kErrorBackground = 4;  // red
constexpr int kNameFieldWidth = 40;

// The file-name box and its rows.
constexpr int kBoxTop = 8;
constexpr int kBoxLeft = 12;
constexpr int kBoxBottom = 11;
constexpr int kBoxRight = 65;
constexpr int kPromptRow = 9;
constexpr int kFieldRow = 10;
constexpr int kTextColumn = 13;
constexpr int kWritingColumn = 38;

constexpr char kPressAnyKey[] = "Please press any key to continue...";

MenuDef outputMenu(const ScreenColors& colors) {
  return MenuDef{"Generate Output Files",
                 4,
                 8,
                 20,
                 54,
                 colors.textForeground,
                 colors.background,
                 colors.textForeground,
                 colors.highlightBackground};
}

// The real items start at slot 1. Their number must agree with the item count in outputMenu, and
// their hot keys with the letters showOutputMenu compares.
MenuItems outputMenuItems() {
  return {
      MenuItem{},
      MenuItem{"MMICAD Output", "M", 1},
      MenuItem{"TOUCHSTONE Output", "T", 1},
      MenuItem{"PSPICE Output", "P", 1},
      MenuItem{"Continue...", "C", 1},
      MenuItem{"", "", 0},
  };
}

// One format's file-name step.
struct OutputFormat {
  const char* prompt;
  // The field that writeWithName edits and tests. It must be the one `write` reads, or the tested
  // name and the written file would differ.
  std::string CircuitRecord::*name;
  FileWriteStatus (*write)(Session&);
};

// The red box over the file-name box, with two lines; waits for a key.
void showFileError(Session& session, std::string_view message) {
  Console& console = session.console;
  drawShadowBox(console, kBoxTop, kBoxLeft, kBoxBottom, kBoxRight,
                session.colors.boxForeground, kErrorBackground);
  console.setColors(session.colors.textForeground, kErrorBackground);
  console.writeLineAt(kPromptRow, kTextColumn, message);
  console.writeLineAt(kFieldRow, kTextColumn, kPressAnyKey);
  console.waitForKey();
}

// Asks for the name until a file under it has been written. A design with
// a value no file can hold is not asked for a name at all: its red box
// names the part, and the menu ends without a file, since no name could
// help.
void writeWithName(Session& session, const OutputFormat& format) {
  Console& console = session.console;
  const ScreenColors& colors = session.colors;
  // Tested ahead of the loop, because a good write is the loop's only way out.
  if (const std::optional<std::string> part =
          unwritableComponent(session.circuit, session.design)) {
    showFileError(session,
                  "ERROR: " + *part + " has no value a file can hold ");
    return;
  }
  // A reference into the record, so the edit reaches the writer and a rejected name is there to be
  // corrected.
  std::string& name = session.circuit.*format.name;
  for (;;) {
    drawShadowBox(console, kBoxTop, kBoxLeft, kBoxBottom, kBoxRight,
                  colors.boxForeground, colors.background);
    console.moveTo(kPromptRow, kTextColumn);
    console.setColors(colors.textForeground, colors.background);
    console.write(format.prompt);
    console.endLine();
    console.moveTo(kFieldRow, kTextColumn);
    editLine(console, name, kNameFieldWidth, colors.textForeground,
             colors.background, colors.highlightBackground);

    const int fileErrorFlag = fileNameWorks(session.files, name) ? 0 : 1;
    if (fileErrorFlag != 0) {
      showFileError(session, "ERROR: Incorrect path or filespec ");
      continue;
    }
    switch (format.write(session).result) {
      case FileWriteResult::kWritten:
        console.moveTo(kFieldRow, kWritingColumn);
        console.setColors(colors.textForeground, colors.background);
        console.write("Writing to " + name + "...");
        console.endLine();
        return;
      // Here break leaves only the switch, so a failed write goes round the loop and asks for the
      // name again.
      case FileWriteResult::kFailed:
        showFileError(session, "ERROR: The file could not be written ");
        break;
      case FileWriteResult::kFailedIncomplete:
        showFileError(session, "ERROR: Write failed, the file is incomplete ");
        break;
    }
  }
}

}  // namespace

void showOutputMenu(Session& session) {
  Console& console = session.console;
  drawStandardFrame(console);
  const MenuDef menu = outputMenu(session.colors);
  const MenuItems items = outputMenuItems();
  drawMenu(console, menu, items);
  // An empty choice highlights the last item, "Continue...".
  std::string choice;
  selectMenuItem(console, menu, items, choice);
  drawStandardFrame(console);

  // The choice comes back as the upper-case hot key even when the letter was typed in lower case,
  // so one comparison per format is enough. "C" matches no branch and nothing is written.
  if (choice == "T") {
    writeWithName(session,
                  {"Please enter the name of the TOUCHSTONE output file:",
                   &CircuitRecord::circuitFileName, writeTouchstoneFile});
  } else if (choice == "M") {
    writeWithName(session, {"Please enter the name of the MMICAD output file:",
                            &CircuitRecord::circuitFileName, writeMmicadFile});
  } else if (choice == "P") {
    writeWithName(session, {"Please enter the name of the PSPICE output file:",
                            &CircuitRecord::spiceFileName, writeSpiceFile});
  }
}

bool fileNameWorks(FileSystem& files, std::string_view name) {
  // The tests below run on the converted name, since that is the form the file system is given.
  const std::string systemName = fileSystemName(name);
  const bool hasControl =
      std::any_of(systemName.begin(), systemName.end(), [](char c) {
        // Where char is signed, byte 130 would read as -126 without this cast, fall below 32 and
        // be refused as a control character.
        const auto code = static_cast<unsigned char>(c);
        return code < 32 || code == 127;
      });
  if (systemName.empty() || hasControl) return false;
  return files.checkOutputName(systemName).usable;
}

// The whole text is built before writeTextFile is entered, and its status goes back unchanged for
// writeWithName to report.
FileWriteStatus writeTouchstoneFile(Session& session) {
  return writeTextFile(session.files, session.circuit.circuitFileName,
                       touchstoneText(session.circuit, session.design));
}

FileWriteStatus writeMmicadFile(Session& session) {
  return writeTextFile(session.files, session.circuit.circuitFileName,
                       mmicadText(session.circuit, session.design));
}

// Uses its own name field, so editing the PSPICE name leaves the name shared by the other two
// formats alone.
FileWriteStatus writeSpiceFile(Session& session) {
  return writeTextFile(session.files, session.circuit.spiceFileName,
                       spiceText(session.circuit, session.design));
}

}  // namespace korvel
