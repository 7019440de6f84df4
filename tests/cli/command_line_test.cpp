// The command line of `korvel design`: engineering numbers, the limits the
// screens apply, and every refusal with its message, its status and no
// file touched.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "console/entry_prompts.h"
#include "numtext/engineering_number.h"
#include "support/memory_file_system.h"

namespace korvel::cli {
namespace {

using korvel::testing::MemoryFileSystem;

// Each row feeds one text and its unit to readEngineeringNumber and states the double it must
// give, or NAN where the reader must return an empty optional. Case matters for m alone: "10mHz"
// is 0.01 but "100MHz" is 100e6, while g and G, k and K, meg and MEG mean the same. An exponent
// and a suffix combine, so "1.5e3k" is 1.5 * 1000 * 1000 = 1.5e6.
TEST(EngineeringNumber, ReadsSuffixesAsEngineersWriteThem) {
  struct Case {
    const char* text;
    const char* unit;
    double value;  // NAN: refused
  } cases[] = {
      // Frequencies with and without the unit, in the usual cases.
      {"100MHz", "Hz", 100e6},
      {"100MHZ", "Hz", 100e6},
      {"100M", "Hz", 100e6},
      {"2.4G", "Hz", 2.4e9},
      {"2.4GHz", "Hz", 2.4e9},
      {"2.4g", "Hz", 2.4e9},
      {"15k", "Hz", 15e3},
      {"15K", "Hz", 15e3},
      {"15kHz", "Hz", 15e3},
      {"1e9", "Hz", 1e9},
      {"1E9", "Hz", 1e9},
      {"1.5e3k", "Hz", 1.5e6},
      {"1.5MEG", "Hz", 1.5e6},
      {"1.5meg", "Hz", 1.5e6},
      {"1.5MEGHz", "Hz", 1.5e6},
      {"1THz", "Hz", 1e12},
      {"10mHz", "Hz", 0.01},  // a lower-case m is milli
      {"88", "Hz", 88},
      {"88hz", "Hz", 88},
      {".5", "Hz", 0.5},
      {"5.", "Hz", 5},
      {"-5", "Hz", -5},
      // Resistances.
      {"50", "ohm", 50},
      {"4.7k", "ohm", 4700},
      {"4.7kohm", "ohm", 4700},
      {"75ohms", "ohm", 75},
      {"75Ohm", "ohm", 75},
      {"75\xCE\xA9", "ohm", 75},
      {"1\xC2\xB5", "ohm", 1e-6},
      {"10m", "ohm", 0.01},
      // Refused: no number, text after it, blanks, a bare exponent mark,
      // a prefix of another unit, a double overflow.
      {"", "Hz", NAN},
      {"MHz", "Hz", NAN},
      {"abc", "Hz", NAN},
      {"100 MHz", "Hz", NAN},
      {"100MHzz", "Hz", NAN},
      {"1e", "Hz", NAN},
      {"1e+", "Hz", NAN},
      {"100x", "Hz", NAN},
      {"100Hz", "ohm", NAN},
      {"1,5k", "Hz", NAN},
      {"1e400", "Hz", NAN},
      {"0x10", "Hz", NAN},
  };
  // Every row runs in this one loop, and the text is streamed into each check so that a failure
  // shows which row broke.
  for (const Case& c : cases) {
    const std::optional<double> value = readEngineeringNumber(c.text, c.unit);
    // NAN compares unequal to everything, itself included, so the marker has to be found with
    // isnan and not with ==.
    if (std::isnan(c.value)) {
      EXPECT_FALSE(value.has_value()) << c.text;
    } else {
      // ASSERT and not EXPECT, because the next check dereferences the optional, which is
      // undefined when it is empty. A failure here ends the whole test, so later rows are not
      // tried.
      ASSERT_TRUE(value.has_value()) << c.text;
      // Exact equality, with no tolerance: a reader that is off by one unit in the last place
      // fails. Rows such as 2.4e9 therefore also pin down how the digits and the suffix are put
      // together.
      EXPECT_EQ(*value, c.value) << c.text;
    }
  }
  // The decimal digits are read as one number, so "2.4G" is the double
  // nearest to 2.4E9 (as typing 2.4E9 gives), not 2.4 * 1E9.
  EXPECT_EQ(*readEngineeringNumber("0.3G", "Hz"), 0.3e9);
  // The same rule for a suffix that scales down: the digits and the -9 must be converted together,
  // since 4.35 and 1e-9 are each already rounded in binary and their product may be rounded once
  // more.
  EXPECT_EQ(*readEngineeringNumber("4.35n", "Hz"), 4.35e-9);
  // Plain numbers, such as decibels, take no scale suffix, so "5k" is refused here although
  // readEngineeringNumber reads 15k as 15e3.
  EXPECT_FALSE(readPlainNumber("5k").has_value());
  // Given a unit, the plain reader does accept it after the digits. 0.5 is exact in binary, so
  // equality is fair here too.
  EXPECT_EQ(*readPlainNumber("0.5dB", "dB"), 0.5);
}

// What one call of the command leaves behind. The status starts at -1, which is none of the 0, 1
// and 2 the tests expect, so a status that was never set cannot pass for a result. Files created
// add up in the file system, which is why each table row uses a fresh object.
struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
  MemoryFileSystem files;
};

// The result is passed in, not returned, so that a test can prepare result.files, for instance
// with writes that must fail, before the command runs. Both streams are local to the call; their
// text is copied out once runCommand has returned, replacing what an earlier run left.
void run(const std::vector<std::string>& arguments, CommandRun& result) {
  std::ostringstream out, err;
  CommandIo io{out, err, result.files, {}};
  result.status = runCommand(arguments, io);
  result.out = out.str();
  result.err = err.str();
}

// Every refusal: status 2, one line on standard error that names the
// option and what it takes, nothing on standard output, and no file
// created although the command asks for all of them.
TEST(DesignCommandLine, EveryRefusalNamesItsOptionAndTouchesNoFile) {
  // A row holds only the options under test; the loop below adds the rest. Options left out keep
  // their defaults: the Legendre row gives no --rs, and its range of 0.05 to 50 ohms is a 50 ohm
  // source times 0.001 and times 1. The --3db limit of 3.0103 dB is half power, 10 * log10(2).
  // Where two options clash, the message names them in a fixed order, not the typed one:
  // "--legendre --bessel" is reported as --bessel and --legendre.
  struct Case {
    std::vector<std::string> arguments;
    const char* message;  // the whole line after "korvel design: "
  } cases[] = {
      // Values out of range, with the range allowed.
      {{"--rs", "0.0009"},
       "--rs 0.0009 is out of range; use 0.001 to 1E9 ohms (0.001 to 1G)"},
      {{"--rl", "1.1G"},
       "--rl 1.1G is out of range; use 0.001 to 1E9 ohms (0.001 to 1G)"},
      {{"--rs", "-50"},
       "--rs -50 is out of range; use 0.001 to 1E9 ohms (0.001 to 1G)"},
      {{"--rs", "fifty"},
       "--rs 'fifty' is not a resistance (such as 50, 75 or 1k)"},
      {{"--poles", "1"}, "--poles 1 is out of range; use 2 to 20"},
      {{"--poles", "21"}, "--poles 21 is out of range; use 2 to 20"},
      {{"--poles", "5.5"}, "--poles 5.5 is not a whole number; use 2 to 20"},
      {{"--poles", "five"}, "--poles 'five' is not a number"},
      {{"--chebyshev", "10.5"},
       "--chebyshev 10.5 is out of range; use 0.0001 to 10 dB"},
      {{"--chebyshev", "0.00005"},
       "--chebyshev 0.00005 is out of range; use 0.0001 to 10 dB"},
      {{"--chebyshev", "3.02", "--3db"},
       "--chebyshev 3.02 is too large for --3db; a 3 dB design takes at most "
       "3.0103 dB"},
      {{"--lowpass", "0.0009"},
       "--lowpass 0.0009 is out of range; use 0.001 Hz to 1E12 Hz (1mHz to "
       "1THz)"},
      {{"--highpass", "1.1THz"},
       "--highpass 1.1THz is out of range; use 0.001 Hz to 1E12 Hz (1mHz to "
       "1THz)"},
      {{"--lowpass", "fast"},
       "--lowpass 'fast' is not a frequency (such as 100MHz, 2.4G, 15k or "
       "1e9)"},
      {{"--bandpass", "108MHz,88MHz"},
       "--bandpass 108MHz,88MHz: the upper edge 88MHz must lie above the "
       "lower edge 108MHz"},
      {{"--bandpass", "1G,1G"},
       "--bandpass 1G,1G: the upper edge 1G must lie above the lower edge "
       "1G"},
      {{"--bandpass", "1G"},
       "--bandpass '1G' needs two band edges, such as 88MHz,108MHz or 88MHz "
       "108MHz"},
      {{"--values", "1,0,1"},
       "--values: G(2)=0 is out of range; use values above 0"},
      {{"--values", "1,x,1"}, "--values: G(2) 'x' is not a number"},
      {{"--values", "1,2,1", "--poles", "5"},
       "--values gives 3 values but --poles is 5; give one value per pole"},
      {{"--values", "1"}, "--values gives 1 value; a prototype takes 2 to 20"},
      // An even-order Chebyshev design its load cannot realize: the range
      // the not-realizable screen suggests.
      {{"--poles", "4", "--chebyshev", "1"},
       "this even-order Chebyshev filter is not realizable; choose --rl from "
       "0.01 to 18.61096 or greater than 134.316 ohms, or an odd --poles, or "
       "a smaller ripple"},
      {{"--poles", "4", "--chebyshev", "0.1", "--first", "series"},
       "this even-order Chebyshev filter is not realizable; choose --rl from "
       "0.01 to 36.52163 or greater than 68.44576 ohms, or an odd --poles, or "
       "a smaller ripple"},
      // The leading element where the design fixes it.
      {{"--rs", "50", "--rl", "75", "--first", "series"},
       "--first needs equal terminations (--rs equal to --rl); with unequal "
       "ones the design fixes the leading element"},
      {{"--first", "inductor"}, "--first 'inductor' must be series or shunt"},
      // Two responses, two transformations, --3db alone.
      {{"--butterworth", "--chebyshev", "1"},
       "--butterworth and --chebyshev choose two responses; give one of "
       "--butterworth, --chebyshev, --bessel, --gaussian, --legendre, "
       "--elliptic or --values"},
      {{"--chebyshev", "1", "--values", "1,2"},
       "--chebyshev and --values choose two responses; give one of "
       "--butterworth, --chebyshev, --bessel, --gaussian, --legendre, "
       "--elliptic or --values"},
      {{"--legendre", "--bessel"},
       "--bessel and --legendre choose two responses; give one of "
       "--butterworth, --chebyshev, --bessel, --gaussian, --legendre, "
       "--elliptic or --values"},
      {{"--gaussian", "--elliptic", "1", "--stop-db", "30"},
       "--gaussian and --elliptic choose two responses; give one of "
       "--butterworth, --chebyshev, --bessel, --gaussian, --legendre, "
       "--elliptic or --values"},
      {{"--lowpass", "1G", "--bandpass", "1G,2G"},
       "--lowpass and --bandpass are two transformations; give at most one "
       "of --lowpass, --highpass, --bandpass or --bandstop"},
      {{"--highpass", "1G", "--lowpass", "1G"},
       "--lowpass and --highpass are two transformations; give at most one "
       "of --lowpass, --highpass, --bandpass or --bandstop"},
      {{"--bandstop", "1G,2G", "--bandpass", "1G,2G"},
       "--bandpass and --bandstop are two transformations; give at most one "
       "of --lowpass, --highpass, --bandpass or --bandstop"},
      {{"--bandstop", "2MHz", "1MHz"},
       "--bandstop 2MHz 1MHz: the upper edge 1MHz must lie above the lower "
       "edge 2MHz"},
      {{"--3db"}, "--3db applies to --chebyshev only"},
      {{"--bessel", "--3db"}, "--3db applies to --chebyshev only"},
      {{"--elliptic", "0.5", "--stop-db", "40", "--3db"},
       "--3db applies to --chebyshev only"},
      // The elliptic stop band: exactly one of its two options, on the
      // stop band's side of the band edge, above the ripple.
      {{"--elliptic", "0.5"},
       "--elliptic needs its stop band: give --stop-db AS (the least "
       "attenuation) or --stop-edge F (where it begins)"},
      {{"--elliptic", "0.5", "--stop-db", "40", "--stop-edge", "2"},
       "--stop-db and --stop-edge both fix the elliptic stop band; give one "
       "of them, the other follows"},
      {{"--stop-db", "40"}, "--stop-db applies to --elliptic only"},
      {{"--chebyshev", "1", "--stop-edge", "2MHz"},
       "--stop-edge applies to --elliptic only"},
      {{"--elliptic", "11", "--stop-db", "40"},
       "--elliptic 11 is out of range; use 0.001 to 10 dB"},
      {{"--elliptic", "0.5", "--stop-db", "0.5"},
       "--stop-db 0.5 must exceed the ripple 0.5 dB of --elliptic; the stop "
       "band lies below the passband"},
      {{"--elliptic", "0.5", "--stop-edge", "1"},
       "--stop-edge 1 must lie above the prototype's cut-off of 1 rad/s (and "
       "below 1E12)"},
      {{"--elliptic", "0.5", "--stop-edge", "100MHz", "--lowpass", "100MHz"},
       "--stop-edge 100MHz must lie above the cut-off 100 MHz of --lowpass"},
      {{"--elliptic", "0.5", "--stop-edge", "110MHz", "--highpass", "100MHz"},
       "--stop-edge 110MHz must lie below the cut-off 100 MHz of --highpass"},
      {{"--elliptic", "0.5", "--stop-edge", "95MHz", "--bandpass",
        "88MHz,108MHz"},
       "--stop-edge 95MHz must lie outside the passband 88 MHz to 108 MHz of "
       "--bandpass"},
      {{"--elliptic", "0.5", "--stop-edge", "120MHz", "--bandstop",
        "88MHz,108MHz"},
       "--stop-edge 120MHz must lie inside the stop band 88 MHz to 108 MHz "
       "of --bandstop, away from its centre"},
      // An even order in a form its load cannot take: the loads that can
      // (shunt first: at most the source, down to the 0.001 ratio).
      {{"--poles", "4", "--legendre", "--rl", "75", "--first", "shunt"},
       "this Legendre filter cannot be built for --rl 75 ohms in the "
       "shunt-first form; choose --rl from 0.05 to 50 ohms, or --first "
       "series"},
      {{"--poles", "4", "--elliptic", "0.5", "--stop-db", "40", "--rl", "25",
        "--first", "series"},
       "this elliptic filter cannot be built for --rl 25 ohms in the "
       "series-first form; choose --rl from 50 to 50000 ohms, or --first "
       "shunt"},
      {{"--rs", "50", "--rs", "75"},
       "--rs is given more than once; give it once"},
      // Unknown options and stray arguments.
      {{"--bogus"}, "--bogus is not an option; see korvel design --help"},
      {{"fm.cir"},
       "unexpected argument 'fm.cir'; each value follows its option, such as "
       "--spice fm.cir"},
      {{"--rs"}, "--rs: 1 required OHMS missing"},
  };
  // Builds the full command line as design, then the four output options with their files, then
  // the arguments of the row.
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"design"};
    // Asking for every kind of file makes the count of created files below meaningful; without
    // these options it would be zero whatever the command did.
    for (const char* file : {"--touchstone", "--mmicad", "--spice", "--plot"}) {
      arguments.emplace_back(file);
      // Skipping the two dashes gives each option its own file name: "--spice" becomes spice.out
      // and "--plot" becomes plot.svg. The names must differ and the plot must end in .svg, since
      // the command refuses a shared name or another ending with a message of its own, which would
      // hide the one under test.
      arguments.push_back(std::string(file + 2) +
                          (std::string(file) == "--plot" ? ".svg" : ".out"));
    }
    // The row goes last on purpose. In the row that holds just "--rs" the value is missing only
    // because nothing follows; placed earlier, the option would meet the next word of the command
    // line instead.
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    CommandRun result;
    run(arguments, result);
    EXPECT_EQ(result.status, 2) << c.message;
    // The whole of standard error is compared, newline included, so a second message or a usage
    // text after the first line fails the row.
    EXPECT_EQ(result.err, std::string("korvel design: ") + c.message + "\n");
    EXPECT_EQ(result.out, "") << c.message;
    // All four files were asked for, so zero shows that the arguments are judged completely before
    // the first output is opened.
    EXPECT_EQ(result.files.created, 0) << c.message;
  }
}

// Two outputs may not share a destination, be it a file name or standard output, which "-" stands
// for. --json and --response write to standard output by themselves, so a file option given as "-"
// collides with them as well.
TEST(DesignCommandLine, OutputsThatCollideAreRefused) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--touchstone", "a.ckt", "--mmicad", "a.ckt"},
       "--touchstone and --mmicad name the same file 'a.ckt'"},
      {{"--spice", "f.svg", "--plot", "f.svg"},
       "--spice and --plot name the same file 'f.svg'"},
      {{"--spice", "-", "--touchstone", "-"},
       "--touchstone - and --spice - both write to standard output; give one "
       "of them a file"},
      {{"--spice", "-", "--json"},
       "--spice - and --json both write to standard output; give the file a "
       "name"},
      {{"--plot", "-", "--response"},
       "--plot - and --response both write to standard output; give the file "
       "a name"},
      {{"--spice", ""}, "--spice needs a file name"},
  };
  // No output options are added here, unlike in the refusal test above: each row names its own,
  // and extra ones could cause a different collision.
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"design"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    CommandRun result;
    run(arguments, result);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err, std::string("korvel design: ") + c.message + "\n");
    // A collision has to be found before anything is created, otherwise the second output could
    // overwrite the first.
    EXPECT_EQ(result.files.created, 0) << c.message;
  }
}

// The command accepts exactly what the screens' prompts accept: the same
// single-precision bounds, both included.
TEST(DesignCommandLine, TakesTheScreensLimits) {
  // The prompt object is the reference here, so the table holds no expected results: each value is
  // tried on the command and on the prompt, and the two must agree. The values sit on a bound and
  // closely to either side of it, where single and double precision may decide differently.
  struct Case {
    const char* option;
    ValuePrompt prompt;
    std::vector<const char*> values;
  } cases[] = {
      {"--rs",
       sourceResistancePrompt(),
       {"0.001", "0.00099999", "0.0009999999", "1e9", "1.00000001e9",
        "1.0001e9", "0.0005"}},
      {"--rl",
       loadResistancePrompt(),
       {"0.001", "0.00099999", "1e9", "1000000050", "1000000100"}},
      {"--chebyshev",
       ripplePrompt(),
       {"0.0001", "0.0000999999", "0.00009999", "10", "10.0000001",
        "10.00001"}},
      {"--poles", poleCountPrompt(), {"2", "20", "1", "21", "19"}},
  };
  // Every value gets a run of its own with only the option under test, so a refusal can be put
  // down to that value.
  for (const Case& c : cases) {
    for (const char* value : c.values) {
      CommandRun result;
      std::vector<std::string> arguments{"design", c.option, value};
      // Odd orders keep every ripple realizable with equal terminations.
      if (std::string(c.option) == "--chebyshev") {
        arguments.insert(arguments.end(), {"--poles", "3"});
      }
      run(arguments, result);
      const bool screenAccepts =
          c.prompt.accepts(static_cast<float>(std::stod(value)));
      // The prompt judges the value as a float, and so must the command. Floats near 1e9 are 64
      // apart: 1.00000001e9, which is 10 too high, rounds back to 1e9, while 1000000050 rounds up
      // to 1000000064 and lies above the bound. Likewise 10.0000001 rounds to 10 but 10.00001 does
      // not. Comparing in double in the command would break this agreement.
      EXPECT_EQ(result.status == 0, screenAccepts)
          << c.option << " " << value << ": " << result.err;
    }
  }
}

// A file that cannot be written: status 1, one line naming it, nothing left
// behind, and the other files and the table still there.
TEST(DesignCommandLine, AFileThatCannotBeWrittenIsReportedAndRemoved) {
  CommandRun result;
  // The failures have to be planted before the run, because the command meets them while it
  // writes. full.cir and nowhere.ckt go into different sets, so two ways of failing are covered in
  // one run.
  result.files.failingWrites.insert("full.cir");
  result.files.unwritable.insert("nowhere.ckt");
  run({"design", "--spice", "full.cir", "--touchstone", "nowhere.ckt",
       "--mmicad", "good.ckt"},
      result);
  // Status 1 stands for a failure while carrying out a valid command; refused arguments give 2.
  EXPECT_EQ(result.status, 1);
  // Each failed file gets its own line, and the lines follow a fixed order of outputs:
  // --touchstone is reported first although --spice was typed first.
  EXPECT_EQ(result.err,
            "korvel design: --touchstone: the TOUCHSTONE file 'nowhere.ckt' "
            "could not be written: Input/output error\n"
            "korvel design: --spice: the PSPICE file 'full.cir' could not be "
            "written: Input/output error\n");
  // Neither failed name may remain in the file system, not even as an empty or half-written file
  // that could be mistaken for a circuit.
  EXPECT_EQ(result.files.files.count("full.cir"), 0u);
  EXPECT_EQ(result.files.files.count("nowhere.ckt"), 0u);
  // The good file is there although the other two outputs failed, so one failure must not stop the
  // remaining ones.
  EXPECT_EQ(result.files.files.count("good.ckt"), 1u);
  // The table goes to standard output even when files fail. No transformation was asked for, so it
  // is the prototype table that appears.
  EXPECT_NE(result.out.find("Normalized Lowpass Prototype"), std::string::npos);
}

// Help is a normal result: it returns 0, goes to standard output and leaves standard error empty,
// so it can be piped into a pager.
TEST(DesignCommandLine, HelpListsTheOptionsWithExamples) {
  CommandRun result;
  run({"design", "--help"}, result);
  EXPECT_EQ(result.status, 0);
  for (const char* option :
       {"--rs", "--rl", "--poles", "--butterworth", "--chebyshev", "--3db",
        "--values", "--first", "--lowpass", "--highpass", "--bandpass",
        "--touchstone", "--mmicad", "--spice", "--json", "--response", "--plot",
        "Examples:"}) {
    // Only the presence of each text is checked, so wording, order and layout of the help may
    // change without touching this test.
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(result.err, "");
}

// Messages that say what happened: numbers a double cannot hold are out of
// range, long values are cut, unknown options get the nearest real one, file
// names are taken as given or refused.
TEST(DesignCommandLine, MessagesSayWhatHappened) {
  // Sixty sevens, built with parentheses because braces would make a string of two characters. The
  // echo keeps 37 of them and adds "...", 40 characters in all. As a frequency the text is still a
  // finite double of about 7.8e59, hence out of range; with an x at the end it is no number, hence
  // the other message and the quotes.
  const std::string longText(60, '7');
  // The message is a std::string here, not a const char*, because some rows join theirs from
  // pieces and a pointer into such a temporary would dangle.
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      // Out of range, not "not a number".
      {{"--rs", "1E400"},
       "--rs 1E400 is out of range; use 0.001 to 1E9 ohms (0.001 to 1G)"},
      {{"--rl", "1E-400"},
       "--rl 1E-400 is out of range; use 0.001 to 1E9 ohms (0.001 to 1G)"},
      {{"--lowpass", "1e400Hz"},
       "--lowpass 1e400Hz is out of range; use 0.001 Hz to 1E12 Hz (1mHz to "
       "1THz)"},
      {{"--poles", "1e400"}, "--poles 1e400 is out of range; use 2 to 20"},
      {{"--chebyshev", "1e-400"},
       "--chebyshev 1e-400 is out of range; use 0.0001 to 10 dB"},
      {{"--values", "1,1e400,1"},
       "--values: G(2)=1e400 is out of range; use values above 0"},
      // A long value is echoed 40 characters long at most.
      {{"--rs", longText + "x"},
       "--rs '" + std::string(37, '7') +
           "...' is not a resistance (such as 50, 75 or 1k)"},
      {{"--lowpass", longText},
       "--lowpass " + std::string(37, '7') +
           "... is out of range; use 0.001 Hz to 1E12 Hz (1mHz to 1THz)"},
      // The nearest real option.
      {{"--ripple", "0.5"},
       "--ripple is not an option; did you mean --chebyshev DB?"},
      {{"--order", "5"}, "--order is not an option; did you mean --poles N?"},
      {{"--low-pass", "1G"},
       "--low-pass is not an option; did you mean --lowpass F?"},
      {{"--bandpas", "1G,2G"},
       "--bandpas is not an option; did you mean --bandpass F1,F2?"},
      {{"--jsn"}, "--jsn is not an option; did you mean --json?"},
      {{"--Spice", "f.cir"},
       "--Spice is not an option; did you mean --spice FILE?"},
      {{"--touchstne=a.ckt"},
       "--touchstne=a.ckt is not an option; did you mean --touchstone FILE?"},
      {{"-x"}, "-x is not an option; see korvel design --help"},
      // Two-word band edges are read as such.
      {{"--bandpass", "108MHz", "88MHz"},
       "--bandpass 108MHz 88MHz: the upper edge 88MHz must lie above the "
       "lower edge 108MHz"},
      {{"--bandpass", "88MHz", "108MHz", "fm.cir"},
       "unexpected argument 'fm.cir'; each value follows its option, such as "
       "--spice fm.cir"},
      // File names as the shell passes them, or refused.
      {{"--spice", "   "}, "--spice needs a file name"},
      {{"--spice", "a.cir "},
       "--spice 'a.cir ': a file name may not begin or end with a blank"},
      {{"--touchstone", " a.ckt"},
       "--touchstone ' a.ckt': a file name may not begin or end with a blank"},
      {{"--mmicad", "a\nb.ckt"},
       "--mmicad 'a\nb.ckt': a file name may not hold a control character"},
      {{"--plot", "x.png"},
       "--plot 'x.png' must name an .svg file; the plot is SVG text"},
      {{"--plot", "svg"},
       "--plot 'svg' must name an .svg file; the plot is SVG text"},
      // A value no file can carry: a typed-in value so small that its
      // capacitor underflows to 0 F.
      {{"--values", "1e-320,1,1", "--lowpass", "1G", "--spice", "f.cir"},
       "C1 is 0 or not a number; no circuit file can carry it, so nothing "
       "is written"},
  };
  // Again no outputs are added, as several rows test the file names themselves.
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"design"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    CommandRun result;
    run(arguments, result);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err, "korvel design: " + c.message + "\n");
    EXPECT_EQ(result.out, "") << c.message;
    // The last row matters most here: it asks for f.cir and its arguments read well, but C1 comes
    // to about 1e-320 / (2 * pi * 1e9 * 50) = 3e-332, below the smallest double, and so becomes 0.
    // The component values must therefore be checked before the file is created.
    EXPECT_EQ(result.files.created, 0) << c.message;
  }
}

// The counterpart to the refusals: unusual spellings and values that must go through with status
// 0.
TEST(DesignCommandLine, TakesWhatItOnceRefused) {
  // Two words and one give the same filter.
  CommandRun comma, words;
  // The same band edges as one word and as two. The complete outputs are compared below, so any
  // difference in the filter or its layout shows.
  run({"design", "--bandpass", "88MHz,108MHz"}, comma);
  run({"design", "--bandpass", "88MHz", "108MHz"}, words);
  EXPECT_EQ(words.status, 0) << words.err;
  EXPECT_EQ(words.out, comma.out);
  // Checking the heading keeps the comparison above from passing on two empty outputs, and shows
  // that the band was applied, not dropped in favour of the prototype.
  EXPECT_TRUE(
      words.out.starts_with("Transformed Bandpass Filter Components:\n"))
      << words.out;
  // A plot named .SVG in capitals, and a narrow band whose table shows a
  // value as 0.00000 (the files write it with its digits).
  CommandRun capitals;
  // The ending is matched without regard to case, but the file must keep the name as typed, which
  // is why the lookup below uses P.SVG.
  run({"design", "--plot", "P.SVG"}, capitals);
  EXPECT_EQ(capitals.status, 0) << capitals.err;
  EXPECT_EQ(capitals.files.files.count("P.SVG"), 1u);
  CommandRun narrow;
  // A band 1 MHz wide near 1 GHz calls for very small capacitors in some of its resonators, small
  // enough to vanish in a table with five decimals.
  run({"design", "--poles", "5", "--bandpass", "1G,1.001G", "--spice", "n.cir"},
      narrow);
  EXPECT_EQ(narrow.status, 0) << narrow.err;
  // A value that merely prints as zero must not be refused. Only one that really is 0, like the
  // underflowing C1 in the test above, stops the command, so the check has to look at the number
  // and not at its printed form.
  EXPECT_NE(narrow.out.find(" C=    0.00000\n"), std::string::npos)
      << narrow.out;
}

// A file system that throws (as a failed allocation would): the command
// reports it and returns 1; nothing leaves runCommand.
class ThrowingFileSystem : public FileSystem {
 public:
  CreatedFile create(const std::string&) override {
    // The text is chosen so that the test below can find it again in the message, which proves
    // that this exception was the one caught.
    throw std::runtime_error("out of memory");
  }
  // A default NameCheck has to let the name pass, so that the command gets as far as create. Were
  // the name refused, the run would end with a different message and never reach the throw.
  NameCheck checkOutputName(const std::string&) override { return {}; }
};

// CommandRun always brings a MemoryFileSystem, so run cannot be used and the CommandIo is put
// together by hand around the throwing one.
TEST(DesignCommandLine, NothingThrownLeavesTheCommand) {
  ThrowingFileSystem files;
  std::ostringstream out, err;
  CommandIo io{out, err, files, {}};
  // An exception that got out of runCommand would fail the test at this point. Caught inside, it
  // counts as a failure while running, status 1, not as a refused argument.
  EXPECT_EQ(runCommand({"design", "--spice", "f.cir"}, io), 1);
  EXPECT_EQ(err.str(), "korvel design: cannot go on: out of memory\n");
}

// The check command follows the same pattern of refusal as design: status 2, one line, no file. It
// takes a single input file, so a second name is a stray argument, and its report occupies
// standard output, so "--plot -" is refused without any other output option being present.
TEST(CheckCommandLine, RefusalsNameTheirOption) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"f.cir", "--jsn"}, "--jsn is not an option; did you mean --json?"},
      {{"f.cir", "--svg", "p.svg"},
       "--svg is not an option; did you mean --plot FILE.svg?"},
      {{"f.cir", "g.cir"}, "unexpected argument 'g.cir'; check reads one FILE"},
      {{"f.cir", "--plot", "f.png"},
       "--plot 'f.png' must name an .svg file; the plot is SVG text"},
      {{"f.cir", "--plot", "-"},
       "--plot - would mix the plot into the report; give it a file name "
       "such as plot.svg"},
      {{"f.cir", "--plot", " "}, "--plot needs a file name"},
  };
  // f.cir is never set up in the file system, so the refusals rest on the arguments alone and not
  // on what the file holds.
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"check"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    CommandRun result;
    run(arguments, result);
    EXPECT_EQ(result.status, 2) << c.message;
    // The line starts with "korvel check: " and not "korvel design: ", so refusals that both
    // commands share, such as the one for --jsn, must still carry the name of the command that was
    // called.
    EXPECT_EQ(result.err, std::string("korvel check: ") + c.message + "\n");
    EXPECT_EQ(result.files.created, 0) << c.message;
  }
}

}  // namespace
}  // namespace korvel::cli
