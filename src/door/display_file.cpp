// Shows a screen file to the caller as it stands and on the local screen
// through the local ANSI interpreter, with Ctrl-S to pause and Ctrl-K or
// Ctrl-C to stop from either keyboard.
//
// Choices made here:
// - A graphics mode above 5 starts the extension search at 5, the richest
//   terminal there is; the extension table has no entries beyond it.
// - The file is read through the text file's own 4 KB buffer; the keyboards
//   are still asked between any two characters written.
// - The carrier is asked once every kCarrierCheckEvery characters: a caller
//   who hangs up during a long file ends the door there, not after the rest
//   was sent to nobody, and a caller still there costs no test per byte.
// - A key comes only with a look at the caller's line or, on the tests'
//   machine, in a wait; the sysop's keyboard is looked at no more than once
//   a millisecond anyway. So after a character written with no key waiting
//   and no wait since the test, the characters up to the next look (the
//   driver knows where that is, and the next carrier test) go as one run:
//   every key test between them would have found nothing. The bytes, both
//   screens and the character at which each key takes effect are those of
//   the character-by-character display.
#include "door/display_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "door/colours.h"
#include "door/forced_exits.h"
#include "door/keys.h"
#include "door/output.h"
#include "platform/dos_files.h"
#include "run.h"
#include "serial/port_switch.h"
#include "support/support.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlK = 11;
constexpr std::uint8_t kCtrlS = 19;

// The sends of the characters between two carrier tests take well under a
// millisecond on any line.
constexpr std::uint32_t kCarrierCheckEvery = 512;

constexpr auto kHighestMode = static_cast<std::uint8_t>(GraphicsMode::kRip);
// By graphics mode; modes 0 and 1 (plain text) have no extension.
constexpr std::array<std::string_view, kHighestMode + 1> displayExtensions = {
    "", "", ".ASC", ".ANS", ".MUS", ".ANS"};

// The name to open: the given one when it holds a dot anywhere, else the
// first candidate by graphics mode that exists, else "ERROR".
Text255 ChooseName(Run& run, std::string_view fileName) {
  if (fileName.find('.') != std::string_view::npos) return Text255(fileName);
  auto index = static_cast<std::uint8_t>(run.session.graphicsMode);
  if (index > kHighestMode) index = kHighestMode;
  for (int i = index; i >= 0; --i) {
    Text255 candidate(fileName);
    candidate.Append(displayExtensions[static_cast<std::size_t>(i)]);
    if (FileExists(run, candidate)) return candidate;
  }
  return Text255("ERROR");
}

// Writes the chosen file to both sides; false when it is missing or stopped.
bool ShowFile(Run& run, std::string_view fileName) {
  const Text255 given(fileName);
  TextFile file(run.machine);
  if (file.Reset(ChooseName(run, given)) != kDosOk) {
    Text255 missing("File ");
    missing.Append(given.view());  // as given, without an extension tried
    missing.Append(" missing - please inform sysop");
    WriteLine(run, missing);
    return false;
  }
  std::uint8_t lastKey = ' ';  // kept from one character to the next
  std::uint8_t c = 0;
  std::uint32_t sinceCarrierTest = 0;
  const bool remote = !run.session.localMode;
  while (file.ReadChar(c)) {
    if (++sinceCarrierTest == kCarrierCheckEvery) {
      sinceCarrierTest = 0;
      if (remote && !run.serial.PortCarrier()) CarrierDropExit(run);
    }
    const bool keyWaiting = KeyWaiting(run);
    if (keyWaiting) GetKey(run, lastKey);
    if (lastKey == kCtrlS) GetKey(run, lastKey);
    if (lastKey == kCtrlK || lastKey == kCtrlC) {
      file.Close();
      if (remote) run.serial.PortPurgeOutput();
      WriteLine(run, "");
      return false;
    }
    const std::uint64_t waits = run.machine.waitsBegun();
    WriteChar(run, c);
    if (keyWaiting || lastKey == kCtrlS || run.machine.waitsBegun() != waits) continue;
    // Up to the next carrier test of a remote session.
    const std::size_t most = remote ? kCarrierCheckEvery - 1 - sinceCarrierTest
                                    : std::numeric_limits<std::size_t>::max();
    const std::size_t written = WriteRun(run, file.Buffered(most));
    file.Skip(written);
    sinceCarrierTest =
        static_cast<std::uint32_t>((sinceCarrierTest + written) % kCarrierCheckEvery);
    run.machine.KeyTestsSkipped(written);
  }
  file.Close();
  return true;
}

}  // namespace

// The display draws locally through the interpreter and gives the old
// setting back when it returns. When the door ends during it (carrier lost,
// an eject) the setting stays as it is: nothing runs after the end.
void DisplayFile(Run& run, std::string_view fileName) {
  const bool saved = run.session.localAnsiOn;
  run.session.localAnsiOn = true;
  const bool finished = ShowFile(run, fileName);
  run.session.localAnsiOn = saved;
  // The interpreter is left as the file left it; only the colour goes back.
  if (finished) SetForeground(run, run.session.defaultFore);
}

}  // namespace quorvix
