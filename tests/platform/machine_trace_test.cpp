// The trace of a run: each event one line with its time, bytes in hex and as
// text, an output that fails stopping it; and the machine's hooks: INT 14h
// with its registers in and out (no other interrupt), ports by the name of
// the register they reach, the lines through a stand-in that the machine's
// waits take for the line itself, the local keys, the facts of the start.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "fakes/scripted_line.h"
#include "fakes/trace_replay.h"
#include "platform/machine_trace.h"

namespace quorvix::testing {
namespace {

// The trace's lines, each without its time stamp (twelve columns and a blank).
std::vector<std::string> Events(const std::string& text) {
  std::vector<std::string> events;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The stamp and its blank take thirteen characters, so the event starts at index 13. Lines
    // that begin with # carry no stamp and stay whole. A stamped line shorter than that would make
    // substr throw, and a stamp wider than twelve columns would leave a digit's worth of shift in
    // the result.
    events.push_back(line.starts_with("#") ? line : line.substr(13));
  }
  return events;
}

// The span only borrows the text, so whatever is passed in must outlive the call that uses it. The
// literals and named strings in these tests do.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One row of the table: the event is run on a fresh trace, and the lines are what it must leave. A
// row can expect more than one line, as when a send is taken only in part.
struct EventCase {
  const char* what;
  std::function<void(MachineTrace&)> event;
  std::vector<std::string> lines;
};

TEST(MachineTrace, EveryEventIsALineOfItsOwn) {
  Registers in;
  in.ax = 0x0400;
  in.dx = 0x0001;
  in.flags = Registers::kCarryFlag;
  // Sixteen printable characters and then ESC [ 2 J make twenty bytes, so the dump has to break
  // after the first sixteen. The ESC on the second line must show as a dot in the text column
  // while its hex stays 1B.
  const std::string twenty = "0123456789ABCDEF\x1b[2J";
  const std::vector<EventCase> cases = {
      {"INT 14h in",
       [&](MachineTrace& t) { t.InterruptCalled(0x14, in); },
       {"int 14 in  AX=0400 BX=0000 CX=0000 DX=0001 SI=0000 DI=0000 BP=0000 DS=0000 ES=0000 "
        "FL=0001"}},
      {"INT 14h out",
       [&](MachineTrace& t) { t.InterruptAnswered(0x14, in); },
       {"int 14 out AX=0400 BX=0000 CX=0000 DX=0001 SI=0000 DI=0000 BP=0000 DS=0000 ES=0000 "
        "FL=0001"}},
      {"a hardware interrupt", [](MachineTrace& t) { t.HardwareInterrupt(0x0B); }, {"irq 0B"}},
      {"a port read",
       [](MachineTrace& t) { t.PortRead(0x3FD, "UART.LSR", 0x60); },
       {"in  03FD UART.LSR 60"}},
      {"a port written where nothing answers",
       [](MachineTrace& t) { t.PortWritten(0x300, "", 0xB8); },
       {"out 0300 - B8"}},
      {"a line", [](MachineTrace& t) { t.LineOpened(2); }, {"line COM2 open"}},
      {"no line, the reason on one line",
       [](MachineTrace& t) { t.LineMissing(1, "DOOR_COM1 is not set\nuse fd:N"); },
       {"line COM1 none DOOR_COM1 is not set use fd:N"}},
      {"sixteen bytes a line",
       [&](MachineTrace& t) { t.Received(1, Bytes(twenty)); },
       {"rx COM1 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46 |0123456789ABCDEF|",
        "rx COM1 1B 5B 32 4A |.[2J|"}},
      {"sent, all taken",
       [](MachineTrace& t) { t.Sent(3, Bytes("ab|"), 3, true); },
       {"tx COM3 61 62 7C |ab||"}},
      {"sent, some taken",
       [](MachineTrace& t) { t.Sent(1, Bytes("abc"), 1, true); },
       {"tx COM1 61 |a|", "full COM1 took 1 of 3"}},
      {"sent, none taken",
       [](MachineTrace& t) { t.Sent(1, Bytes("abc"), 0, true); },
       {"full COM1 took 0 of 3"}},
      {"sent without carrier",
       [](MachineTrace& t) { t.Sent(1, Bytes("abc"), 3, false); },
       {"drop COM1 3 without carrier"}},
      {"the carrier", [](MachineTrace& t) { t.CarrierChanged(4, false); }, {"carrier COM4 lost"}},
      {"clear to send", [](MachineTrace& t) { t.ClearToSendChanged(1, false); }, {"cts COM1 off"}},
      {"line errors", [](MachineTrace& t) { t.LineErrors(1, 0x08); }, {"errors COM1 08"}},
      {"a speed", [](MachineTrace& t) { t.SpeedSet(1, 38400); }, {"speed COM1 38400"}},
      {"a local key", [](MachineTrace& t) { t.LocalKey(0); }, {"key 00 |.|"}},
      {"a socket", [](MachineTrace& t) { t.SocketLooked("5", true); }, {"socket 5 yes"}},
      {"a fact, its control bytes shown",
       [](MachineTrace& t) { t.Fact("argument", "a\tb"); },
       {"# argument a?b"}},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.what);
    TraceText output;
    // A fresh trace and output for the row keep one event's text out of the next. The clock stands
    // still because Events cuts the stamps off anyway.
    MachineTrace trace(output, [] { return 7; });
    c.event(trace);
    // Events are gathered in the trace first; without the flush the output could still be empty
    // when it is compared.
    trace.Flush();
    EXPECT_EQ(Events(output.text), c.lines);
  }
}

TEST(MachineTrace, TheTimeCountsFromTheTraceInSecondsToTheMicrosecond) {
  // The clock starts at five seconds to show that the first reading is taken off: the first event
  // is stamped 0.000000, not 5.000000.
  std::uint64_t now = 5'000'000;
  TraceText output;
  MachineTrace trace(output, [&now] { return now; });
  trace.HardwareInterrupt(8);
  now += 1'234'567;
  trace.HardwareInterrupt(8);
  // 1,234,567 and 99,999,000,000 microseconds add up to 100,000,234,567, which is 100000.234567
  // seconds. That needs thirteen columns, so the stamp grows past its usual twelve instead of
  // losing a digit.
  now += 99'999'000'000;
  trace.HardwareInterrupt(8);
  trace.Flush();
  EXPECT_EQ(output.text,
            "    0.000000 irq 08\n"
            "    1.234567 irq 08\n"
            "100000.234567 irq 08\n");
}

TEST(MachineTrace, AnOutputThatFailsStopsTheTrace) {
  TraceText output;
  output.fails = true;
  MachineTrace trace(output, [] { return 0; });
  trace.LocalKey('a');
  // The key has only been gathered so far. The failure shows when the text is handed over, so the
  // trace can't have stopped yet.
  EXPECT_FALSE(trace.stopped());
  trace.Flush();
  EXPECT_TRUE(trace.stopped());
  trace.LocalKey('b');
  trace.Flush();
  // The count includes the attempt that failed. The second key and flush add nothing to it, since
  // a stopped trace no longer calls its output.
  EXPECT_EQ(output.appends, 1) << "nothing more is gathered";
}

// The machine's waits hand the text over, and a long stretch without one
// hands it over in blocks.
TEST(MachineTrace, TheTextLeavesAtEveryWaitAndInBlocks) {
  FakeMachine machine;
  TraceText output;
  MachineTrace trace(output, [] { return 0; });
  machine.StartTrace(trace);
  machine.PushKeys("k");
  // Counted after the trace has started, so that whatever the start itself handed over doesn't
  // matter to the comparisons below.
  const int before = output.appends;
  machine.ReadKey();
  machine.WaitForInput(10);
  EXPECT_EQ(output.appends, before + 1);
  EXPECT_TRUE(output.text.ends_with("key 6B |k|\n"));
  // A line such as "in  0300 - FF" with its stamp and line end is 27 bytes, so this makes about
  // 270,000 bytes without a wait. The bounds below, less the one append already seen, allow two to
  // five blocks for it, which leaves some freedom in the block size.
  for (int i = 0; i < 10000; ++i) machine.PortIn(0x300);
  EXPECT_GE(output.appends, before + 3);
  EXPECT_LE(output.appends, before + 6);
}

TEST(MachineTrace, OnlyInt14hIsTracedWithItsRegistersInAndOut) {
  FakeMachine machine;
  TraceText output;
  MachineTrace trace(output, [] { return 0; });
  machine.StartTrace(trace);
  // The handler changes AX so that the two lines differ: the one going in must show the caller's
  // 0400, the one coming out the handler's 1954. A trace that took both after the call would fail.
  machine.SetIntVec(0x14, [](Registers& r) { r.ax = 0x1954; });
  machine.SetIntVec(0x21, [](Registers& r) { r.ax = 0x0622; });
  Registers r;
  r.ax = 0x0400;
  machine.Intr(0x14, r);
  EXPECT_EQ(r.ax, 0x1954);
  Registers dos;
  dos.ax = 0x3000;
  machine.Intr(0x21, dos);
  EXPECT_EQ(dos.ax, 0x0622);
  machine.HardwareInterrupt(0x0C);
  trace.Flush();
  const std::vector<std::string> events = Events(output.text);
  // The facts of the start come first, so only the last three lines are compared. A line for INT
  // 21h would fall between the answer of INT 14h and the irq, and push the first expected line out
  // of this tail.
  const std::vector<std::string> tail(events.end() - 3, events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "int 14 in  AX=0400 BX=0000 CX=0000 DX=0000 SI=0000 DI=0000 BP=0000 "
                      "DS=0000 ES=0000 FL=0000",
                      "int 14 out AX=1954 BX=0000 CX=0000 DX=0000 SI=0000 DI=0000 BP=0000 "
                      "DS=0000 ES=0000 FL=0000",
                      "irq 0C"}));
  EXPECT_EQ(machine.interrupts().size(), 2u) << "the test's log still hears of both";
}

// The board's COM1 UART at 3F8h and its interrupt controllers; a port where
// nothing answers.
TEST(MachineTrace, PortsAreNamedAsTheRegisterTheyReach) {
  FakeMachine machine;
  TraceText output;
  MachineTrace trace(output, [] { return 0; });
  machine.StartTrace(trace);
  // Bit 7 of the line control register decides what 3F8h and 3F9h reach. With 83h they are the two
  // halves of the divisor; with 03h, written below, they are the data and interrupt enable
  // registers again. The name therefore depends on the chip's state at the access, not on the port
  // alone.
  machine.PortOut(0x3FB, 0x83);  // the divisor latch opens
  machine.PortOut(0x3F8, 0x03);
  machine.PortIn(0x3F9);
  machine.PortOut(0x3FB, 0x03);
  machine.PortIn(0x3F8);
  machine.PortOut(0x3F8, 'A');
  // The direction matters too: a read of 3FAh gives the interrupt identification, while a write to
  // the same port goes to the FIFO control.
  machine.PortIn(0x3FA);
  machine.PortOut(0x3FA, 0x07);
  machine.PortIn(0x3FD);
  machine.PortIn(0x3FE);
  machine.PortOut(0x3FF, 0x55);
  machine.PortOut(0x3FC, 0x0B);
  machine.PortIn(0x3F9);
  machine.PortOut(0x20, 0x0B);  // OCW3: reads give ISR
  machine.PortIn(0x20);
  machine.PortIn(0x21);
  // The choice made by OCW3 belongs to one controller. Only the first was told to give ISR, so the
  // second still answers with IRR.
  machine.PortIn(0xA0);
  machine.PortOut(0xA1, 0x9D);
  machine.PortIn(0x300);
  trace.Flush();
  std::vector<std::string> ports;
  for (const std::string& event : Events(output.text)) {
    // The blank after "in" matters: without it the lines of an interrupt, which start with "int",
    // would be taken for port reads.
    if (event.starts_with("in ") || event.starts_with("out ")) ports.push_back(event);
  }
  EXPECT_EQ(ports, (std::vector<std::string>{
                       "out 03FB UART.LCR 83", "out 03F8 UART.DLL 03", "in  03F9 UART.DLM 00",
                       "out 03FB UART.LCR 03", "in  03F8 UART.RBR 00", "out 03F8 UART.THR 41",
                       "in  03FA UART.IIR 01", "out 03FA UART.FCR 07", "in  03FD UART.LSR 60",
                       "in  03FE UART.MSR 00", "out 03FF UART.SCR 55", "out 03FC UART.MCR 0B",
                       "in  03F9 UART.IER 00", "out 0020 PIC1.CMD 0B", "in  0020 PIC1.ISR 00",
                       "in  0021 PIC1.IMR B8", "in  00A0 PIC2.IRR 00", "out 00A1 PIC2.IMR 9D",
                       "in  0300 - FF"}));
}

// A device of the test's on the bus, its ports anywhere.
struct NamedDevice final : IoDevice {
  // The value read is the offset itself, so a read shows which offset the bus passed on: port 311h
  // on a device attached at 310h gives 1.
  std::uint8_t Read(std::uint16_t offset) override { return static_cast<std::uint8_t>(offset); }
  void Write(std::uint16_t offset, std::uint8_t value) override {
    // Offset in the high byte, value in the low one: 42h written to the device's first port is
    // kept as 0042h.
    written.push_back(static_cast<std::uint16_t>(offset << 8 | value));
  }
  std::string_view RegisterName(std::uint16_t offset, bool) const override {
    return offset == 0 ? "DEV.A" : "DEV.B";
  }
  void WaitForChange(Machine&, std::uint32_t milliseconds) override {
    waits.push_back(milliseconds);
  }
  std::vector<std::uint16_t> written;
  std::vector<std::uint32_t> waits;
};

// A device put on the bus while the trace runs, past the ports looked up
// directly or among them, answers through it with its offsets, and a wait
// for it is its own.
TEST(MachineTrace, EveryPortOfTheBusIsTracedAndReachesItsDevice) {
  FakeMachine machine;
  TraceText output;
  MachineTrace trace(output, [] { return 0; });
  machine.StartTrace(trace);
  NamedDevice low, high;
  // The last port is part of the range, as the read of 311h below shows. Both devices are attached
  // after StartTrace on purpose, so the trace can't rely on what was on the bus when it began.
  ASSERT_TRUE(machine.AttachIoDevice(0x310, 0x311, &low));
  ASSERT_TRUE(machine.AttachIoDevice(0x8000, 0x8001, &high));
  EXPECT_EQ(machine.PortIn(0x311), 1);
  machine.PortOut(0x8000, 0x42);
  EXPECT_EQ(machine.PortIn(0x8001), 1);
  EXPECT_EQ(machine.PortIn(0x9000), 0xFF);
  machine.WaitForDevice(0x8001, 7);
  EXPECT_EQ(high.written, std::vector<std::uint16_t>{0x0042});
  EXPECT_EQ(high.waits, std::vector<std::uint32_t>{7});
  trace.Flush();
  std::vector<std::string> ports;
  for (const std::string& event : Events(output.text)) {
    if (event.starts_with("in ") || event.starts_with("out ")) ports.push_back(event);
  }
  EXPECT_EQ(ports, (std::vector<std::string>{"in  0311 DEV.B 01", "out 8000 DEV.A 42",
                                             "in  8001 DEV.B 01", "in  9000 - FF"}));
  // The devices are locals declared after the machine and so are destroyed before it. Detaching
  // them keeps the bus from holding pointers to objects that are gone.
  machine.DetachIoDevice(&low);
  machine.DetachIoDevice(&high);
}

// Buffers that hold output for the line they were handed, as the serial
// parts do.
struct HeldFor final : LineBuffers {
  // True only if the line took something; nothing held and a full line both give false. Just the
  // taken part is erased, so the rest goes out later in its order.
  bool HandOver() override {
    if (output.empty()) return false;
    const std::size_t taken = line->Send(Bytes(output));
    output.erase(0, taken);
    return taken > 0;
  }
  bool HoldsOutputFor(const Line& l) const override { return &l == line && !output.empty(); }
  Line* line = nullptr;
  std::string output;
};

TEST(MachineTrace, ALineIsTracedThroughAStandInThatTheWaitsTakeForTheLine) {
  FakeMachine machine;
  TraceText output;
  // The stamps follow the machine's own time, turned from milliseconds into microseconds.
  MachineTrace trace(output, [&machine] { return machine.nowMs() * 1000; });
  machine.StartTrace(trace);
  ScriptedLine& scripted = machine.WireLine(1);
  const std::uint64_t start = machine.nowMs();
  Line* handed = machine.ComLine(1);
  ASSERT_NE(handed, nullptr);
  EXPECT_NE(handed, &scripted) << "the serial parts get the stand-in";
  EXPECT_EQ(machine.ComLine(1), handed);
  EXPECT_EQ(machine.ComLine(2), nullptr);

  // Held output wakes the wait when the caller reads again, and the wait for
  // room lasts until then.
  HeldFor buffers;
  buffers.line = handed;
  machine.AddLineBuffers(&buffers);
  // Of "hello" the caller takes "he" and then nothing until 300 ms have passed. The trace shows it
  // as 2 of 5, then 0 of 3, then "llo". The wait may last 1000 ms, so ending at 300 shows that the
  // room woke it, not the limit.
  scripted.StopReadingAfter(2);
  scripted.ResumeReadingAt(start + 300);
  buffers.output = "hello";
  machine.WaitForLineRoom(*handed, 1000);
  EXPECT_EQ(machine.nowMs(), start + 300);
  EXPECT_EQ(scripted.sent, "hello");
  machine.RemoveLineBuffers(&buffers);

  scripted.PushInput("ok");
  scripted.AddErrors(kLineFraming);
  std::uint8_t in[8];
  EXPECT_EQ(handed->Receive(in), 2u);
  EXPECT_EQ(handed->TakeErrors(), kLineFraming);
  handed->SetSpeed(2400);
  EXPECT_EQ(scripted.speeds, std::vector<std::uint32_t>{2400});
  scripted.set_clearToSend(false);
  EXPECT_FALSE(handed->ClearToSend());
  scripted.DropCarrier();
  EXPECT_FALSE(handed->Carrier());
  // Without carrier the send still reports all four bytes as taken, so a sender that keeps what
  // was refused has nothing left over. The trace writes them as dropped, not as sent.
  EXPECT_EQ(handed->Send(Bytes("gone")), 4u);
  trace.Flush();
  EXPECT_EQ(Events(output.text), (std::vector<std::string>{
                                     "# time 12:00:00.00",
                                     "# keyboard yes",
                                     "line COM1 open",
                                     "line COM2 none nothing is wired behind COM2",
                                     "tx COM1 68 65 |he|",
                                     "full COM1 took 2 of 5",
                                     "full COM1 took 0 of 3",
                                     "tx COM1 6C 6C 6F |llo|",
                                     "rx COM1 6F 6B |ok|",
                                     "errors COM1 08",
                                     "speed COM1 2400",
                                     "cts COM1 off",
                                     "carrier COM1 lost",
                                     "drop COM1 4 without carrier",
                                 }));
}

TEST(MachineTrace, TheStartGivesItsFactsAndTheKeysAreTraced) {
  FakeMachine machine;
  machine.SetArguments({"C:\\BBS\\", "/L"});
  machine.SetTime(13, 45, 7);
  // The 250 ms move the clock to 13:45:07.25, which shows that the time fact is given to the
  // hundredth.
  machine.AdvanceMs(250);
  machine.set_hasLocalKeyboard(false);
  TraceText output;
  MachineTrace trace(output, [] { return 0; });
  trace.Begin("quorvix 9.9");
  machine.StartTrace(trace);
  machine.PushKeys("y");
  machine.PushExtendedKey(0x3B);
  // Two keys need three reads: an extended key comes as a zero and then its code. The code 3Bh is
  // traced like a plain byte, hence the semicolon in its text column.
  for (int i = 0; i < 3; ++i) machine.ReadKey();
  trace.Flush();
  EXPECT_EQ(Events(output.text),
            (std::vector<std::string>{"# trace of quorvix 9.9", "# argument C:\\BBS\\",
                                      "# argument /L", "# time 13:45:07.25", "# keyboard no",
                                      "key 79 |y|", "key 00 |.|", "key 3B |;|"}));
}

}  // namespace
}  // namespace quorvix::testing
