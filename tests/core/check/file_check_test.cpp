// The verdict on a circuit file against the design its header names:
// every file the design's writers make passes, in every format, whatever
// its frequencies and however much the files' four decimals cost; a file
// with one value changed fails at the place the change shows, and the
// comparison's figures are its own, not the design's.
#include "core/check/file_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/check/file_reading.h"
#include "core/design/design_request.h"
#include "written_files.h"

namespace korvel {
namespace {

using testing::writtenFiles;

// The check of one file's text, which must be read.
FileCheck checked(const std::string& text, const std::string& label) {
  const CheckedFile file = readCheckedFile(text);
  EXPECT_FALSE(file.refusal) << label << ": " << file.refusal->reason;
  return checkFile(file);
}

// The files of a request, which must be written.
std::map<std::string, std::string> filesOf(const DesignRequest& request,
                                           const std::string& label) {
  std::string refusal;
  const auto files = writtenFiles(request, refusal);
  EXPECT_TRUE(files) << label << ": " << refusal;
  return files ? *files : std::map<std::string, std::string>{};
}

struct Response {
  const char* label;
  PrototypeResponse response;
  float rippleDb;
};

struct Termination {
  const char* label;
  float rSource, rLoad;
  bool seriesFirst;  // chosen where the terminations are equal
};

struct Band {
  const char* label;
  BandTransformation transformation;
  float cutoff, lower, upper;  // Hz
};

DesignRequest request(const Response& response, const Termination& terms,
                      int poles, const Band& band) {
  DesignRequest r;
  r.prototype.response = response.response;
  r.prototype.rippleDb = response.rippleDb;
  r.prototype.rSource = terms.rSource;
  r.prototype.rLoad = terms.rLoad;
  r.prototype.poleCount = static_cast<float>(poles);
  if (terms.seriesFirst) {
    r.first = "series";
    r.prototype.leadingElement = kSeriesInductorFirst;
  }
  r.transformation = band.transformation;
  r.cutoff = band.cutoff;
  r.lowerEdge = band.lower;
  r.upperEdge = band.upper;
  return r;
}

// Every response, pole counts from 2 to 20, every transformation, equal and
// unequal terminations, and frequencies that the header's four decimals
// cannot hold exactly (1.00004 GHz shows as 1.0000 GHZ), narrow bands among
// them.
TEST(FileCheck, EveryFileTheDesignWritesPasses) {
  const Response responses[] = {
      {"Butterworth", PrototypeResponse::kButterworth, 0},
      {"Chebyshev 0.5", PrototypeResponse::kChebyshevRippleBand, 0.5f},
      {"Chebyshev 2.7 3 dB", PrototypeResponse::kChebyshevThreeDb, 2.7f},
      {"Chebyshev 0.1234 3 dB", PrototypeResponse::kChebyshevThreeDb, 0.1234f},
      {"Chebyshev 9.5", PrototypeResponse::kChebyshevRippleBand, 9.5f},
  };
  // Series first (chosen, and fixed by a load above the source) and shunt
  // first (fixed by a load below it).
  const Termination terminations[] = {{"50 50 series", 50, 50, true},
                                      {"50 75", 50, 75, false},
                                      {"600 50", 600, 50, false}};
  constexpr auto kLowpass = BandTransformation::kLowpass;
  constexpr auto kHighpass = BandTransformation::kHighpass;
  constexpr auto kBandpass = BandTransformation::kBandpass;
  const Band bands[] = {
      {"prototype", BandTransformation::kNone, 0, 0, 0},
      {"lowpass 1.00004G", kLowpass, 1.00004e9f, 0, 0},
      {"lowpass 123.45678k", kLowpass, 123.45678e3f, 0, 0},
      {"highpass 2.4G", kHighpass, 2.4e9f, 0, 0},
      {"highpass 0.0123456", kHighpass, 0.0123456f, 0, 0},
      {"bandpass 88M,108M", kBandpass, 0, 88e6f, 108e6f},
      {"bandpass 1.00004G,1.00107G", kBandpass, 0, 1.00004e9f, 1.00107e9f},
      {"bandpass 10M,10.01M", kBandpass, 0, 10e6f, 10.01e6f},
      {"bandpass 1G,1.001G", kBandpass, 0, 1e9f, 1.001e9f},
      {"bandpass 1G,1.01G", kBandpass, 0, 1e9f, 1.01e9f},
  };
  int count = 0;
  for (const int poles : {2, 3, 5, 11, 20}) {
    for (const Response& response : responses) {
      for (const Termination& terms : terminations) {
        for (const Band& band : bands) {
          const std::string label =
              std::string(response.label) + ", " + terms.label +
              ", N=" + std::to_string(poles) + ", " + band.label;
          std::string refusal;
          const auto files =
              writtenFiles(request(response, terms, poles, band), refusal);
          // Unrealizable even-order designs and values the files cannot
          // carry are refused, and nothing is there to check.
          if (!files) {
            EXPECT_TRUE(refusal.find("not realizable") != std::string::npos ||
                        refusal.find("0 or not a number") != std::string::npos)
                << label << ": " << refusal;
            continue;
          }
          for (const auto& [name, text] : *files) {
            const FileCheck check = checked(text, label + " " + name);
            EXPECT_TRUE(check.checked) << label << " " << name;
            EXPECT_TRUE(check.passed())
                << label << " " << name << ": " << check.mismatch
                << " pass band " << check.passBand.worstDb << " dB, stop band "
                << check.stopBand.worstDb << " dB";
            ++count;
          }
        }
      }
    }
  }
  EXPECT_GT(count, 1000);
}

// The general designs (the synthesized responses, and a bandstop of any
// response) pass too, in every format and form, their notches' depth
// beside an ideal notch left out.
TEST(FileCheck, EveryGeneralFileTheDesignWritesPasses) {
  struct Synthesized {
    const char* label;
    SynthesizedResponse response;
  } constexpr responses[] = {
      {"Bessel", SynthesizedResponse::kBessel},
      {"Gaussian", SynthesizedResponse::kGaussian},
      {"Legendre", SynthesizedResponse::kLegendre},
      {"elliptic 0.5 dB, 40 dB", SynthesizedResponse::kElliptic},
      {"Butterworth", SynthesizedResponse::kNone},  // bandstop only
  };
  constexpr auto kNone = BandTransformation::kNone;
  constexpr auto kBandstop = BandTransformation::kBandstop;
  const Band bands[] = {
      {"prototype", kNone, 0, 0, 0},
      {"lowpass 100M", BandTransformation::kLowpass, 100e6f, 0, 0},
      {"highpass 2.4G", BandTransformation::kHighpass, 2.4e9f, 0, 0},
      {"bandpass 88M,108M", BandTransformation::kBandpass, 0, 88e6f, 108e6f},
      {"bandstop 10.5M,10.9M", kBandstop, 0, 10.5e6f, 10.9e6f},
  };
  const Termination terminations[] = {{"50 50", 50, 50, false},
                                      {"50 75", 50, 75, false}};
  int count = 0;
  for (const Synthesized& response : responses) {
    for (const Band& band : bands) {
      if (response.response == SynthesizedResponse::kNone &&
          band.transformation != kBandstop) {
        continue;
      }
      for (const Termination& terms : terminations) {
        for (const int poles : {3, 6}) {
          const std::string label =
              std::string(response.label) + ", " + terms.label +
              ", N=" + std::to_string(poles) + ", " + band.label;
          DesignRequest r = request({"", PrototypeResponse::kButterworth, 0},
                                    terms, poles, band);
          r.synthesized = response.response;
          if (response.response == SynthesizedResponse::kElliptic) {
            r.ellipticRippleDb = 0.5;
            r.stopDb = 40;
          }
          std::string refusal;
          const auto files = writtenFiles(r, refusal);
          if (!files) {
            // An elliptic design of even order between unequal
            // terminations, say, is no design.
            ADD_FAILURE() << label << ": " << refusal;
            continue;
          }
          for (const auto& [name, text] : *files) {
            const FileCheck check = checked(text, label + " " + name);
            EXPECT_TRUE(check.checked) << label << " " << name;
            EXPECT_TRUE(check.passed())
                << label << " " << name << ": " << check.mismatch
                << " pass band " << check.passBand.worstDb << " dB at "
                << check.passBand.atHz << " Hz, stop band "
                << check.stopBand.worstDb << " dB at " << check.stopBand.atHz
                << " Hz";
            ++count;
          }
        }
      }
    }
  }
  EXPECT_GT(count, 100);
}

// The Chebyshev ripple, which no header names, is read back from the values:
// a design of 0.5 dB reads 0.5, not 0.5000001.
TEST(FileCheck, ReadsTheRippleBackFromTheValues) {
  const Termination equal{"50 50", 50, 50, false};
  struct Case {
    Response response;
    int poles;
    Band band;
  } cases[] = {
      {{"0.5", PrototypeResponse::kChebyshevRippleBand, 0.5f},
       5,
       {"bandpass 88M,108M", BandTransformation::kBandpass, 0, 88e6f, 108e6f}},
      {{"0.01", PrototypeResponse::kChebyshevRippleBand, 0.01f},
       7,
       {"lowpass 1G", BandTransformation::kLowpass, 1e9f, 0, 0}},
      {{"3 3 dB", PrototypeResponse::kChebyshevThreeDb, 3},
       9,
       {"highpass 15k", BandTransformation::kHighpass, 15e3f, 0, 0}},
      {{"0.1234", PrototypeResponse::kChebyshevRippleBand, 0.1234f},
       7,
       {"bandpass 1G,1.2G", BandTransformation::kBandpass, 0, 1e9f, 1.2e9f}},
  };
  for (const Case& c : cases) {
    const std::string label =
        std::string(c.response.label) + " dB, " + c.band.label;
    const auto files =
        filesOf(request(c.response, equal, c.poles, c.band), label);
    if (files.empty()) continue;
    const FileCheck check = checked(files.at("s.cir"), label);
    ASSERT_TRUE(check.rippleDb) << label;
    EXPECT_EQ(*check.rippleDb, c.response.rippleDb) << label;
    EXPECT_TRUE(check.passed()) << label;
  }
}

// One value changed in a file, ten times too large or by a few per cent:
// the check fails in the pass band, where the change shows, and names the
// worst place there.
TEST(FileCheck, AChangedValueFailsWithItsWorstPoint) {
  const Response butterworth{"Butterworth", PrototypeResponse::kButterworth, 0};
  const Response chebyshev{"Chebyshev 0.5",
                           PrototypeResponse::kChebyshevRippleBand, 0.5f};
  const Termination equal{"50 50", 50, 50, false};
  const Termination series{"50 50 series", 50, 50, true};
  const Band bandpass{"", BandTransformation::kBandpass, 0, 88e6f, 108e6f};
  const Band lowpass{"", BandTransformation::kLowpass, 1e9f, 0, 0};
  const Band highpass{"", BandTransformation::kHighpass, 1e9f, 0, 0};
  struct Case {
    const char* label;
    DesignRequest design;
    const char* from;  // a component line of the PSPICE file
    const char* to;
  } cases[] = {
      {"bandpass C1 x10", request(chebyshev, equal, 5, bandpass),
       " C1 1  0   271.4818pF", " C1 1  0  2714.8180pF"},
      {"lowpass C1 x10", request(butterworth, equal, 3, lowpass),
       " C1 1  0     3.1831pF", " C1 1  0    31.8310pF"},
      {"lowpass L2 +5 %", request(butterworth, equal, 5, lowpass),
       " L2 1  2    12.8759nH", " L2 1  2    13.5197nH"},
      {"highpass C1 /10", request(butterworth, series, 3, highpass),
       " C1 1  2     3.1831pF", " C1 1  2     0.3183pF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto files = filesOf(c.design, c.label);
    if (files.empty()) continue;
    std::string& text = files["s.cir"];
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, std::string(c.from).size(), c.to);

    const FileCheck check = checked(text, c.label);
    EXPECT_TRUE(check.checked);
    EXPECT_TRUE(check.mismatch.empty()) << check.mismatch;
    EXPECT_FALSE(check.passed());
    EXPECT_FALSE(check.passBand.passed());
    EXPECT_GT(check.passBand.worstDb, kPassBandLimitDb);
    EXPECT_GE(check.passBand.atHz, check.passBand.fromHz);
    EXPECT_LE(check.passBand.atHz, check.passBand.toHz);
    EXPECT_GT(check.passBand.atHz, 0);
  }
}

// The value written after `prefix` in `text` times `factor`, in the same
// decimals and the same width: "    5.3650" x 1.05 -> "    5.6333".
bool scaleValue(std::string& text, const std::string& prefix, double factor) {
  const std::size_t at = text.find(prefix);
  if (at == std::string::npos) return false;
  const std::size_t start = at + prefix.size();
  const std::size_t first = text.find_first_not_of(' ', start);
  const std::size_t end = text.find_first_not_of("0123456789.", first);
  const std::string number = text.substr(first, end - first);
  const std::size_t point = number.find('.');
  const int decimals = point == std::string::npos
                           ? 0
                           : static_cast<int>(number.size() - point - 1);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%*.*f", static_cast<int>(end - start),
                decimals, std::stod(number) * factor);
  text.replace(start, end - start, buffer);
  return true;
}

// One part of a record's file made 1, 5 or 10 % larger, in each format:
// the check compares the file with its design, not with itself, and fails
// (exit status 3), while the unchanged files pass. A part is made 1 %
// larger where that moves S21 by more than the pass band's 0.05 dB (a
// highpass's end inductor moves it by 0.013 dB, which passes).
TEST(FileCheck, OnePartOffByAFewPerCentFails) {
  const Response butterworth{"Butterworth", PrototypeResponse::kButterworth, 0};
  const Response chebyshev{"Chebyshev 0.5",
                           PrototypeResponse::kChebyshevRippleBand, 0.5f};
  const Termination equal{"50 50", 50, 50, false};
  struct Part {
    const char* file;
    const char* prefix;  // what comes before the value on its line
  };
  struct Case {
    const char* label;
    DesignRequest design;
    std::vector<Part> parts;
    std::vector<double> factors = {1.01, 1.05, 1.10};
  } cases[] = {
      {"prototype L2",
       request(butterworth, equal, 5, {"", BandTransformation::kNone, 0, 0, 0}),
       {{"s.cir", " L2 1  2 "},
        {"t.ckt", " IND 1  2 L="},
        {"m.ckt", " IND 1  2 L="}}},
      {"lowpass L2",
       request(chebyshev, equal, 5,
               {"", BandTransformation::kLowpass, 100e6f, 0, 0}),
       {{"s.cir", " L2 1  2 "},
        {"t.ckt", " IND 1  2 L="},
        {"m.ckt", " IND 1  2 L="}}},
      {"highpass L1",
       request(butterworth, equal, 5,
               {"", BandTransformation::kHighpass, 2.4e9f, 0, 0}),
       {{"s.cir", " L1 1  0 "},
        {"t.ckt", " IND 1  0 L="},
        {"m.ckt", " IND 1  0 L="}},
       {1.05, 1.10}},
      {"highpass L3",
       request(butterworth, equal, 5,
               {"", BandTransformation::kHighpass, 2.4e9f, 0, 0}),
       {{"s.cir", " L3 2  0 "},
        {"t.ckt", " IND 2  0 L="},
        {"m.ckt", " IND 2  0 L="}}},
      {"bandpass L3",
       request(chebyshev, equal, 5,
               {"", BandTransformation::kBandpass, 0, 88e6f, 108e6f}),
       {{"s.cir", " L3 2  0 "},
        {"t.ckt", " PLC 2  0 L="},
        {"m.ckt", " PRLC 2  0 L="}}},
  };
  for (const Case& c : cases) {
    const auto files = filesOf(c.design, c.label);
    ASSERT_FALSE(files.empty()) << c.label;
    for (const Part& part : c.parts) {
      const std::string& original = files.at(part.file);
      EXPECT_TRUE(checked(original, c.label).passed())
          << c.label << " " << part.file << " unchanged";
      for (const double factor : c.factors) {
        const std::string label = std::string(c.label) + " x" +
                                  std::to_string(factor) + " in " + part.file;
        std::string text = original;
        ASSERT_TRUE(scaleValue(text, part.prefix, factor)) << label;
        ASSERT_NE(text, original) << label;
        const FileCheck check = checked(text, label);
        EXPECT_TRUE(check.checked) << label;
        EXPECT_FALSE(check.passed())
            << label << ": pass band " << check.passBand.worstDb
            << " dB, stop band " << check.stopBand.worstDb << " dB";
        EXPECT_GT(check.passBand.worstDb, kPassBandLimitDb) << label;
      }
    }
  }
}

// A build's files (standard values, loss resistors, or both; of the
// screens' responses and of the general ones) name the build, and the
// check compares them with it: every unchanged file passes, and a part
// changed in the PSPICE file (an inductor's loss resistor doubled, a
// capacitor's a quarter, a standard value 5 % larger) fails.
TEST(FileCheck, ABuildIsCheckedAgainstTheBuildItsHeaderNames) {
  const Response butterworth{"Butterworth", PrototypeResponse::kButterworth, 0};
  const Response chebyshev{"Chebyshev 0.1",
                           PrototypeResponse::kChebyshevRippleBand, 0.1f};
  const Termination equal{"50 50", 50, 50, false};
  const Band lowpass{"", BandTransformation::kLowpass, 100e6f, 0, 0};
  const Band bandpass{"", BandTransformation::kBandpass, 0, 88e6f, 108e6f};
  const auto built =
      [](DesignRequest r, std::optional<ESeries> series,
         std::optional<double> inductorQ, std::optional<double> capacitorQ,
         SynthesizedResponse synthesized = SynthesizedResponse::kNone) {
        r.built.series = series;
        r.built.inductorQ = inductorQ;
        r.built.capacitorQ = capacitorQ;
        r.synthesized = synthesized;
        return r;
      };
  struct Case {
    const char* label;
    DesignRequest design;
    const char* prefix;  // the PSPICE line of the part changed
    double factor;
  } cases[] = {
      {"Butterworth lowpass, inductors of Q 100",
       built(request(butterworth, equal, 5, lowpass), std::nullopt, 100,
             std::nullopt),
       " RL2 103  2 ", 2},
      {"Chebyshev bandpass, E12 and Q 100 and 400",
       built(request(chebyshev, equal, 5, bandpass), ESeries::kE12, 100, 400),
       " RL2 103  203 ", 2},
      {"Bessel lowpass in E12 values",
       built(request(butterworth, equal, 5, lowpass), ESeries::kE12,
             std::nullopt, std::nullopt, SynthesizedResponse::kBessel),
       " L2 1  2 ", 1.05},
      {"Bessel lowpass, capacitors of Q 50",
       built(request(butterworth, equal, 5, lowpass), std::nullopt,
             std::nullopt, 50, SynthesizedResponse::kBessel),
       " RC3 2  0 ", 0.25},
  };
  for (const Case& c : cases) {
    const auto files = filesOf(c.design, c.label);
    ASSERT_FALSE(files.empty()) << c.label;
    for (const auto& [name, text] : files) {
      const FileCheck check = checked(text, std::string(c.label) + " " + name);
      EXPECT_TRUE(check.checked)
          << c.label << " " << name << ": " << check.notChecked;
      EXPECT_TRUE(check.passed())
          << c.label << " " << name << ": " << check.mismatch << " pass band "
          << check.passBand.worstDb << " dB, stop band "
          << check.stopBand.worstDb << " dB";
    }
    std::string text = files.at("s.cir");
    ASSERT_TRUE(scaleValue(text, c.prefix, c.factor)) << c.label << "\n"
                                                      << text;
    EXPECT_FALSE(checked(text, c.label).passed()) << c.label << " changed";
  }
}

// A ladder whose leading element is not the one its header's design puts
// first: unequal terminations fix it, and the file that swaps it fails.
TEST(FileCheck, TheWrongLeadingElementFails) {
  const Response chebyshev{"Chebyshev 0.5",
                           PrototypeResponse::kChebyshevRippleBand, 0.5f};
  const Band prototype{"", BandTransformation::kNone, 0, 0, 0};
  const auto unequal =
      filesOf(request(chebyshev, {"50 75", 50, 75, false}, 3, prototype), "f");
  DesignRequest shunt =
      request(chebyshev, {"50 50", 50, 50, false}, 3, prototype);
  shunt.first = "shunt";
  const auto equal = filesOf(shunt, "g");
  if (unequal.empty() || equal.empty()) return;
  // g's ladder (shunt first) under f's header and terminations: 50 to 75
  // ohms puts a series inductor first.
  const std::string& f = unequal.at("s.cir");
  const std::string& g = equal.at("s.cir");
  const std::string ladder =
      g.substr(g.find(" C1 1  0"), g.find(" RL  2  0") - g.find(" C1 1  0"));
  const std::string h = f.substr(0, f.find(" L1 1  2")) + ladder +
                        " RL  2  0  1.5 " +
                        f.substr(f.find(" RL  3  0  1.5 ") + 15);
  const FileCheck check = checked(h, "h");
  EXPECT_TRUE(check.checked);
  EXPECT_FALSE(check.passed());
  EXPECT_EQ(check.mismatch,
            "the file's ladder starts with a shunt element where the design "
            "puts a series element");
}

// A typed-in prototype, lowpass or highpass carries only its own values:
// reported as not checked, and so passing. A typed-in bandpass is checked:
// each resonator must agree with one value and the band.
TEST(FileCheck, TypedInValuesAreCheckedWhereTheFileCanTell) {
  const auto typedIn = [](const Band& band) {
    DesignRequest r;
    r.prototype.response = PrototypeResponse::kTypedIn;
    r.prototype.poleCount = 3;
    r.prototype.typedValues[1] = 0.7;
    r.prototype.typedValues[2] = 1.9;
    r.prototype.typedValues[3] = 0.7;
    r.transformation = band.transformation;
    r.cutoff = band.cutoff;
    r.lowerEdge = band.lower;
    r.upperEdge = band.upper;
    return r;
  };
  struct Case {
    Band band;
    bool checked;
  } cases[] = {
      {{"prototype", BandTransformation::kNone, 0, 0, 0}, false},
      {{"lowpass 1G", BandTransformation::kLowpass, 1e9f, 0, 0}, false},
      {{"highpass 1G", BandTransformation::kHighpass, 1e9f, 0, 0}, false},
      {{"bandpass 1G,1.2G", BandTransformation::kBandpass, 0, 1e9f, 1.2e9f},
       true},
      {{"bandpass 1.00004G,1.10107G", BandTransformation::kBandpass, 0,
        1.00004e9f, 1.10107e9f},
       true},
  };
  for (const Case& c : cases) {
    const auto files = filesOf(typedIn(c.band), c.band.label);
    if (files.empty()) continue;
    const FileCheck check = checked(files.at("s.cir"), c.band.label);
    EXPECT_EQ(check.checked, c.checked) << c.band.label;
    EXPECT_EQ(check.notChecked.empty(), c.checked) << c.band.label;
    EXPECT_TRUE(check.passed()) << c.band.label;
  }
  // A resonator detuned in a typed-in bandpass fails.
  auto files = filesOf(
      typedIn({"", BandTransformation::kBandpass, 0, 1e9f, 1.2e9f}), "detuned");
  if (files.empty()) return;
  std::string& text = files["s.cir"];
  const std::size_t c2 = text.find(" C2 ");
  ASSERT_NE(c2, std::string::npos);
  const std::size_t value = text.find_first_of("0123456789", c2 + 10);
  text[value] = text[value] == '9' ? '8' : static_cast<char>(text[value] + 1);
  EXPECT_FALSE(checked(text, "detuned").passed()) << text;
}

}  // namespace
}  // namespace korvel
