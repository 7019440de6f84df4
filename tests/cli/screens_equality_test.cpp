// `korvel design` against the interactive program: for a table of designs
// (every response, every transformation, series- and shunt-first, N = 2
// and 20) the real screens are driven through the scripted console to
// write all three circuit files, and the command writes them for the same
// inputs; the files must agree byte for byte, and the command's table must
// show the result screen's rows.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "cli/commands/command.h"
#include "support/memory_file_system.h"
#include "support/scripted_console.h"
#include "support/stray_warnings.h"

namespace korvel {
namespace {

using testing::MemoryFileSystem;
using testing::RecordingConsole;
using testing::ScriptedConsole;

// A scripted console that keeps the screen of every wait for a key.
enum class Response { kDefault, kButterworth, kChebyshev, kValues };
enum class Kind { kPrototype, kLowpass, kHighpass, kBandpass };

// One design, as the command takes it and as the screens are typed. An
// empty text keeps the screen's own field (and gives the command no
// option), as a user pressing Enter would.
struct Case {
  const char* label;
  std::string rs{}, rl{}, poles{};
  Response response = Response::kDefault;
  std::string ripple{};  // Chebyshev
  bool threeDb = false;
  std::vector<std::string> values{};  // typed in
  std::string first{};                // "series", "shunt", "" (equal R only)
  Kind kind = Kind::kPrototype;
  // Frequencies as the command takes them and as they are typed.
  std::string cliFrequency{};  // "100MHz" or "88MHz,108MHz"
  std::string lowerTyped{}, upperTyped{};
};

class Script {
 public:
  explicit Script(ScriptedConsole& console) : console_(console) {}

  void key(char c) { console_.press(Key::plain(static_cast<std::uint8_t>(c))); }
  void enter() { console_.press(keys::enter); }
  // Empties a field of up to `length` characters, then types `text` in
  // insert mode; an empty `text` keeps the field as it is.
  void field(int length, const std::string& text) {
    if (!text.empty()) {
      for (int i = 0; i < length; ++i) console_.press(keys::del);
      console_.press(keys::insert);
      console_.type(text);
    }
    enter();
  }
  void pages(int count) {
    for (int i = 0; i < count; ++i) key('x');
  }

  // The prototype design, from "INPUT FILTER PARAMETERS" to its table.
  void design(const Case& c) {
    field(6, c.rs);
    field(6, c.rl);
    field(6, c.poles);
    switch (c.response) {
      case Response::kDefault:
        enter();
        break;
      case Response::kButterworth:
        key('b');
        break;
      case Response::kChebyshev:
        key('c');
        field(7, c.ripple);
        key(c.threeDb ? '3' : 'r');
        break;
      case Response::kValues:
        key('e');
        for (const std::string& value : c.values) field(10, value);
        break;
    }
    if (equalTerminations(c)) {
      if (c.first.empty()) {
        enter();
      } else {
        key(c.first == "series" ? 's' : 'p');
      }
    }
    pages(poleCount(c) <= 15 ? 1 : 2);
  }

  // A transformation from the main menu to its table.
  void transformation(const Case& c) {
    key(c.kind == Kind::kLowpass ? 'l' : c.kind == Kind::kHighpass ? 'h' : 'b');
    field(10, c.lowerTyped);
    if (c.kind == Kind::kBandpass) field(10, c.upperTyped);
    const int limit = c.kind == Kind::kBandpass ? 14 : 15;
    pages(poleCount(c) <= limit ? 1 : 2);
  }

  // The output menu: one format under `name`, or Continue.
  void output(char format, const std::string& name) {
    key(format);
    if (format != 'c') field(12, name);
  }

  static bool equalTerminations(const Case& c) {
    const std::string rs = c.rs.empty() ? "50" : c.rs;
    const std::string rl = c.rl.empty() ? "50" : c.rl;
    return rs == rl;
  }
  static int poleCount(const Case& c) {
    return c.poles.empty() ? 5 : std::stoi(c.poles);
  }

 private:
  ScriptedConsole& console_;
};

const char kTouchstoneName[] = "T.CKT";
const char kMmicadName[] = "M.CKT";
const char kSpiceName[] = "P.CIR";

// The interactive program writing the three files: one design and, per
// file, one pass through the output menu (a transformation, or a new
// prototype with the same inputs).
struct InteractiveRun {
  MemoryFileSystem files;
  std::vector<Screen> screens;
  bool finished = false;
};
void runInteractive(const Case& c, InteractiveRun& run) {
  RecordingConsole console;
  Script script(console);
  const std::pair<char, const char*> outputs[] = {
      {'t', kTouchstoneName}, {'m', kMmicadName}, {'p', kSpiceName}};
  script.key('x');  // the welcome screen
  script.design(c);
  if (c.kind == Kind::kPrototype) {
    bool firstDesign = true;
    for (const auto& [format, name] : outputs) {
      if (!firstDesign) {
        script.key('n');
        script.design(c);
      }
      firstDesign = false;
      script.output(format, name);
    }
  } else {
    script.output('c', "");
    for (const auto& [format, name] : outputs) {
      script.transformation(c);
      script.output(format, name);
    }
  }
  script.key('q');
  runProgram(console, run.files);
  run.finished = console.pendingKeys() == 0;
  run.screens = console.screens;
}

std::vector<std::string> commandArguments(const Case& c) {
  std::vector<std::string> args{"design"};
  const auto option = [&](const char* name, const std::string& value) {
    if (!value.empty()) {
      args.emplace_back(name);
      args.push_back(value);
    }
  };
  option("--rs", c.rs);
  option("--rl", c.rl);
  option("--poles", c.poles);
  switch (c.response) {
    case Response::kDefault:
      break;
    case Response::kButterworth:
      args.emplace_back("--butterworth");
      break;
    case Response::kChebyshev:
      option("--chebyshev", c.ripple.empty() ? "0.1" : c.ripple);
      if (c.threeDb) args.emplace_back("--3db");
      break;
    case Response::kValues: {
      std::string list;
      for (const std::string& value : c.values) {
        list += (list.empty() ? "" : ",") + value;
      }
      option("--values", list);
      break;
    }
  }
  option("--first", c.first);
  switch (c.kind) {
    case Kind::kPrototype:
      break;
    case Kind::kLowpass:
      option("--lowpass", c.cliFrequency);
      break;
    case Kind::kHighpass:
      option("--highpass", c.cliFrequency);
      break;
    case Kind::kBandpass:
      option("--bandpass", c.cliFrequency);
      break;
  }
  option("--touchstone", kTouchstoneName);
  option("--mmicad", kMmicadName);
  option("--spice", kSpiceName);
  return args;
}

std::string rightTrimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    result.push_back(rightTrimmed(line));
  }
  return result;
}

// The result table as the screens showed it, from its pages: the title and
// the lines under it, without the page prompts. The prototype table stands
// from row 5, column 15; a transformation's from row 6, column 16.
std::vector<std::string> shownTable(const std::vector<Screen>& screens,
                                    Kind kind) {
  const int titleRow = kind == Kind::kPrototype ? 5 : 6;
  const int column = kind == Kind::kPrototype ? 15 : 16;
  // The text inside the box, short of its right edge.
  const int last = kind == Kind::kPrototype ? 61 : 59;
  const int headLines = kind == Kind::kPrototype  ? 2
                        : kind == Kind::kBandpass ? 3
                                                  : 2;
  std::vector<std::string> table;
  std::string previousTitle;
  for (const Screen& screen : screens) {
    const std::string title = rightTrimmed(screen.text(titleRow, column, last));
    const bool isTable =
        title == "Normalized Lowpass Prototype Filter Components:" ||
        title == "Transformed Lowpass Filter Components:" ||
        title == "Transformed Highpass Filter Components:";
    if (!isTable) continue;
    const bool continuation = !table.empty() && table.back() == "(more)";
    if (!table.empty() && !continuation) break;  // the first table only
    if (continuation) table.pop_back();
    for (int row = titleRow; row <= 24; ++row) {
      const std::string text = rightTrimmed(screen.text(row, column, last));
      if (text == "Press any key to continue...") break;
      if (text == "More components on the next page.") {
        table.push_back("(more)");
        break;
      }
      if (continuation && row < titleRow + headLines) continue;
      table.push_back(text);
    }
  }
  return table;
}

const std::vector<std::string> kTwentyValues = {
    "0.0625", "0.1873", "0.3090", "0.4214", "0.5225", "0.6113", "0.6865",
    "0.7466", "0.7910", "0.8191", "0.8191", "0.7910", "0.7466", "0.6865",
    "0.6113", "0.5225", "0.4214", "0.3090", "0.1873", "0.0625"};

using enum Response;
using enum Kind;

const Case kCases[] = {
    // The screens' own defaults: Enter at every step.
    {.label = "defaults"},
    // Butterworth: both leading elements, both extreme orders, every
    // transformation; unequal terminations reverse the values.
    {.label = "Butterworth N=2 series, prototype",
     .rs = "50",
     .rl = "50",
     .poles = "2",
     .response = kButterworth,
     .first = "series"},
    {.label = "Butterworth N=2 shunt, lowpass",
     .rs = "50",
     .rl = "50",
     .poles = "2",
     .response = kButterworth,
     .first = "shunt",
     .kind = kLowpass,
     .cliFrequency = "100MHz",
     .lowerTyped = "100E6"},
    {.label = "Butterworth N=20 series, highpass",
     .rs = "50",
     .rl = "50",
     .poles = "20",
     .response = kButterworth,
     .first = "series",
     .kind = kHighpass,
     .cliFrequency = "2.4G",
     .lowerTyped = "2.4E9"},
    {.label = "Butterworth N=20 shunt, bandpass",
     .rs = "50",
     .rl = "50",
     .poles = "20",
     .response = kButterworth,
     .first = "shunt",
     .kind = kBandpass,
     .cliFrequency = "88MHz,108MHz",
     .lowerTyped = "88E6",
     .upperTyped = "108E6"},
    {.label = "Butterworth N=5 50 to 75, bandpass",
     .rs = "50",
     .rl = "75",
     .poles = "5",
     .response = kButterworth,
     .kind = kBandpass,
     .cliFrequency = "1e9,2e9",
     .lowerTyped = "1E9",
     .upperTyped = "2E9"},
    {.label = "Butterworth N=20 75 to 50, lowpass",
     .rs = "75",
     .rl = "50",
     .poles = "20",
     .response = kButterworth,
     .kind = kLowpass,
     .cliFrequency = "15k",
     .lowerTyped = "15E3"},
    {.label = "Butterworth N=2 100 to 50, prototype",
     .rs = "100",
     .rl = "50",
     .poles = "2",
     .response = kButterworth},
    // Chebyshev: ripple band and 3 dB forms; even orders need unequal
    // terminations.
    {.label = "Chebyshev 0.5 dB N=5 series, bandpass",
     .rs = "50",
     .rl = "50",
     .poles = "5",
     .response = kChebyshev,
     .ripple = "0.5",
     .first = "series",
     .kind = kBandpass,
     .cliFrequency = "88MHz,108MHz",
     .lowerTyped = "88E6",
     .upperTyped = "108E6"},
    {.label = "Chebyshev 0.5 dB 3 dB N=5 shunt, lowpass",
     .rs = "50",
     .rl = "50",
     .poles = "5",
     .response = kChebyshev,
     .ripple = "0.5",
     .threeDb = true,
     .first = "shunt",
     .kind = kLowpass,
     .cliFrequency = "15k",
     .lowerTyped = "15E3"},
    {.label = "Chebyshev 0.1 dB N=2 50 to 250, prototype",
     .rs = "50",
     .rl = "250",
     .poles = "2",
     .response = kChebyshev,
     .ripple = "0.1"},
    {.label = "Chebyshev 1 dB 3 dB N=20 50 to 10, bandpass",
     .rs = "50",
     .rl = "10",
     .poles = "20",
     .response = kChebyshev,
     .ripple = "1",
     .threeDb = true,
     .kind = kBandpass,
     .cliFrequency = "1G,1.01G",
     .lowerTyped = "1E9",
     .upperTyped = "1.01E9"},
    {.label = "Chebyshev 0.01 dB N=20 250 to 50, highpass",
     .rs = "250",
     .rl = "50",
     .poles = "20",
     .response = kChebyshev,
     .ripple = "0.01",
     .kind = kHighpass,
     .cliFrequency = "1e9",
     .lowerTyped = "1E9"},
    {.label = "Chebyshev 3 dB 3 dB N=3 series, highpass",
     .rs = "50",
     .rl = "50",
     .poles = "3",
     .response = kChebyshev,
     .ripple = "3",
     .threeDb = true,
     .first = "series",
     .kind = kHighpass,
     .cliFrequency = "500k",
     .lowerTyped = "500E3"},
    // Typed-in values.
    {.label = "values N=3 series, highpass",
     .rs = "50",
     .rl = "50",
     .poles = "3",
     .response = kValues,
     .values = {"1", "2", "1"},
     .first = "series",
     .kind = kHighpass,
     .cliFrequency = "1e9",
     .lowerTyped = "1E9"},
    {.label = "values N=20 shunt, bandpass",
     .rs = "50",
     .rl = "50",
     .poles = "20",
     .response = kValues,
     .values = kTwentyValues,
     .first = "shunt",
     .kind = kBandpass,
     .cliFrequency = "2.4G,2.5G",
     .lowerTyped = "2.4E9",
     .upperTyped = "2.5E9"},
    {.label = "values N=2 100 to 50, prototype",
     .rs = "100",
     .rl = "50",
     .poles = "2",
     .response = kValues,
     .values = {"0.8966", "1.673"}},
    {.label = "values N=4 50 to 100, lowpass",
     .rs = "50",
     .rl = "100",
     .poles = "4",
     .response = kValues,
     .values = {"0.4349", "1.2262", "1.7652", "1.5934"},
     .kind = kLowpass,
     .cliFrequency = "1.5MEG",
     .lowerTyped = "1.5E6"},
};

TEST(DesignCommandAgainstTheScreens, WritesTheSameFilesAndShowsTheSameTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    InteractiveRun interactive;
    runInteractive(c, interactive);
    ASSERT_TRUE(interactive.finished) << "the key script did not fit";

    MemoryFileSystem files;
    std::ostringstream out, err;
    cli::CommandIo io{out, err, files, {}};
    ASSERT_EQ(cli::runCommand(commandArguments(c), io), 0) << err.str();
    // Nothing on standard error but, for a band the files' four decimals
    // spoil, the warning that says so.
    const std::string warned = testing::withoutStrayWarnings(err.str());
    EXPECT_TRUE(warned.empty() ||
                warned.starts_with("korvel design: warning: the files' "
                                   "rounding moves S21 by up to "))
        << err.str();

    for (const char* name : {kTouchstoneName, kMmicadName, kSpiceName}) {
      ASSERT_TRUE(interactive.files.files.count(name)) << name;
      ASSERT_TRUE(files.files.count(name)) << name;
      EXPECT_EQ(files.files[name], interactive.files.files[name]) << name;
      EXPECT_GT(files.files[name].size(), 500u) << name;
    }
    const std::vector<std::string> shown =
        shownTable(interactive.screens, c.kind);
    EXPECT_EQ(shown.size(),
              static_cast<std::size_t>(Script::poleCount(c)) +
                  (c.kind == kBandpass || c.kind == kPrototype ? 3 : 2));
    // The screens title a bandpass table as a lowpass one; the command
    // names it for what it is. Every other line is the screen's.
    std::vector<std::string> expected = shown;
    if (c.kind == kBandpass && !expected.empty()) {
      EXPECT_EQ(expected[0], "Transformed Lowpass Filter Components:");
      expected[0] = "Transformed Bandpass Filter Components:";
    }
    if (c.kind == kHighpass && !expected.empty()) {
      EXPECT_EQ(expected[0], "Transformed Highpass Filter Components:");
    }
    EXPECT_EQ(lines(out.str()), expected);
  }
}

}  // namespace
}  // namespace korvel
