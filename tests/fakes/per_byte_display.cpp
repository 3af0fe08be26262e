/*
 * Shows a file one character at a time, polling the carrier and the keyboard between characters.
 * ShowFile tells by its result whether the file was shown to its end; the outer function forces
 * local ANSI on around it and puts the old setting back afterwards.
 */
#include "fakes/per_byte_display.h"

#include <cstdint>

#include "door/colours.h"
#include "door/forced_exits.h"
#include "door/keys.h"
#include "door/output.h"
#include "platform/dos_files.h"
#include "run.h"
#include "serial/port_switch.h"

namespace quorvix::testing {

namespace {

constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlK = 11;
constexpr std::uint8_t kCtrlS = 19;
constexpr std::uint32_t kCarrierCheckEvery = 512;

bool ShowFile(Run& run, std::string_view fileName,
              const std::function<void()>& afterEachCharacter) {
  TextFile file(run.machine);
  if (file.Reset(fileName) != kDosOk) {
    Text255 missing("File ");
    missing.Append(fileName);
    missing.Append(" missing - please inform sysop");
    WriteLine(run, missing);
    return false;
  }
  // A blank matches none of the control keys, so nothing stops the display before a key has come
  // in.
  std::uint8_t lastKey = ' ';
  std::uint8_t c = 0;
  std::uint32_t sinceCarrierTest = 0;
  while (file.ReadChar(c)) {
    if (++sinceCarrierTest == kCarrierCheckEvery) {
      sinceCarrierTest = 0;
      if (!run.session.localMode && !run.serial.PortCarrier()) CarrierDropExit(run);
    }
    if (KeyWaiting(run)) GetKey(run, lastKey);
    // The key fetched here replaces Ctrl-S, so Ctrl-C or Ctrl-K after a pause ends the display in
    // the same pass.
    if (lastKey == kCtrlS) GetKey(run, lastKey);
    if (lastKey == kCtrlK || lastKey == kCtrlC) {
      file.Close();
      if (!run.session.localMode) run.serial.PortPurgeOutput();
      WriteLine(run, "");
      return false;
    }
    WriteChar(run, c);
    if (afterEachCharacter) afterEachCharacter();
  }
  file.Close();
  return true;
}

}  // namespace

void PerByteDisplayFile(Run& run, std::string_view fileName,
                        const std::function<void()>& afterEachCharacter) {
  const bool saved = run.session.localAnsiOn;
  run.session.localAnsiOn = true;
  const bool finished = ShowFile(run, fileName, afterEachCharacter);
  run.session.localAnsiOn = saved;
  // After a missing file or a stop by key the colour is left as it is.
  if (finished) SetForeground(run, run.session.defaultFore);
}

}  // namespace quorvix::testing
