#include "platform/host/host_machine.h"

#include <poll.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/host/host_signals.h"
#include "platform/host/standard_error.h"
#include "platform/machine_trace.h"
#include "platform/text.h"

namespace quorvix {

namespace {

// While a key is awaited, the screen is looked at this often (a terminal
// that is not ours sends no resize signal).
constexpr int kKeyWaitSliceMs = 500;
constexpr std::int64_t kLongestPollMs = 1 << 30;
// How often a continuous stream of output is drawn at least.
constexpr std::int64_t kFrameNs = 25'000'000;
// How often a key test looks at the console at most.
constexpr std::int64_t kKeyLookNs = 1'000'000;
// Key tests and drawing moments read the clock only every so often, and
// after every wait: between two characters of a displayed file even the
// clock read adds up.
constexpr std::uint32_t kClockReadEvery = 64;

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

HostMachine::HostMachine(std::vector<std::string> arguments, std::unique_ptr<HostConsole> console)
    : Machine(posixFiles_, sqlite_), console_(std::move(console)) {
  // A file call that a signal cut short ends the door there, or is tried again.
  posixFiles_.SetInterrupted([this] { EndOnSignal(); });
  SetArguments(std::move(arguments));
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("DOOR_DRIVE_") + letter;
    if (const char* folder = std::getenv(name.c_str()); folder != nullptr && *folder != '\0') {
      files().MapDrive(letter, folder);
    }
  }
}

HostMachine::~HostMachine() {
  FinishLines();
  console_->Restore();
  if (traceRecord_) traceRecord_->Flush();
}

namespace {

// The settings that shape a run: the door's own and the terminal's.
bool TracedSetting(std::string_view name) {
  return name == "RA" || name.starts_with("DOOR_") || name == "TERM" || name == "LANG" ||
         name.starts_with("LC_");
}

}  // namespace

void HostMachine::TraceTo(std::unique_ptr<TraceFile> file, std::string_view program) {
  if (!file) return;
  traceFile_ = std::move(file);
  traceRecord_ = std::make_unique<MachineTrace>(
      *traceFile_, [] { return static_cast<std::uint64_t>(MonotonicNs() / 1000); });
  traceRecord_->Begin(program);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting(*entry);
    if (TracedSetting(setting.substr(0, setting.find('=')))) {
      traceRecord_->Fact("setting", setting);
    }
  }
  StartTrace(*traceRecord_);
  traceRecord_->Flush();
}

std::unique_ptr<Line> HostMachine::MakeComLine(int n, std::string& problem) {
  const std::string name = "DOOR_COM" + std::to_string(n);
  const std::string setting = GetEnv(name);
  const std::string charset = GetEnv("DOOR_CHARSET");
  // A drop file that names the caller's descriptor (DOOR32.SYS) binds the
  // port unless the sysop's setting says otherwise.
  std::unique_ptr<HostLine> line = setting.empty() && !ComLineDefault(n).empty()
                                       ? OpenDropFileLine(name, ComLineDefault(n), problem, charset)
                                       : OpenHostLine(name, setting, problem, charset);
  if (line) lines_.push_back(line.get());
  // A connection that an ending signal cut short ends the door here.
  if (!line) EndOnSignal();
  return line;
}

bool HostMachine::IsConnectedSocket(std::string_view descriptor) {
  // Digits only, few enough to be a descriptor's number.
  if (descriptor.empty() || descriptor.size() > 9) return false;
  int fd = 0;
  for (char c : descriptor) {
    if (c < '0' || c > '9') return false;
    fd = fd * 10 + (c - '0');
  }
  const bool connected = quorvix::IsConnectedSocket(fd);
  if (traceRecord_) traceRecord_->SocketLooked(descriptor, connected);
  return connected;
}

void HostMachine::ReleaseFreedMemory() {
#ifdef __GLIBC__
  // The allocator keeps freed pages for reuse, also those between blocks
  // still in use; trimming hands every whole free page back.
  ::malloc_trim(0);
#endif
}

void HostMachine::FinishLines() {
  for (HostLine* line : lines_) line->Finish();
}

void HostMachine::Render() {
  drawPending_ = false;
  console_->Render(screen());
}

bool HostMachine::FrameDue(std::int64_t now) const {
  return drawPending_ && now - pendingSinceNs_ >= kFrameNs;
}

std::int64_t HostMachine::RecentNs() {
  if (++clockUses_ < kClockReadEvery) return recentNs_;
  return ReadClock();
}

std::int64_t HostMachine::ReadClock() {
  clockUses_ = 0;
  recentNs_ = MonotonicNs();
  return recentNs_;
}

void HostMachine::ScreenUpdated() {
  EndOnSignal();
  std::int64_t now = RecentNs();
  if (!drawPending_) {
    drawPending_ = true;
    pendingSinceNs_ = now;
  } else if (FrameDue(now)) {
    Render();
  }
}

void HostMachine::EndOnSignal() {
  if (!EndSignalNoted()) return;  // the usual case costs no system call
  int number = TakeEndSignal();
  // The BBS hangs up its caller with SIGHUP: on a line that is carrier lost,
  // and the door ends as it does then.
  if (number == SIGHUP && !lines_.empty()) {
    for (HostLine* line : lines_) line->HangUp();
    Machine::AfterWait();  // the serial parts see the lost carrier at once
    return;
  }
  // Nobody waits for a caller who does not read: the end is due now, also
  // when the program was ending already.
  const bool first = !endingOnSignal();
  NoteEndingSignal();
  for (HostLine* line : lines_) line->EndWithoutWaiting();
  // A signal while the program is already ending changes nothing more: the
  // handlers run once.
  if (!first || halting()) return;
  Halt(0);
}

// A line whose buffers hold output for it is watched for room, whatever the
// wait is for, so that the output leaves as soon as it can.
void HostMachine::Wait(int consoleFd, const Line* roomFor, int milliseconds) {
  if (!PrepareWait()) milliseconds = 0;
  waitFds_.clear();
  if (consoleFd >= 0) waitFds_.push_back(pollfd{consoleFd, POLLIN, 0});
  std::size_t firstLineEntry = waitFds_.size();
  std::array<int, kComPorts> entries{};
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    HostLine& line = *lines_[i];
    pollfd wanted[HostLine::kMostWaitEntries];
    entries[i] = line.PrepareWait(wanted, &line == roomFor || OutputHeldFor(line));
    waitFds_.insert(waitFds_.end(), wanted, wanted + entries[i]);
    if (entries[i] > 0 && line.longestWaitMs() >= 0) {
      milliseconds = std::min(milliseconds, line.longestWaitMs());
    }
    if (line.TakeCarrierLoss()) milliseconds = 0;
  }
  if (milliseconds != 0 && checksBlockingWaits()) {
    CheckBlockingWait(WhatCouldMove(firstLineEntry, entries));
  }
  int wake = SignalWakeDescriptor();
  if (wake >= 0) waitFds_.push_back(pollfd{wake, POLLIN, 0});
  if (::poll(waitFds_.data(), waitFds_.size(), milliseconds) > 0) {
    if (wake >= 0 && waitFds_.back().revents != 0) DrainSignalWake();
    if (consoleFd >= 0 && waitFds_[0].revents != 0) nextKeyLookNs_ = 0;
    std::size_t at = firstLineEntry;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      lines_[i]->TakeWaitResult(&waitFds_[at], entries[i]);
      at += static_cast<std::size_t>(entries[i]);
    }
  }
  for (HostLine* line : lines_) {
    line->AfterWait();
    line->TakeCarrierLoss();  // this wait returns with it
  }
  Machine::AfterWait();
  clockUses_ = kClockReadEvery - 1;  // time has passed: the next use reads the clock
}

std::string HostMachine::WhatCouldMove(std::size_t firstLineEntry,
                                       const std::array<int, kComPorts>& entries) const {
  std::string problem = HeldInputProblem();
  auto add = [&problem](const std::string& what) {
    if (!problem.empty()) problem += "; ";
    problem += what;
  };
  std::size_t at = firstLineEntry;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const HostLine& line = *lines_[i];
    const std::size_t first = at;
    at += static_cast<std::size_t>(entries[i]);
    if (entries[i] == 0) continue;  // no carrier: nothing moves
    bool watchesRoom = false;
    for (std::size_t e = first; e < at; ++e) {
      watchesRoom = watchesRoom || (waitFds_[e].events & POLLOUT) != 0;
    }
    const std::string name = "line " + std::to_string(i + 1);
    if ((OutputHeldFor(line) || line.queuedBytes() > 0) && !watchesRoom) {
      add("output for " + name + " waits, and the wait does not wake when it has room");
    }
    if (inIdleCall() && line.inputUnread() && InputTakenFrom(line)) {
      add("input " + name + " holds waits, and the buffers have room for it");
    }
  }
  return problem;
}

bool HostMachine::HasLocalKeyboard() const {
  return console_->inputDescriptor() >= 0;
}

// Between two characters of a displayed file the usual answer is no,
// with nothing due: that costs a few comparisons.
bool HostMachine::KeyPressed() {
  const std::int64_t now = RecentNs();
  if (now < nextKeyLookNs_ && !keyKnown_ && !FrameDue(now)) return false;
  return LookForKey(now);
}

// As if each had been made: the clock is read again within as many key tests.
void HostMachine::KeyTestsSkipped(std::size_t count) {
  const std::uint32_t left = kClockReadEvery - 1 - std::min(clockUses_, kClockReadEvery - 1);
  clockUses_ = count >= left ? kClockReadEvery - 1 : clockUses_ + static_cast<std::uint32_t>(count);
}

bool HostMachine::LookForKey(std::int64_t now) {
  if (FrameDue(now)) Render();
  if (now >= nextKeyLookNs_) {
    nextKeyLookNs_ = now + kKeyLookNs;
    EndOnSignal();
  } else if (!keyKnown_) {
    return false;
  }
  keyKnown_ = console_->KeyPressed();  // a key it holds already costs nothing
  return keyKnown_;
}

std::uint8_t HostMachine::ReadKey() {
  Render();
  keyKnown_ = false;
  nextKeyLookNs_ = 0;  // an extended key's scan code, or type-ahead, is there at once
  for (;;) {
    EndOnSignal();
    if (console_->KeyPressed()) return LocalKeyTaken(console_->ReadKey());
    int fd = console_->inputDescriptor();
    if (fd < 0) return console_->ReadKey();  // no keyboard: its fixed answer
    // The line's interrupts are taken while the sysop's key is awaited.
    Wait(fd, nullptr, kKeyWaitSliceMs);
    Relax();
    Render();
  }
}

TimeOfDay HostMachine::GetTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return TimeOfDay{static_cast<std::uint16_t>(local.tm_hour),
                   static_cast<std::uint16_t>(local.tm_min),
                   static_cast<std::uint16_t>(local.tm_sec),
                   static_cast<std::uint16_t>(now.tv_nsec / (kMsPerHundredth * 1'000'000))};
}

int HostMachine::CarriersHeld() const {
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                        [](const HostLine* line) { return line->Carrier(); }));
}

// A pause ends early when a caller hangs up during it (or the BBS does, with
// SIGHUP): the door then finds the lost carrier at once and ends, rather than
// pausing on for nobody past the last resort's half second.
void HostMachine::Delay(std::uint32_t milliseconds) {
  Render();
  std::int64_t end = MonotonicNs() + static_cast<std::int64_t>(milliseconds) * 1'000'000;
  const int carriers = CarriersHeld();
  for (;;) {
    EndOnSignal();
    std::int64_t left = end - MonotonicNs();
    if (left <= 0 || CarriersHeld() < carriers) break;
    // Rounded up, so that the wait is never cut short.
    Wait(-1, nullptr,
         static_cast<int>(std::min<std::int64_t>((left + 999'999) / 1'000'000, kLongestPollMs)));
    Render();  // a resize during a long delay
  }
  // Interrupts are taken during a pause: the serial parts see what the line
  // did meanwhile (a carrier that fell) before the door looks at them.
  Relax();
}

// A wait of no time gives the processor away (as an idle call does that
// releases a time slice), without sleeping.
void HostMachine::WaitForInput(std::uint32_t milliseconds) {
  Render();
  int consoleFd = console_->inputDescriptor();
  std::int64_t limit = consoleFd >= 0 ? kKeyWaitSliceMs : kLongestPollMs;
  Wait(consoleFd, nullptr, static_cast<int>(std::min<std::int64_t>(milliseconds, limit)));
  if (milliseconds == 0) ::sched_yield();
  EndOnSignal();
  Relax();
}

void HostMachine::WaitForLineRoom(Line& handed, std::uint32_t milliseconds) {
  Render();
  Line& line = LineBehind(handed);
  // A line without carrier takes everything at once.
  if (line.Carrier()) {
    Wait(console_->inputDescriptor(), &line,
         static_cast<int>(std::min<std::int64_t>(milliseconds, kKeyWaitSliceMs)));
  }
  EndOnSignal();
  Relax();
}

std::string HostMachine::GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

void HostMachine::ReportToSysop(std::string_view message) {
  if (console_->inputDescriptor() >= 0) return;  // the sysop sees it on the terminal
  WriteStandardError("quorvix: " + ControlBytesShown(message) + "\n");
}

void HostMachine::EndProcess(std::uint8_t exitCode) {
  FlushLines();
  FinishLines();
  if (traceRecord_) traceRecord_->Flush();
  Render();
  console_->Leave(screen());
  // Once the terminal is the sysop's again.
  if (traceFile_ && !traceFile_->problem().empty()) {
    WriteStandardError("quorvix: " + traceFile_->problem() + "\n");
  }
  std::fflush(nullptr);
  std::exit(exitCode);
}

}  // namespace quorvix
