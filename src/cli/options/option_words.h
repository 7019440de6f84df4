#pragma once

#include <CLI/CLI.hpp>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::cli {

// THE OPTIONS OF A COMMAND
//
// Each command has one table of its options: the name, the name of its
// value in the help, the help line, how it takes its value, and the words
// people try for it, which the refusal of an unknown option offers ("did
// you mean"). The parser, the help and the refusals are all made from it;
// the values read are checked afterwards, each rule once, into the
// command's plain request.

// How an option takes its value: none (a flag), one (given twice, the
// command refuses it), or one each time it is given (a repeatable band).
enum class OptionTakes { kFlag, kValue, kValues };

struct OptionRow {
  const char* name;      // "--chebyshev"
  const char* typeName;  // "DB"; "" for a flag
  const char* help;
  OptionTakes takes = OptionTakes::kValue;
  // The words, normalized (no dashes, lower case) and blank-separated,
  // that stand for this option: "ripple cheby cheb".
  const char* aliases = "";
};

// The words given to a command's options, as CLI11 reads them, before they
// are checked.
class OptionWords {
 public:
  // What CLI11 does with a value option given twice: keep the last (the
  // command refuses it with its own words), or refuse it itself.
  enum Repeats { kKeepLast, kParserRefusesRepeats };

  // Adds the rows' options to `app`, reading into this: those that
  // `arguments` name (all of them when they ask for the help). An option
  // not added is not given: no text, no flag.
  void addTo(CLI::App& app, std::span<const OptionRow> rows,
             const std::vector<std::string>& arguments,
             Repeats repeats = kKeepLast);

  bool given(const std::string& name) const;
  const std::string& text(const std::string& name) const;  // kValue
  const std::vector<std::string>& texts(const std::string& name) const;
  bool flag(const std::string& name) const;

 private:
  const CLI::App* app_ = nullptr;
  std::map<std::string, std::string> values_;
  std::map<std::string, std::vector<std::string>> lists_;
  std::map<std::string, bool> flags_;
};

// An option of a command as its help names it: "--chebyshev" and "DB".
struct OptionName {
  std::string name;
  std::string typeName;  // empty for a flag
};

// The refusal of an option that is not one of `known`, with the real one
// it most likely stands for: the same name in another spelling
// ("--Low-Pass"), a word of its row's aliases ("--ripple" -> --chebyshev,
// "--order" -> --poles, "--bp" -> --bandpass), or the name nearest by edit
// distance (at most a third of its letters, and at least 1):
//   "--ripple" -> "--ripple is not an option; did you mean --chebyshev DB?"
//   "--bogus"  -> "--bogus is not an option; see korvel design --help"
std::string unknownOptionRefusal(const std::string& option,
                                 const std::vector<OptionName>& known,
                                 std::span<const OptionRow> rows,
                                 const std::string& command);

// The refusal of the first argument that looks like an option's name but is
// none of `rows` nor the help ("--ripple is not an option; did you mean
// --chebyshev DB?"), or empty when there is none.
std::string unknownOptionIn(std::span<const OptionRow> rows,
                            const std::vector<std::string>& arguments,
                            const std::string& command);

// The refusal of an argument that belongs to no option:
//   "unexpected argument 'fm.cir'; each value follows its option, such as
//   --spice fm.cir"
std::string strayArgumentRefusal(const std::string& argument);

// The first argument that CLI11 left over after a parse, or empty.
std::string firstStray(const CLI::App& app);

// A text in single quotes as a refusal shows it: "'fm.cir'".
std::string quoted(const std::string& text);

// The parts of an option's text between its separators: "1k:2k:30" at ':'
// -> "1k", "2k", "30"; "" -> "".
std::vector<std::string> splitAt(const std::string& text, char separator);

// A value that looks like a frequency's start: a digit, or a point or sign
// before one.
bool looksLikeNumber(const std::string& text);

}  // namespace korvel::cli
