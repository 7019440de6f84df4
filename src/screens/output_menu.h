#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/file_writing.h"
#include "screens/session.h"

namespace korvel {

// The "Generate Output Files" menu that every finished screen ends with.
// "Continue..." is highlighted first; it (C, or Enter at once) returns
// without writing. "MMICAD Output", "TOUCHSTONE Output" and "PSPICE Output"
// ask for the file's name in a 40-cell field, starting from the record's
// circuitFileName (MMICAD, TOUCHSTONE) or spiceFileName (PSPICE) and storing
// the edit back there. A name that fails the file test gives the red box
// "ERROR: Incorrect path or filespec " and is asked again from the rejected
// text; a file whose writing fails after that (a full disk, a device gone)
// gives a red box of its own, "ERROR: The file could not be written " when
// the name holds what it held before, "ERROR: Write failed, the file is
// incomplete " when something incomplete stays behind; the name is then
// asked again. After a good write "Writing to " + the name as edited +
// "..." stands at row 10, column 38. At most one file is written.
// A design with a value no file can carry (0, or not finite) asks for no
// name: a red box in the same place names the part ("ERROR: C2 has no
// value a file can hold "), and after a key the menu returns, writing
// nothing.
void showOutputMenu(Session& session);

// The file test: whether a file written under the name could take its
// place, found without changing anything there (an existing file keeps
// its text). False for a name the file system refuses
// (a missing folder, a folder, a FIFO, a file or folder this process may
// not write), and for a name holding a control character, which no one can
// see or type back and which the program therefore does not hand to the
// file system.
[[nodiscard]] bool fileNameWorks(FileSystem& files, std::string_view name);

// The three writers: the session's record as a Touchstone or MMICAD file
// under circuitFileName, or a PSPICE file under spiceFileName.
[[nodiscard]] FileWriteStatus writeTouchstoneFile(Session& session);
[[nodiscard]] FileWriteStatus writeMmicadFile(Session& session);
[[nodiscard]] FileWriteStatus writeSpiceFile(Session& session);

}  // namespace korvel
