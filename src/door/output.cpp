#include "door/output.h"

#include <span>

#include "ansi/ansi_interpreter.h"
#include "door/colours.h"
#include "door/forced_exits.h"
#include "run.h"
#include "serial/port_switch.h"

namespace quorvix {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// With the local screen switched off nothing is drawn; the cursor moves on
// as if the text had been. A column past the window leaves it where it is.
void MoveLocalCursorRight(Run& run, std::size_t length) {
  TextScreen& screen = run.machine.screen();
  int column = (screen.WhereX() + static_cast<int>(length)) & 0xFF;
  screen.GoToXY(column, screen.WhereY());
}

// The local half shared by WriteChar and WriteText.
void WriteLocal(Run& run, std::string_view text) {
  if (run.session.localScreenOff) {
    MoveLocalCursorRight(run, text.size());
  } else if (run.session.localAnsiOn) {
    AnsiWriteText(run, text);
  } else {
    run.machine.ConsoleWrite(text);
  }
}

// Out of line, so that WriteChar's usual case needs no text.
[[gnu::noinline]] void WriteLocalChar(Run& run, std::uint8_t c) {
  const char ch = static_cast<char>(c);
  WriteLocal(run, std::string_view(&ch, 1));
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// No key is looked for between the characters: the driver may take them as one run.
void SendRemote(Run& run, std::string_view text) {
  if (!run.serial.PortCarrier()) CarrierDropExit(run);
  run.serial.PortSendBytes(Bytes(text));
}

// A displayed file comes through here a byte at a time: the byte goes to
// the interpreter as itself, not as a text of one.
void WriteChar(Run& run, std::uint8_t c) {
  if (!run.session.localMode) run.serial.PortSendByte(c);
  if (run.session.localAnsiOn && !run.session.localScreenOff) {
    AnsiWriteChar(run, c);
  } else {
    WriteLocalChar(run, c);
  }
}

std::size_t WriteRun(Run& run, std::string_view bytes) {
  std::size_t count = bytes.size();
  if (!run.session.localMode) count = run.serial.PortSendRun(Bytes(bytes));
  const std::string_view written = bytes.substr(0, count);
  if (written.empty()) return 0;
  if (run.session.localScreenOff) {
    for (std::size_t i = 0; i < count; ++i) MoveLocalCursorRight(run, 1);
  } else if (run.session.localAnsiOn) {
    AnsiWriteRun(run, written);
  } else {
    run.machine.ConsoleWrite(written);
  }
  return count;
}

void WriteText(Run& run, std::string_view text) {
  Text255 copy(text);
  if (!run.session.localMode) SendRemote(run, copy);
  WriteLocal(run, copy);
}

void WriteLine(Run& run, std::string_view text) {
  Text255 copy(text);
  if (!run.session.localMode) {
    // The joined text is cut at 255: a text of 254 or 255 characters loses
    // its LF or its whole line end on the caller's side.
    Text255 joined(copy);
    joined.Append(kLineEnd);
    SendRemote(run, joined);
  }
  if (run.session.localScreenOff) {
    MoveLocalCursorRight(run, copy.size());
    run.machine.ConsoleWriteLine();
  } else if (run.session.localAnsiOn) {
    Text255 joined(copy);
    joined.Append(kLineEnd);
    AnsiWriteText(run, joined);
  } else {
    run.machine.ConsoleWriteLine(copy);
  }
}

void ClearScreen(Run& run) {
  DoorSession& s = run.session;
  if (!s.localMode) SendRemote(run, "\x1b[2J");
  if (s.localScreenOff) {
    SetLocalForeground(run, s.statusFore);
    SetLocalBackground(run, s.statusBack);
  }
  run.machine.screen().ClearWindow();
  run.machine.ScreenUpdated();
  if (s.localScreenOff) ShowLocalScreenOff(run);
}

void ClearToLineEnd(Run& run) {
  if (!run.session.localMode) SendRemote(run, "\x1b[K");
  run.machine.screen().ClearToLineEnd();
  run.machine.ScreenUpdated();
}

void ShutDownPort(Run& run) {
  DoorSession& s = run.session;
  if (s.portInUse) run.serial.PortDrainOutput();
  if (!s.xFossil) run.serial.PortClose(s.comPort);
  s.portInUse = false;
}

}  // namespace quorvix
