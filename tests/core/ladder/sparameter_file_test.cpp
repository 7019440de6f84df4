// The S-parameter files: their text as the format lays it out, and the
// files read back by an independent reader, scikit-rf, whose S-parameters
// must be ours to the bit (so its dB figures agree far below 1E-6 dB),
// agree with ngspice on the PSPICE file of the same design, and with
// scikit-rf's own cascade of the same parts.
#include "core/ladder/sparameter_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/circuit/circuit_files.h"
#include "core/ladder/ladder_check.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/sweep.h"
#include "support/designed_filters.h"
#include "support/ngspice_runner.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::DesignedFilter;

// The tests build S-parameter text from ladders and check it line by line against twoPortResponse,
// then hand such files to a Python script and compare what it read with the same responses and
// with ngspice; the last test has scikit-rf build the ladders itself. The helpers take text apart,
// supply the designs and fix the frequency lists. Results from Python come back as keyword lines
// and are matched to their design by file path, so a path must return exactly as it was passed.
// Rows are matched by index, so both sides must use one frequency list in one order.
const fs::path kScripts = KORVEL_LADDER_SCRIPTS;

// Cuts the text at every line end and drops the end itself. A rest without an end is reported but
// not returned: "a\r\nb" gives {"a"} and a failure, since from stops at 3 while the size is 4.
// Empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text,
                                 const std::string& end) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(end, from)) != std::string::npos;
       from = at + end.size()) {
    lines.push_back(text.substr(from, at - from));
  }
  EXPECT_EQ(from, text.size()) << "text after the last line end";
  return lines;
}

// from_chars gives the double nearest to the decimal text whatever the locale, which the exact
// comparisons rest on. A field must be used up to its last character. A bad field fails the test
// but still adds an entry, so the later fields keep their index.
std::vector<double> numbersOf(const std::string& line) {
  std::vector<double> numbers;
  std::istringstream in(line);
  for (std::string field; in >> field;) {
    double v = 0;
    const auto [end, error] =
        std::from_chars(field.data(), field.data() + field.size(), v);
    EXPECT_TRUE(error == std::errc() && end == field.data() + field.size())
        << field;
    numbers.push_back(v);
  }
  return numbers;
}

// The parts are computed for 50 ohms and only then is the load replaced, so a call with 100 has
// the same parts as one with 50 and differs in its termination alone. That difference decides
// which file version is written.
Ladder smallLadder(double rLoad) {
  Ladder ladder = testing::lowpassOf(testing::butterworthG(3), 50, 1e9, true);
  ladder.rLoad = rLoad;
  return ladder;
}

// The first comment's literal is split after \x7f because a hex escape takes in every hex digit
// that follows; joined, the 2 of "2.0" would become part of the escape.
TEST(SParameterFile, EqualTerminationsGiveVersion1_1) {
  const Ladder ladder = smallLadder(50);
  const std::vector<double> hertz = {1e8, 1e9, 2.3e9};
  // A comment's control characters, DEL among them, become blanks: a
  // line break or an escape in a name must not end the comment line.
  const std::vector<std::string> comments = {
      "KORVEL\x7f"
      "2.0",
      "Butterworth\nLow Pass Filter"};
  const std::string text = sParameterFileText(ladder, hertz, comments);
  const std::vector<std::string> lines = linesOf(text, "\r\n");
  // Two comments, the option line and three points. The check is fatal because the lines are
  // indexed below.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "! KORVEL 2.0");                   // DEL as a blank
  EXPECT_EQ(lines[1], "! Butterworth Low Pass Filter");  // one line
  EXPECT_EQ(lines[2], "# HZ S RI R 50");
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // no bare LF
  for (std::size_t i = 0; i < hertz.size(); ++i) {
    // f S11 S21 S12 S22, each as the exact double it was.
    const std::vector<double> row = numbersOf(lines[3 + i]);
    // One frequency and four complex numbers of two fields each.
    ASSERT_EQ(row.size(), 9u);
    const TwoPortResponse r = twoPortResponse(ladder, hertz[i]);
    EXPECT_EQ(row[0], hertz[i]);
    EXPECT_EQ(std::complex(row[1], row[2]), r.s11);
    EXPECT_EQ(std::complex(row[3], row[4]), r.s21);
    EXPECT_EQ(std::complex(row[5], row[6]), r.s12);
    EXPECT_EQ(std::complex(row[7], row[8]), r.s22);
  }
  // The frequencies need no more digits than they have.
  EXPECT_EQ(lines[3].substr(0, lines[3].find(' ')), "1e+08");
  EXPECT_EQ(lines[5].substr(0, lines[5].find(' ')), "2.3e+09");
}

TEST(SParameterFile, PointsGoInRisingFrequencyEachOnce) {
  const Ladder ladder = smallLadder(50);
  const std::vector<double> hertz = {2e9, 1e8, 1e9, 1e8, 3e9, 1e9};
  const std::vector<std::string> lines =
      linesOf(sParameterFileText(ladder, hertz, {}), "\r\n");
  // The option line and four points: of the six frequencies given, 1e8 and 1e9 stand there twice.
  ASSERT_EQ(lines.size(), 5u);
  const double rising[] = {1e8, 1e9, 2e9, 3e9};
  for (std::size_t i = 0; i < std::size(rising); ++i) {
    EXPECT_EQ(numbersOf(lines[1 + i]).front(), rising[i]) << i;
  }
  const std::vector<std::string> v2 =
      linesOf(sParameterFileText(smallLadder(100), hertz, {}), "\r\n");
  // With no comments, index 4 follows the version, option, port count and data order lines. The
  // count declared must be of the points written, 4, not of the 6 passed in.
  EXPECT_EQ(v2[4], "[Number of Frequencies] 4");
}

// The file made piece by piece: the same text as the points' own file
// (sorted and made whole at once), across more blocks than one, for both
// versions; and a sink that refuses a piece stops it there.
TEST(SParameterFile, AStreamedFileIsTheWholeFilesTextAndStopsWhenRefused) {
  std::vector<double> hertz;
  // 7919 shares no factor with 2500, so i * 7919 % 2500 takes every value from 0 to 2499 once:
  // 2500 distinct multiples of 1 MHz, out of order. For i = 1 the remainder is 419, which gives
  // 420 MHz. The largest product, about 19.8 million, fits an int.
  for (int i = 0; i < 2500; ++i) hertz.push_back(1e6 * (1 + (i * 7919) % 2500));
  hertz.push_back(hertz[17]);  // once more, out of order
  const std::vector<std::string> comments = {"streamed"};
  // A load of 50 equals the source and gives version 1.1; 75 gives version 2.0.
  for (const double rl : {50.0, 75.0}) {
    SCOPED_TRACE(rl);
    const Ladder ladder = smallLadder(rl);
    std::string streamed;
    int pieces = 0;
    EXPECT_TRUE(writeSParameterFile(ladder, hertz, comments,
                                    [&](std::string_view piece) {
                                      streamed += piece;
                                      ++pieces;
                                      return true;
                                    }));
    // Guards the comparison below: with a single piece, the joins between blocks would go
    // untested.
    EXPECT_GT(pieces, 2);
    const std::vector<TwoPortResponse> points = sweepResponse(ladder, hertz);
    // This overload takes computed points and the two terminations instead of a ladder, so the two
    // texts come by different routes from the same frequencies.
    EXPECT_EQ(streamed, sParameterFileText(points, ladder.rSource, ladder.rLoad,
                                           comments));
    int offered = 0;
    // The sink accepts the first piece and refuses the second. A writer that went on after the
    // refusal would bring offered to 3 or more.
    EXPECT_FALSE(
        writeSParameterFile(ladder, hertz, comments,
                            [&](std::string_view) { return ++offered < 2; }));
    EXPECT_EQ(offered, 2);
  }
}

TEST(SParameterFile, UnequalTerminationsGiveVersion2_0WithBothReferences) {
  const Ladder ladder = smallLadder(75.5);
  const std::vector<double> hertz = {1e8, 1e9};
  const std::vector<std::string> comments = {"KORVEL 2.0"};
  const std::string text = sParameterFileText(ladder, hertz, comments);
  const std::vector<std::string> lines = linesOf(text, "\r\n");
  const std::vector<std::string> head = {
      "! KORVEL 2.0",
      "[Version] 2.0",
      "# HZ S RI R 50",
      "[Number of Ports] 2",
      "[Two-Port Data Order] 12_21",
      "[Number of Frequencies] 2",
      "[Reference]",
      "50 75.5",
      "[Network Data]",
  };
  // Nine head lines, two points and the closing keyword make twelve.
  ASSERT_EQ(lines.size(), head.size() + hertz.size() + 1);
  for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]);
  EXPECT_EQ(lines.back(), "[End]");
  for (std::size_t i = 0; i < hertz.size(); ++i) {
    // f S11 S12 S21 S22, the order declared.
    const std::vector<double> row = numbersOf(lines[head.size() + i]);
    ASSERT_EQ(row.size(), 9u);
    const TwoPortResponse r = twoPortResponse(ladder, hertz[i]);
    EXPECT_EQ(std::complex(row[1], row[2]), r.s11);
    EXPECT_EQ(std::complex(row[3], row[4]), r.s12);
    EXPECT_EQ(std::complex(row[5], row[6]), r.s21);
    EXPECT_EQ(std::complex(row[7], row[8]), r.s22);
  }
}

// What scikit-rf read from one file.
struct Read {
  bool orderLineDropped = false;  // for a reader that does not know it
  // The reference impedances of ports 1 and 2, expected to equal the ladder's rSource and rLoad.
  double z1 = 0, z2 = 0;
  // A row holds eleven numbers: [0] the frequency, [1] to [8] S11, S21, S12 and S22 as re/im pairs
  // in that order for both file versions, [9] S21 in dB and [10] S11 in dB.
  std::vector<std::vector<double>> points;  // f, S11..S22 re/im, dB21, dB11
};

// Reads all files in one Python run and keys the results by the path the script prints. A failed
// run is reported but not fatal here, so the map may lack files and callers must look a path up
// before using it. Paths are read up to the next blank, so they must hold none.
std::map<std::string, Read> readWithScikitRf(
    const std::vector<fs::path>& files) {
  std::vector<std::string> args;
  for (const fs::path& f : files) args.push_back(f.string());
  std::string out, log;
  const int status =
      testing::runPython(kScripts / "read_touchstone.py", args, out, log);
  EXPECT_EQ(status, 0) << log;
  std::map<std::string, Read> read;
  // Points into the map; std::map never moves its elements on insertion, so it stays valid while
  // entries are added.
  Read* current = nullptr;
  bool dropped = false;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    // A note comes before the file line it belongs to, so the flag is kept until that line and
    // then cleared, or it would mark the next file too.
    if (word == "note") {
      dropped = true;  // says so of the file that follows
    } else if (word == "file") {
      std::string path, z0, points;
      // z0 only takes up the label word in front of the two impedances.
      fields >> path >> z0;
      current = &read[path];
      current->orderLineDropped = dropped;
      dropped = false;
      fields >> current->z1 >> current->z2;
    } else if (word == "point" && current != nullptr) {
      std::vector<double> row;
      for (double v; fields >> v;) row.push_back(v);
      current->points.push_back(row);
    }
  }
  return read;
}

// The designs of every kind, equal and unequal terminations.
std::vector<DesignedFilter> designs() {
  std::vector<DesignedFilter> filters;
  // Three values of n, two of r and four filters for each pair make 24 designs; the Chebyshev
  // bandpass below is the 25th. Callers name files by index in this list and call it once per
  // test, so results and designs stay paired.
  for (float n : {3.0f, 8.0f, 20.0f}) {
    for (float r : {1.0f, 2.0f}) {
      const DesignedFilter p = testing::butterworthFilter(n, r, true);
      filters.push_back(p);
      filters.push_back(
          testing::lowpassFilter(p, 50, 100e6f, testing::kGigahertz));
      filters.push_back(
          testing::highpassFilter(p, 50, 1e9f, testing::kGigahertz));
      filters.push_back(testing::bandpassFilter(p, 50, 88e6f, 108e6f,
                                                testing::kMegahertzPico));
    }
  }
  filters.push_back(
      testing::bandpassFilter(testing::chebyshevFilter(7, 1, 0.1f, false), 75,
                              2.4e9f, 2.5e9f, testing::kGigahertz));
  return filters;
}

// The frequencies of a design's files: its record's check points and the
// default sweep over its band, every tenth point.
std::vector<double> fileFrequencies(const DesignedFilter& f) {
  // Called once to write a file and again to check it, so it must return the same list both times,
  // in the order the file holds it.
  std::vector<double> hertz = testing::checkFrequencies(f, 11);
  const std::vector<double> sweep =
      sweepFrequencies(defaultSweep(recordPassband(f.circuit)));
  for (std::size_t i = 0; i < sweep.size(); i += 10) hertz.push_back(sweep[i]);
  // As the file holds them: rising, each once.
  std::sort(hertz.begin(), hertz.end());
  // std::unique removes only equal neighbours, so the sort has to come first.
  hertz.erase(std::unique(hertz.begin(), hertz.end()), hertz.end());
  return hertz;
}

TEST(SParameterFile, ScikitRfReadsEveryFileAsOurs) {
  if (!testing::scikitRfAvailable()) GTEST_SKIP() << "no scikit-rf";
  testing::TempDir dir;
  const std::vector<DesignedFilter> filters = designs();
  std::vector<fs::path> files;
  std::vector<Ladder> ladders;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const DesignedFilter& f = filters[i];
    const Ladder ladder =
        circuitLadder(f.circuit, f.design, ValueSource::kAsWritten);
    const fs::path file = dir.path() / ("filter" + std::to_string(i) + ".s2p");
    const std::vector<std::string> comments = {"KORVEL 2.0", f.name};
    testing::writeFile(
        file, sParameterFileText(ladder, fileFrequencies(f), comments));
    files.push_back(file);
    // The very ladder the file was made from is kept: equality to the bit would fail with part
    // values that differ in the last digit.
    ladders.push_back(ladder);
  }
  const std::map<std::string, Read> read = readWithScikitRf(files);
  int dropped = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(filters[i].name);
    const auto found = read.find(files[i].string());
    ASSERT_NE(found, read.end());
    const Read& r = found->second;
    EXPECT_EQ(r.z1, ladders[i].rSource);
    EXPECT_EQ(r.z2, ladders[i].rLoad);
    // Version 1.1 files read as they are; only a version 2.0 file can
    // hold the keyword an older reader does not know.
    if (r.orderLineDropped) {
      // The data order keyword is written only when the terminations differ, so a dropped line on
      // an equal pair would mean the wrong version was written.
      EXPECT_NE(ladders[i].rSource, ladders[i].rLoad);
      ++dropped;
    }
    const std::vector<double> hertz = fileFrequencies(filters[i]);
    ASSERT_EQ(r.points.size(), hertz.size());
    for (std::size_t k = 0; k < hertz.size(); ++k) {
      const std::vector<double>& p = r.points[k];
      ASSERT_EQ(p.size(), 11u);
      const TwoPortResponse ours = twoPortResponse(ladders[i], hertz[k]);
      EXPECT_EQ(p[0], hertz[k]);
      EXPECT_EQ(std::complex(p[1], p[2]), ours.s11) << hertz[k];
      EXPECT_EQ(std::complex(p[3], p[4]), ours.s21) << hertz[k];
      EXPECT_EQ(std::complex(p[5], p[6]), ours.s12) << hertz[k];
      EXPECT_EQ(std::complex(p[7], p[8]), ours.s22) << hertz[k];
      // The dB figures are computed separately on each side, so they get a tolerance, while the
      // S-parameters above must match exactly.
      EXPECT_NEAR(p[9], ours.s21Db(), 1e-6) << hertz[k];
      EXPECT_NEAR(p[10], ours.s11Db(), 1e-6) << hertz[k];
    }
  }
  if (dropped > 0) {
    std::cout << "This scikit-rf does not know [Two-Port Data Order]: "
              << dropped << " version 2.0 files read without that line.\n";
  }
}

// Serves both the S-parameter file and the ngspice run, so index k means the same frequency in
// both. Without the sort, the file's rising order would not match the order of the voltages.
std::vector<double> risingCheckFrequencies(const DesignedFilter& f) {
  std::vector<double> hertz = testing::checkFrequencies(f, 11);
  std::sort(hertz.begin(), hertz.end());
  hertz.erase(std::unique(hertz.begin(), hertz.end()), hertz.end());
  return hertz;
}

TEST(SParameterFile, WhatScikitRfReadsIsWhatNgspiceSimulates) {
  if (!testing::scikitRfAvailable()) GTEST_SKIP() << "no scikit-rf";
  if (!testing::ngspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  testing::TempDir dir;
  const std::vector<DesignedFilter> filters = designs();
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const DesignedFilter& f = filters[i];
    const fs::path file = dir.path() / ("filter" + std::to_string(i) + ".s2p");
    testing::writeFile(
        file, sParameterFileText(
                  circuitLadder(f.circuit, f.design, ValueSource::kAsWritten),
                  risingCheckFrequencies(f), {}));
    files.push_back(file);
  }
  const std::map<std::string, Read> read = readWithScikitRf(files);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const DesignedFilter& f = filters[i];
    SCOPED_TRACE(f.name);
    const auto found = read.find(files[i].string());
    ASSERT_NE(found, read.end());
    const fs::path spice = dir.path() / ("filter" + std::to_string(i) + ".cir");
    testing::writeFile(spice, spiceText(f.circuit, f.design));
    const std::vector<double> hertz = risingCheckFrequencies(f);
    std::string log;
    const std::vector<testing::NodeVoltages> v =
        testing::ngspiceVoltages(spice, 1, f.outputNode, hertz, log);
    ASSERT_EQ(v.size(), hertz.size()) << log;
    ASSERT_EQ(found->second.points.size(), hertz.size());
    // The file's source drives (RL+Rs)/RL volts.
    const double emf = (found->second.z1 + found->second.z2) / found->second.z2;
    for (std::size_t k = 0; k < hertz.size(); ++k) {
      const std::vector<double>& p = found->second.points[k];
      const testing::MeasuredS s =
          testing::sFromVoltages(v[k], emf, found->second.z1, found->second.z2);
      const double spiceDb = 20 * std::log10(std::abs(s.s21));
      // At -120 dB |S21| is 1e-6, where an absolute error of 1e-8 already moves the figure by
      // about 0.09 dB, beyond the 0.01 allowed. Below that, ngspice need only agree that the loss
      // is deep; a zero there gives minus infinity, which passes too.
      if (p[9] > -120) {
        EXPECT_NEAR(p[9], spiceDb, 0.01) << hertz[k];
      } else {
        EXPECT_LT(spiceDb, -100) << hertz[k];
      }
      // The distance in the complex plane covers phase as well as magnitude, whereas S21 above is
      // compared in magnitude only.
      EXPECT_NEAR(std::abs(std::complex(p[1], p[2]) - s.s11), 0, 1e-5)
          << hertz[k];
    }
  }
}

TEST(SParameterFile, ScikitRfsOwnCascadeOfTheSamePartsAgrees) {
  // scikit-rf builds the ladder from its lumped elements in 50 ohm media,
  // cascades them and renormalizes to Rs and RL: S11, S21 and S22 must be
  // ours, unequal terminations included.
  if (!testing::scikitRfAvailable()) GTEST_SKIP() << "no scikit-rf";
  testing::TempDir dir;
  const std::vector<DesignedFilter> filters = designs();
  std::vector<std::string> files;
  std::vector<Ladder> ladders;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const DesignedFilter& f = filters[i];
    const Ladder ladder =
        circuitLadder(f.circuit, f.design, ValueSource::kUnrounded);
    std::ostringstream text;
    // 17 significant digits bring any double back unchanged, so the script works on the same part
    // values as twoPortResponse.
    text.precision(17);
    text << "rs " << ladder.rSource << "\nrl " << ladder.rLoad << "\n";
    // One line for each branch in ladder order; the cascade depends on that order and on series or
    // shunt being right.
    for (const LadderBranch& b : ladder.branches) {
      text << (b.series ? "series " : "shunt ");
      switch (b.kind) {
        case BranchKind::kInductor:
          text << "L " << b.inductance;
          break;
        case BranchKind::kCapacitor:
          text << "C " << b.capacitance;
          break;
        case BranchKind::kSeriesResonator:
          text << "SLC " << b.inductance << " " << b.capacitance;
          break;
        case BranchKind::kParallelResonator:
          text << "PLC " << b.inductance << " " << b.capacitance;
          break;
        case BranchKind::kNetwork:
          // A network has no single L and C to write. FAIL returns from the test at once, so no
          // half-written ladder reaches the script.
          FAIL() << "a record ladder of an unexpected shape";
      }
      text << "\n";
    }
    // Neither sorted nor freed of duplicates: the script must answer with one point per f line in
    // this order, as the check below asks for the same list again.
    for (double h : testing::checkFrequencies(f, 11)) text << "f " << h << "\n";
    const fs::path file = dir.path() / ("ladder" + std::to_string(i) + ".txt");
    testing::writeFile(file, text.str());
    files.push_back(file.string());
    ladders.push_back(ladder);
  }
  std::string out, log;
  ASSERT_EQ(testing::runPython(kScripts / "skrf_ladder.py", files, out, log), 0)
      << log;
  std::map<std::string, std::vector<std::vector<double>>> points;
  std::vector<std::vector<double>>* current = nullptr;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    if (word == "ladder") {
      std::string path;
      fields >> path;
      current = &points[path];
    } else if (word == "point" && current != nullptr) {
      std::vector<double> p;
      for (double x; fields >> x;) p.push_back(x);
      current->push_back(p);
    }
  }
  for (std::size_t i = 0; i < filters.size(); ++i) {
    SCOPED_TRACE(filters[i].name);
    const std::vector<double> hertz = testing::checkFrequencies(filters[i], 11);
    // Indexing creates an empty entry for a path the script did not report, and the size check
    // then fails cleanly before any row is touched.
    const std::vector<std::vector<double>>& theirs = points[files[i]];
    ASSERT_EQ(theirs.size(), hertz.size());
    for (std::size_t k = 0; k < hertz.size(); ++k) {
      const std::vector<double>& p = theirs[k];
      // The frequency, then S11, S21 and S22 as re/im pairs; S12 is not among them.
      ASSERT_EQ(p.size(), 7u);
      const TwoPortResponse ours = twoPortResponse(ladders[i], hertz[k]);
      EXPECT_NEAR(std::abs(std::complex(p[1], p[2]) - ours.s11), 0, 1e-9)
          << hertz[k];
      // Relative to |S21|, so that deep stop bands are checked too, with a floor for rounding: at
      // |S21| = 1 the limit is about 1e-9, at 1e-6 it is about 1e-12. A plain 1e-9 would accept
      // almost anything far below that size.
      EXPECT_NEAR(std::abs(std::complex(p[3], p[4]) - ours.s21), 0,
                  1e-9 * std::abs(ours.s21) + 1e-12)
          << hertz[k];
      // Reflections can pass close to zero in the pass band, where a purely relative limit would
      // be too strict, so S22 has an absolute one, as S11 does.
      EXPECT_NEAR(std::abs(std::complex(p[5], p[6]) - ours.s22), 0, 1e-9)
          << hertz[k];
    }
  }
}

}  // namespace
}  // namespace korvel
