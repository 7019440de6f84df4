#include "cli/options/option_words.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "cli/text/shell_text.h"

namespace korvel::cli {
namespace {

// The letters of an option name that say which it is: no dashes or
// underscores, lower case: "--Low-Pass" -> "lowpass".
std::string normalizedOption(std::string_view name) {
  std::string letters;
  for (const char c : name) {
    if (c == '-' || c == '_') continue;
    letters.push_back(
        static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return letters;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// True when `word` is one of the blank-separated words of `aliases`.
bool isAlias(const std::string& word, std::string_view aliases) {
  std::size_t start = 0;
  while (start < aliases.size()) {
    std::size_t end = aliases.find(' ', start);
    if (end == std::string_view::npos) end = aliases.size();
    if (aliases.substr(start, end - start) == word) return true;
    start = end + 1;
  }
  return false;
}

// An argument that is an option's name rather than a value: "-x", "--x",
// not "-", "-5" or "-.5".
bool isOptionWord(const std::string& text) {
  return text.size() >= 2 && text[0] == '-' && !looksLikeNumber(text) &&
         text != "--";
}

// The names of a command's options as its help lists them: CLI11's own
// --help first, then the rows in their order, each with its value's name
// (none for a flag).
std::vector<OptionName> optionNames(std::span<const OptionRow> rows) {
  std::vector<OptionName> names = {{"--help", ""}};
  for (const OptionRow& row : rows) {
    names.push_back(
        {row.name, row.takes == OptionTakes::kFlag ? "" : row.typeName});
  }
  return names;
}

// The option an argument names: "--rs=50" -> "--rs".
std::string optionOf(const std::string& argument) {
  return argument.substr(0, argument.find('='));
}

}  // namespace

// A value that looks like a frequency's start: a digit, or a point or sign
// before one.
bool looksLikeNumber(const std::string& text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

std::string unknownOptionRefusal(const std::string& option,
                                 const std::vector<OptionName>& known,
                                 std::span<const OptionRow> rows,
                                 const std::string& command) {
  const std::string word = normalizedOption(option.substr(0, option.find('=')));
  const OptionName* best = nullptr;
  for (const OptionName& name : known) {
    if (normalizedOption(name.name) == word) best = &name;
  }
  for (const OptionRow& row : rows) {
    if (best != nullptr || !isAlias(word, row.aliases)) continue;
    const std::string meant = normalizedOption(row.name);
    for (const OptionName& name : known) {
      if (normalizedOption(name.name) == meant) best = &name;
    }
  }
  if (best == nullptr) {
    std::size_t nearest = std::max<std::size_t>(1, word.size() / 3) + 1;
    for (const OptionName& name : known) {
      const std::size_t d = editDistance(word, normalizedOption(name.name));
      if (d < nearest) {
        nearest = d;
        best = &name;
      }
    }
  }
  const std::string shown = echoed(option);
  if (best == nullptr) {
    return shown + " is not an option; see korvel " + command + " --help";
  }
  return shown + " is not an option; did you mean " + best->name +
         (best->typeName.empty() ? "" : " " + best->typeName) + "?";
}

std::string unknownOptionIn(std::span<const OptionRow> rows,
                            const std::vector<std::string>& arguments,
                            const std::string& command) {
  std::vector<std::string> known = {"--help", "-h"};
  for (const OptionRow& row : rows) known.push_back(row.name);
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (!isOptionWord(argument)) continue;
    const std::string name = optionOf(argument);
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      return unknownOptionRefusal(argument, optionNames(rows), rows, command);
    }
  }
  return "";
}

std::string quoted(const std::string& text) { return "'" + echoed(text) + "'"; }

std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

std::string firstStray(const CLI::App& app) {
  const std::vector<std::string> left = app.remaining();
  return left.empty() ? std::string() : left.front();
}

std::string strayArgumentRefusal(const std::string& argument) {
  return "unexpected argument " + quoted(argument) +
         "; each value follows its option, such as --spice " + echoed(argument);
}

void OptionWords::addTo(CLI::App& app, std::span<const OptionRow> rows,
                        const std::vector<std::string>& arguments,
                        Repeats repeats) {
  app_ = &app;
  // CLI11 checks every option it is given against every other, which costs
  // more than the whole of a design; so it is given only the options the
  // arguments name (a word of the arguments that names no option was
  // refused before), unless they ask for the help, which lists them all.
  std::set<std::string> named;
  bool help = false;
  for (const std::string& argument : arguments) {
    named.insert(optionOf(argument));
    help = help || argument.starts_with("-h") || argument.starts_with("--h");
  }
  const auto keepLast = CLI::MultiOptionPolicy::TakeLast;
  for (const OptionRow& row : rows) {
    if (!help && !named.contains(row.name)) continue;
    switch (row.takes) {
      case OptionTakes::kFlag:
        app.add_flag(row.name, flags_[row.name], row.help);
        break;
      case OptionTakes::kValue:
        app.add_option(row.name, values_[row.name], row.help)
            ->type_name(row.typeName);
        if (repeats == kKeepLast) {
          app.get_option(row.name)->multi_option_policy(keepLast);
        }
        break;
      case OptionTakes::kValues:
        app.add_option(row.name, lists_[row.name], row.help)
            ->type_name(row.typeName)
            ->take_all()
            ->expected(1)
            ->allow_extra_args(false);
        break;
    }
  }
}

bool OptionWords::given(const std::string& name) const {
  const CLI::Option* option = app_->get_option_no_throw(name);
  return option != nullptr && option->count() > 0;
}

const std::string& OptionWords::text(const std::string& name) const {
  static const std::string kNone;
  const auto it = values_.find(name);
  return it == values_.end() ? kNone : it->second;
}

const std::vector<std::string>& OptionWords::texts(
    const std::string& name) const {
  static const std::vector<std::string> kNone;
  const auto it = lists_.find(name);
  return it == lists_.end() ? kNone : it->second;
}

bool OptionWords::flag(const std::string& name) const {
  const auto it = flags_.find(name);
  return it != flags_.end() && it->second;
}

}  // namespace korvel::cli
