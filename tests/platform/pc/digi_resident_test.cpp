#include "platform/pc/digi_resident.h"

#include <gtest/gtest.h>

#include <string>

#include "serial/digi_fixture.h"

namespace quorvix::testing {
namespace {

constexpr std::uint16_t kCom2 = 1;  // board port 1 is COM2

Registers Call(DigiFixture& f, std::uint16_t ax, std::uint16_t dx = kCom2, std::uint16_t bx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.dx = dx;
  f.machine.Intr(0x14, r);
  return r;
}

// A fixture with COM2 opened.
struct OpenPort : DigiFixture {
  OpenPort() { EXPECT_EQ(Call(*this, 0x0C00).ah(), 0); }
  void Send(std::string_view bytes) {
    for (char c : bytes)
      Call(*this, static_cast<std::uint16_t>(0x0100 | static_cast<std::uint8_t>(c)));
  }
  // A wait of the machine, which starts with the line flush.
  void Wait() { machine.WaitForInput(0); }
};

TEST(DigiResident, OutputIsGatheredAndHandedOverInBlocks) {
  OpenPort f;
  const std::string text(100, 'a');
  for (char c : text) {
    Registers r = Call(f, static_cast<std::uint16_t>(0x0100 | static_cast<std::uint8_t>(c)));
    EXPECT_EQ(r.ah() & 0x20, 0x20);  // ready for the next byte
  }
  EXPECT_TRUE(f.line.handedOver.empty());  // no system call per byte
  EXPECT_EQ(Call(f, 0x0300).ah() & 0x40, 0);
  f.Wait();
  EXPECT_EQ(f.line.handedOver, (std::vector<std::size_t>{100}));
  EXPECT_EQ(f.line.sent, text);
  EXPECT_EQ(Call(f, 0x0300).ah() & 0x60, 0x60);  // room, and everything handed over

  // A full buffer goes at once, in one block.
  f.line.handedOver.clear();
  f.Send(std::string(DigiResident::kTransmitSize, 'b'));
  EXPECT_EQ(f.line.handedOver, (std::vector<std::size_t>{DigiResident::kTransmitSize}));
}

TEST(DigiResident, ReadyToSendFollowsTheRoomTowardsTheCaller) {
  OpenPort f;
  f.line.readsFromMs = DigiTestLine::kNever;
  f.Send(std::string(DigiResident::kTransmitSize - 1, 'x'));
  Registers last = Call(f, 0x0178);
  EXPECT_EQ(last.ah() & 0x20, 0);  // the buffer is full and the caller takes nothing
  // A byte sent all the same is not taken.
  Registers extra = Call(f, 0x0179);
  EXPECT_EQ(extra.ah() & 0xA0, 0x80);
  EXPECT_EQ(f.machine.roomWaits, 0);

  // A status call waits for room once, at most a tenth of a second.
  const std::uint64_t start = f.machine.nowMs();
  Registers status = Call(f, 0x0300);
  EXPECT_EQ(status.ah() & 0x20, 0);
  EXPECT_EQ(status.al() & 0x80, 0x80);
  EXPECT_EQ(f.machine.roomWaits, 1);
  EXPECT_EQ(f.machine.nowMs() - start, DigiResident::kRoomWaitMs);

  // The caller reads again: the next status call finds room.
  f.line.readsFromMs = 0;
  EXPECT_EQ(Call(f, 0x0300).ah() & 0x20, 0x20);
  EXPECT_EQ(f.line.sent, std::string(DigiResident::kTransmitSize - 1, 'x') + "x");
  EXPECT_EQ(f.machine.roomWaits, 1);

  // With room to spare a status call never waits.
  for (int i = 0; i < 10; ++i) Call(f, 0x0300);
  EXPECT_EQ(f.machine.roomWaits, 1);
}

TEST(DigiResident, AHangUpEmptiesAFullBufferWithoutWaiting) {
  OpenPort f;
  f.line.readsFromMs = DigiTestLine::kNever;
  f.Send(std::string(DigiResident::kTransmitSize, 'x'));
  f.line.hangsUpAtMs = f.machine.nowMs();
  Registers status = Call(f, 0x0300);
  EXPECT_EQ(status.al() & 0x80, 0);
  EXPECT_EQ(status.ah() & 0x60, 0x60);  // the line dropped what it was given
  EXPECT_EQ(f.machine.roomWaits, 0);
}

TEST(DigiResident, InputIsTakenInBlocksOnlyWhenAWaitSawSome) {
  OpenPort f;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Call(f, 0x0300).ah() & 0x01, 0);
  EXPECT_EQ(f.line.receives, 0);

  std::string input;
  for (int i = 0; i < 300; ++i) input.push_back(static_cast<char>(i));
  f.line.PushInput(input);
  EXPECT_EQ(Call(f, 0x0300).ah() & 0x01, 0x01);
  std::string got;
  for (std::size_t i = 0; i < input.size(); ++i) {
    Registers r = Call(f, 0x0200);
    EXPECT_EQ(r.ah(), 0);
    got.push_back(static_cast<char>(r.al()));
  }
  EXPECT_EQ(got, input);
  EXPECT_EQ(f.line.receives, 1);

  // Nothing left: a time-out, without asking the line.
  Registers empty = Call(f, 0x0200);
  EXPECT_EQ(empty.ah(), 0x80);
  EXPECT_EQ(empty.al(), 0);
  EXPECT_EQ(f.line.receives, 1);
}

TEST(DigiResident, ALineErrorGoesOnTheLastByteOfItsBlock) {
  for (std::uint8_t error : {kLineOverrun, kLineParity, kLineFraming, kLineBreak}) {
    SCOPED_TRACE(static_cast<int>(error));
    OpenPort f;
    f.line.PushInput("abc", error);
    f.line.PushInput("d");
    std::vector<std::uint8_t> errors;
    std::string got;
    while ((Call(f, 0x0300).ah() & 0x01) != 0) {
      Registers r = Call(f, 0x0200);
      got.push_back(static_cast<char>(r.al()));
      errors.push_back(r.ah());
    }
    EXPECT_EQ(got, "abcd");
    EXPECT_EQ(errors, (std::vector<std::uint8_t>{0, 0, error, 0}));
  }
}

TEST(DigiResident, AnErrorWithoutAByteGoesOnTheNextByte) {
  OpenPort f;
  f.line.PushInput("", kLineOverrun);
  f.line.PushInput("xy");
  EXPECT_EQ(Call(f, 0x0300).ah() & 0x01, 0);  // the error came alone
  EXPECT_EQ(Call(f, 0x0300).ah() & 0x01, 0x01);
  Registers x = Call(f, 0x0200);
  EXPECT_EQ(x.al(), 'x');
  EXPECT_EQ(x.ah(), kLineOverrun);
  Registers y = Call(f, 0x0200);
  EXPECT_EQ(y.al(), 'y');
  EXPECT_EQ(y.ah(), 0);
}

TEST(DigiResident, OpensOnlyAPortWithALineBehindIt) {
  struct Case {
    const char* what;
    std::uint16_t dx;
    bool refuses;
    std::uint8_t ah;
  };
  for (const Case& c :
       {Case{"COM2 is wired", kCom2, false, 0x00}, Case{"nothing behind COM1", 0, false, 0xFF},
        Case{"no fifth port", 4, false, 0xFF},
        Case{"port 0 counted from 0 wraps", 0xFFFF, false, 0xFF},
        Case{"a driver that refuses", kCom2, true, 0xFF}}) {
    SCOPED_TRACE(c.what);
    DigiFixture f(DigiResidentSettings{.refusesOpen = c.refuses});
    EXPECT_EQ(Call(f, 0x0C00, c.dx).ah(), c.ah);
  }
}

TEST(DigiResident, APortNotOpenShowsNothingAndTakesNothing) {
  DigiFixture f;
  f.line.PushInput("k");
  EXPECT_EQ(Call(f, 0x0300).ax, 0);  // no carrier, nothing ready
  EXPECT_EQ(Call(f, 0x0141).ah(), 0x80);
  Registers r = Call(f, 0x0200);
  EXPECT_EQ(r.ah(), 0x80);
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(f.line.receives, 0);
  EXPECT_TRUE(f.line.handedOver.empty());
}

TEST(DigiResident, StatusShowsTheModemLines) {
  OpenPort f;
  Registers r = Call(f, 0x0300);
  EXPECT_EQ(r.al(), 0x80 | 0x20 | 0x10);  // carrier, DSR, CTS
  EXPECT_EQ(r.ah(), 0x60);                // ready to send, all output gone
}

TEST(DigiResident, TheSmallerFunctions) {
  OpenPort f;
  Registers modem = Call(f, 0x0500);
  EXPECT_EQ(modem.ah(), 0);
  EXPECT_EQ(modem.bl(), 0x03);  // DTR and RTS
  EXPECT_EQ(Call(f, 0xF400).ah(), 0);
  EXPECT_EQ(Call(f, 0x0900).ah() & 0x20, 0x20);
  EXPECT_TRUE(f.line.speeds.empty());  // the line keeps its speed
  for (std::uint16_t ax : {0x0000, 0x0400, 0x0501, 0x0607, 0x0602, 0x1B00, 0xF401}) {
    SCOPED_TRACE(ax);
    // 0602h with BX 1 asks for a board that is not there.
    EXPECT_EQ(Call(f, ax, kCom2, ax == 0x0602 ? 1 : 0).ah(), 0xFF);
  }
}

TEST(DigiResident, SetLineProgramsTheBoardsSpeed) {
  DigiFixture f(DigiResidentSettings{.lineSpeed = 57600});
  Call(f, 0x0C00);
  Call(f, 0x0900);
  EXPECT_EQ(f.line.speeds, (std::vector<std::uint32_t>{57600}));
}

TEST(DigiResident, TheNameLiesZeroEndedInMemory) {
  DigiFixture f;
  Registers r = Call(f, 0x06FF, 0);
  EXPECT_EQ(r.ah(), 0);
  FarPointer at{r.es, r.bx};
  EXPECT_EQ(f.machine.memory().ReadZeroText(at, 64), "QVDIGI");
  EXPECT_EQ(f.machine.memory().ReadByte(ConventionalMemory::Advance(at, 6)), 0);
}

TEST(DigiResident, DrainWaitsUntilTheOutputHasGoneOrCarrierDrops) {
  struct Case {
    const char* what;
    std::uint64_t readsAfterMs;
    std::uint64_t hangsUpAfterMs;
    std::uint64_t waitedMs;
    std::string sent;
    bool sysopKeyWaits = false;  // a local key nobody reads may not make it spin
  };
  for (const Case& c :
       {Case{"the caller reads after a second", 1000, DigiTestLine::kNever, 1000, "0123456789"},
        Case{"the caller hangs up instead", DigiTestLine::kNever, 500, 500, ""},
        Case{"a sysop's key waits unread", 1000, DigiTestLine::kNever, 1000, "0123456789", true},
        Case{"a sysop's key waits, the caller hangs up", DigiTestLine::kNever, 500, 500, "",
             true}}) {
    SCOPED_TRACE(c.what);
    OpenPort f;
    const std::uint64_t start = f.machine.nowMs();
    f.line.readsFromMs =
        c.readsAfterMs == DigiTestLine::kNever ? c.readsAfterMs : start + c.readsAfterMs;
    f.line.hangsUpAtMs =
        c.hangsUpAfterMs == DigiTestLine::kNever ? c.hangsUpAfterMs : start + c.hangsUpAfterMs;
    f.Send("0123456789");
    if (c.sysopKeyWaits) f.machine.PushKeys("x");
    Registers r = Call(f, 0x1100);
    EXPECT_EQ(f.machine.nowMs() - start, c.waitedMs);
    EXPECT_EQ(f.line.sent, c.sent);
    EXPECT_EQ(r.ah() & 0x40, 0x40);
  }
}

}  // namespace
}  // namespace quorvix::testing
