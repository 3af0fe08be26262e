// Signals of the host process: every signal whose default would end the
// door, and the wake-up of a resized terminal.
//
// Ending signals: SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU (a CPU limit the BBS
// set), SIGXFSZ and the real-time signals. They are a request from outside
// to end, and the door ends the way it always does: its exit handlers run
// first, so that the port is drained and released and the terminal is put
// back, and the exit code is 0. None of that is safe inside a signal
// handler, so the handler only notes the signal and writes one byte into a
// self-pipe. The host machine watches the pipe in every wait and looks at
// the note at every wait, key test and screen update; when a signal is
// noted it ends the program through Halt(0) in the normal flow of control,
// exactly like a forced end.
//
// The handlers are installed without SA_RESTART, so a system call that
// blocks (a write to a terminal that stopped reading, an open of a FIFO)
// comes back with EINTR when a signal arrives. The host's own retry loops
// look at the note then and end through Halt; only SIGWINCH makes them try
// again.
//
// Last resort. Some calls are retried by code that is not ours: the terminal
// library writes until all is written, whatever interrupts it, so a door
// whose terminal never takes its output would never get back to the normal
// flow. The first ending signal therefore also starts a timer of
// kLastResortMs. When the program has not ended by then, the timer's signal
// puts the terminal back from the rescue copy (below) and ends the process
// as the ending signal's default action would (the exit status says "killed
// by" that signal); the exit handlers did not finish. More ending signals
// while the door ends change nothing.
//
// Crash signals: SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP
// and SIGSYS mean the program is broken (or someone asked for a core dump),
// and it cannot run its exit handlers. The handler puts the terminal back
// directly from a copy prepared when the terminal was taken (the saved modes
// and the reset sequences), with async-signal-safe calls only (fcntl, write,
// tcsetattr), and then lets the signal take its course: the handler that was
// there before (the default, or a sanitizer's) gets it. The rescue never
// blocks: the sequences are written without waiting, and what a stopped
// terminal cannot take is lost, but its modes are always put back.
//
// SIGPIPE is ignored: a write to a line whose other end is gone fails with
// EPIPE, which the door takes as a lost carrier, not as its death.
//
// A signal the starting process set to be ignored (a door started under
// nohup, or in the background of a shell) stays ignored. SIGKILL cannot be
// caught and leaves the terminal as it is. The stop signals stop the door;
// SIGTSTP is left to the terminal library, which puts the terminal back
// around the stop.
//
// This is process-wide state by nature: the handlers, the pipe and the timer
// exist once per process, kept in this module only.
#pragma once

#include <termios.h>

#include <string_view>

namespace quorvix {

// How long the normal end after an ending signal may take.
inline constexpr int kLastResortMs = 500;

// Installs the handlers, creates the pipe and the timer; later calls do
// nothing. Call it before the terminal library starts, so that it leaves
// these signals to us.
void InstallSignalHandlers();

// The reading end of the self-pipe, -1 before InstallSignalHandlers.
int SignalWakeDescriptor();
// Empties the pipe once a wait found it readable.
void DrainSignalWake();

// Whether an ending signal is noted; costs no system call.
bool EndSignalNoted();
// The ending signal noted since the last call (0 for none).
int TakeEndSignal();

// What the rescue needs to put the terminal back. The reset sequences are
// cut at 255 bytes.
void ArmTerminalRescue(int fd, const termios& modes, std::string_view resetSequences);
void DisarmTerminalRescue();

// The same for the caller's terminal when the line is one (stdio on a pty):
// only its modes are put back.
void ArmLineTerminalRescue(int fd, const termios& modes);
void DisarmLineTerminalRescue();

}  // namespace quorvix
