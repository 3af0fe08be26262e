// The multitasker found at load, the RIP query to the caller's terminal,
// the report of both on the local screen, and the DESQview release.
//
// The emulated PC answers every interrupt used here, so the detection runs
// the same on Linux as on DOS; the emulated DOS reports 6.22 without a
// multitasker.
#include "door/detection.h"

#include <array>

#include "door/colours.h"
#include "door/forced_exits.h"
#include "door/keys.h"
#include "door/output.h"
#include "platform/registers.h"
#include "run.h"
#include "serial/port_switch.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kDesqviewApi = 0x15;
constexpr std::uint8_t kDosServices = 0x21;
constexpr std::uint8_t kMultiplex = 0x2F;

constexpr std::uint16_t kGetDosVersion = 0x3000;
constexpr std::uint16_t kSetDateDesqviewCheck = 0x2B01;
constexpr std::uint16_t kDesqviewLettersDe = 0x4445;  // "DE"
constexpr std::uint16_t kDesqviewLettersSq = 0x5351;  // "SQ"
constexpr std::uint16_t kWindowsEnhancedCheck = 0x1600;
constexpr std::uint16_t kGetTrueDosVersion = 0x3306;
constexpr std::uint16_t kWindowsNtTrueVersion = 0x3205;  // 5.50

constexpr std::uint16_t kDesqviewBeginCritical = 0x101A;  // onto DESQview's stack
constexpr std::uint16_t kDesqviewEndCritical = 0x1025;    // back again
constexpr std::uint16_t kDesqviewGiveUpSlice = 0x1000;

constexpr std::uint32_t kRipSettleMs = 222;
constexpr std::uint32_t kRipPollMs = 2;
constexpr std::uint16_t kRipMaxPolls = 666;    // the wait ends once the count exceeds it
constexpr std::uint16_t kRipMaxReceived = 13;  // or once more than this came in
constexpr std::uint16_t kRipSlicePolls = 50;

constexpr std::array<std::string_view, 7> kReportLines = {
    "No Multiplexer Detected", "DESQview Detected", "Windows 3.xx Detected",
    "OS/2 Detected",           "Win/NT Detected",   "Dos 5.0 with Network Detected",
    "Dos 5.0+ Detected",
};

std::string_view ReportLine(std::uint8_t kind) {
  return kind < kReportLines.size() ? kReportLines[kind] : kReportLines[kNoMultitasker];
}

}  // namespace

void SupportInit(Run& run) {
  DetectMultitasker(run);
}

std::uint16_t DosVersion(Run& run) {
  Registers r;
  r.ax = kGetDosVersion;
  run.machine.Intr(kDosServices, r);
  // OS/2 runs DOS programs as DOS 10.x (1.x) or 20.x (2.x and later).
  run.surroundings.dosMinor = r.ah();
  run.surroundings.os2Code = r.al() == 10 ? 1 : r.al() == 20 ? 2 : 0;
  return r.al();
}

bool DesqviewPresent(Run& run) {
  // DESQview takes this impossible date as its "are you there" call.
  Registers r;
  r.ax = kSetDateDesqviewCheck;
  r.cx = kDesqviewLettersDe;
  r.dx = kDesqviewLettersSq;
  run.machine.Intr(kDosServices, r);
  return r.al() != 0xFF;
}

bool WindowsPresent(Run& run) {
  Registers r;
  r.ax = kWindowsEnhancedCheck;
  run.machine.Intr(kMultiplex, r);
  // 00h and 80h: no enhanced-mode Windows; 01h and FFh come from Windows/386
  // 2.x, which offers no time-slice release.
  const std::uint8_t answer = r.al();
  return answer != 0x00 && answer != 0x01 && answer != 0x80 && answer != 0xFF;
}

std::uint16_t TrueDosVersion(Run& run) {
  Registers r;
  r.ax = kGetTrueDosVersion;
  run.machine.Intr(kDosServices, r);
  run.surroundings.onWindowsNt = r.bx == kWindowsNtTrueVersion;
  return r.bl();
}

void DetectMultitasker(Run& run) {
  Surroundings& s = run.surroundings;
  s.multitasker = kNoMultitasker;
  s.onDesqview = false;
  s.onOs2 = false;
  s.onWindows = false;
  s.onWindowsNt = false;
  std::uint16_t trueMajor = 0;

  s.dosMajor = DosVersion(run);
  if (s.os2Code == 1 || s.os2Code == 2) {
    s.onOs2 = true;
  } else {
    s.onDesqview = DesqviewPresent(run);
  }
  if (!s.onDesqview && !s.onOs2) s.onWindows = WindowsPresent(run);
  if (!s.onDesqview && !s.onOs2 && !s.onWindows && s.dosMajor >= 5 && s.dosMajor <= 9) {
    trueMajor = TrueDosVersion(run);
  }

  if (s.onDesqview) {
    s.multitasker = kDesqview;
  } else if (s.onWindows) {
    s.multitasker = kWindows;
  } else if (s.onOs2) {
    s.multitasker = kOs2;
  } else if (s.onWindowsNt) {
    s.multitasker = kWindowsNt;
  } else if (trueMajor >= 5) {
    // The start-up turns this into kDos5 unless the network switch was given.
    s.multitasker = kDos5Network;
  }
}

bool DetectRip(Run& run) {
  DoorSession& session = run.session;
  if (session.localMode) return false;

  // Black on black, so the terminal's answer stays invisible.
  SendRemote(run, "\x1b[0;30m\r\n");
  run.machine.ConsoleWriteLine();
  run.machine.ConsoleWriteLine("Checking for RIP");
  SendRemote(run, "\x1b[!");
  run.machine.Delay(kRipSettleMs);

  // The pause between two polls is for a byte that has not come yet: what
  // the line already holds is taken at once.
  Text255 answer;
  std::uint16_t polls = 0;
  std::uint16_t received = 0;
  session.lastKeyRemote = false;
  do {
    ++polls;
    if (!run.serial.PortCarrier()) CarrierDropExit(run);
    std::uint8_t c = 0;
    if (PollRemoteKey(run, c)) {
      session.lastKeyRemote = true;
      answer.AppendByte(c);
      ++received;
    } else {
      if (polls % kRipSlicePolls == 0) GiveTimeSlice(run);
      run.machine.Delay(kRipPollMs);
    }
  } while (polls <= kRipMaxPolls && received <= kRipMaxReceived);

  const bool rip = answer.view().substr(0, 3) == "RIP";
  if (rip) {
    run.machine.ConsoleWriteLine("Rip Detected");
    // The answer ends with one more character; it is dropped.
    std::uint8_t dropped = 0;
    if (PollRemoteKey(run, dropped)) session.lastKeyRemote = true;
  }
  WriteLine(run, "");
  return rip;
}

void ReportMultitasker(Run& run, std::string_view driverText) {
  SetColours(run, kGreen, kBlack);
  run.machine.ConsoleWriteLine(ReportLine(run.surroundings.multitasker));
  if (run.session.useFossil || run.session.useDigi) {
    SetForeground(run, kLightGreen);
    run.machine.ConsoleWriteLine(Text255(driverText));
  }
  SetColours(run, kLightGrey, kBlack);
  // The release of the start-up waits for nothing: the door has its files
  // to read, and nothing else runs in its place.
  Machine& machine = run.machine;
  const std::uint32_t previous = machine.idleLimitMs();
  machine.SetIdleLimit(0);
  GiveTimeSlice(run);
  machine.SetIdleLimit(previous);
}

void DesqviewPause(Run& run) {
  DesqviewApiCall(run, kDesqviewGiveUpSlice);
}

void DesqviewApiCall(Run& run, std::uint16_t function) {
  for (std::uint16_t ax : {kDesqviewBeginCritical, function, kDesqviewEndCritical}) {
    Registers r;
    r.ax = ax;
    run.machine.Intr(kDesqviewApi, r);
  }
}

}  // namespace quorvix
