// A caller on a real line to the built door, for end-to-end tests: a scratch
// BBS with known users, the door started on one of the host lines the BBS can
// hand it, and the two screens of the session: what the caller's terminal
// shows (a CallerScreen fed with every byte the door sends) and what the
// sysop's screen shows (the door's console is a pty the harness renders with
// the Emulator). Every wait waits for a condition, with a generous bound.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fakes/caller_screen.h"
#include "platform/host/door_process.h"
#include "platform/host/line_peers.h"
#include "platform/host/pty_harness.h"

namespace quorvix::testing {

// How the caller's line reaches the door.
enum class LineForm {
  kFd,            // DOOR_COM1=fd:N, a socket pair's end the door inherits as N
  kStdioSocket,   // DOOR_COM1=stdio, standard input and output a socket pair's end
  kStdioPty,      // DOOR_COM1=stdio on a pty that is the door's controlling terminal
  kTcp,           // DOOR_COM1=tcp:127.0.0.1:PORT; the harness listens and accepts
  kUnix,          // DOOR_COM1=unix:PATH; the harness listens there and accepts
  kDevice,        // DOOR_COM1=/dev/pts/N: a pty slave standing in for a serial port
  kDoor32Handle,  // no DOOR_COMn: DOOR32.SYS names the inherited socket
};
const char* NameOf(LineForm form);

// The driver keyword of quorvix.ctl.
enum class Driver { kFossil, kInternal, kDigi };
const char* NameOf(Driver driver);

enum class DropFile { kDorinfo1, kTribbs, kDoor32 };

struct Session {
  LineForm line = LineForm::kFd;
  Driver driver = Driver::kFossil;
  DropFile drop = DropFile::kDorinfo1;
  // The COM port DORINFO1.DEF names, and its speed line.
  int comPort = 1;
  std::string dorinfoSpeed = "38400 BAUD,N,8,1";
  // DOOR32.SYS's comm type; its handle is the descriptor the door inherits,
  // or -1 where it inherits none (a door on stdio).
  int door32CommType = 2;
  // The DOOR_COMn the line is set in (0: the drop file's port), and lines
  // added to quorvix.ctl.
  int lineSetting = 0;
  std::string moreConfig;
  // The line's options: a caller on a UTF-8 terminal (`,utf8`; the caller's
  // screen then decodes UTF-8), a raw telnet connection (`,telnet`).
  bool utf8 = false;
  bool telnet = false;
  // The list's screen file instead of the demo's.
  std::string screenFile;
  // No sysop's screen (DOOR_CONSOLE=none): nothing but the caller wakes the door.
  bool headless = false;
  // A folder whose files are copied into a folder of their own, which the
  // door is given as the user folder; empty: the scratch BBS's USERS.BBS.
  std::string userBase;
  // More settings for the door's environment, NAME=VALUE.
  std::vector<std::string> moreSettings;
};

// The scratch BBS's users as the list shows them, in their order. Every
// user has a downloads count of its own, so that a cell tells the page.
struct ListedUser {
  std::string alias;
  std::string location;
  int calls = 0;
  int uploads = 0;
  int downloads = 0;
};
const std::vector<ListedUser>& ListedUsers();
// The list's page that starts with user `top` (1-based) is drawn to its end:
// the last cell of row 21 holds its value, or 0 past the last user.
std::string LastCellOfPage(int top);

// The list's 17 rows and the prompt row under them.
inline const std::initializer_list<int> kListRows = {5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                     14, 15, 16, 17, 18, 19, 20, 21, 23};

// What a terminal answers to the RIP query when it speaks RIP: 14
// characters, as many as the door waits for.
inline constexpr std::string_view kRipAnswer = "RIPSCRIP015400";
inline constexpr std::string_view kRipQuery = "\x1b[!";
inline constexpr std::string_view kCarrierDropped = "Carrier Dropped, returning to BBS.";

// The end of the door as the harness saw it.
struct Ending {
  bool ended = false;  // by itself, before the guard (which kills a hanging door)
  int status = 0;      // the wait status
  std::chrono::milliseconds afterMark{0};  // from the last hang-up or signal to the end
};

class RemoteCaller {
 public:
  explicit RemoteCaller(Session session);
  ~RemoteCaller();
  RemoteCaller(const RemoteCaller&) = delete;
  RemoteCaller& operator=(const RemoteCaller&) = delete;

  // --- Waits: false when the door ended first or the guard passed ----------
  // The raw bytes the caller was sent hold `bytes`.
  bool AwaitReceived(std::string_view bytes);
  // The caller was sent at least `count` bytes.
  bool AwaitReceivedCount(std::size_t count);
  // Waits at most `limit` for the caller to have been sent more than `count`
  // bytes; gives how long that took, or nothing.
  std::optional<std::chrono::milliseconds> AwaitMoreThan(std::size_t count,
                                                         std::chrono::milliseconds limit);
  // A row of the local screen holds the code page 437 text.
  bool AwaitLocal(std::string_view text);
  // Both screens show the text at that column and row.
  bool AwaitBoth(int column, int row, std::string_view text);
  // The list's page that starts with user `top` stands drawn on both
  // screens, to its last cell.
  bool AwaitPage(int top);
  // Answers the RIP query as a RIP terminal does (the door waits no longer)
  // and waits for the list's first page.
  bool ReachTheList();
  // Both screens show the same characters in the same colours on the rows.
  bool AwaitAgreement(std::initializer_list<int> rows);
  // This caller's screen shows what the other's does on the rows.
  bool AwaitCallerLike(const RemoteCaller& other, std::initializer_list<int> rows);
  // The door sleeps in a wait with nothing to do: all the caller typed is
  // taken and all it sent is read (the caller reads on meanwhile).
  bool AwaitIdle();
  // The door sleeps in a wait for room: the caller stopped reading and at
  // least `unread` bytes wait for it.
  bool AwaitStuck(int unread);

  // --- The caller's doings --------------------------------------------------
  // Types the bytes, reading what the door sends meanwhile (unless the caller
  // stopped reading); gives up when the door ends or the guard passes.
  void Type(std::string_view bytes);
  // Sends as much of the bytes as the line takes before `budget` is over or
  // the door ends, reading meanwhile; gives how many went.
  std::size_t Flood(std::string_view bytes, std::chrono::milliseconds budget);
  // The sysop types the bytes on the door's console, as the terminal sends
  // them (`\x1bOQ` is F2).
  void SysopTypes(std::string_view bytes);
  // Answers the RIP query once it came, with the text given.
  bool AnswerRip(std::string_view answer);
  // From now on nothing is read from the line: the door's output backs up.
  void StopReading() { reading_ = false; }
  // Closes every end the caller holds; starts the clock of AwaitEnd.
  void HangUp();
  // After the door: the BBS's end of the line still reaches the caller both
  // ways (the door hung nothing up). False for a line the door opened itself.
  bool BbsKeepsTheCaller();
  // Sends the door a signal; starts the clock of AwaitEnd.
  void Signal(int signal);
  // Waits for the door's end, reading on meanwhile; kills a door that is
  // still there when the guard passes.
  Ending AwaitEnd();

  // --- Looks ------------------------------------------------------------------
  const CallerScreen& caller() const { return caller_; }
  const Emulator& local() const { return local_; }
  // The local screen's row as code page 437 bytes, trailing blanks removed.
  std::string LocalRow(int row) const;
  // The caller's row the same way, whatever its terminal's character set.
  std::string CallerRow(int row) const;
  const std::string& received() const { return received_; }
  const std::string& localOutput() const { return localOutput_; }
  const std::string& errors() const { return errors_; }
  pid_t pid() const { return pid_; }
  // Not seen to end yet.
  bool running() const { return !exited_; }
  // Bytes the caller typed that the door has not read yet from the line
  // (for lines where the harness holds the door's end too, else 0).
  int unreadByDoor() const;
  // Bytes the door sent that the caller has not read yet.
  int unreadByCaller() const;
  // Both screens as text, for failure messages.
  std::string Describe() const;

 private:
  // Reads on until `done`; `lookEveryMs` for a condition that no byte
  // brings (the door's state in /proc), else -1.
  template <typename Condition>
  bool Await(Condition done, int lookEveryMs = -1, int guardMs = kGuardMs);
  // Reads whatever has come, waiting at most `ms` for something.
  void Pump(int ms, bool wantRoom = false);
  void Start();
  void WriteBbs() const;

  Session session_;
  DemoBbs bbs_;
  std::unique_ptr<Peer> peer_;
  int consoleMaster_ = -1;
  int consoleSlave_ = -1;
  std::string consoleName_;
  pid_t pid_ = -1;
  int pidFd_ = -1;
  int errorPipe_ = -1;
  bool exited_ = false;
  int status_ = 0;
  bool reading_ = true;
  bool callerSocket_ = false;
  bool callerGone_ = false;  // nothing more to read: the caller hung up or the door's side closed
  std::chrono::steady_clock::time_point mark_;
  std::chrono::steady_clock::time_point endTime_;
  CallerScreen caller_;
  Emulator local_{25, 80};
  std::string received_;
  std::string localOutput_;
  std::string errors_;
};

// Both screens show the same characters in the same colours on the rows
// (once the local terminal's update has come).
void ExpectScreensAgree(RemoteCaller& session, std::initializer_list<int> rows);
// The caller's screen of `session` shows what `reference`'s does on the rows
// (once the bytes have come).
void ExpectCallersAgree(RemoteCaller& session, const RemoteCaller& reference,
                        std::initializer_list<int> rows);

// Runs `run` for each case, a few cases at a time on threads of their own:
// a door spends most of a session waiting (for the RIP answer, the closing
// screen), so the cases need not wait for each other.
template <typename Case, typename Run>
void InParallel(const std::vector<Case>& cases, Run run, int width = 8) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < width; ++i) {
    workers.emplace_back([&] {
      for (std::size_t k = next++; k < cases.size(); k = next++) run(cases[k]);
    });
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace quorvix::testing
