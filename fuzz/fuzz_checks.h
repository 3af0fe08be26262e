// What the fuzz targets share: a broken promise stops the run at once (a
// trap, which libFuzzer reports as a crash and keeps the input), and the
// input as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text_screen.h"

namespace quorvix::fuzz {

inline void Require(bool holds) {
  if (!holds) __builtin_trap();
}

// The list's rows 5 to 21 never reach column 80 (writing there can wrap or
// scroll a terminal): that column must still be as the clear left it.
inline void RequireListRowsShortOfColumn80(const TextScreen& screen) {
  for (int row = 5; row <= 21; ++row) {
    const ScreenCell& cell = screen.CellAt(TextScreen::kColumns, row);
    Require(cell.character == ' ' && cell.attribute == TextAttribute());
  }
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace quorvix::fuzz
