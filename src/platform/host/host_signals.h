// Signals of the host process: the ones that end the door, the ones that
// mean it crashed, and the wake-up of a resized terminal.
//
// A door that is told to end (SIGTERM, SIGHUP, or SIGINT sent from outside)
// must run its exit handlers first, so that the port is drained and released
// and the terminal is put back. None of that is safe inside a signal
// handler. So the handler only notes the signal and writes one byte into a
// self-pipe. The host machine watches the pipe's reading end in every wait
// (Delay, WaitForInput, ReadKey) and asks TakeEndSignal at every wait and key
// test; when a signal is noted it ends the program through Halt(0) in the
// normal flow of control, exactly like a forced end. SIGWINCH only wakes the
// wait, so that a resized terminal is redrawn at once.
//
// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT) cannot wait for
// that. Its handler puts the terminal back directly from a copy prepared when
// the terminal was taken (the saved modes and the reset sequences), with
// async-signal-safe calls only (write, tcsetattr), and then lets the signal
// take its course: the handler that was there before (the default, or a
// sanitizer's) gets it. Exit handlers do not run after a crash.
//
// A signal the starting process set to be ignored (a door started under
// nohup, or in the background of a shell) stays ignored.
//
// This is process-wide state by nature: the handlers and the pipe exist once
// per process, kept in this module only.
#pragma once

#include <termios.h>

#include <string_view>

namespace quorvix {

// Installs the handlers and creates the pipe; later calls do nothing. Call it
// before the terminal library starts, so that it leaves these signals to us.
void InstallSignalHandlers();

// The reading end of the self-pipe, -1 before InstallSignalHandlers.
int SignalWakeDescriptor();

// The ending signal noted since the last call (0 for none); empties the pipe.
int TakeEndSignal();

// What a crash handler needs to put the terminal back. The reset sequences
// are cut at 255 bytes.
void ArmTerminalRescue(int fd, const termios& modes, std::string_view resetSequences);
void DisarmTerminalRescue();

// The same for the caller's terminal when the line is one (stdio on a pty):
// only its modes are put back.
void ArmLineTerminalRescue(int fd, const termios& modes);
void DisarmLineTerminalRescue();

}  // namespace quorvix
