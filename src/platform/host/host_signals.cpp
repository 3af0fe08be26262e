#include "platform/host/host_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace quorvix {

namespace {

// Besides these, every real-time signal ends the door the same way.
constexpr int kEndSignals[] = {
    SIGTERM,   SIGHUP,  SIGINT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGIO,  SIGXCPU, SIGXFSZ,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
                                 SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
// The last resort's timer rings with this one; from anyone else it is an ending signal.
constexpr int kTimerSignal = SIGALRM;

// The rescue copies hold plain descriptor numbers and modes, not the owners
// of descriptor.h, and the handlers put them back with raw calls: a signal
// handler may only make async-signal-safe calls on plain data. The
// descriptors stay their owners' (the terminal session, the line), which
// disarm the rescue before they close them.
struct TerminalRescue {
  volatile std::sig_atomic_t armed = 0;
  int fd = -1;
  termios modes{};
  std::array<char, 255> sequences{};
  std::size_t length = 0;
};

// Written by the main flow only while the rescue is disarmed; read by the
// handlers only while it is armed.
TerminalRescue rescue;
// The caller's terminal, when the line is one: only its modes.
struct LineTerminalRescue {
  volatile std::sig_atomic_t armed = 0;
  int fd = -1;
  termios modes{};
};
LineTerminalRescue lineRescue;
// The signal the main flow has not taken yet.
volatile std::sig_atomic_t pendingEndSignal = 0;
// The first ending signal, kept for the last resort.
volatile std::sig_atomic_t endingSignal = 0;
// Open as long as the process lives: nothing closes it.
int wakePipe[2] = {-1, -1};
bool installed = false;
timer_t lastResortTimer{};
bool haveTimer = false;
bool timerSignalIgnoredAtStart = false;
// What the crash signals did before the door took them, in the order of
// kCrashSignals: a crash hands its signal on to that. The door keeps no
// other signal's.
struct sigaction previousCrashActions[std::size(kCrashSignals)];

void Wake() {
  char byte = 1;
  // A full pipe already wakes the wait; a failed write changes nothing.
  [[maybe_unused]] ssize_t ignored = ::write(wakePipe[1], &byte, 1);
}

// Puts the terminal back without ever waiting for it.
void RescueLineTerminal() {
  if (lineRescue.armed == 0) return;
  lineRescue.armed = 0;
  ::tcsetattr(lineRescue.fd, TCSANOW, &lineRescue.modes);
}

void RescueTerminal() {
  RescueLineTerminal();
  if (rescue.armed == 0) return;
  rescue.armed = 0;
  int flags = ::fcntl(rescue.fd, F_GETFL);
  if (flags != -1) ::fcntl(rescue.fd, F_SETFL, flags | O_NONBLOCK);
  std::size_t written = 0;
  while (written < rescue.length) {
    ssize_t n = ::write(rescue.fd, rescue.sequences.data() + written, rescue.length - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::tcsetattr(rescue.fd, TCSANOW, &rescue.modes);
  if (flags != -1) ::fcntl(rescue.fd, F_SETFL, flags);
}

[[noreturn]] void EndAsTheSignalWould(int number) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(number, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(number);
  ::_exit(128 + number);  // only if the default did not end the process
}

void ArmLastResort() {
  if (!haveTimer) return;
  itimerspec expiry{};
  expiry.it_value.tv_sec = kLastResortMs / 1000;
  expiry.it_value.tv_nsec = static_cast<long>(kLastResortMs % 1000) * 1'000'000;
  ::timer_settime(lastResortTimer, 0, &expiry, nullptr);
}

void OnEndSignal(int number, siginfo_t* info, void*) {
  int savedErrno = errno;
  if (number == kTimerSignal) {
    bool fromTimer = info != nullptr && info->si_code == SI_TIMER;
    if (fromTimer && endingSignal != 0) {
      RescueTerminal();
      EndAsTheSignalWould(endingSignal);
    }
    if (fromTimer || timerSignalIgnoredAtStart) {
      errno = savedErrno;
      return;
    }
  }
  if (endingSignal == 0) {
    endingSignal = number;
    ArmLastResort();
  }
  pendingEndSignal = number;
  Wake();
  errno = savedErrno;
}

void OnWindowChange(int) {
  int savedErrno = errno;
  Wake();
  errno = savedErrno;
}

struct sigaction* PreviousCrashAction(int number) {
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    if (kCrashSignals[i] == number) return &previousCrashActions[i];
  }
  return nullptr;
}

void OnCrashSignal(int number) {
  RescueTerminal();
  // Hand the signal to whoever had it before. The signal is blocked while
  // this handler runs, so the raise takes effect as soon as it returns; a
  // fault would also recur at the faulting instruction.
  ::sigaction(number, PreviousCrashAction(number), nullptr);
  ::raise(number);
}

bool IgnoredAtStart(int number) {
  struct sigaction current {};
  ::sigaction(number, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

// No SA_RESTART: a blocked system call comes back when the signal arrives.
void Install(int number, struct sigaction& action, struct sigaction* previous = nullptr) {
  sigemptyset(&action.sa_mask);
  ::sigaction(number, &action, previous);
}

void CatchEnd(int number) {
  if (IgnoredAtStart(number)) return;
  struct sigaction action {};
  action.sa_sigaction = OnEndSignal;
  action.sa_flags = SA_SIGINFO;
  Install(number, action);
}

void CatchCrash(int number) {
  if (IgnoredAtStart(number)) return;
  struct sigaction action {};
  action.sa_handler = OnCrashSignal;
  Install(number, action, PreviousCrashAction(number));
}

}  // namespace

void InstallSignalHandlers() {
  if (installed) return;
  if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  installed = true;

  sigevent ring{};
  ring.sigev_notify = SIGEV_SIGNAL;
  ring.sigev_signo = kTimerSignal;
  haveTimer = ::timer_create(CLOCK_MONOTONIC, &ring, &lastResortTimer) == 0;
  // The timer needs its signal even when the starting process ignored it;
  // from anyone else it then stays ignored.
  timerSignalIgnoredAtStart = IgnoredAtStart(kTimerSignal);

  for (int number : kEndSignals) {
    if (number != kTimerSignal) CatchEnd(number);
  }
  struct sigaction timerAction {};
  timerAction.sa_sigaction = OnEndSignal;
  timerAction.sa_flags = SA_SIGINFO;
  Install(kTimerSignal, timerAction);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) CatchEnd(number);
  for (int number : kCrashSignals) CatchCrash(number);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  Install(SIGPIPE, ignore);
  struct sigaction resize {};
  resize.sa_handler = OnWindowChange;
  Install(SIGWINCH, resize);
}

int SignalWakeDescriptor() {
  return wakePipe[0];
}

void DrainSignalWake() {
  if (!installed) return;
  char drain[64];
  while (::read(wakePipe[0], drain, sizeof drain) > 0) {
  }
}

bool EndSignalNoted() {
  return pendingEndSignal != 0;
}

int TakeEndSignal() {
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
