// A door process in a pseudo-terminal: started as the sysop would start it
// (from the terminal, in its background, or as a daemon), watched through its
// report and error pipes, and awaited; and what its terminal looks like
// afterwards.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/host/pty_harness.h"

namespace quorvix::testing {

// Only guards against a hanging door; no test depends on how fast it is.
inline constexpr auto kDoorGuard = std::chrono::seconds(20);

// The tests and the built door run under the sanitizers: a crash is theirs
// to report, and work that costs processor time takes many times longer.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

enum class Seat {
  kControllingTerminal,  // started from the sysop's terminal
  kBackground,           // in that terminal, but in the background
  kDaemon,               // no terminal at all; the pty is only named
};

struct Door {
  pid_t pid = -1;
  int reports = -1;  // descriptor 3 of the door
  int errors = -1;   // its standard error
  std::string reported;
  std::string errorText;
};

// Starts the program with the pty as its seat, the settings over the test's
// environment (TERM=xterm-256color and LC_ALL=C.UTF-8 unless given), and no
// core dumps. Standard output is the pty, or /dev/null for a daemon.
// Standard error is a pipe the harness reads, or the descriptor `errorsTo`
// (then `errors` is -1).
Door StartDoor(Pty& pty, const std::string& program, const std::vector<std::string>& settings,
               Seat seat, const std::vector<std::string>& arguments = {}, int errorsTo = -1);

// Waits until the door has reported the text; false when it ended first.
bool AwaitReport(Door& door, const std::string& text);
// Waits until the door has written the text to standard error; false when it ended first.
bool AwaitError(Door& door, const std::string& text);
// Waits until the terminal has been sent the text; false when the door ended first.
bool AwaitOutput(Pty& pty, Door& door, const std::string& text);
// The process id in the door's "ready" report.
pid_t ReportedPid(const Door& door);
// Waits for the end, kills a door that hangs, and collects what is left of
// the reports and errors; gives the wait status.
int AwaitEnd(Door& door);
bool EndedWith(int status, int code);
bool KilledBy(int status, int signal);

// The system call the process sleeps in, or -1 while it runs or is gone.
long SleepingSystemCall(pid_t pid);
// Waits until the process sleeps in the given system call (any, for -1).
bool AwaitSleepIn(pid_t pid, long systemCall);

bool SameModes(const termios& a, const termios& b);
// The terminal after the door: as before it started (modes, normal screen,
// cursor shown, attributes, keypad mode), judged from all it was sent: what
// the test took already (`earlier`) and the rest. Gives all of it in
// `output`, for further looks.
void ExpectTerminalRestored(Pty& pty, const termios& before, std::string* output = nullptr,
                            const std::string& earlier = {});

// A demo BBS in a fresh folder, removed at the end: its settings and
// arguments start the door on it for a local log-on.
class DemoBbs {
 public:
  DemoBbs();
  ~DemoBbs();
  DemoBbs(const DemoBbs&) = delete;
  DemoBbs& operator=(const DemoBbs&) = delete;

  const std::string& folder() const { return folder_; }
  std::vector<std::string> Settings(std::vector<std::string> more = {}) const;
  std::vector<std::string> Arguments() const { return {folder_ + "/", folder_ + "/"}; }
  // Replaces the door configuration.
  void Configure(const std::string& lines) const;

 private:
  std::string folder_;
};

}  // namespace quorvix::testing
