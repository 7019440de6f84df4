#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ladder/ladder_response.h"

namespace korvel {

// The IEC 60063 series of preferred values. E6, E12 and E24 (20, 10 and
// 5 %) are the historical two-digit tables, which differ from the rounded
// 10^(i/24) at 2.7, 3.0, 3.3, 3.6, 3.9, 4.3, 4.7 and 8.2; E48, E96 and E192
// (2, 1 and 0.5 %) have three digits, and E192 holds 9.20 where the formula
// gives 9.19. All six are kept as tables.
enum class ESeries { kE6, kE12, kE24, kE48, kE96, kE192 };

// The series' values in one decade, as whole numbers of hundredths from
// 100 (1.00) up to and excluding 1000: E6 is 100 150 220 330 470 680.
std::span<const int> seriesMantissas(ESeries series);

// "E6", "E12", ... "E192"; and the series of such a name (case ignored).
std::string_view seriesName(ESeries series);
std::optional<ESeries> seriesNamed(std::string_view name);

// The value of the series nearest to `value`, in any decade, nearest in the
// logarithmic sense: of the two neighbours a < value < b the boundary is
// their geometric mean √(a·b), which keeps the relative error smallest (a
// value exactly on it takes b). The neighbours run across decade edges:
// E6 and 1.82 gives 2.2 (√(1.5·2.2) = 1.817), 9.99E-9 gives 10E-9, 0.999
// gives 1.0. The result is the double nearest to the decimal value (2.2E-9
// exactly as "2.2e-9" reads). A value that is not a positive finite number
// has no neighbours and comes back unchanged.
double nearestStandardValue(double value, ESeries series);

// One part of a ladder moved to its standard value.
struct StandardValueChange {
  std::string name;  // "L1", "C2", ...
  PartKind kind = PartKind::kInductor;
  double designed = 0;  // henries or farads
  double standard = 0;
  double differencePercent = 0;  // 100 (standard - designed) / designed
};
struct StandardValueLadder {
  Ladder ladder;                             // in general form
  std::vector<StandardValueChange> changes;  // every L and C, in order
};

// The same ladder with every inductor and capacitor replaced by its
// nearest standard value in `series` (resistors and terminations as they
// are), and a line per part: designed, standard, difference in percent.
StandardValueLadder standardValueLadder(const Ladder& ladder, ESeries series);

}  // namespace korvel
