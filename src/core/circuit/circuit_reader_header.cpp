// The comment header every circuit file starts with: the filter's title,
// the pole count, the frequency lines and the file name, and from them the
// circuit's kind and labels.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/circuit/circuit_reader_detail.h"
#include "core/circuit/file_numbers.h"
#include "core/circuit/file_statements.h"
#include "core/circuit/written_numbers.h"
#include "core/prototype/prototypes.h"

namespace korvel::reader_detail {

using circuit_text::refuse;

// The comment header both families share; returns the first line after
// it. Touchstone and MMICAD comments start with "!", PSPICE comments
// with "*" after a title line of its own.
std::size_t Reader::readHeader(char mark) {
  std::size_t index = mark == '*' ? 1 : 0;
  std::vector<const FileLine*> comments;
  while (index < lines_.size() && lines_[index].text.starts_with(mark)) {
    comments.push_back(&lines_[index]);
    ++index;
  }
  const int end = lines_.lineNumber(index);
  const auto body = [](const FileLine& line) {
    return circuit_text::commentBody(line.text);
  };

  // An index equal to comments.size() means no title was found yet, and the loop stops at the
  // first line that has one. The title is matched at the end of the line because the response name
  // stands before it: "Butterworth Low Pass Filter" leaves the responseName "Butterworth ", its
  // trailing blank kept.
  std::size_t title = comments.size();
  for (std::size_t k = 0; k < comments.size() && title == comments.size();
       ++k) {
    for (const char* filterTitle : kFilterTitles) {
      if (body(*comments[k]).ends_with(filterTitle)) {
        title = k;
        circuit_.filterTitle = filterTitle;
      }
    }
  }
  if (title == comments.size()) {
    refuse(end,
           "the header names no filter (Low Pass Filter, High Pass Filter or "
           "Band Pass Filter)");
  }
  const std::string_view titleText = body(*comments[title]);
  design_.responseName = std::string(
      titleText.substr(0, titleText.size() - circuit_.filterTitle.size()));

  if (title + 1 >= comments.size() ||
      !body(*comments[title + 1]).starts_with("N=")) {
    refuse(comments[title]->number + 1, "expected the pole count, N=");
  }
  const FileLine& countLine = *comments[title + 1];
  // Only stored here; finish compares it once the components have been counted, and reports a
  // mismatch at this line.
  headerCount_ = number(countLine, body(countLine).substr(2), "N");
  headerCountLine_ = countLine.number;

  // What stands between N= and FILENAME= is taken as frequency lines unread, so that readKind can
  // judge both their number and their form. The 10 cut off below is the length of "FILENAME= ";
  // blanks after the name stay part of it.
  std::size_t nameLine = title + 2;
  while (nameLine < comments.size() &&
         !body(*comments[nameLine]).starts_with("FILENAME= ")) {
    ++nameLine;
  }
  if (nameLine == comments.size()) {
    refuse(end, "the header has no FILENAME= line");
  }
  fileName_ = std::string(body(*comments[nameLine]).substr(10));
  for (std::size_t k = title + 2; k < nameLine; ++k) {
    // These point into lines_, which therefore has to stay unchanged until finish has used them
    // for its refusals.
    frequencyLines_.push_back(comments[k]);
  }
  return index;
}

std::optional<Reader::FrequencyLine> Reader::frequencyLine(
    const FileLine& line) {
  std::string_view text = line.text;
  text.remove_prefix(std::min<std::size_t>(2, text.size()));
  // The last "=" and the last blank enclose the number, so a label may hold blanks and digits of
  // its own: "! 3 dB cut off frequency=   88.0000 MHZ" splits into the label "3 dB cut off
  // frequency", the number "   88.0000" and the unit "MHZ". With no blank after the "=" there is
  // no unit to find, and the line is no frequency line.
  const std::size_t equals = text.rfind('=');
  const std::size_t blank = text.rfind(' ');
  if (equals == std::string_view::npos || blank == std::string_view::npos ||
      blank < equals) {
    return std::nullopt;
  }
  const std::optional<Unit> unit =
      unitByText(kFrequencyUnits, text.substr(blank + 1));
  const std::string_view number = text.substr(equals + 1, blank - equals - 1);
  const std::optional<double> value = readWrittenNumber(number);
  // Not a refusal: a prototype's note in words ends here too, and readKind decides what a line
  // without a frequency means.
  if (!unit || !value) return std::nullopt;
  const std::size_t first = number.find_first_not_of(' ');
  return FrequencyLine{
      std::string(text.substr(0, equals)), *value, *unit, line.number,
      std::string(number.substr(first == std::string_view::npos ? 0 : first))};
}

// The kind from the title and the frequency lines, and the labels.
void Reader::readKind() {
  // Holds just the lines that parse, so it can be shorter than frequencyLines_; the checks below
  // compare both sizes to notice a line that did not.
  std::vector<FrequencyLine> frequencies;
  for (const FileLine* line : frequencyLines_) {
    if (auto f = frequencyLine(*line)) frequencies.push_back(*f);
  }
  const int firstLine = frequencyLines_.empty()
                            ? headerCountLine_ + 1
                            : frequencyLines_.front()->number;
  // The frequency in hertz as the record's single; above 0 and finite.
  const auto hertz = [](const FrequencyLine& f, const char* what) {
    const float value = static_cast<float>(f.value * f.unit.multiplier);
    // Tests the number as written, before rounding, so the message fits what the file shows. The
    // negated comparisons here and in the range test also catch a NaN, for which every ordering is
    // false.
    if (!(f.value > 0)) {
      refuse(f.line, std::string(what) + " '" + f.text + "' is not above 0");
    }
    if (!std::isfinite(value)) {
      refuse(f.line, std::string(what) + " '" + f.text + "' is too large");
    }
    // What the screens design from: 0.001 Hz to 1E12 Hz.
    if (!(value >= 0.001f && value <= 1E12f)) {
      refuse(f.line, std::string(what) + " '" + f.text +
                         "' is out of range; KORVEL designs from 0.001 Hz to "
                         "1E12 Hz");
    }
    return value;
  };
  if (circuit_.filterTitle == "Band Pass Filter") {
    kind_ = 4;
    // Testing both counts refuses a third line even when it does not parse and leaves two good
    // frequencies.
    if (frequencies.size() != 2 || frequencyLines_.size() != 2) {
      refuse(firstLine, "expected the lower and the upper band edge");
    }
    design_.lowerEdgeLabel = frequencies[0].label;
    design_.upperEdgeLabel = frequencies[1].label;
    circuit_.lowerEdgeFrequency = hertz(frequencies[0], "the lower band edge");
    circuit_.upperEdgeFrequency = hertz(frequencies[1], "the upper band edge");
    // Compares the edges as the singles the record keeps: 10 MHz and 10.0000001 MHz both round to
    // 10000000 Hz and are refused, since the record could not tell them apart.
    if (!(circuit_.lowerEdgeFrequency < circuit_.upperEdgeFrequency)) {
      refuse(frequencyLines_[1]->number,
             "the upper band edge must lie above the lower one");
    }
    // The file does not give this value; it is worked out from the two edges after their rounding
    // to single.
    circuit_.cutoffFrequency = static_cast<float>(centreFrequencyExact(
        circuit_.lowerEdgeFrequency, circuit_.upperEdgeFrequency));
    headerUnit_ = frequencies[0].unit;
    return;
  }
  if (frequencyLines_.size() != 1) {
    refuse(firstLine, "expected one frequency line");
  }
  // A prototype and a lowpass share the title "Low Pass Filter"; what tells them apart is whether
  // their one line parses as a frequency. A highpass has no prototype form, so there the same line
  // is an error. headerUnit_ stays empty for a prototype.
  if (frequencies.empty()) {
    if (circuit_.filterTitle != "Low Pass Filter") {
      refuse(firstLine, "expected the cut-off frequency");
    }
    // The normalized prototype names its frequency in words.
    kind_ = 1;
    std::string_view note = frequencyLines_[0]->text;
    note.remove_prefix(std::min<std::size_t>(2, note.size()));
    design_.normalizedFrequencyNote = std::string(note);
    return;
  }
  // The bandpass has returned above and readHeader accepts no fourth title, so what is not a
  // highpass is a lowpass here.
  kind_ = circuit_.filterTitle == "High Pass Filter" ? 3 : 2;
  design_.cutoffLabel = frequencies[0].label;
  circuit_.cutoffFrequency = hertz(frequencies[0], "the cut-off frequency");
  headerUnit_ = frequencies[0].unit;
}

}  // namespace korvel::reader_detail
