// A circuit file read for its check: the ladder it holds and the design
// its header names, whichever reader reads it; what the reader noticed;
// and the files it refuses, with what is wrong and where.
#include "core/check/file_reading.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/check/file_check.h"
#include "core/design/design_request.h"
#include "written_files.h"

namespace korvel {
namespace {

using testing::writtenFiles;

DesignRequest lowpass(PrototypeResponse response, int poles, float cutoff) {
  DesignRequest r;
  r.prototype.response = response;
  r.prototype.poleCount = static_cast<float>(poles);
  r.transformation = BandTransformation::kLowpass;
  r.cutoff = cutoff;
  return r;
}

std::map<std::string, std::string> filesOf(const DesignRequest& request) {
  std::string refusal;
  const auto files = writtenFiles(request, refusal);
  EXPECT_TRUE(files) << refusal;
  return files ? *files : std::map<std::string, std::string>{};
}

// The number of the line of `text` (counted from 1) that starts with
// `start`, or 0.
int lineStarting(const std::string& text, const std::string& start) {
  int line = 1;
  for (std::size_t at = 0; at < text.size(); ++line) {
    if (text.compare(at, start.size(), start) == 0) return line;
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return 0;
}

// A value in another unit than the file's others: read as a simulator reads
// it, and said once; the filter still passes.
TEST(FileReading, AValueInAnotherUnitIsReadAndNoted) {
  auto files = filesOf(lowpass(PrototypeResponse::kButterworth, 3, 1e9f));
  if (files.empty()) return;
  std::string& text = files["s.cir"];
  const std::size_t c3 = text.find(" C3 2  0     3.1831pF");
  ASSERT_NE(c3, std::string::npos) << text;
  text.replace(c3, 21, " C3 2  0     3.1831E-12");
  const int line = lineStarting(text, " C3 2  0");
  const CheckedFile file = readCheckedFile(text);
  ASSERT_FALSE(file.refusal) << file.refusal->reason;
  ASSERT_EQ(file.warnings.size(), 1u);
  EXPECT_TRUE(
      file.warnings[0].starts_with("line " + std::to_string(line) + ": C3 "))
      << file.warnings[0];
  EXPECT_TRUE(checkFile(file).passed());
}

// The files refused, each with what is wrong: text that is no 8-bit text
// with LF or CR LF ends before any reader sees it, a line no reader
// understands by its number, and a general design's header that names no
// band it can have, with the filter it names.
TEST(FileReading, RefusesWhatItCannotShow) {
  const auto butterworth =
      filesOf(lowpass(PrototypeResponse::kButterworth, 5, 100e6f));
  // An elliptic ladder, whose notches no record holds.
  DesignRequest elliptic = lowpass(PrototypeResponse::kButterworth, 5, 100e6f);
  elliptic.synthesized = SynthesizedResponse::kElliptic;
  elliptic.ellipticRippleDb = 0.5;
  elliptic.stopDb = 40;
  const auto synthesized = filesOf(elliptic);
  if (butterworth.empty() || synthesized.empty()) return;
  const std::string& record = butterworth.at("s.cir");
  const std::string& general = synthesized.at("s.cir");
  const auto replaced = [](std::string text, const std::string& from,
                           const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in\n" << text;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  std::string crOnly = record;
  for (std::size_t at; (at = crOnly.find('\n')) != std::string::npos;) {
    crOnly.erase(at, 1);
  }
  std::string utf16 = "\xFF\xFE";
  for (const char c : record) utf16 += std::string{c, '\0'};
  struct Case {
    const char* label;
    std::string text;
    FileRefusalKind kind;
    int line;                // 0 for the file as a whole
    const char* mentioning;  // in the reason
    std::string title;       // kNoBand
  } cases[] = {
      {"UTF-16", utf16, FileRefusalKind::kTextForm, 0, "UTF-16", ""},
      {"CR alone", crOnly, FileRefusalKind::kTextForm, 0, "CR alone", ""},
      {"a record's garbled line",
       replaced(record, " L2 1  2", " L2 1  2 banana"),
       FileRefusalKind::kUnreadable, lineStarting(record, " L2 1  2"), "", ""},
      {"a general ladder's garbled line",
       replaced(general, " C1 1  0", " C1 1  0 banana"),
       FileRefusalKind::kUnreadable, lineStarting(general, " C1 1  0"), "", ""},
      {"a general header without its cut-off",
       replaced(general, "frequency=", "frequency= banana"),
       FileRefusalKind::kNoBand, 0, "frequencies", "Elliptic Low Pass Filter"},
      {"a general header of 1 pole", replaced(general, "N= 5 ", "N= 1 "),
       FileRefusalKind::kNoBand, 0, "pole count", "Elliptic Low Pass Filter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CheckedFile file = readCheckedFile(c.text);
    ASSERT_TRUE(file.refusal);
    EXPECT_EQ(file.refusal->kind, c.kind);
    EXPECT_EQ(file.refusal->line, c.line) << file.refusal->reason;
    EXPECT_NE(file.refusal->reason.find(c.mentioning), std::string::npos)
        << file.refusal->reason;
    EXPECT_EQ(file.refusal->title, c.title);
  }
}

// A file of a synthesized response, and a build with loss resistors of
// the screens' responses, are no records: each is read as the ladder it
// holds, shown with the record of the design its header names, and
// checked against the build the header's last lines name (a Chebyshev
// build's ripple among them). Without those lines the same file is
// checked against the lossless design, so that the loss shows.
TEST(FileReading, WhatIsNoRecordIsReadAsItsLadder) {
  DesignRequest elliptic = lowpass(PrototypeResponse::kButterworth, 5, 100e6f);
  elliptic.synthesized = SynthesizedResponse::kElliptic;
  elliptic.ellipticRippleDb = 0.5;
  elliptic.stopDb = 40;
  DesignRequest lossy = lowpass(PrototypeResponse::kButterworth, 5, 100e6f);
  lossy.built.inductorQ = 100;
  DesignRequest lossyChebyshev =
      lowpass(PrototypeResponse::kChebyshevRippleBand, 5, 100e6f);
  lossyChebyshev.prototype.rippleDb = 0.5f;
  lossyChebyshev.built.inductorQ = 100;
  struct Case {
    const char* label;
    DesignRequest request;
    const char* responseName;
    bool unnamed;  // the build's lines taken out of the header
    bool checked;
    bool passed;
  } cases[] = {
      {"elliptic", elliptic, "Elliptic ", false, true, true},
      {"Butterworth of Q 100", lossy, "Butterworth ", false, true, true},
      {"Chebyshev of Q 100", lossyChebyshev, "Chebyshev ", false, true, true},
      // The inductors' loss, about 0.3 dB at the cut-off, is a departure.
      {"Butterworth of Q 100, unnamed", lossy, "Butterworth ", true, true,
       false},
      // Without the build's lines, no header of a Chebyshev build names its
      // ripple.
      {"Chebyshev of Q 100, unnamed", lossyChebyshev, "Chebyshev ", true, false,
       true},
  };
  for (const Case& c : cases) {
    const auto files = filesOf(c.request);
    for (auto [name, text] : files) {
      SCOPED_TRACE(std::string(c.label) + " " + name);
      for (const char* label :
           {"Passband ripple=", "Inductor Q=", "Q frequency="}) {
        const std::size_t at = text.find(label);
        if (!c.unnamed || at == std::string::npos) continue;
        const std::size_t start = text.rfind('\n', at) + 1;
        text.erase(start, text.find('\n', at) + 1 - start);
      }
      const CheckedFile file = readCheckedFile(text);
      ASSERT_FALSE(file.refusal) << file.refusal->reason;
      EXPECT_TRUE(file.general);
      EXPECT_EQ(file.title, std::string(c.responseName) + "Low Pass Filter");
      EXPECT_EQ(file.design.responseName, c.responseName);
      EXPECT_EQ(file.circuit.filterTitle, "Low Pass Filter");
      EXPECT_EQ(file.ladder.branches.size(), 5u);
      const FileCheck check = checkFile(file);
      EXPECT_EQ(check.checked, c.checked) << check.notChecked;
      EXPECT_EQ(check.passed(), c.passed)
          << check.passBand.worstDb << " dB at " << check.passBand.atHz;
    }
  }
}

// Lines ended by LF alone read as those ended by CR LF, as KORVEL writes
// them.
TEST(FileReading, LineEndsOfLfAloneReadTheSame) {
  DesignRequest request =
      lowpass(PrototypeResponse::kChebyshevRippleBand, 5, 100e6f);
  request.prototype.rippleDb = 0.5f;
  for (const auto& [name, text] : filesOf(request)) {
    ASSERT_NE(text.find("\r\n"), std::string::npos) << name;
    std::string lf = text;
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) {
      lf.erase(at, 1);
    }
    const FileCheck crlf = checkFile(readCheckedFile(text));
    const FileCheck alone = checkFile(readCheckedFile(lf));
    EXPECT_TRUE(alone.passed()) << name;
    EXPECT_EQ(alone.rippleDb, crlf.rippleDb) << name;
    EXPECT_EQ(alone.passBand.worstDb, crlf.passBand.worstDb) << name;
  }
}

}  // namespace
}  // namespace korvel
