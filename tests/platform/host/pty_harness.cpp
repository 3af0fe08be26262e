/*
 * Runs a pseudo-terminal and a libvterm screen for tests of terminal output. In Pty, a collector
 * thread moves bytes from the master into output_ under mutex_, and Take cuts that text at a
 * marker it writes through the slave. The Emulator is separate: a test feeds it bytes, and its
 * callbacks record titles, bells, modes and replies next to the screen that Cell and RowText read.
 */
#include "platform/host/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace quorvix::testing {

namespace {

// Only a guard against a broken console hanging the test run.
constexpr auto kOutputGuard = std::chrono::seconds(20);

}  // namespace

Pty::Pty(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Started last, because Collect uses the master and the stop pipe as soon as it runs.
  collector_ = std::thread([this] { Collect(); });
}

// The byte in the stop pipe wakes a collector sleeping in poll without a timeout; without it join
// would not return. The descriptors are closed only after the join, while no thread uses them.
Pty::~Pty() {
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = ::write(stopPipe_[1], &byte, 1);
  collector_.join();
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
  ::close(master_);
  ::close(slave_);
}

std::string Pty::slaveName() const {
  char name[128] = {};
  if (::ptsname_r(master_, name, sizeof name) != 0) return {};
  return name;
}

void Pty::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void Pty::Collect() {
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Checked before the master, so a steady stream of output can't delay the stop.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) != 0) {
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        // Held just for the append, not during poll or read, so Take and Holds aren't blocked
        // while the collector waits for output.
        std::lock_guard lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(n));
        arrived_.notify_all();
        continue;
      }
    }
    if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
      // No writer on the program side just now; look again shortly.
      ::poll(fds + 1, 1, 5);
      if (fds[1].revents != 0) return;
    }
  }
}

std::string Pty::Take() {
  // The marker follows earlier output through the same terminal, so once it arrives everything
  // before it has arrived too. The number tells it from a marker left by a Take that timed out,
  // and the closing escape keeps sync1 from matching inside sync10.
  std::string marker = "\x1b_sync" + std::to_string(++marker_) + "\x1b\\";
  if (::write(slave_, marker.data(), marker.size()) != static_cast<ssize_t>(marker.size())) {
    throw std::runtime_error("marker not written");
  }
  std::unique_lock lock(mutex_);
  std::size_t at = std::string::npos;
  // The predicate runs under the lock and sets at, which stays valid below because the lock is
  // still held. For "abc" followed by the marker, at is 3: "abc" is returned, and the marker is
  // erased with it.
  bool found = arrived_.wait_for(lock, kOutputGuard, [&] {
    at = output_.find(marker);
    return at != std::string::npos;
  });
  if (!found) throw std::runtime_error("the output never came");
  std::string taken = output_.substr(0, at);
  output_.erase(0, at + marker.size());
  return taken;
}

// Leaves the text in place, so a later Take still returns it.
bool Pty::Holds(std::string_view text) {
  std::lock_guard lock(mutex_);
  return output_.find(text) != std::string::npos;
}

// A short write counts as a failure too; the rest is not retried.
void Pty::Type(std::string_view bytes) {
  if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("typing failed");
  }
}

Emulator::Emulator(int rows, int columns) {
  vterm_ = vterm_new(rows, columns);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &Emulator::OnOutput, this);
  screen_ = vterm_obtain_screen(vterm_);
  // libvterm keeps the pointer to this table, so it is a member that lives as long as the
  // terminal, not a local.
  callbacks_.settermprop = &Emulator::OnTermProp;
  callbacks_.bell = &Emulator::OnBell;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  // Without this, libvterm has no alternate buffer and a switch to it would not reach OnTermProp.
  vterm_screen_enable_altscreen(screen_, 1);
  // The hard reset comes after the callbacks are set, so the properties it sets are reported to
  // OnTermProp.
  vterm_screen_reset(screen_, 1);
}

Emulator::~Emulator() {
  // Frees the screen as well, which belongs to the terminal.
  vterm_free(vterm_);
}

void Emulator::Feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void Emulator::Resize(int rows, int columns) {
  vterm_set_size(vterm_, rows, columns);
}

int Emulator::OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<Emulator*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      self->cursorVisible_ = value->boolean != 0;
      break;
    case VTERM_PROP_ALTSCREEN:
      self->altScreen_ = value->boolean != 0;
      break;
    case VTERM_PROP_TITLE:
    case VTERM_PROP_ICONNAME:
      // Appends, so titles "a" and then "b" leave "ab"; icon names go into the same string.
      if (value->string != nullptr) self->title_ += value->string;
      break;
    default:
      break;
  }
  return 1;
}

int Emulator::OnBell(void* user) {
  ++static_cast<Emulator*>(user)->bells_;
  return 1;
}

void Emulator::OnOutput(const char* bytes, std::size_t length, void* user) {
  static_cast<Emulator*>(user)->replies_.append(bytes, length);
}

namespace {

int IndexOf(const VTermColor& colour, bool foreground) {
  // Tested first, because libvterm marks a default colour with a flag on top of its indexed or RGB
  // type; the later tests would take it for an ordinary colour.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;  // a colour given as RGB: never sent by the console
}

}  // namespace

ShownCell Emulator::Cell(int column, int row) const {
  VTermScreenCell cell{};
  // libvterm counts from 0 and takes the row first: column 80, row 25 becomes {24, 79}.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ShownCell shown;
  // Takes the base character; combining marks in the later entries are left out.
  shown.character = cell.chars[0];
  shown.foreground = IndexOf(cell.fg, true);
  shown.background = IndexOf(cell.bg, false);
  shown.bold = cell.attrs.bold != 0;
  shown.blink = cell.attrs.blink != 0;
  shown.reverse = cell.attrs.reverse != 0;
  return shown;
}

// Both columns are included, so 1 to 3 gives three characters; a start past the end gives an empty
// string.
std::u32string Emulator::RowText(int row, int fromColumn, int toColumn) const {
  std::u32string text;
  for (int column = fromColumn; column <= toColumn; ++column) {
    char32_t c = Cell(column, row).character;
    text.push_back(c == 0 ? U' ' : c);
  }
  return text;
}

int Emulator::cursorColumn() const {
  VTermPos position{};
  // The position comes from the state layer and is 0-based, hence the 1 added here and in
  // cursorRow.
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col + 1;
}

int Emulator::cursorRow() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.row + 1;
}

// The lead byte holds the top bits and each later byte six more: U+00E9 gives C3 A9, and U+2500
// gives E2 94 80. The value isn't checked, so a surrogate is encoded like any other three-byte
// code point.
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

}  // namespace quorvix::testing
