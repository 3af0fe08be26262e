// The machine of a real run: the host's clock, files, environment and
// arguments, and the sysop's terminal as local screen and keyboard.
//
// Settings (environment variables):
//   DOOR_DRIVE_A .. DOOR_DRIVE_Z  host folder of a DOS drive (C: defaults to /)
//   DOOR_CONSOLE                  the sysop's console (OpenSysopConsole, host_console.h)
//   DOOR_COM1 .. DOOR_COM4        the line behind each COM port (OpenHostLine, host_line.h)
//   DOOR_TRACE                    the trace file (OpenTraceFile, trace_file.h; TraceTo)
//
// Drawing. Output only marks the local screen as changed; it is drawn when
// the output pauses, so that a burst of output is one terminal update: at
// every wait (ReadKey, WaitForInput, Delay), at a key test when the change
// is older than one frame, and during a long stream of output once a frame.
// Output followed by a long computation with no wait shows after it.
//
// The caller's lines. MakeComLine opens what DOOR_COMn names (host_line.h).
// Every wait watches the open lines' descriptors with the console and the
// signal pipe: POLLIN always, POLLOUT too in WaitForLineRoom. A poll result
// marks a line readable (MayHaveInput) or hung up (carrier lost); no wait
// wakes up to count passes. SIGHUP while a line is open is the BBS hanging up
// the caller: the lines lose their carrier and the door ends its own way. A
// pause (Delay) ends when a line loses its carrier during it. At the end the
// lines send what they still hold and put back what they changed.
//
// Key tests. KeyPressed looks at the console at most once a millisecond, and
// at once after a wait saw the console readable or a key was read: a
// displayed file tests for a key between every two characters, which must
// not cost a read() each. Key tests and drawing moments read the clock (no
// system call) every 64th time and after every wait.
//
// Ending signals (host_signals.h lists them) end the door with exit code 0
// through Halt, so the exit handlers run first (host_signals.h explains why
// the handler only takes note). Every wait also watches the signals' wake-up
// pipe, so a waiting door reacts at once; a key test and a screen update look
// at the note too, without a system call, so a door busy with output ends as
// soon. A file call that an ending signal cuts short ends the door there,
// and so does a connection to the caller's line (tcp:, unix:) it cuts short.
// Another ending signal while the door ends, by a signal or another way, is
// ignored, so the exit handlers finish; the last resort of host_signals.h
// ends the process when they do not finish in time.
//
// Reports to the sysop (the start-up errors, a session made local, a lost
// carrier). Without a local screen (headless) the host writes each to
// standard error as well, as "quorvix: " and the message, never waiting
// for a reader (standard_error.h).
//
// The end. Once Halt has run the exit handlers, EndProcess sends what the
// lines still hold and puts them back, draws the local screen a last time,
// leaves the console with its non-empty rows readable in the terminal
// (HostConsole::Leave) and ends the process with std::exit. Nothing unwinds:
// no destructor of the door's frames, of the run or of this machine runs, so
// whatever must be left behind is done by the exit handlers or here. The
// destructor does the same for a machine that never ends the program (tests).
#pragma once

#include <poll.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_console.h"
#include "platform/host/host_line.h"
#include "platform/host/posix_files.h"
#include "platform/host/sqlite_databases.h"
#include "platform/host/trace_file.h"
#include "platform/machine.h"

namespace quorvix {

// The host's files and databases, built before the machine, which keeps a
// reference to them.
struct HostMachineFiles {
  PosixFiles posixFiles_;
  SqliteDatabases sqlite_;
};

class HostMachine final : private HostMachineFiles, public Machine {
 public:
  HostMachine(std::vector<std::string> arguments, std::unique_ptr<HostConsole> console);
  ~HostMachine() override;

  void ScreenUpdated() override;
  bool HasLocalKeyboard() const override;
  bool KeyPressed() override;
  void KeyTestsSkipped(std::size_t count) override;
  std::uint8_t ReadKey() override;
  TimeOfDay GetTime() override;
  void Delay(std::uint32_t milliseconds) override;
  void WaitForInput(std::uint32_t milliseconds) override;
  void WaitForLineRoom(Line& line, std::uint32_t milliseconds) override;
  std::string GetEnv(std::string_view name) override;
  void ReportToSysop(std::string_view message) override;
  bool IsConnectedSocket(std::string_view descriptor) override;
  void ReleaseFreedMemory() override;

  HostConsole& console() { return *console_; }

  // Traces the run into the file (none: no trace), beginning with the
  // program's name and version, the settings the door reads (RA and the
  // DOOR_ ones, the terminal's type and character set) and the facts of the
  // start. The file is written at every wait and at the end; a write that
  // fails stops the trace, and the end says so on standard error.
  void TraceTo(std::unique_ptr<TraceFile> file, std::string_view program);

  // Draws the local screen now.
  void Render();

 protected:
  [[noreturn]] void EndProcess(std::uint8_t exitCode) override;
  std::unique_ptr<Line> MakeComLine(int n, std::string& problem) override;

 private:
  void EndOnSignal();
  // Blocks until the console (when not -1) or the signal pipe is readable, a
  // line has input or hangs up (or has room, for `roomFor`), or the time is over.
  void Wait(int consoleFd, const Line* roomFor, int milliseconds);
  // For a test's check of a wait about to block: what could move meanwhile,
  // or nothing.
  std::string WhatCouldMove(std::size_t firstLineEntry,
                            const std::array<int, kComPorts>& entries) const;
  // How many open lines still have their carrier.
  int CarriersHeld() const;
  void FinishLines();
  // The monotonic clock, read afresh only every so often (host_machine.cpp).
  std::int64_t RecentNs();
  // Out of line, like LookForKey, so that a key test or a drawing moment
  // with nothing due keeps few registers.
  [[gnu::noinline]] std::int64_t ReadClock();
  // A pending drawing is older than a frame.
  bool FrameDue(std::int64_t now) const;
  // The key test once something may be due: a frame, a look at the console.
  [[gnu::noinline]] bool LookForKey(std::int64_t now);

  std::unique_ptr<HostConsole> console_;
  // The lines MakeComLine made; the machine owns them.
  std::vector<HostLine*> lines_;
  std::vector<pollfd> waitFds_;
  bool drawPending_ = false;
  std::int64_t pendingSinceNs_ = 0;
  // The console is looked at for a key no sooner than this, unless a key is known.
  std::int64_t nextKeyLookNs_ = 0;
  bool keyKnown_ = false;
  std::int64_t recentNs_ = 0;
  std::uint32_t clockUses_ = 0xFFFF;  // the first use reads the clock
  std::unique_ptr<TraceFile> traceFile_;
  std::unique_ptr<MachineTrace> traceRecord_;
};

}  // namespace quorvix
