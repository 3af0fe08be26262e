// A trace read back as a byte script: a session of the whole program on the
// fake machine, traced, replays on a fresh one to the same bytes for the
// caller through each driver (a chat with keys of both sides, a hang-up);
// the reader keeps the trace's order on the millisecond clock, takes a file
// of several runs, and refuses lines a trace never holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "fakes/trace_replay.h"
#include "lister/bbs_fixture.h"
#include "platform/machine_trace.h"
#include "run.h"

namespace quorvix::testing {
namespace {

// Counted from the session's start. CallerTypesAt and SysopKeyAt take it as it is, while calls
// made directly on the machine or the line need r.start added.
constexpr std::uint64_t kListUpMs = 5000;

// One session to record. The script only schedules keys and line events in advance, and they take
// effect while the door runs.
struct ScriptCase {
  const char* name;
  std::function<void(RemoteBbs&)> script;
  // Without this check a session that went nowhere would pass, since two runs that both show
  // nothing also agree.
  const char* callerSees;  // so that the session did what it says
};

const ScriptCase kScripts[] = {
    {"a page on, a chat, ESC and its extra key",
     [](RemoteBbs& r) {
       // Both sides type in turn on one clock: the caller at 5000, the sysop's F2 at 5500 and
       // "Hej" at 5700, the caller again at 5900. A replay that mixed up the two sources of keys
       // would change the order or the colours of the chat.
       r.CallerTypesAt(kListUpMs, "y");
       r.SysopKeyAt(kListUpMs + 500, 0x3C);  // F2
       r.bbs.machine.PushKeysAt(r.start + kListUpMs + 700, "Hej");
       r.CallerTypesAt(kListUpMs + 900, "hallo\x1b");
       r.CallerTypesAt(kListUpMs + 1500, "\x1b");
       // Leaving the list takes ESC and one more key. Here the two arrive 200 ms apart, so the
       // replay has to keep the gap between them too.
       r.CallerTypesAt(kListUpMs + 1700, "x");
     },
     "\x1b[1;36mHej\x1b[33mhallo"},
    {"a search, then a hang-up",
     [](RemoteBbs& r) {
       // The caller types "Handle 1" only, so the "Handle 10" looked for in the output cannot be a
       // mere echo of the keys.
       r.CallerTypesAt(kListUpMs, "shHandle 1");
       r.CallerTypesAt(kListUpMs + 400, "\r");
       // The carrier drops 800 ms after the Return. The door must still end with exit code 0, in
       // the recording and in the replay.
       r.line.DropCarrierAt(r.start + kListUpMs + 1200);
     },
     "Handle 10"},
};

// The name for messages and the configuration line that picks the driver. An empty line leaves the
// internal UART.
const std::pair<const char*, const char*> kDrivers[] = {
    {"FOSSIL", "FOSSIL\r\n"}, {"DigiBoard", "DIGI\r\n"}, {"internal UART", ""}};

TEST(TraceReplay, ATracedSessionReplaysToTheSameBytesThroughEachDriver) {
  for (const auto& [driverName, driverLine] : kDrivers) {
    for (const ScriptCase& c : kScripts) {
      SCOPED_TRACE(std::string(driverName) + ", " + c.name);
      RemoteBbs recorded(driverLine);
      TraceText output;
      // The trace wants microseconds and the fake machine counts milliseconds, hence the factor
      // 1000. The clock refers to the recorded session and the trace writes into output, so both
      // are declared before the trace and outlive it.
      MachineTrace trace(output, [&recorded] { return recorded.bbs.machine.nowMs() * 1000; });
      // Begin comes before the machine starts tracing, as the reader refuses events that stand
      // before the start of a run.
      trace.Begin("the fake machine");
      recorded.bbs.machine.StartTrace(trace);
      c.script(recorded);
      ASSERT_EQ(recorded.bbs.Run(), 0);
      ASSERT_NE(recorded.line.sent.find(c.callerSees), std::string::npos);
      // The text is read just below, so anything the trace still holds back has to be written out
      // first.
      trace.Flush();

      const std::vector<TraceRun> runs = ReadTrace(output.text);
      ASSERT_EQ(runs.size(), 1u);
      // Ports are numbered from 1 here, but the array that Replay returns counts from 0: port(2)
      // and lines[1] are the same line.
      EXPECT_EQ(runs[0].port(2).sent, recorded.line.sent);

      // The fresh program gets the same configuration and drop file but no script. Whatever the
      // caller or the sysop does in the replay comes from the trace alone.
      Bbs replay(std::string("BBSTYPE DORINFO1\r\n") + driverLine);
      replay.machine.WriteFile("DORINFO1.DEF", DosLines(TypicalDorinfo()));
      const std::array<ScriptedLine*, 4> lines = Replay(runs[0], replay.machine);
      ASSERT_NE(lines[1], nullptr);
      EXPECT_EQ(lines[0], nullptr);
      ASSERT_EQ(replay.Run(), 0);
      // Compared inside EXPECT_TRUE, so a failure prints what WhereTheyPart finds instead of two
      // whole sessions.
      EXPECT_TRUE(lines[1]->sent == recorded.line.sent)
          << WhereTheyPart(lines[1]->sent, recorded.line.sent);
      // The local screen is drawn separately from the bytes on the line, so one of its rows is
      // compared as well.
      EXPECT_EQ(replay.machine.Row(20), recorded.bbs.machine.Row(20));
    }
  }
}

// Written as the trace writes it.
const char kTwoRuns[] =
    "# trace of quorvix 0.1\n"
    "# argument C:\\BBS\\\n"
    "# argument /P with blanks\n"
    "# setting RA=C:\\RA\n"
    "# setting DOOR_DRIVE_D=/srv/d\n"
    "# time 13:45:07.25\n"
    "# keyboard no\n"
    "    0.000100 line COM1 none DOOR_COM1 is not set; use fd:N\n"
    "    0.000200 line COM2 open\n"
    "    0.000300 int 14 in  AX=0400 BX=0000 CX=0000 DX=0001 SI=0000 DI=0000 BP=0000 DS=0000 "
    "ES=0000 FL=0000\n"
    "    0.000400 out 02FB UART.LCR 83\n"
    "    0.000500 tx COM2 1B 5B 21 |.[!|\n"
    "    0.000700 rx COM2 52 49 |RI|\n"
    "    0.000900 rx COM2 50 7C |P||\n"
    "    0.001200 full COM2 took 3 of 9\n"
    "    0.002000 key 00 |.|\n"
    "    0.002000 key 3C |<|\n"
    "    0.002000 rx COM2 20 |.|\n"
    "    1.250000 carrier COM2 lost\n"
    "    2.000000 socket 5 yes\n"
    "# trace of quorvix 0.1\n"
    "# time 00:00:01.00\n"
    "    0.000000 rx COM4 41 |A|\n";

TEST(TraceReplay, TheReaderTakesEveryRunOfAFileAndKeepsItsOrder) {
  // Each "# trace of" line begins a new run. The int, out and full lines must be accepted in
  // between, though none of the checks below reads them back.
  const std::vector<TraceRun> runs = ReadTrace(kTwoRuns);
  ASSERT_EQ(runs.size(), 2u);
  const TraceRun& first = runs[0];
  EXPECT_EQ(first.program, "quorvix 0.1");
  EXPECT_EQ(first.arguments, (std::vector<std::string>{"C:\\BBS\\", "/P with blanks"}));
  ASSERT_EQ(first.settings.size(), 2u);
  EXPECT_EQ(first.settings[1], (std::pair<std::string, std::string>{"DOOR_DRIVE_D", "/srv/d"}));
  // 13:45:07.25 is 49507 seconds and 25 hundredths after midnight, so 49,507,250 ms.
  EXPECT_EQ(first.startMs, ((13 * 60 + 45) * 60 + 7) * 1000u + 250);
  EXPECT_FALSE(first.localKeyboard);
  // Everything behind "none" is the reason, with its semicolon and blanks, and the port counts as
  // not opened.
  EXPECT_EQ(first.port(1).problem, "DOOR_COM1 is not set; use fd:N");
  EXPECT_FALSE(first.port(1).opened);
  EXPECT_TRUE(first.port(2).opened);
  EXPECT_EQ(first.port(2).sent, "\x1b[!");
  // The answer to what the door sent comes a millisecond after it; the
  // sysop's key after the caller's bytes, and the caller's next byte after
  // the key, each a millisecond on; the carrier after all of them.
  ASSERT_EQ(first.port(2).input.size(), 2u);
  EXPECT_EQ(first.port(2).input[0].atMs, 1u);
  // Two rx lines, "RI" and "P|", fall into the same millisecond and are joined into one input. The
  // bar that is data must not be taken for the end of the text column.
  EXPECT_EQ(first.port(2).input[0].bytes, "RIP|");
  EXPECT_EQ(first.port(2).input[1].atMs, 3u);
  EXPECT_EQ(first.port(2).input[1].bytes, " ");
  ASSERT_EQ(first.keys.size(), 1u);
  EXPECT_EQ(first.keys[0].atMs, 2u);
  // The two key lines make one entry, the 0 and scan code of F2. The length has to be given
  // because a plain literal would end at the NUL.
  EXPECT_EQ(first.keys[0].bytes, std::string("\0\x3C", 2));
  EXPECT_EQ(first.port(2).carrierLostMs, 1250u);
  EXPECT_EQ(first.connectedSockets, std::vector<std::string>{"5"});
  EXPECT_EQ(runs[1].startMs, 1000u);
  // The line is stamped 0.000000, yet its byte comes at 1: input is placed after the moment of the
  // start, not on it.
  EXPECT_EQ(runs[1].port(4).input.at(0).atMs, 1u);
  EXPECT_TRUE(runs[1].arguments.empty());
}

TEST(TraceReplay, AReplaySetsTheMachineUpAsTheRunStarted) {
  const std::vector<TraceRun> runs = ReadTrace(kTwoRuns);
  FakeMachine machine;
  machine.WriteFile("d/file.txt", "x");
  TraceRun run = runs[0];
  // The setting points drive E at the folder made above, so the Resolve call below succeeds only
  // if the run's settings reach the file layer. It has to be added before Replay, which applies
  // them.
  run.settings.emplace_back("DOOR_DRIVE_E", machine.root().string() + "/d");
  const std::array<ScriptedLine*, 4> lines = Replay(run, machine);
  // Parameters count from 1, and an argument that contains blanks must stay a single one.
  EXPECT_EQ(machine.ParamStr(2), "/P with blanks");
  EXPECT_EQ(machine.GetEnv("RA"), "C:\\RA");
  std::uint16_t error = 0;
  EXPECT_EQ(machine.files().Resolve("E:\\file.txt", error),
            machine.root().string() + "/d/file.txt");
  EXPECT_EQ(machine.nowMs(), ((13 * 60 + 45) * 60 + 7) * 1000u + 250);
  EXPECT_FALSE(machine.HasLocalKeyboard());
  EXPECT_TRUE(machine.IsConnectedSocket("5"));
  EXPECT_EQ(machine.ComLine(1), nullptr);
  EXPECT_EQ(machine.ComLineProblem(1), "DOOR_COM1 is not set; use fd:N");
  ASSERT_NE(lines[1], nullptr);
  EXPECT_EQ(machine.ComLine(2), lines[1]);
  // Times in a run count from its start, and Replay shifts them onto the machine's clock: input at
  // 1 and the carrier loss at 1250 become now + 1 and now + 1250.
  EXPECT_EQ(lines[1]->NextInputMs(), machine.nowMs() + 1);
  EXPECT_EQ(lines[1]->carrierDropMs(), machine.nowMs() + 1250);
  // Both bytes of the F2 key are counted, although they fall due only 2 ms after the start.
  EXPECT_EQ(machine.pendingKeys(), 2u);
}

TEST(TraceReplay, LinesATraceNeverHoldsAreRefused) {
  const std::string start = "# trace of quorvix\n";
  // Each text breaks one rule, such as an unknown word, four decimals instead of six, a fifth
  // port, a digit that is not hexadecimal, or two bytes beside a text column of one. All but the
  // first begin a proper run, so the refusal is due to the broken line.
  const std::vector<std::string> bad = {
      "    0.000100 rx COM1 41 |A|\n",  // no run begun
      start + "# colour blue\n",
      start + "# time noon\n",
      start + "# setting RA\n",
      start + "    0.000100 beep\n",
      start + "    0.0001 rx COM1 41 |A|\n",
      start + "    0.000100 rx COM5 41 |A|\n",
      start + "    0.000100 rx COM1 4G |A|\n",
      start + "    0.000100 rx COM1 41 42 |A|\n",
      start + "    0.000100 rx COM1 41\n",
      start + "    0.000100 key |A|\n",
      start + "    0.000100 line COM1 shut\n",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ReadTrace(text), BadTrace);
  }
}

}  // namespace
}  // namespace quorvix::testing
