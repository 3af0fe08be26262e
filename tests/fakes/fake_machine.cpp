#include "fakes/fake_machine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace quorvix::testing {

namespace {
constexpr int kUnreadWakeLimit = 100000;
}  // namespace

int ScratchFiles::Open(const std::string& path, FileAccess access, std::uint16_t& error) {
  opens_.push_back(OpenCall{path, access});
  if (access == FileAccess::kReadWrite && readOnlyMount_) {
    error = kDosAccessDenied;  // EROFS, as the host reports it
    return -1;
  }
  int handle = posix_.Open(path, access, error);
  if (handle >= 0) openPaths_[handle] = path;
  return handle;
}

long ScratchFiles::Read(int handle, void* buffer, std::size_t size) {
  auto open = openPaths_.find(handle);
  if (readHook_ && open != openPaths_.end() && !readHook_(open->second)) return -1;
  return posix_.Read(handle, buffer, size);
}

void ScratchFiles::Close(int handle) {
  openPaths_.erase(handle);
  posix_.Close(handle);
}

namespace {
constexpr const char* kMemoryRoot = "/c";  // drive C: in the memory store
}  // namespace

FakeMachineFiles::FakeMachineFiles(FileStore store, OpenFiles::Use use)
    : openFiles_(
          store == FileStore::kMemory ? static_cast<HostFiles&>(memoryFiles_) : scratchFiles_, use),
      fakeDatabases_(store == FileStore::kMemory ? &memoryFiles_ : nullptr,
                     [use] { use("a database read"); }) {}

FakeMachine::FakeMachine(FileStore store, const BoardWiring& wiring)
    : FakeMachineFiles(store, [this](const char* what) { NoteWork(what); }),
      Machine(openFiles_, fakeDatabases_),
      store_(store) {
  board_.emplace(*this, wiring);
  AttachBoard(*board_);
  SetBlockingWaitCheck([](const std::string& problem) { throw BytesLeftWaiting(problem); });
  if (store_ == FileStore::kMemory) {
    root_ = kMemoryRoot;
    memoryFiles_.MakeFolder(kMemoryRoot);
    files().MapDrive('C', root_.string());
    return;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvix-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("no scratch folder");
  root_ = buffer.data();
  files().MapDrive('C', root_.string());
}

FakeMachine::~FakeMachine() {
  if (store_ == FileStore::kMemory) return;
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void FakeMachine::PushKeys(std::string_view keys) {
  PushKeysAt(nowMs_, keys);
}

void FakeMachine::PushKeysAt(std::uint64_t atMs, std::string_view keys) {
  for (char c : keys) keys_.push_back(ScriptedKey{atMs, static_cast<std::uint8_t>(c)});
}

void FakeMachine::PushExtendedKey(std::uint8_t scanCode) {
  keys_.push_back(ScriptedKey{nowMs_, 0});
  keys_.push_back(ScriptedKey{nowMs_, scanCode});
}

void FakeMachine::SetTime(int hour, int minute, int second) {
  nowMs_ = (static_cast<std::uint64_t>(hour) * 3600 + static_cast<std::uint64_t>(minute) * 60 +
            static_cast<std::uint64_t>(second)) *
           1000;
}

std::filesystem::path FakeMachine::WriteFile(const std::string& relativePath,
                                             std::string_view bytes) {
  std::filesystem::path path = root_ / relativePath;
  if (store_ == FileStore::kMemory) {
    memoryFiles_.Write(path.string(), bytes);
    return path;
  }
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string FakeMachine::Row(int row) const {
  std::string text(screen().RowText(row));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int FakeMachine::RunToEnd(const std::function<void()>& body) {
  ended_ = false;
  try {
    body();
  } catch (const ProgramEnded& end) {
    ended_ = false;
    if (workAfterEnd_.empty() && WhatIsSeen() != seenAtEnd_) workAfterEnd_ = "output";
    if (!workAfterEnd_.empty()) {
      throw AfterTheEnd(workAfterEnd_ +
                        " after the end of the program, while it unwound: the real run ends "
                        "inside Halt and never does it");
    }
    return end.exitCode;
  }
  return -1;
}

FakeMachine::Seen FakeMachine::WhatIsSeen() const {
  const TextScreen& shown = screen();
  Seen seen;
  seen.screenChanges = shown.changeCount();
  seen.cursorColumn = shown.cursorColumn();
  seen.cursorRow = shown.cursorRow();
  seen.cursorShape = static_cast<std::uint16_t>(shown.cursorStart() << 8 | shown.cursorEnd());
  seen.textMode = shown.textMode();
  for (const ScriptedLine* line : lines_) seen.lineSends.push_back(line->sendCalls);
  return seen;
}

bool FakeMachine::KeyPressed() {
  NoteWork("a key test");
  if (keyTestHook_) keyTestHook_();
  return !keys_.empty() && keys_.front().atMs <= nowMs_;
}

std::uint8_t FakeMachine::ReadKey() {
  NoteWork("a key read");
  if (keys_.empty()) throw ScriptExhausted("the program waits for a local key the script lacks");
  while (keys_.front().atMs > nowMs_) {
    PrepareWait();
    const std::uint64_t next = RoomForHeldOutput(keys_.front().atMs);
    CheckBeforeBlocking(next);
    PassTime(next > nowMs_ ? next : keys_.front().atMs);
    AfterWait();
  }
  std::uint8_t key = keys_.front().key;
  keys_.pop_front();
  idleMs_ = 0;
  return LocalKeyTaken(key);
}

TimeOfDay FakeMachine::GetTime() {
  return TimeOfDayAt(nowMs_);
}

// As the host's: a hang-up during the pause ends it, and the pause ends with
// an interrupt window, so that the serial parts take in what happened on the
// line meanwhile.
void FakeMachine::Delay(std::uint32_t milliseconds) {
  NoteWork("a pause");
  delays_.push_back(milliseconds);
  std::uint64_t until = nowMs_ + milliseconds;
  for (const ScriptedLine* line : lines_) {
    if (line->carrierDropMs() > nowMs_) until = std::min(until, line->carrierDropMs());
  }
  // The pause goes on while the output held for a caller who reads again leaves.
  do {
    PrepareWait();
    const std::uint64_t next = RoomForHeldOutput(until);
    CheckBeforeBlocking(next);
    PassTime(next > nowMs_ ? next : until);
    AfterWait();
  } while (nowMs_ < until);
  Relax();
}

void FakeMachine::WaitForInput(std::uint32_t milliseconds) {
  NoteWork("an idle wait");
  const bool mayBlock = PrepareWait();
  CheckBeforeBlocking(nowMs_);
  if (!mayBlock || KeyPressed()) {
    AfterWait();
    return;
  }
  if (LineInputNow()) {
    // On the host this wait would return at once again and again: a spin.
    if (++unreadWakes_ > kUnreadWakeLimit) {
      throw ScriptExhausted("the program idles while line input waits unread");
    }
    AfterWait();
    return;
  }
  std::uint64_t wait = milliseconds;
  if (idleWakeMs_ != 0 && idleWakeMs_ < wait) wait = idleWakeMs_;
  std::uint64_t until = nowMs_ + wait;
  if (!keys_.empty() && keys_.front().atMs < until) until = keys_.front().atMs;
  wakes_.erase(wakes_.begin(), wakes_.upper_bound(nowMs_));
  if (!wakes_.empty() && *wakes_.begin() < until) until = *wakes_.begin();
  until = RoomForHeldOutput(NextLineEvent(until));
  CheckBeforeBlocking(until);
  Idle(until);
  AfterWait();
  Relax();
}

// As the host's: a key that is waiting ends the wait at once.
void FakeMachine::WaitForLineRoom(Line& line, std::uint32_t milliseconds) {
  NoteWork("a wait for line room");
  ++lineRoomWaits_;
  auto wired = std::find(lines_.begin(), lines_.end(), &LineBehind(line));
  if (wired == lines_.end()) {
    // A line a test made itself knows no time of room: the wait lasts its time.
    WaitForInput(milliseconds);
    return;
  }
  PrepareWait();
  ScriptedLine& scripted = **wired;
  if (KeyPressed() || !scripted.Carrier() || scripted.RoomAtMs() <= nowMs_) {
    AfterWait();
    return;
  }
  std::uint64_t until = nowMs_ + milliseconds;
  if (!keys_.empty() && keys_.front().atMs < until) until = keys_.front().atMs;
  until = RoomForHeldOutput(std::min({until, scripted.RoomAtMs(), NextLineEvent(until)}));
  CheckBeforeBlocking(until);
  Idle(until);
  AfterWait();
  Relax();
}

std::uint64_t FakeMachine::RoomForHeldOutput(std::uint64_t until) const {
  for (const ScriptedLine* line : lines_) {
    if (line->Carrier() && OutputHeldFor(*line)) until = std::min(until, line->RoomAtMs());
  }
  return std::max(until, nowMs_);
}

// Only the fake machine knows when its lines have room or input: the check
// asks them, independently of how the wait was prepared. Output held for a
// caller who takes it now is wrong at every wait, blocking or not (the wait
// would only come back to it again and again); the rest only where the wait
// sleeps.
void FakeMachine::CheckBeforeBlocking(std::uint64_t until) const {
  if (!checksBlockingWaits()) return;
  const bool sleeps = until > nowMs_;
  std::string problem = sleeps ? HeldInputProblem() : std::string();
  auto add = [&problem](const std::string& what) {
    if (!problem.empty()) problem += "; ";
    problem += what;
  };
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const ScriptedLine& line = *lines_[i];
    if (!line.Carrier()) continue;
    const std::string name = "line " + std::to_string(i + 1);
    if (OutputHeldFor(line) && line.RoomAtMs() <= nowMs_) {
      add("output for " + name + " waits, though the caller takes it now");
    } else if (OutputHeldFor(line) && line.RoomAtMs() < until) {
      add("output for " + name + " waits, and the wait sleeps past the caller's reading again");
    }
    if (sleeps && inIdleCall() && line.MayHaveInput() && InputTakenFrom(line)) {
      add("input " + name + " holds waits, and the buffers have room for it");
    }
  }
  CheckBlockingWait(problem);
}

ScriptedLine& FakeMachine::WireLine(int n) {
  auto& slot = unwiredLines_.at(static_cast<std::size_t>(n - 1));
  slot = std::make_unique<ScriptedLine>(*this);
  return *slot;
}

std::unique_ptr<Line> FakeMachine::MakeComLine(int n, std::string& problem) {
  auto& slot = unwiredLines_[static_cast<std::size_t>(n - 1)];
  if (!slot) {
    const std::string& given = lineProblems_[static_cast<std::size_t>(n - 1)];
    if (given.empty()) return Machine::MakeComLine(n, problem);
    problem = given;
    return nullptr;
  }
  lines_.push_back(slot.get());
  return std::move(slot);
}

bool FakeMachine::LineInputNow() const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [](const ScriptedLine* line) { return line->MayHaveInput(); });
}

std::uint64_t FakeMachine::NextLineEvent(std::uint64_t until) const {
  for (const ScriptedLine* line : lines_) {
    for (std::uint64_t at : {line->NextInputMs(), line->carrierDropMs()}) {
      if (at > nowMs_ && at < until) until = at;
    }
  }
  return until;
}

void FakeMachine::PassTime(std::uint64_t until) {
  if (endingSignalMs_ <= until && !endingOnSignal()) {
    nowMs_ = std::max(endingSignalMs_, nowMs_);
    // As the host: the end waits for nothing from now on, and a program that
    // is ending already is not ended again.
    NoteEndingSignal();
    if (!halting()) Halt(0);
    return;  // the wait the end was in ends with the signal
  }
  nowMs_ = std::max(until, nowMs_);
}

void FakeMachine::Idle(std::uint64_t until) {
  const std::uint64_t from = nowMs_;
  PassTime(until);
  idleMs_ += nowMs_ - from;
  if (idleMs_ > idleLimitMs_) {
    throw ScriptExhausted("the program idles for input the script never gives");
  }
}

std::string FakeMachine::GetEnv(std::string_view name) {
  auto it = env_.find(std::string(name));
  return it == env_.end() ? std::string() : it->second;
}

// What the run leaves is kept now: the host's process ends here.
void FakeMachine::EndProcess(std::uint8_t exitCode) {
  if (ended_) {
    // Thrown while it unwinds, the end could only terminate the tests.
    std::fputs("the program ended again while it unwound after its end\n", stderr);
    std::abort();
  }
  ended_ = true;
  workAfterEnd_.clear();
  seenAtEnd_ = WhatIsSeen();
  filesOpenAtEnd_ = openFiles_.Paths();
  throw ProgramEnded{exitCode};
}

void FakeMachine::InterruptIssued(std::uint8_t number, const Registers& in) {
  NoteWork("a software interrupt");
  if (logInterrupts_) interrupts_.push_back(InterruptCall{number, in});
}

}  // namespace quorvix::testing
