/*
 * Feeds the bytes sent to a caller into libvterm and reads the picture back as cells, rows of text
 * and a cursor position. For a CP437 caller, Feed moves each byte from 80h up to kGlyphBase plus
 * the byte, and Cell takes the base off again, so the two must change together. The emulator keeps
 * its state between calls, so an escape sequence may be split over several Feed calls.
 */
#include "fakes/caller_screen.h"

#include <vterm.h>

#include "platform/host/utf8_filter.h"

namespace quorvix::testing {

namespace {
constexpr std::uint32_t kGlyphBase = 0xE000;  // private use: one cell per CP437 byte
}

CallerScreen::CallerScreen(CallerCharset charset) : charset_(charset), vt_(vterm_new(25, 80)) {
  // On for both charsets: CP437 bytes are also turned into UTF-8 before they get here.
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

CallerScreen::~CallerScreen() {
  // This frees screen_ too, which belongs to the terminal.
  vterm_free(vt_);
}

void CallerScreen::Feed(std::string_view bytes) {
  if (charset_ == CallerCharset::kUtf8) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    return;
  }
  std::string utf8;
  utf8.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80) {
      utf8.push_back(c);
      continue;
    }
    // For example, B0h goes in as the character E0B0h.
    Utf8Sequence s = Utf8Of(kGlyphBase + b);
    utf8.append(s.bytes.begin(), s.bytes.begin() + s.length);
  }
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

CallerCell CallerScreen::Cell(int column, int row) const {
  VTermScreenCell cell{};
  // VTermPos takes the row first and counts from 0.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  CallerCell out;
  std::uint32_t c = cell.chars[0];
  if (charset_ == CallerCharset::kCp437 && c >= kGlyphBase + 0x80 && c <= kGlyphBase + 0xFF) {
    c -= kGlyphBase;
  }
  // A cell never written to holds 0 and is shown as a blank.
  out.character = c == 0 ? ' ' : c;
  // -2 marks a colour given as RGB, which has no index.
  out.foreground = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? -1
                   : VTERM_COLOR_IS_INDEXED(&cell.fg)  ? cell.fg.indexed.idx
                                                       : -2;
  out.background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? -1
                   : VTERM_COLOR_IS_INDEXED(&cell.bg)  ? cell.bg.indexed.idx
                                                       : -2;
  out.bold = cell.attrs.bold != 0;
  out.blink = cell.attrs.blink != 0;
  return out;
}

std::string CallerScreen::Row(int row) const {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    std::uint32_t c = Cell(column, row).character;
    if (charset_ == CallerCharset::kUtf8) {
      Utf8Sequence s = Utf8Of(c);
      text.append(s.bytes.begin(), s.bytes.begin() + s.length);
    } else {
      text.push_back(c < 256 ? static_cast<char>(c) : '?');
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int CallerScreen::cursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int CallerScreen::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

}  // namespace quorvix::testing
