// A trace (src/platform/machine_trace.h) read back as a byte-script test of
// the fake machine: the run's start (arguments, settings, drives, time of
// day, the local keyboard), each COM port's caller bytes at the times the
// door took them and the carrier lost when it was, the sysop's keys at their
// times; and, to compare with, what the door sent each caller.
//
// Times count from the trace's start; on the fake machine they count from
// the time of day the trace began at, on its virtual clock. The rest of a
// trace (interrupts, ports, speeds) is for people to read: the replay makes
// the door do it all again.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakes/fake_machine.h"
#include "fakes/scripted_line.h"
#include "platform/machine_trace.h"

namespace quorvix::testing {

// A trace's output kept as text for the test; it can be made to fail.
struct TraceText final : TraceOutput {
  bool Append(std::string_view more) override {
    ++appends;
    if (fails) return false;
    text += more;
    return true;
  }
  std::string text;
  int appends = 0;
  bool fails = false;
};

struct TraceRun {
  struct Timed {
    std::uint64_t atMs = 0;
    std::string bytes;
  };
  struct Port {
    bool opened = false;
    std::string problem;  // why it has no line, when it has none
    std::vector<Timed> input;
    std::uint64_t carrierLostMs = ScriptedLine::kNever;
    std::string sent;  // what the line took from the door
  };

  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> settings;
  // The time of day the trace began at, in milliseconds since midnight.
  std::uint64_t startMs = 0;
  bool localKeyboard = true;
  std::vector<std::string> connectedSockets;
  std::array<Port, 4> ports{};  // COM1 first
  std::vector<Timed> keys;

  const Port& port(int com) const { return ports.at(static_cast<std::size_t>(com - 1)); }
};

// A line of the trace that is not what a trace writes.
struct BadTrace : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Every run a trace file holds, in order (a file the door appends to may
// hold several). Throws BadTrace.
std::vector<TraceRun> ReadTrace(std::string_view text);

// Sets the fake machine up to run the program as the trace's run went: its
// arguments and settings (the DOOR_DRIVE_x ones as drive mappings too), the
// clock at the start's time of day, a scripted line behind each COM port
// that had one (or the reason it had none), the caller's bytes and carrier,
// the sysop's keys and whether there was a keyboard. Gives the lines, COM1
// first (null where none is wired).
std::array<ScriptedLine*, 4> Replay(const TraceRun& run, FakeMachine& machine);

// Where the bytes a replay sent part from the recorded ones, for a failure
// message (a screen's bytes are too many to print whole).
std::string WhereTheyPart(std::string_view replayed, std::string_view recorded);

}  // namespace quorvix::testing
