// Text inside the SVG and HTML documents: the escaper's three rules (the
// schematic keeps control characters, the plot shows them as '?', the
// report as U+FFFD but for tab and line feed), checked case by case and
// by an XML parser that must read every escaped text back; and the width
// of UTF-8 text in monospace columns.
#include "core/drawing/markup_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ladder/ladder_check.h"

namespace korvel {
namespace {

constexpr MarkupEscapes kKept{};
constexpr MarkupEscapes kQuestion{.controls = ControlCharacters::kQuestionMark};
constexpr MarkupEscapes kHtml{.apostrophe = true,
                              .controls = ControlCharacters::kReplacement};

TEST(XmlText, EscapesMarkupAndControlsAsItsRulesSay) {
  struct Case {
    const char* label;
    std::string text;
    MarkupEscapes escapes;
    std::string expected;
  } cases[] = {
      // The markup characters, the same under every rule.
      {"plain", "Butterworth Low Pass Filter, N=5", kKept,
       "Butterworth Low Pass Filter, N=5"},
      {"markup", "a<b & \"c\" > d", kKept, "a&lt;b &amp; &quot;c&quot; &gt; d"},
      {"markup, plot", "a<b & \"c\" > d", kQuestion,
       "a&lt;b &amp; &quot;c&quot; &gt; d"},
      {"markup, report", "a<b & \"c\" > d", kHtml,
       "a&lt;b &amp; &quot;c&quot; &gt; d"},
      {"an entity is escaped again", "&amp;", kKept, "&amp;amp;"},
      {"empty", "", kHtml, ""},
      // The apostrophe, escaped only where asked.
      {"apostrophe kept", "it's", kKept, "it's"},
      {"apostrophe kept, plot", "it's", kQuestion, "it's"},
      {"apostrophe escaped", "it's", kHtml, "it&#39;s"},
      // Control characters.
      {"controls kept", std::string("a\tb\nc\rd\x01") + '\0' + "\x1f\x7f",
       kKept, std::string("a\tb\nc\rd\x01") + '\0' + "\x1f\x7f"},
      {"controls as ?", std::string("a\tb\nc\rd\x01") + '\0' + "\x1f\x7f",
       kQuestion, "a?b?c?d????"},
      {"controls as U+FFFD, tab and line feed kept",
       std::string("a\tb\nc\rd\x01") + '\0' + "\x1f\x7f", kHtml,
       "a\tb\nc\xEF\xBF\xBD"
       "d\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"space and tilde are no controls", " ~", kQuestion, " ~"},
      // Bytes beyond ASCII are copied, whatever they are.
      {"UTF-8", "47 \xC2\xB5H, 50 \xCE\xA9, \xE2\x82\xAC, \xF0\x9D\x84\x9E",
       kQuestion, "47 \xC2\xB5H, 50 \xCE\xA9, \xE2\x82\xAC, \xF0\x9D\x84\x9E"},
      {"not UTF-8, copied", "x\xFF\x82", kHtml, "x\xFF\x82"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xmlText(c.text, c.escapes), c.expected) << c.label;
  }
}

// Every ASCII character and a few of beyond, escaped by the plot's and the
// report's rules, in an element and in both kinds of attribute where the
// rule allows: an XML parser reads the document and gives the text back,
// the controls replaced as the rule says.
TEST(XmlText, AnXmlParserReadsEveryEscapedTextBack) {
  std::string all;
  for (int c = 0; c < 0x80; ++c) all.push_back(static_cast<char>(c));
  all += "\xC2\xB5\xCE\xA9\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
  testing::TempDir dir;
  const auto document = [&](const std::string& name, const std::string& xml) {
    testing::writeFile(dir.path() / name, xml);
    return (dir.path() / name).string();
  };
  const std::string plot =
      document("plot.xml", "<t a=\"" + xmlText(all, kQuestion) + "\">" +
                               xmlText(all, kQuestion) + "</t>");
  const std::string report =
      document("report.xml", "<t a=\"" + xmlText(all, kHtml) + "\" b='" +
                                 xmlText(all, kHtml) + "'>" +
                                 xmlText(all, kHtml) + "</t>");
  const auto script = dir.path() / "read.py";
  testing::writeFile(
      script,
      "import sys, xml.dom.minidom\n"
      "for name in sys.argv[1:]:\n"
      "    t = xml.dom.minidom.parse(name).documentElement\n"
      "    text = ''.join(n.data for n in t.childNodes)\n"
      "    print(repr(text))\n"
      "    print(repr(t.getAttribute('a')))\n"
      "    if t.hasAttribute('b'): print(repr(t.getAttribute('b')))\n");
  std::string out, log;
  ASSERT_EQ(testing::runPython(script, {plot, report}, out, log), 0) << log;

  // What Python gives back: each character as it is, the controls by the
  // rule; a parser turns tab and line feed in an attribute into blanks.
  std::string printable;
  for (int c = 0x20; c < 0x7F; ++c) {
    const char ch = static_cast<char>(c);
    if (ch == '\'' || ch == '\\') printable += '\\';
    printable += ch;
  }
  const std::string beyond =
      "\xC2\xB5\xCE\xA9\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
  const std::string q32(32, '?');
  const auto fffd = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\xEF\xBF\xBD";
    return s;
  };
  const std::string plotText = "'" + q32 + printable + "?" + beyond + "'";
  const auto reportText = [&](const char* tab, const char* lineFeed) {
    return "'" + fffd(9) + tab + lineFeed + fffd(21) + printable + fffd(1) +
           beyond + "'";
  };
  const std::string expected =
      plotText + "\n" + plotText + "\n" + reportText("\\t", "\\n") + "\n" +
      reportText(" ", " ") + "\n" + reportText(" ", " ") + "\n";
  EXPECT_EQ(out, expected);
}

TEST(TextColumns, CountCharactersNotBytes) {
  struct Case {
    const char* text;
    int columns;
  } cases[] = {
      {"", 0},
      {"L1", 2},
      {"47 µH", 5},  // µ is two bytes
      {"1.2 Ω", 5},  // Ω is two bytes
      {"1.2 kΩ (1 kΩ)", 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textColumns(c.text), c.columns) << c.text;
  }
}

}  // namespace
}  // namespace korvel
