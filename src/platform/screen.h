#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace korvel {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// One character cell of the text screen: a code page 437 character, a
// foreground colour 0..31 (16 and up blink) and a background colour 0..7.
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The 80 x 25 grid every console backend draws into. Rows and columns are
// counted from 1 at the top left, as the screens address them.
class Screen {
 public:
  Screen() = default;

  static constexpr bool contains(int row, int column) {
    return row >= 1 && row <= kScreenRows && column >= 1 &&
           column <= kScreenColumns;
  }
  const Cell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>(row - 1)]
                 [static_cast<std::size_t>(column - 1)];
  }
  Cell& at(int row, int column) {
    return cells_[static_cast<std::size_t>(row - 1)]
                 [static_cast<std::size_t>(column - 1)];
  }
  void fill(const Cell& cell) {
    for (auto& line : cells_) line.fill(cell);
  }

  // The characters of row `row` from `first` to `last` (inclusive) as CP437
  // bytes; a test compares screen regions with it.
  std::string text(int row, int first = 1, int last = kScreenColumns) const;

  friend bool operator==(const Screen&, const Screen&) = default;

 private:
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells_{};
};

}  // namespace korvel
