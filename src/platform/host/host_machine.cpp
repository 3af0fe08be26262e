#include "platform/host/host_machine.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/host/host_signals.h"

namespace quorvix {

namespace {

// While a key is awaited, the screen is looked at this often (a terminal
// that is not ours sends no resize signal).
constexpr int kKeyWaitSliceMs = 500;
constexpr std::int64_t kLongestPollMs = 1 << 30;
// How often a continuous stream of output is drawn at least.
constexpr std::int64_t kFrameNs = 25'000'000;

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

HostMachine::HostMachine(std::vector<std::string> arguments, std::unique_ptr<HostConsole> console)
    : Machine(posixFiles_), console_(std::move(console)) {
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
  console_->Restore();
}

void HostMachine::Render() {
  drawPending_ = false;
  console_->Render(screen());
}

void HostMachine::ScreenUpdated() {
  EndOnSignal();
  std::int64_t now = MonotonicNs();
  if (!drawPending_) {
    drawPending_ = true;
    pendingSinceNs_ = now;
  } else if (now - pendingSinceNs_ >= kFrameNs) {
    Render();
  }
}

void HostMachine::EndOnSignal() {
  // A signal while the program is already ending changes nothing: the handlers run once.
  if (!EndSignalNoted() || endingOnSignal_ || halting()) return;
  TakeEndSignal();
  endingOnSignal_ = true;
  Halt(0);
}

void HostMachine::Wait(int consoleFd, bool lines, int milliseconds) {
  FlushLines();
  waitFds_.clear();
  if (consoleFd >= 0) waitFds_.push_back(pollfd{consoleFd, POLLIN, 0});
  if (lines) {
    for (int fd : inputDescriptors_) waitFds_.push_back(pollfd{fd, POLLIN, 0});
  }
  int wake = SignalWakeDescriptor();
  if (wake >= 0) waitFds_.push_back(pollfd{wake, POLLIN, 0});
  if (::poll(waitFds_.data(), waitFds_.size(), milliseconds) > 0 && wake >= 0 &&
      waitFds_.back().revents != 0) {
    DrainSignalWake();
  }
}

bool HostMachine::HasLocalKeyboard() const {
  return console_->inputDescriptor() >= 0;
}

bool HostMachine::KeyPressed() {
  EndOnSignal();
  if (drawPending_ && MonotonicNs() - pendingSinceNs_ >= kFrameNs) Render();
  return console_->KeyPressed();
}

std::uint8_t HostMachine::ReadKey() {
  Render();
  for (;;) {
    EndOnSignal();
    if (console_->KeyPressed()) return console_->ReadKey();
    int fd = console_->inputDescriptor();
    if (fd < 0) return console_->ReadKey();  // no keyboard: its fixed answer
    // The line's interrupts are taken while the sysop's key is awaited.
    Wait(fd, true, kKeyWaitSliceMs);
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
                   static_cast<std::uint16_t>(now.tv_nsec / 10'000'000)};
}

void HostMachine::Delay(std::uint32_t milliseconds) {
  Render();
  std::int64_t end = MonotonicNs() + static_cast<std::int64_t>(milliseconds) * 1'000'000;
  for (;;) {
    EndOnSignal();
    std::int64_t left = end - MonotonicNs();
    if (left <= 0) return;
    // Rounded up, so that the wait is never cut short.
    Wait(-1, false,
         static_cast<int>(std::min<std::int64_t>((left + 999'999) / 1'000'000, kLongestPollMs)));
    Render();  // a resize during a long delay
  }
}

void HostMachine::WaitForInput(std::uint32_t milliseconds) {
  Render();
  int consoleFd = console_->inputDescriptor();
  std::int64_t limit = consoleFd >= 0 ? kKeyWaitSliceMs : kLongestPollMs;
  Wait(consoleFd, true, static_cast<int>(std::min<std::int64_t>(milliseconds, limit)));
  EndOnSignal();
  Relax();
}

void HostMachine::WaitForLineRoom(Line& /*line*/, std::uint32_t milliseconds) {
  Render();
  Wait(console_->inputDescriptor(), true,
       static_cast<int>(std::min<std::int64_t>(milliseconds, kKeyWaitSliceMs)));
  EndOnSignal();
  Relax();
}

std::string HostMachine::GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

void HostMachine::ReportStartUpError(std::string_view message) {
  if (console_->inputDescriptor() >= 0) return;  // the sysop sees it on the terminal
  std::string line = "quorvix: ";
  // Control bytes would be carried out by whatever shows standard error.
  for (char c : message) {
    auto byte = static_cast<unsigned char>(c);
    line.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void HostMachine::AddInputDescriptor(int fd) {
  inputDescriptors_.push_back(fd);
}

void HostMachine::RemoveInputDescriptor(int fd) {
  std::erase(inputDescriptors_, fd);
}

void HostMachine::EndProcess(std::uint8_t exitCode) {
  Render();
  console_->Leave(screen());
  std::fflush(nullptr);
  std::exit(exitCode);
}

}  // namespace quorvix
