// One key stream from the caller's line and the sysop's keyboard.
//
// The key wait polls both sides in a tight loop. While it waits it keeps the
// session alive: it watches the carrier, refreshes the status row, carries out
// the sysop's function keys and gives the processor away on every 100th empty
// pass. On the host the idle calls block until input may have come, so a door
// that waits for a key does not spin a core: nothing else happens meanwhile,
// so they may sleep until input, a hang-up or a signal; while the status row
// shows the time left they wake often enough for it to tick once a second.
#include "door/keys.h"

#include "config/number.h"
#include "door/detection.h"
#include "door/forced_exits.h"
#include "door/output.h"
#include "door/status_line.h"
#include "door/sysop_chat.h"
#include "platform/pc_keys.h"
#include "platform/registers.h"
#include "run.h"
#include "serial/port_switch.h"
#include "support/support.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kDosIdle = 0x28;
constexpr std::uint8_t kMultiplex = 0x2F;
constexpr std::uint16_t kReleaseTimeSlice = 0x1680;  // in AX, for the multiplex interrupt

// The sysop's function keys that do something, by number (F1 is 1).
constexpr std::uint8_t kHelpKey = 1;
constexpr std::uint8_t kChatKey = 2;
constexpr std::uint8_t kMoreTimeKey = 7;
constexpr std::uint8_t kLessTimeKey = 8;
constexpr std::uint8_t kEjectKey = 10;

constexpr std::uint8_t kCtrlA = 1;
constexpr std::uint8_t kEndOfChat = 3;
constexpr std::uint8_t kCtrlN = 14;

// A terminal sends a key sequence at once; a person who types ESC and then
// "[" takes longer than this between the two.
constexpr std::uint32_t kSequenceGapMs = 50;

// The status row is refreshed on the first pass of a wait and once every
// 1001 passes after it.
constexpr std::uint16_t kStatusRefreshPasses = 1000;
constexpr std::uint16_t kTimeSlicePasses = 100;

constexpr std::int16_t kSysopMinuteStep = 5;

// The sysop's cursor keys that a screen that scrolls takes.
CursorKey CursorForScan(std::uint8_t scan) {
  switch (scan) {
    case kScanUp:
      return CursorKey::kUp;
    case kScanDown:
      return CursorKey::kDown;
    case kScanPageUp:
      return CursorKey::kPageUp;
    case kScanPageDown:
      return CursorKey::kPageDown;
    default:
      return CursorKey::kNone;
  }
}

// A complete sequence after the ESC. Up and Down come as CSI or SS3 (cursor
// keys in application mode); PgUp and PgDn as the VT220's "5~" and "6~" or
// as the ANSI-BBS terminals' "V" and "U". With modifiers, or any other key,
// the sequence is no key for the screen.
CursorKey CursorForSequence(std::string_view sequence) {
  if (sequence == "[A" || sequence == "OA") return CursorKey::kUp;
  if (sequence == "[B" || sequence == "OB") return CursorKey::kDown;
  if (sequence == "[5~" || sequence == "[V") return CursorKey::kPageUp;
  if (sequence == "[6~" || sequence == "[U") return CursorKey::kPageDown;
  return CursorKey::kOther;
}

// The caller's next byte if it comes within the gap. The wait is the
// machine's idle wait, so it costs nothing while nothing comes; it stops
// early for a local key (the sysop typed: the ESC was alone) and when the
// carrier is gone.
bool NextCallerByte(Run& run, std::uint8_t& b) {
  Machine& machine = run.machine;
  const std::uint32_t start = MsSinceMidnight(machine.GetTime());
  for (;;) {
    if (PollRemoteKey(run, b)) return true;
    if (machine.KeyPressed() || !run.serial.PortCarrier()) return false;
    const std::uint32_t waited = MsSince(start, MsSinceMidnight(machine.GetTime()));
    if (waited >= kSequenceGapMs) return false;
    machine.WaitForInput(kSequenceGapMs - waited);
  }
}

bool IsFinalByte(std::uint8_t b) {
  return b >= '@' && b <= '~';
}

// Parameters ("0" to "?") and intermediates (blank to "/") stand between
// the introducer and the final byte.
bool IsInnerByte(std::uint8_t b) {
  return b >= ' ' && b <= '?';
}

// After the caller's ESC: "[" or "O", inner bytes, one final byte, each
// within the gap of the one before. Anything else was no key sequence: the
// ESC stands alone and the bytes read after it stay the next from the line.
CursorKey ReadCallerSequence(Run& run) {
  Text<kLongestKeySequence> sequence;
  std::uint8_t b = 0;
  while (sequence.size() < sequence.capacity() && NextCallerByte(run, b)) {
    sequence.AppendByte(b);
    if (sequence.size() == 1) {
      if (b != '[' && b != 'O') break;
    } else if (sequence == "[[") {
      // the Linux console's F1 to F5: one more letter follows
    } else if (IsFinalByte(b)) {
      return CursorForSequence(sequence.view());
    } else if (!IsInnerByte(b)) {
      break;
    }
  }
  // In front of any still held: that many bytes were held or came from the
  // line after the held ones ran out, so nothing is cut.
  Text<kLongestKeySequence>& held = run.keys.heldCallerBytes;
  const Text<kLongestKeySequence> rest = held;
  held = sequence;
  held.Append(rest.view());
  return CursorKey::kNone;
}

// 100 passes per idle call, 1001 passes per status refresh: ten idle calls
// of this length make the refresh come about once a second.
constexpr std::uint32_t kStatusIdleMs = 100;

// The key wait's own time slice may sleep longer than others: nothing else
// happens while it waits. Only this call: a function key's action (an eject's
// pause, a chat) gives time away with the usual limit.
void GiveKeyWaitSlice(Run& run) {
  Machine& machine = run.machine;
  const std::uint32_t previous = machine.idleLimitMs();
  machine.SetIdleLimit(run.session.statusLineOn ? kStatusIdleMs : Machine::kIdleUntilInput);
  GiveTimeSlice(run);
  machine.SetIdleLimit(previous);
}

// The sysop's +5 and -5 minutes saturate instead of wrapping, so that many
// presses of F7 can never turn into a lost session (nor F8 into more time).
std::int16_t AddMinutes(std::int16_t minutes, std::int16_t step) {
  return SaturatedSigned16(static_cast<std::int32_t>(minutes) + step);
}

}  // namespace

void IdleDos(Run& run) {
  Registers r;
  run.machine.Intr(kDosIdle, r);
}

void IdleMultiplex(Run& run) {
  Registers r;
  r.ax = kReleaseTimeSlice;
  run.machine.Intr(kMultiplex, r);
}

void GiveTimeSlice(Run& run) {
  switch (run.surroundings.multitasker) {
    case kDesqview:
      DesqviewPause(run);
      break;
    case kWindows:
    case kWindowsNt:
    case kDos5Network:
      IdleMultiplex(run);
      break;
    case kOs2:
      IdleMultiplex(run);
      IdleDos(run);
      break;
    default:
      IdleDos(run);
      break;
  }
}

bool PollRemoteKey(Run& run, std::uint8_t& c) {
  Text<kLongestKeySequence>& held = run.keys.heldCallerBytes;
  if (!held.empty()) {
    c = held.at(0);
    held.DropFront(1);
    return true;
  }
  if (!run.serial.PortDataWaiting()) return false;
  run.serial.PortReceiveByte(c);
  return true;
}

void ReadLocalKey(Run& run, std::uint8_t& k) {
  k = run.machine.ReadKey();
  if (k == 0 && run.machine.KeyPressed()) {
    k = run.machine.ReadKey();
    SysopFunctionKey(run, k);
  }
}

void SysopFunctionKey(Run& run, std::uint8_t& k) {
  if (const std::uint8_t n = FunctionKeyNumber(k); n != 0) {
    SysopKeyAction(run, k, n);
  } else if (run.keys.cursorKeys && !run.session.inChat && CursorForScan(k) != CursorKey::kNone) {
    run.keys.cursorScan = k;  // for the screen that scrolls; the wait ends
    k = 0;
  } else {
    k = 0;  // arrows and every other extended key are ignored
  }
}

void SysopKeyAction(Run& run, std::uint8_t& k, std::uint8_t n) {
  DoorSession& s = run.session;
  k = 0;
  switch (n) {
    case kHelpKey:
      ToggleHelpLine(run);
      break;
    case kChatKey:
      if (!s.inChat) {
        s.inChat = true;
        SysopChat(run);
        s.inChat = false;
        k = kEndOfChat;  // the wait ends, so the application redraws
      }
      break;
    case kMoreTimeKey:
      s.addedMinutes = AddMinutes(s.addedMinutes, kSysopMinuteStep);
      break;
    case kLessTimeKey:
      s.addedMinutes = AddMinutes(s.addedMinutes, -kSysopMinuteStep);
      break;
    case kEjectKey:
      EjectCaller(run);
      run.machine.Halt(0);
    default:
      break;
  }
}

// A NUL from the caller is no key: the wait goes on, as it does after a
// function key that was carried out.
void WaitForKey(Run& run, std::uint8_t& key) {
  DoorSession& s = run.session;
  s.keyWaitTicks = 0;
  std::uint8_t c = 0;
  key = 0;
  s.lastKeyRemote = false;
  do {
    if (!s.localMode) {
      if (!run.serial.PortCarrier()) CarrierDropExit(run);
      if (PollRemoteKey(run, c)) s.lastKeyRemote = true;
    }
    // A local key in the same pass replaces the caller's character.
    if (run.machine.KeyPressed()) ReadLocalKey(run, c);
    if (c != 0) {
      key = c;
    } else if (s.keyWaitTicks % kTimeSlicePasses == kTimeSlicePasses - 1) {
      GiveKeyWaitSlice(run);
    }
    s.keyWaitTicks = static_cast<std::uint16_t>(s.keyWaitTicks + 1u);  // wraps at 65536
    if (s.statusLineOn) {
      if (s.keyWaitTicks == 1) {
        UpdateStatusLine(run);
      } else if (s.keyWaitTicks > kStatusRefreshPasses) {
        s.keyWaitTicks = 0;
      }
    }
  } while (key == 0 && run.keys.cursorScan == 0);
}

void GetKey(Run& run, std::uint8_t& key) {
  do {
    WaitForKey(run, key);
  } while (key == kCtrlA || key == kCtrlN);
}

void GetPrintableKey(Run& run, std::uint8_t& key) {
  GetKey(run, key);
  bool kept = key == 0 || key == kKeyBackspace || key == kKeyTab || key == kKeyEnter ||
              (key >= 32 && key <= 126);
  if (!kept) key = '.';
}

void GetScrollKey(Run& run, std::uint8_t& key, CursorKey& cursor) {
  KeyStreamState& keys = run.keys;
  keys.cursorKeys = true;
  keys.cursorScan = 0;
  GetKey(run, key);
  keys.cursorKeys = false;
  cursor = CursorKey::kNone;
  if (keys.cursorScan != 0) {
    cursor = CursorForScan(keys.cursorScan);
    keys.cursorScan = 0;
  } else if (key == kKeyEscape && run.session.lastKeyRemote) {
    // (A sysop's ESC in the same pass as a caller's byte counts as the
    // caller's too; at worst the caller's next bytes are read as a key.)
    cursor = ReadCallerSequence(run);
  }
  if (cursor != CursorKey::kNone) key = 0;
}

bool KeyWaiting(Run& run) {
  if (!run.session.localMode &&
      (!run.keys.heldCallerBytes.empty() || run.serial.PortDataWaiting())) {
    return true;
  }
  return run.machine.KeyPressed();
}

void TakeTypeAhead(Run& run, Text255& text, std::size_t capacity) {
  Text255& typeAhead = run.session.typeAhead;
  text.Clear();
  if (typeAhead.empty()) return;
  std::string_view all = typeAhead.view();
  std::size_t end = all.find(';');
  text.Assign(all.substr(0, end));
  text.Truncate(capacity);
  // What follows the first ";" waits for the next line read.
  Text255 rest(end == std::string_view::npos ? std::string_view() : all.substr(end + 1));
  typeAhead = rest;
}

void ReadLine(Run& run, Text255& text, std::size_t capacity, LineEcho echo) {
  DoorSession& s = run.session;
  text.Clear();
  TakeTypeAhead(run, text, capacity);
  if (!text.empty()) {
    if (echo == LineEcho::kField) {
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.at(i) == kKeyTab) text[i] = '.';
      }
    }
    WriteText(run, text);  // the answer typed ahead is echoed as if typed now
  } else {
    std::uint8_t c = 0;
    do {
      GetPrintableKey(run, c);
      if (echo == LineEcho::kField && c == kKeyTab) c = '.';  // a tab would jump columns
      if (c != kKeyBackspace && c != kKeyEnter) {
        const bool fits = text.size() < capacity;
        if (fits) text.AppendByte(c);
        // Echoed even when it no longer fits, unless the echo must stay in its field.
        if (fits || echo == LineEcho::kEveryKey) WriteText(run, Chr(c));
      } else if (c == kKeyBackspace && !text.empty()) {
        text.Truncate(text.size() - 1);
        WriteText(run, "\b \b");
      }
    } while (c != kKeyEnter);
    if (s.typeAheadOn && text.view().find(';') != std::string_view::npos) {
      s.typeAhead = text;
      TakeTypeAhead(run, text, capacity);
    }
  }
  WriteLine(run, "");
}

// The video mode is compared and set as the byte the video BIOS works with.
void DoorExitHandler(Run& run) {
  DoorSession& s = run.session;
  if (!s.localMode) ShutDownPort(run);
  std::uint8_t saved = LowByte(s.savedVideoMode);
  if (CurrentVideoMode(run) != saved) SetVideoMode(run, saved);
  ShowNormalCursor(run);
  run.machine.exitProc() = s.savedExitProc;
}

}  // namespace quorvix
