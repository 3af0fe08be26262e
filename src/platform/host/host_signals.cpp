#include "platform/host/host_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace quorvix {

namespace {

constexpr std::array kEndSignals = {SIGTERM, SIGHUP, SIGINT};
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

struct TerminalRescue {
  volatile std::sig_atomic_t armed = 0;
  int fd = -1;
  termios modes{};
  std::array<char, 255> sequences{};
  std::size_t length = 0;
};

// Written by the main flow only while the rescue is disarmed; read by the
// crash handler only while it is armed.
TerminalRescue rescue;
// The caller's terminal, when the line is one: only its modes.
struct LineTerminalRescue {
  volatile std::sig_atomic_t armed = 0;
  int fd = -1;
  termios modes{};
};
LineTerminalRescue lineRescue;
volatile std::sig_atomic_t pendingEndSignal = 0;
int wakePipe[2] = {-1, -1};
bool installed = false;
struct sigaction previousActions[NSIG];

void Wake() {
  int savedErrno = errno;
  char byte = 1;
  // A full pipe already wakes the wait; a failed write changes nothing.
  [[maybe_unused]] ssize_t ignored = ::write(wakePipe[1], &byte, 1);
  errno = savedErrno;
}

void OnEndSignal(int number) {
  pendingEndSignal = number;
  Wake();
}

void OnWindowChange(int) {
  Wake();
}

void OnCrashSignal(int number) {
  if (rescue.armed != 0) {
    rescue.armed = 0;
    std::size_t written = 0;
    while (written < rescue.length) {
      ssize_t n = ::write(rescue.fd, rescue.sequences.data() + written, rescue.length - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::tcsetattr(rescue.fd, TCSANOW, &rescue.modes);
  }
  if (lineRescue.armed != 0) {
    lineRescue.armed = 0;
    ::tcsetattr(lineRescue.fd, TCSANOW, &lineRescue.modes);
  }
  // Hand the signal to whoever had it before. The signal is blocked while
  // this handler runs, so the raise takes effect as soon as it returns; a
  // fault would also recur at the faulting instruction.
  ::sigaction(number, &previousActions[number], nullptr);
  ::raise(number);
}

// Catches the signal unless the starting process chose to ignore it.
void Catch(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  struct sigaction previous {};
  ::sigaction(number, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) return;
  ::sigaction(number, &action, &previousActions[number]);
}

}  // namespace

void InstallSignalHandlers() {
  if (installed) return;
  if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  installed = true;
  for (int number : kEndSignals) Catch(number, OnEndSignal);
  for (int number : kCrashSignals) Catch(number, OnCrashSignal);
  Catch(SIGWINCH, OnWindowChange);
}

int SignalWakeDescriptor() {
  return wakePipe[0];
}

int TakeEndSignal() {
  if (!installed) return 0;
  char drain[64];
  while (::read(wakePipe[0], drain, sizeof drain) > 0) {
  }
  int number = pendingEndSignal;
  if (number != 0) pendingEndSignal = 0;
  return number;
}

void ArmTerminalRescue(int fd, const termios& modes, std::string_view resetSequences) {
  rescue.armed = 0;
  rescue.fd = fd;
  rescue.modes = modes;
  rescue.length = std::min(resetSequences.size(), rescue.sequences.size());
  std::memcpy(rescue.sequences.data(), resetSequences.data(), rescue.length);
  rescue.armed = 1;
}

void DisarmTerminalRescue() {
  rescue.armed = 0;
}

void ArmLineTerminalRescue(int fd, const termios& modes) {
  lineRescue.armed = 0;
  lineRescue.fd = fd;
  lineRescue.modes = modes;
  lineRescue.armed = 1;
}

void DisarmLineTerminalRescue() {
  lineRescue.armed = 0;
}

}  // namespace quorvix
