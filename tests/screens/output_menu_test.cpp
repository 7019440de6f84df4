// The "Generate Output Files" menu and its file-name step, driven through
// the scripted console over files kept in memory and over the real disk.
#include "screens/output_menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/circuit/circuit_files.h"
#include "support/memory_file_system.h"
#include "support/scripted_console.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::MemoryFileSystem;
using testing::RecordingConsole;
using testing::ScriptedConsole;

constexpr char kBadName[] = "ERROR: Incorrect path or filespec ";
constexpr char kNotWritten[] = "ERROR: The file could not be written ";
constexpr char kPressAnyKey[] = "Please press any key to continue...";

// The normalized three-pole Butterworth prototype, series inductor first,
// as the prototype design hands it over.
void fillPrototype(FilterDesign& design, CircuitRecord& circuit) {
  design.poleCount = 3;
  design.leadingElement = 1;
  design.prototypeValues[1] = 1;
  design.prototypeValues[2] = 2;
  design.prototypeValues[3] = 1;
  design.normalizedFrequencyNote =
      "Normalized 3 dB cutoff frequency Wc=1, fc=1/2/PI";
  design.responseName = "Butterworth ";
  circuit.circuitKind = 1;
  circuit.filterTitle = "Low Pass Filter";
  circuit.sourceResistance = 1;
  circuit.loadResistance = 1;
  circuit.frequencyScale = circuit.inductanceScale = circuit.capacitanceScale =
      1;
  circuit.frequencyUnit = "HZ";
  circuit.inductanceUnit = "H";
  circuit.capacitanceUnit = "F";
  circuit.elementLabels[0][1] = "CAP";
  circuit.elementLabels[0][2] = "C=";
  circuit.elementLabels[0][5] = "C";
  circuit.elementLabels[1][1] = "IND";
  circuit.elementLabels[1][2] = "L=";
  circuit.elementLabels[1][5] = "L";
  const float first[] = {0, 1, 2, 2};
  const float second[] = {0, 2, 0, 3};
  for (int i = 1; i <= 3; ++i) {
    circuit.firstNode[static_cast<std::size_t>(i)] = first[i];
    circuit.secondNode[static_cast<std::size_t>(i)] = second[i];
  }
  circuit.sweepStart = 0.00159155065f;
  circuit.sweepStop = 0.397887677f;
  circuit.sweepStep = 0.00795775373f;
  circuit.detailStart = circuit.sweepStart;
  circuit.detailStop = 0.159155071f;
  circuit.circuitFileName = "PROTO.CKT   ";
  circuit.spiceFileName = "PROTO.CIR  ";
}

// Keys that replace the whole of a 40-cell field's text by `text`: erase
// it, then type in insert mode (overwrite mode appends only on the field's
// last cell).
void replaceField(ScriptedConsole& console, const std::string& text) {
  for (int i = 0; i < 40; ++i) console.press(keys::del);
  console.press(keys::insert);
  console.type(text);
}

class OutputMenuTest : public ::testing::Test {
 protected:
  OutputMenuTest() { fillPrototype(session.design, session.circuit); }

  RecordingConsole console;
  MemoryFileSystem files;
  Session session{console,        files,           ScreenColors{},
                  FilterDesign{}, CircuitRecord{}, {}};

  std::string highlightedItem(const Screen& screen) const {
    for (int row = 13; row <= 16; ++row) {
      if (screen.at(row, 23).background == 1) {
        return screen.text(row, 23, 40);
      }
    }
    return "";
  }
};

TEST_F(OutputMenuTest, MenuOpensOnContinueAndContinueWritesNothing) {
  struct Case {
    const char* label;
    std::vector<Key> keys;
  } cases[] = {
      {"Enter at once", {keys::enter}},
      {"C", {Key::plain('C')}},
      {"c", {Key::plain('c')}},
      {"Up then Down then Enter", {keys::up, keys::down, keys::enter}},
  };
  for (const Case& c : cases) {
    RecordingConsole fresh;
    MemoryFileSystem noFiles;
    Session s{fresh,          noFiles,         ScreenColors{},
              FilterDesign{}, CircuitRecord{}, {}};
    fillPrototype(s.design, s.circuit);
    for (const Key& key : c.keys) fresh.press(key);
    showOutputMenu(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << c.label;
    EXPECT_EQ(noFiles.created, 0) << c.label;
    ASSERT_FALSE(fresh.screens.empty()) << c.label;
    const Screen& menu = fresh.screens.front();
    EXPECT_EQ(menu.text(7, 28, 48), "Generate Output Files") << c.label;
    EXPECT_EQ(menu.text(13, 23, 35), "MMICAD Output") << c.label;
    EXPECT_EQ(menu.text(14, 23, 39), "TOUCHSTONE Output") << c.label;
    EXPECT_EQ(menu.text(15, 23, 35), "PSPICE Output") << c.label;
    EXPECT_EQ(menu.text(16, 23, 33), "Continue...") << c.label;
    EXPECT_EQ(highlightedItem(menu), "Continue...       ") << c.label;
    // The menu is gone: the frame's interior is blank cyan again.
    EXPECT_EQ(fresh.text(13, 4, 76), std::string(73, ' ')) << c.label;
    EXPECT_EQ(fresh.screen().at(13, 23).background, 3) << c.label;
  }
}

TEST_F(OutputMenuTest, EachFormatAsksItsNameAndWritesItsFile) {
  struct Case {
    char key;
    const char* prompt;
    std::string fileName;  // on disk: no trailing blanks
    std::string shownName;
    std::string (*text)(const CircuitRecord&, const FilterDesign&);
  } cases[] = {
      {'T', "Please enter the name of the TOUCHSTONE output file:", "PROTO.CKT",
       "PROTO.CKT   ", touchstoneText},
      {'m', "Please enter the name of the MMICAD output file:", "PROTO.CKT",
       "PROTO.CKT   ", mmicadText},
      {'P', "Please enter the name of the PSPICE output file:", "PROTO.CIR",
       "PROTO.CIR  ", spiceText},
  };
  for (const Case& c : cases) {
    RecordingConsole fresh;
    MemoryFileSystem disk;
    Session s{fresh, disk, ScreenColors{}, FilterDesign{}, CircuitRecord{}, {}};
    fillPrototype(s.design, s.circuit);
    fresh.press({Key::plain(static_cast<std::uint8_t>(c.key)), keys::enter});
    showOutputMenu(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << c.key;

    // The name step: the box, the prompt and the 40-cell field.
    const Screen& step = fresh.screens.at(1);
    EXPECT_EQ(step.text(9, 13, 12 + static_cast<int>(std::strlen(c.prompt))),
              c.prompt)
        << c.key;
    EXPECT_EQ(step.text(10, 13, 52),
              c.shownName + std::string(40 - c.shownName.size(), ' '))
        << c.key;
    EXPECT_EQ(step.at(8, 12).background, 5) << c.key;
    EXPECT_EQ(step.at(10, 13).background, 1) << c.key;  // the cursor cell

    // One file, under the name without its trailing blanks, holding the
    // format's text exactly.
    ASSERT_EQ(disk.files.size(), 1u) << c.key;
    ASSERT_EQ(disk.files.count(c.fileName), 1u) << c.key;
    EXPECT_EQ(disk.files[c.fileName], c.text(s.circuit, s.design)) << c.key;
    // The file test looks without creating anything; the writer creates.
    EXPECT_EQ(disk.checked, 1) << c.key;
    EXPECT_EQ(disk.created, 1) << c.key;

    // "Writing to " and the name as edited, blanks included.
    const std::string writing = "Writing to " + c.shownName + "...";
    EXPECT_EQ(fresh.text(10, 38, 37 + static_cast<int>(writing.size())),
              writing)
        << c.key;
    EXPECT_EQ(fresh.screen().at(10, 38).foreground, 15) << c.key;
    EXPECT_EQ(fresh.screen().at(10, 38).background, 5) << c.key;
  }
}

TEST_F(OutputMenuTest, PspiceEditsOnlyItsOwnName) {
  console.press({Key::plain('P'), Key::plain('X'), keys::enter});
  showOutputMenu(session);
  EXPECT_EQ(session.circuit.spiceFileName, "XROTO.CIR  ");
  EXPECT_EQ(session.circuit.circuitFileName, "PROTO.CKT   ");
  EXPECT_EQ(files.files.count("XROTO.CIR"), 1u);
  EXPECT_EQ(console.text(10, 38, 62), "Writing to XROTO.CIR  ...");
}

TEST_F(OutputMenuTest, UnusableNamesGiveTheRedBoxAndAreAskedAgain) {
  struct Case {
    const char* label;
    std::string name;
  } cases[] = {
      {"a name the file system refuses", "NO/SUCH/FOLDER.CKT"},
      {"all blanks", "    "},
      {"empty", ""},
      {"a control character", "A\tB.CKT"},
  };
  for (const Case& c : cases) {
    RecordingConsole fresh;
    MemoryFileSystem disk;
    disk.unwritable.insert("NO/SUCH/FOLDER.CKT");
    Session s{fresh, disk, ScreenColors{}, FilterDesign{}, CircuitRecord{}, {}};
    fillPrototype(s.design, s.circuit);
    s.circuit.circuitFileName = c.name;
    fresh.press({Key::plain('T'), keys::enter});
    fresh.press(Key::plain(' '));  // closes the red box
    replaceField(fresh, "GOOD.CKT");
    fresh.press(keys::enter);
    showOutputMenu(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << c.label;

    // The red box over the name box, with nothing but its two lines.
    const Screen& error = fresh.screens.at(2);
    EXPECT_EQ(error.text(9, 13, 46), kBadName) << c.label;
    EXPECT_EQ(error.text(9, 47, 64), std::string(18, ' ')) << c.label;
    EXPECT_EQ(error.text(10, 13, 47), kPressAnyKey) << c.label;
    for (const auto& [row, column] :
         {std::pair{8, 12}, {9, 13}, {10, 64}, {11, 65}}) {
      EXPECT_EQ(error.at(row, column).background, 4)
          << c.label << " " << row << "," << column;
    }
    EXPECT_EQ(error.at(9, 13).foreground, 15) << c.label;
    // Nothing was reported as written.
    EXPECT_EQ(error.text(10, 38, 47), "ontinue...") << c.label;

    // Asked again in the magenta box, from the rejected text.
    const Screen& again = fresh.screens.at(3);
    EXPECT_EQ(again.at(9, 13).background, 5) << c.label;
    const std::string shown = std::string(c.name == "A\tB.CKT" ? "A\xFE"
                                                                 "B.CKT"
                                                               : c.name);
    EXPECT_EQ(again.text(10, 13, 12 + static_cast<int>(shown.size())), shown)
        << c.label;

    EXPECT_EQ(disk.files.size(), 1u) << c.label;
    EXPECT_EQ(disk.files.count("GOOD.CKT"), 1u) << c.label;
    EXPECT_EQ(s.circuit.circuitFileName, "GOOD.CKT") << c.label;
  }
}

TEST_F(OutputMenuTest, AFailedWriteIsNotReportedAsWrittenAndLeavesNothing) {
  files.failingWrites.insert("PROTO.CKT");
  console.press({Key::plain('T'), keys::enter});
  console.press(Key::plain(' '));
  replaceField(console, "OTHER.CKT");
  console.press(keys::enter);
  showOutputMenu(session);
  EXPECT_EQ(console.pendingKeys(), 0u);

  const Screen& error = console.screens.at(2);
  EXPECT_EQ(error.text(9, 13, 49), kNotWritten);
  EXPECT_EQ(error.text(10, 13, 47), kPressAnyKey);
  EXPECT_EQ(error.at(9, 13).background, 4);
  EXPECT_EQ(error.text(10, 38, 47), "ontinue...");  // no "Writing to"

  // The incomplete file is gone; the new name got the whole file.
  EXPECT_EQ(files.removed, 1);
  EXPECT_EQ(files.files.count("PROTO.CKT"), 0u);
  EXPECT_EQ(files.files.at("OTHER.CKT"),
            touchstoneText(session.circuit, session.design));
  EXPECT_EQ(console.text(10, 38, 60), "Writing to OTHER.CKT...");
}

TEST_F(OutputMenuTest, AFailedWriteLeavesTheEarlierFileAsItWas) {
  // The file test does not empty it, and the failed write does not touch
  // it: the name keeps the earlier design whole.
  struct Case {
    const char* label;
    void (*fail)(MemoryFileSystem&);
  } cases[] = {
      {"a write the disk refuses",
       [](MemoryFileSystem& m) { m.failingWrites.insert("PROTO.CKT"); }},
      {"a close that fails", [](MemoryFileSystem& m) { m.failClose = true; }},
      {"a rename the system refuses",
       [](MemoryFileSystem& m) { m.failCommit = true; }},
  };
  for (const Case& c : cases) {
    RecordingConsole fresh;
    MemoryFileSystem disk;
    disk.files["PROTO.CKT"] = "the earlier design\r\n";
    c.fail(disk);
    Session s{fresh, disk, ScreenColors{}, FilterDesign{}, CircuitRecord{}, {}};
    fillPrototype(s.design, s.circuit);
    fresh.press({Key::plain('T'), keys::enter});
    // After the red box the name is asked again; the script ends there.
    fresh.press(Key::plain(' '));
    fresh.allowEndOfScript();
    EXPECT_THROW(showOutputMenu(s), testing::ScriptExhausted) << c.label;
    const Screen& error = fresh.screens.at(2);
    EXPECT_EQ(error.text(9, 13, 49), kNotWritten) << c.label;
    EXPECT_EQ(error.at(9, 13).background, 4) << c.label;
    EXPECT_EQ(disk.files.at("PROTO.CKT"), "the earlier design\r\n") << c.label;
    EXPECT_EQ(disk.removed, 1) << c.label;
    EXPECT_TRUE(disk.leftovers.empty()) << c.label;
  }
}

TEST_F(OutputMenuTest, AnIncompleteFileLeftBehindHasItsOwnRedBox) {
  // The write fails and what it wrote cannot be removed.
  files.files["PROTO.CKT"] = "the earlier design";
  files.failingWrites.insert("PROTO.CKT");
  files.failRemove = true;
  files.reason = "No space left on device";
  console.press({Key::plain('T'), keys::enter});
  console.press(Key::plain(' '));
  replaceField(console, "OTHER.CKT");
  console.press(keys::enter);
  showOutputMenu(session);
  EXPECT_EQ(console.pendingKeys(), 0u);

  const Screen& error = console.screens.at(2);
  const std::string incomplete = "ERROR: Write failed, the file is incomplete ";
  EXPECT_EQ(error.text(9, 13, 12 + static_cast<int>(incomplete.size())),
            incomplete);
  EXPECT_EQ(error.text(9, 13 + static_cast<int>(incomplete.size()), 64),
            std::string(52 - incomplete.size(), ' '));
  EXPECT_EQ(error.text(10, 13, 47), kPressAnyKey);
  for (const auto& [row, column] :
       {std::pair{8, 12}, {9, 13}, {10, 64}, {11, 65}}) {
    EXPECT_EQ(error.at(row, column).background, 4) << row << "," << column;
  }
  EXPECT_EQ(error.at(9, 13).foreground, 15);
  EXPECT_EQ(error.text(10, 38, 47), "ontinue...");  // no "Writing to"

  // The name kept its text; the remnant is all that is left of the write.
  EXPECT_EQ(files.files.at("PROTO.CKT"), "the earlier design");
  EXPECT_EQ(files.leftovers.count("PROTO.CKT"), 1u);
  // Asked again, the other name is written.
  EXPECT_EQ(console.screens.at(3).at(9, 13).background, 5);
  EXPECT_EQ(files.files.at("OTHER.CKT"),
            touchstoneText(session.circuit, session.design));
  EXPECT_EQ(console.text(10, 38, 60), "Writing to OTHER.CKT...");
}

TEST_F(OutputMenuTest, ADesignWithAValueNoFileCanHoldIsNotWritten) {
  // The three-pole prototype is series inductor, shunt capacitor, series
  // inductor: L1, C2, L3, the names the circuit files give them.
  struct Case {
    const char* label;
    int component;
    double value;
    char format;
    const char* message;
  } cases[] = {
      {"zero", 2, 0.0, 'T', "ERROR: C2 has no value a file can hold "},
      {"infinite", 3, HUGE_VAL, 'M', "ERROR: L3 has no value a file can hold "},
      {"not a number", 1, std::nan(""), 'P',
       "ERROR: L1 has no value a file can hold "},
  };
  for (const Case& c : cases) {
    RecordingConsole fresh;
    MemoryFileSystem disk;
    Session s{fresh, disk, ScreenColors{}, FilterDesign{}, CircuitRecord{}, {}};
    fillPrototype(s.design, s.circuit);
    s.design.prototypeValues[static_cast<std::size_t>(c.component)] = c.value;
    fresh.press({Key::plain(static_cast<std::uint8_t>(c.format)), keys::enter});
    showOutputMenu(s);
    // One key closed the box and the menu returned: no name was asked.
    EXPECT_EQ(fresh.pendingKeys(), 0u) << c.label;
    ASSERT_EQ(fresh.screens.size(), 2u) << c.label;
    const Screen& box = fresh.screens.at(1);
    const std::string message = c.message;
    EXPECT_EQ(box.text(9, 13, 12 + static_cast<int>(message.size())), message)
        << c.label;
    EXPECT_EQ(box.text(9, 13 + static_cast<int>(message.size()), 64),
              std::string(52 - message.size(), ' '))
        << c.label;
    EXPECT_EQ(box.text(10, 13, 47), kPressAnyKey) << c.label;
    for (const auto& [row, column] :
         {std::pair{8, 12}, {9, 13}, {10, 64}, {11, 65}}) {
      EXPECT_EQ(box.at(row, column).background, 4)
          << c.label << " " << row << "," << column;
    }
    EXPECT_EQ(box.at(9, 13).foreground, 15) << c.label;
    // Its shadow, as the other red boxes have.
    EXPECT_EQ(box.at(12, 14).background, 0) << c.label;
    // No prompt anywhere, no name tested, no file.
    for (const Screen& seen : fresh.screens) {
      EXPECT_EQ(seen.text(9, 13, 28).find("Please enter"), std::string::npos)
          << c.label;
    }
    EXPECT_EQ(disk.checked, 0) << c.label;
    EXPECT_EQ(disk.created, 0) << c.label;
    EXPECT_TRUE(disk.files.empty()) << c.label;
  }
}

TEST(FileSystemName, TrailingBlanksOnlyAreDropped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"PROTO.CKT   ", "PROTO.CKT"},
      {"LOWPASS.CIR ", "LOWPASS.CIR"},
      {"HIGHPASS.CKT", "HIGHPASS.CKT"},
      {"  A B  ", "  A B"},
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fileSystemName(c.in), c.out) << c.in;
}

// The same step over the real disk: the failures an engineer meets.
class OutputMenuOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvel-out-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // Runs the TOUCHSTONE step with `badName` first, a key for the red box,
  // then the good name; returns the screens the user saw.
  std::vector<Screen> writeAfterRefusal(DiskFileSystem& disk,
                                        const std::string& badName,
                                        const std::string& goodName) {
    RecordingConsole console;
    Session s{console,         disk, ScreenColors{}, FilterDesign{},
              CircuitRecord{}, {}};
    fillPrototype(s.design, s.circuit);
    s.circuit.circuitFileName = badName;
    console.press({Key::plain('T'), keys::enter, Key::plain(' ')});
    replaceField(console, goodName);
    console.press(keys::enter);
    showOutputMenu(s);
    EXPECT_EQ(console.pendingKeys(), 0u) << badName;
    expected = touchstoneText(s.circuit, s.design);
    console.screens.push_back(console.screen());
    return console.screens;
  }

  fs::path folder;
  std::string expected;
};

TEST_F(OutputMenuOnDiskTest, RefusedNamesThenACorrectedOne) {
  fs::create_directory(folder / "sub");
  ASSERT_EQ(mkfifo((folder / "PIPE.CKT").c_str(), 0644), 0);
  struct Case {
    const char* label;
    std::string badName;
    const char* message;
  } cases[] = {
      {"empty", "", kBadName},
      {"missing folder", (folder / "none" / "A.CKT").string(), kBadName},
      {"a folder", (folder / "sub").string(), kBadName},
      // Refused without being opened: opening it would wait for a reader,
      // and the test would hang here.
      {"a FIFO", (folder / "PIPE.CKT").string(), kBadName},
      {"a full device", "/dev/full", kNotWritten},
  };
  for (const Case& c : cases) {
    if (c.badName == "/dev/full" && !fs::exists("/dev/full")) continue;
    DiskFileSystem disk;
    const std::string good = (folder / "GOOD.CKT").string();
    const std::vector<Screen> screens =
        writeAfterRefusal(disk, c.badName, good);
    const std::string message = c.message;
    EXPECT_EQ(screens.at(2).text(9, 13, 12 + static_cast<int>(message.size())),
              message)
        << c.label;
    EXPECT_EQ(screens.at(2).at(9, 13).background, 4) << c.label;
    EXPECT_EQ(contents(good), expected) << c.label;
    fs::remove(good);
  }
  // The device is still there, untouched by the clean-up.
  if (fs::exists("/dev/full")) {
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
}

TEST_F(OutputMenuOnDiskTest, AReadOnlyFileIsRefusedAndLeftAsItWas) {
  const fs::path locked = folder / "LOCKED.CKT";
  std::ofstream(locked) << "keep me";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read |
                              fs::perms::others_read);
  // Permissions bind only ordinary users; as root, the check runs in a
  // child that has given up its privileges.
  fs::permissions(folder, fs::perms::all);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child never returns into the test program: every way out ends
    // it here.
    try {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        _exit(3);
      }
      DiskFileSystem disk;
      const std::vector<Screen> screens = writeAfterRefusal(
          disk, locked.string(), (folder / "FREE.CKT").string());
      const bool refused = screens.at(2).text(9, 13, 46) == kBadName;
      const bool unchanged = contents(locked) == "keep me";
      const bool written = contents(folder / "FREE.CKT") == expected;
      _exit(refused && unchanged && written && !::testing::Test::HasFailure()
                ? 0
                : 1);
    } catch (...) {
      _exit(4);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(contents(locked), "keep me");
}

}  // namespace
}  // namespace korvel
