// The built door as a sysop runs it, for the benchmarks that measure the
// whole program: a BBS folder with 698 users, and the door started on it,
// either for a caller on a socket pair (DOOR_COM1=fd:N, no local screen) or
// for a local log-on in a pseudo-terminal of its own.
//
// The program is QUORVIX_BINARY (the environment variable, else the door
// this benchmark was built with).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"

namespace quorvix::bench {

enum class DoorDriver { kFossil, kInternal, kDigi };
const char* NameOf(DoorDriver driver);

// The user base a BBS folder holds: USERS.BBS, or another BBS package's.
enum class BenchBase {
  kRemoteAccess,
  kSynchronetTab,
  kSynchronetDat,
  kMystic,
  kEnigma,
  kWwiv,
  kMaximusDos,
  kMaximusUnix,
  kRenegade,
};
inline constexpr int kBenchBases = 9;
const char* NameOf(BenchBase base);

// A BBS folder: the demo BBS's text lines and background screen, 698 users,
// and a configuration for a DORINFO1.DEF session on COM1 through the driver
// (or a local log-on).
class BenchBbs {
 public:
  BenchBbs(DoorDriver driver, bool local);
  // The same with a base of that many records in a folder of its own, which
  // the door is given as its user folder. A USERS.BBS keeps two of them
  // deleted, so that no more than the 698 users it can list are listed.
  BenchBbs(DoorDriver driver, bool local, BenchBase base, std::size_t records);
  const std::string& folder() const { return folder_; }
  std::vector<std::string> Arguments() const;
  std::vector<std::string> Settings() const;

 private:
  ScratchFolder scratch_;
  std::string folder_;
  std::string userFolder_;
};

// The program the built-door benchmarks start.
std::string DoorProgram();
// The minimal C program that waits in poll for its caller (bench/poll_reference.c).
std::string PollReferenceProgram();

class RunningDoor {
 public:
  // A remote caller on a socket pair; the console is headless. Another
  // program can be started the same way in the door's place.
  static RunningDoor Remote(const BenchBbs& bbs, const std::string& program = DoorProgram());
  // A local log-on in a pseudo-terminal (the sysop's console); the caller
  // side is the terminal side of the pty.
  static RunningDoor Local(const BenchBbs& bbs);

  RunningDoor(RunningDoor&& other) noexcept;
  RunningDoor& operator=(RunningDoor&&) = delete;
  ~RunningDoor();

  pid_t pid() const { return pid_; }
  int caller() const { return caller_; }
  bool running() const { return pid_ > 0; }

  // Reads what arrives until nothing came for `quietMs` (giving up after
  // the guard), answering the RIP query at once with 14 bytes that are no
  // RIP answer (so that the door's RIP wait ends) and the local log-on's
  // name prompt with Enter. `atLastByte` gets the door's figures as they
  // were when the last byte arrived.
  std::string ReadUntilQuiet(int quietMs, ProcessFigures* atLastByte = nullptr);
  // Reads what has arrived, without waiting, answering as above; gives
  // how many bytes came.
  std::size_t ReadAvailable();
  // Reads exactly `count` bytes; the times of the first and the last.
  bool ReadCount(std::size_t count, Clock::time_point& first, Clock::time_point& last);
  void Send(std::string_view bytes);
  // Closes the caller's end; gives the time until the door has ended, in
  // ms, and its wait status.
  double HangUpAndAwaitEnd(int& status);
  // Ends a door that still runs.
  void Stop();

 private:
  RunningDoor() = default;
  void Answer(std::string_view arrived);

  pid_t pid_ = -1;
  int caller_ = -1;
  int ptySlave_ = -1;
  bool ripAnswered_ = false;
  bool nameAnswered_ = false;
  std::string seen_;  // the last bytes, for the prompts
};

}  // namespace quorvix::bench
