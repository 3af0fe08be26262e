// A pseudo-terminal for the console tests, and a terminal emulator that reads
// what was written to it.
//
// The program side (the slave) is where the console draws and reads keys.
// The test holds the terminal side (the master): a thread collects every byte
// written, and Take returns what came before a marker the test writes itself,
// so that a test never guesses when the output is complete.
#pragma once

#include <vterm.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quorvix::testing {

class Pty {
 public:
  Pty(int rows, int columns);
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  std::string slaveName() const;
  void Resize(int rows, int columns);

  // Everything written on the program side so far. Only for writers that have
  // finished writing (a returned call, an ended process).
  std::string Take();
  // Whether the output not yet taken holds the text (does not wait).
  bool Holds(std::string_view text);
  // Bytes typed on the terminal side.
  void Type(std::string_view bytes);

 private:
  void Collect();

  int master_ = -1;
  int slave_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string output_;
  unsigned marker_ = 0;
  std::thread collector_;
};

// A cell as the emulator shows it.
struct ShownCell {
  char32_t character = 0;  // 0 for an untouched cell
  int foreground = -1;     // colour index, -1 for the default colour
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

class Emulator {
 public:
  Emulator(int rows, int columns);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int rows, int columns);

  // 1-based, as on the PC screen.
  ShownCell Cell(int column, int row) const;
  // The characters of a row as UTF-32, trailing blanks kept.
  std::u32string RowText(int row, int fromColumn, int toColumn) const;
  int cursorColumn() const;  // 1-based
  int cursorRow() const;
  bool cursorVisible() const { return cursorVisible_; }
  bool altScreen() const { return altScreen_; }
  int bells() const { return bells_; }
  // Titles set and answers the emulator sent back (to queries).
  const std::string& title() const { return title_; }
  const std::string& replies() const { return replies_; }

 private:
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnBell(void* user);
  static void OnOutput(const char* bytes, std::size_t length, void* user);

  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int bells_ = 0;
  std::string title_;
  std::string replies_;
};

// UTF-8 of a code point, for expectations on raw output.
std::string Utf8(char32_t character);

}  // namespace quorvix::testing
