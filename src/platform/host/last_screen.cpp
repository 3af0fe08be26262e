/*
 * Turns the cells of a text screen into lines of text in two passes. The first finds the top and
 * bottom rows that show anything; the second writes the rows between them, so a blank row in the
 * middle stays as an empty line. A screen that shows nothing gives an empty string, without a CR
 * LF.
 */
#include "platform/host/last_screen.h"

#include <climits>
#include <cwchar>

#include "platform/host/cp437_glyphs.h"

namespace quorvix {

std::string LastScreenText(const TextScreen& screen, int columns, bool unicode) {
  auto shownWidth = [&](int row) {
    int width = 0;
    for (int column = 1; column <= columns; ++column) {
      std::uint8_t c = screen.CellAt(column, row).character;
      if (c != ' ' && c != 0) width = column;
    }
    return width;
  };
  int first = 0, last = 0;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    if (shownWidth(row) == 0) continue;
    if (first == 0) first = row;
    last = row;
  }
  std::string text;
  if (first == 0) return text;
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (int row = first; row <= last; ++row) {
    int width = shownWidth(row);
    for (int column = 1; column <= width; ++column) {
      std::uint8_t c = screen.CellAt(column, row).character;
      std::size_t length = static_cast<std::size_t>(-1);
      if (unicode) length = std::wcrtomb(bytes, static_cast<wchar_t>(Cp437ToUnicode(c)), &state);
      // Taken when Unicode is off or the conversion failed; a failed conversion leaves the shift
      // state unspecified, so it starts afresh.
      if (length == static_cast<std::size_t>(-1)) {
        text.push_back(Cp437ToPlain(c).ascii);
        state = std::mbstate_t{};
      } else {
        text.append(bytes, length);
      }
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace quorvix
