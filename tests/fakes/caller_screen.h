// What the caller sees: the bytes sent to the line, rendered by a real
// terminal emulator (libvterm) into an 80x25 grid. Like a BBS terminal it
// takes bytes 80h-FFh as code page 437 glyphs, never as C1 controls: they are
// carried through the emulator as private-use characters and come back as
// their byte. As a UTF-8 terminal (CallerCharset::kUtf8) it takes the bytes
// as UTF-8, and its cells hold Unicode characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace quorvix::testing {

enum class CallerCharset { kCp437, kUtf8 };

struct CallerCell {
  std::uint32_t character = ' ';  // the byte sent; the character for a UTF-8 terminal
  int foreground = 7;             // ANSI colour index 0-7 (red = 1), -1 default
  int background = 0;             // -1 default
  bool bold = false;
  bool blink = false;
};

class CallerScreen {
 public:
  explicit CallerScreen(CallerCharset charset = CallerCharset::kCp437);
  ~CallerScreen();
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

  void Feed(std::string_view bytes);
  CallerCell Cell(int column, int row) const;  // 1-based
  // A row's characters as bytes (as UTF-8 for a UTF-8 terminal), trailing
  // blanks removed.
  std::string Row(int row) const;
  CallerCharset charset() const { return charset_; }
  int cursorColumn() const;  // 1-based
  int cursorRow() const;

 private:
  CallerCharset charset_;
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace quorvix::testing
