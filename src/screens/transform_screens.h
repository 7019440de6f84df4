#pragma once

#include <string>
#include <vector>

#include "core/transform/component_table.h"
#include "screens/session.h"

namespace korvel {

// The three transformation screens the main menu runs for "L", "H" and "B".
// Each draws its heading box over the frame, asks for its frequencies,
// transforms the design's latest prototype (transform/transformations.h),
// shows the component table, stores the finished circuit in
// session.circuit and ends with session.showOutputMenu when it is set.

// The three kinds of frequency entry.
enum class FrequencyEntry {
  kCutOff,     // 0.001 <= f <= 1E12
  kLowerEdge,  // 0.001 <= f < 1E12, so that some upper edge can follow
  kUpperEdge,  // lowerEdge < f <= 1E12
};

// One validated frequency entry in the box (10, 10, 12, promptRight):
// "Please enter the <label>:" and a 10-cell field that starts from
// `defaultText` on every pass, so a refused entry is not offered again.
// The text is a number with an optional SI multiplier and "Hz" after it
// (readNumberWithMultiplier, numtext/multiplied_number.h): "100MHz" is 1E8,
// "2.4G" 2.4E9, "1k" 1000; a letter that is neither is refused as a text
// that holds no number is. The range depends on `entry`; the upper edge's
// error box names the lower edge:
//   "please use  1E+09 < F <1E12 ...    Press <RETURN> to continue..."
// The error box ends at errorRight; a band edge's box grows further right
// where its lines need it (a ripple band label with a long value, a long
// lower edge), up to column 78.
// Returns the accepted frequency in Hz (single precision).
float enterFrequency(Session& session, const std::string& label,
                     const std::string& defaultText, int promptRight,
                     int errorRight, FrequencyEntry entry, float lowerEdge = 0);

// A result screen: the table title at row 6, the units line at row 7, an
// optional second line (the bandpass centre frequency) at row 8, then one
// row per component from column 16 and "Press any key to continue...";
// waits for a key. The box reaches 4 rows below the last component row
// (5 with the second line). A table that would reach past the screen (more
// than 15 rows, 14 with the second line) is split over two pages of the
// same box, the first of CEIL(N/2) rows ending in "More components on the
// next page.", each page waiting for a key; the pages keep clear of the
// frame's title and bottom lines.
void showComponentTable(Session& session, const ComponentTable& table);

// "Low Pass to Low Pass": one cut-off frequency, inductors in the series
// branches and capacitors in the shunt branches.
void runLowpassTransform(Session& session);

// "Low Pass to High Pass": one cut-off frequency, capacitors in the series
// branches and inductors in the shunt branches.
void runHighpassTransform(Session& session);

// "Low Pass to Band Pass": the lower band edge, then the upper one (above
// the lower), series and parallel resonators tuned to the band's centre.
void runBandpassTransform(Session& session);

}  // namespace korvel
