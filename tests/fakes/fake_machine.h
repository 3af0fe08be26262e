// The machine of the tests: scripted keys, a virtual clock whose waits cost
// no real time, files in a scratch folder mapped as drive C: (or in memory),
// and an end of the program that returns to the test instead of ending the
// process.
//
// The end. The host ends the process inside Halt: nothing the program's
// frames would do as they unwind ever happens in a real run, nor does any
// destructor of the run or the machine run. This machine has to unwind to
// get back to the test, so at the end it keeps what the run leaves (the
// files still open, the screen, what each line was sent), and while it
// unwinds anything a test could see (a key test, a wait, output to the
// screen or to a caller, a file looked for, opened or read, an interrupt, a
// report to the sysop, a call of the recording port driver) makes RunToEnd throw
// AfterTheEnd: no test passes on cleanup the real run never does. A file that a destructor closes
// while it unwinds was still open at the end, where the end of the process closes it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_databases.h"
#include "fakes/memory_files.h"
#include "fakes/open_files.h"
#include "fakes/scripted_line.h"
#include "platform/host/posix_files.h"
#include "platform/machine.h"
#include "platform/pc/pc_board.h"

namespace quorvix::testing {

// Thrown when the program ends; carries the exit code.
struct ProgramEnded {
  std::uint8_t exitCode;
};

// Thrown by RunToEnd when the program did something after its end, while
// it unwound.
struct AfterTheEnd : std::logic_error {
  using std::logic_error::logic_error;
};

// Thrown when the program waits for input the script will never give.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Thrown when a wait is about to block while one of the door's buffers
// holds bytes that could move: output for a caller who reads, received
// bytes at an idle call. Every wait of the fake machine is checked so
// (SetBlockingWaitCheck(nullptr) turns it off).
struct BytesLeftWaiting : std::logic_error {
  explicit BytesLeftWaiting(const std::string& problem)
      : std::logic_error("a wait blocks while bytes could move: " + problem) {}
};

// The scratch folder's files: the host's own, which a test may turn into a
// read-only mount, where an open for reading and writing is refused whoever
// runs the tests (root included). Every open is logged. A read hook sees
// every read before it is made.
class ScratchFiles final : public HostFiles {
 public:
  struct OpenCall {
    std::string path;
    FileAccess access;
  };
  // Called with the host path of the file before each read of it: it may
  // change the file, as a BBS writing it meanwhile would, and answers false
  // for a read that fails (a bad sector, a network mount gone).
  using ReadHook = std::function<bool(const std::string& path)>;

  void set_readOnlyMount(bool on) { readOnlyMount_ = on; }
  void set_readHook(ReadHook hook) { readHook_ = std::move(hook); }
  const std::vector<OpenCall>& opens() const { return opens_; }

  int Open(const std::string& path, FileAccess access, std::uint16_t& error) override;
  long Read(int handle, void* buffer, std::size_t size) override;
  bool Seek(int handle, std::uint64_t position) override { return posix_.Seek(handle, position); }
  std::int64_t Size(int handle) override { return posix_.Size(handle); }
  void Close(int handle) override;
  bool Exists(const std::string& path) override { return posix_.Exists(path); }
  bool IsDirectory(const std::string& path) override { return posix_.IsDirectory(path); }
  std::vector<std::string> List(const std::string& directory) override {
    return posix_.List(directory);
  }

 private:
  PosixFiles posix_;
  bool readOnlyMount_ = false;
  std::vector<OpenCall> opens_;
  ReadHook readHook_;
  std::map<int, std::string> openPaths_;  // by handle, for the read hook
};

// Where a fake machine keeps its files: a scratch folder on the disk, or
// memory (no disk at all, for the fuzz targets; no FIFOs or modes there).
enum class FileStore : std::uint8_t { kScratchDisk, kMemory };

// The fake machine's file stores and databases, built before the machine,
// which keeps a reference to what every file call and every database read
// goes through. `use` is told of each.
struct FakeMachineFiles {
  FakeMachineFiles(FileStore store, OpenFiles::Use use);
  ScratchFiles scratchFiles_;
  MemoryFiles memoryFiles_;
  // Every file call goes through here, to the store chosen.
  OpenFiles openFiles_;
  FakeDatabases fakeDatabases_;
};

// The fake machine builds its PC board with the wiring given (the PC/AT's
// by default) and attaches it, as the program's start does.
class FakeMachine : private FakeMachineFiles, public Machine {
 public:
  explicit FakeMachine(FileStore store = FileStore::kScratchDisk,
                       const BoardWiring& wiring = kStandardComWiring);
  ~FakeMachine() override;

  // --- Script -----------------------------------------------------------
  // Keys that arrive now, or at the given virtual time (milliseconds since midnight).
  void PushKeys(std::string_view keys);
  void PushKeysAt(std::uint64_t atMs, std::string_view keys);
  void PushExtendedKey(std::uint8_t scanCode);
  std::size_t pendingKeys() const { return keys_.size(); }
  // Something other than the keyboard delivered input (a line double); resets the idle guard.
  void NoteInput() {
    idleMs_ = 0;
    unreadWakes_ = 0;
  }
  // Called at every key test (KeyPressed), before it is answered.
  void set_keyTestHook(std::function<void()> hook) { keyTestHook_ = std::move(hook); }
  // A machine without a local keyboard (a headless host).
  void set_hasLocalKeyboard(bool has) { hasLocalKeyboard_ = has; }
  // How long the program may idle without any input before the test fails.
  void set_idleLimitMs(std::uint64_t ms) { idleLimitMs_ = ms; }
  // Input from elsewhere (a line double) arrives at this virtual time: an
  // idle wait that would last past it ends then.
  void WakeAt(std::uint64_t atMs) { wakes_.insert(atMs); }
  // Every idle wait ends after at most this long, as if something woke it
  // (0: an idle wait lasts as long as it was asked to).
  void set_idleWakeMs(std::uint64_t ms) { idleWakeMs_ = ms; }
  // An ending signal comes at this virtual time: the first wait that lasts
  // until then ends the program there, as the host does (exit code 0).
  void SendEndingSignalAt(std::uint64_t atMs) { endingSignalMs_ = atMs; }
  // Wires a scripted line behind COM port n (1 to 4); call it before the
  // program first asks for that port's line. The machine owns the line.
  ScriptedLine& WireLine(int n);
  // Why COM port n (1 to 4) has no line, when no line is wired there.
  void SetComLineProblem(int n, std::string problem) {
    lineProblems_[static_cast<std::size_t>(n - 1)] = std::move(problem);
  }

  // --- Clock --------------------------------------------------------------
  void SetTime(int hour, int minute, int second);
  std::uint64_t nowMs() const { return nowMs_; }
  void AdvanceMs(std::uint64_t ms) { nowMs_ += ms; }
  const std::vector<std::uint32_t>& delays() const { return delays_; }

  // --- Environment and files ------------------------------------------------
  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  // A drop file's handle that names a connected socket the door was given.
  void AddConnectedSocket(const std::string& descriptor) { connectedSockets_.insert(descriptor); }
  // Host path of the scratch folder that drive C: maps to (in the memory
  // store, the folder there).
  const std::filesystem::path& root() const { return root_; }
  // Writes a file below the scratch folder (folders are made as needed).
  std::filesystem::path WriteFile(const std::string& relativePath, std::string_view bytes);
  // The host files behind drive C: and every other name, on the scratch disk.
  ScratchFiles& scratchFiles() { return scratchFiles_; }
  // The SQLite databases, read from the same store.
  FakeDatabases& databases() { return fakeDatabases_; }

  // --- What happened ----------------------------------------------------------
  struct InterruptCall {
    std::uint8_t number;
    Registers in;
  };
  const std::vector<InterruptCall>& interrupts() const { return interrupts_; }
  // Benchmarks turn the log off: it costs more than the calls it records.
  void set_logInterrupts(bool log) { logInterrupts_ = log; }
  int screenUpdates() const { return screenUpdates_; }
  // The lines reported to the sysop, in order.
  const std::vector<std::string>& sysopReports() const { return sysopReports_; }
  int lineRoomWaits() const { return lineRoomWaits_; }
  // How often the program gave its freed memory back; the files open at the
  // last time, and a test's look at that moment.
  int freedMemoryReleases() const { return freedMemoryReleases_; }
  const std::vector<std::string>& filesOpenAtRelease() const { return filesOpenAtRelease_; }
  void set_onFreedMemoryRelease(std::function<void()> look) { onRelease_ = std::move(look); }
  // One screen row as text, trailing blanks removed.
  std::string Row(int row) const;

  // Runs a piece of the program until it returns or ends; gives the exit
  // code, or -1. Throws AfterTheEnd when the unwinding after the end did work.
  int RunToEnd(const std::function<void()>& body);
  // The host paths of the files open at the last end, in handle order.
  const std::vector<std::string>& filesOpenAtEnd() const { return filesOpenAtEnd_; }
  // Work a test double outside the machine did (a port driver); after the
  // end it fails the run.
  void NoteWork(const char* what) {
    if (ended_ && workAfterEnd_.empty()) workAfterEnd_ = what;
  }

  // --- Machine ------------------------------------------------------------
  void ScreenUpdated() override {
    NoteWork("local output");
    ++screenUpdates_;
  }
  bool HasLocalKeyboard() const override { return hasLocalKeyboard_; }
  bool KeyPressed() override;
  std::uint8_t ReadKey() override;
  TimeOfDay GetTime() override;
  void Delay(std::uint32_t milliseconds) override;
  void WaitForInput(std::uint32_t milliseconds) override;
  void WaitForLineRoom(Line& line, std::uint32_t milliseconds) override;
  std::string GetEnv(std::string_view name) override;
  bool IsConnectedSocket(std::string_view descriptor) override {
    return connectedSockets_.contains(std::string(descriptor));
  }
  void ReleaseFreedMemory() override {
    NoteWork("a release of freed memory");
    ++freedMemoryReleases_;
    filesOpenAtRelease_ = openFiles_.Paths();
    if (onRelease_) onRelease_();
  }
  void ReportToSysop(std::string_view message) override {
    NoteWork("a report to the sysop");
    sysopReports_.emplace_back(message);
  }

 protected:
  [[noreturn]] void EndProcess(std::uint8_t exitCode) override;
  void InterruptIssued(std::uint8_t number, const Registers& in) override;
  std::unique_ptr<Line> MakeComLine(int n, std::string& problem) override;

 private:
  struct ScriptedKey {
    std::uint64_t atMs;
    std::uint8_t key;
  };

  // Whether a wired line has input now; the earliest moment after now when
  // one gets input or loses its carrier (at most `until`).
  bool LineInputNow() const;
  std::uint64_t NextLineEvent(std::uint64_t until) const;
  // Moves the clock on to `until`; an ending signal due meanwhile ends the
  // program at its time.
  void PassTime(std::uint64_t until);
  // Idle time counts towards the guard; throws when it is used up.
  void Idle(std::uint64_t until);
  // The earliest moment up to `until` when a caller reads again whose
  // output the buffers hold.
  std::uint64_t RoomForHeldOutput(std::uint64_t until) const;
  // A wait that would sleep until `until`: the check hears what could move.
  void CheckBeforeBlocking(std::uint64_t until) const;
  // What a test can see of the run besides the files; the end keeps it.
  struct Seen {
    std::uint64_t screenChanges = 0;
    int cursorColumn = 0;
    int cursorRow = 0;
    std::uint16_t cursorShape = 0;
    std::uint16_t textMode = 0;
    std::vector<int> lineSends;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  Seen WhatIsSeen() const;

  std::filesystem::path root_;
  std::deque<ScriptedKey> keys_;
  std::set<std::uint64_t> wakes_;
  std::map<std::string, std::string> env_;
  std::set<std::string> connectedSockets_;
  FileStore store_;
  std::uint64_t nowMs_ = 12ull * 3600 * 1000;
  std::uint64_t idleMs_ = 0;
  std::uint64_t idleLimitMs_ = 4ull * 3600 * 1000;
  std::uint64_t idleWakeMs_ = 0;
  std::uint64_t endingSignalMs_ = ScriptedLine::kNever;
  std::vector<std::uint32_t> delays_;
  std::vector<InterruptCall> interrupts_;
  int screenUpdates_ = 0;
  bool hasLocalKeyboard_ = true;
  std::vector<std::string> sysopReports_;
  int lineRoomWaits_ = 0;
  bool logInterrupts_ = true;
  int unreadWakes_ = 0;  // idle waits ended at once by line input nobody takes
  std::array<std::unique_ptr<ScriptedLine>, kComPorts> unwiredLines_{};
  std::array<std::string, kComPorts> lineProblems_{};
  std::vector<ScriptedLine*> lines_;
  bool ended_ = false;  // from the end until RunToEnd has it
  Seen seenAtEnd_{};
  std::string workAfterEnd_;
  std::vector<std::string> filesOpenAtEnd_;
  int freedMemoryReleases_ = 0;
  std::vector<std::string> filesOpenAtRelease_;
  std::function<void()> onRelease_;
  std::optional<PcBoard> board_;
  std::function<void()> keyTestHook_;
};

}  // namespace quorvix::testing
