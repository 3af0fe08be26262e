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
#include "platform/registers.h"
#include "run.h"
#include "serial/port_switch.h"
#include "support/support.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kDosIdle = 0x28;
constexpr std::uint8_t kMultiplex = 0x2F;

constexpr std::uint8_t kCtrlA = 1;
constexpr std::uint8_t kEndOfChat = 3;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint8_t kCtrlN = 14;

constexpr std::uint8_t kFirstFunctionScan = 0x3B;  // F1
constexpr std::uint8_t kLastFunctionScan = 0x44;   // F10

// The status row is refreshed on the first pass of a wait and once every
// 1001 passes after it.
constexpr std::uint16_t kStatusRefreshPasses = 1000;
constexpr std::uint16_t kTimeSlicePasses = 100;

constexpr std::int16_t kSysopMinuteStep = 5;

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
  r.ax = 0x1680;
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
  if (!PortDataWaiting(run)) return false;
  PortReceiveByte(run, c);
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
  if (k >= kFirstFunctionScan && k <= kLastFunctionScan) {
    SysopKeyAction(run, k, static_cast<std::uint8_t>(k - kFirstFunctionScan + 1));
  } else {
    k = 0;  // arrows and every other extended key are ignored
  }
}

void SysopKeyAction(Run& run, std::uint8_t& k, std::uint8_t n) {
  DoorSession& s = run.session;
  k = 0;
  switch (n) {
    case 1:
      ToggleHelpLine(run);
      break;
    case 2:
      if (!s.inChat) {
        s.inChat = true;
        SysopChat(run);
        s.inChat = false;
        k = kEndOfChat;  // the wait ends, so the application redraws
      }
      break;
    case 7:
      s.addedMinutes = AddMinutes(s.addedMinutes, kSysopMinuteStep);
      break;
    case 8:
      s.addedMinutes = AddMinutes(s.addedMinutes, -kSysopMinuteStep);
      break;
    case 10:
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
      if (!PortCarrier(run)) CarrierDropExit(run);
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
  } while (key == 0);
}

void GetKey(Run& run, std::uint8_t& key) {
  do {
    WaitForKey(run, key);
  } while (key == kCtrlA || key == kCtrlN);
}

void GetPrintableKey(Run& run, std::uint8_t& key) {
  GetKey(run, key);
  bool kept =
      key == 0 || key == kBackspace || key == kTab || key == kReturn || (key >= 32 && key <= 126);
  if (!kept) key = '.';
}

bool KeyWaiting(Run& run) {
  if (!run.session.localMode && PortDataWaiting(run)) return true;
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

void ReadLine(Run& run, Text255& text, std::size_t capacity) {
  DoorSession& s = run.session;
  text.Clear();
  TakeTypeAhead(run, text, capacity);
  if (!text.empty()) {
    WriteText(run, text);  // the answer typed ahead is echoed as if typed now
  } else {
    std::uint8_t c = 0;
    do {
      GetPrintableKey(run, c);
      if (c != kBackspace && c != kReturn) {
        if (text.size() < capacity) text.AppendByte(c);
        WriteText(run, Chr(c));  // echoed even when it no longer fits
      } else if (c == kBackspace && !text.empty()) {
        text.Truncate(text.size() - 1);
        WriteText(run, "\b \b");
      }
    } while (c != kReturn);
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
  std::uint8_t saved = static_cast<std::uint8_t>(s.savedVideoMode & 0xFF);
  if (CurrentVideoMode(run) != saved) SetVideoMode(run, saved);
  ShowNormalCursor(run);
  run.machine.exitProc() = s.savedExitProc;
}

}  // namespace quorvix
