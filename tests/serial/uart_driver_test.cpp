/*
 * Drives the internal UART driver against emulated 16550 chips and interrupt controllers, and
 * checks it from both ends: the registers a program could read and the bytes the line gets. A sent
 * byte goes into the transmit ring, the interrupt handler moves it to the UART, and the fake
 * machine passes it to the line; received bytes come the other way through the receive ring. Line
 * changes and bytes on the wire move when the machine waits, so tests call Wait before they look.
 * Several tests mask the IRQ to hold the handler back, or change the line from the onWait hook
 * while a driver call is blocked.
 */
#include "serial/uart_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/detection.h"
#include "door/keys.h"
#include "door/start_up.h"
#include "dropfiles/drop_file_fixture.h"
#include "serial/pc_serial_fixture.h"

namespace quorvix::testing {
namespace {

constexpr std::uint16_t kCom1 = 0x3F8;

std::uint8_t In(PcSerialFixture& f, std::uint16_t port) {
  return f.machine.PortIn(port);
}

// The divisor latch of the UART at the address, read as a program would.
std::uint16_t Divisor(PcSerialFixture& f, std::uint16_t base) {
  Machine& m = f.machine;
  // Bit 7 of the line control register turns base and base + 1 into the low and high byte of the
  // divisor: 384 reads as 80h and 01h. The old value must go back afterwards, or later reads at
  // base would meet the divisor instead of the data.
  const std::uint8_t lcr = m.PortIn(static_cast<std::uint16_t>(base + 3));
  m.PortOut(static_cast<std::uint16_t>(base + 3), static_cast<std::uint8_t>(lcr | 0x80));
  const std::uint16_t divisor = static_cast<std::uint16_t>(
      m.PortIn(base) | (m.PortIn(static_cast<std::uint16_t>(base + 1)) << 8));
  m.PortOut(static_cast<std::uint16_t>(base + 3), lcr);
  return divisor;
}

// The in-service registers of both controllers.
std::uint16_t InService(PcSerialFixture& f) {
  // 0Bh makes the next read of each controller give its in-service register, and 0Ah switches back
  // to the request register. The master is the low byte and the slave the high one; zero means
  // every interrupt taken has been ended.
  f.machine.PortOut(0x20, 0x0B);
  f.machine.PortOut(0xA0, 0x0B);
  const auto isr = static_cast<std::uint16_t>(In(f, 0x20) | (In(f, 0xA0) << 8));
  f.machine.PortOut(0x20, 0x0A);
  f.machine.PortOut(0xA0, 0x0A);
  return isr;
}

// The ring rule: the index moves on first, wraps at the size, and head and
// tail meeting mean full after a store and empty after a take.
TEST(UartRing, StoresAndTakesByTheRingRule) {
  struct Case {
    std::uint16_t size;
    int stores;  // then as many takes as were stored
    std::uint16_t headAfter;
    bool fullAfter;
    std::uint16_t roomAfter;
  };
  // Four stores into size 4 move the head 1, 2, 3, 0, where it meets the tail: full, with no room.
  // Size 0 still holds one byte: Room says 0 before and after the store, yet the byte is kept and
  // taken again.
  for (const Case& c : {Case{4, 1, 1, false, 3}, Case{4, 3, 3, false, 1}, Case{4, 4, 0, true, 0},
                        Case{1, 1, 0, true, 0}, Case{0, 1, 0, true, 0}}) {
    SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.stores));
    UartRing ring;
    ring.Allocate(c.size);
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(ring.Room(), c.size);
    for (int i = 0; i < c.stores; ++i) ring.Store(static_cast<std::uint8_t>('a' + i));
    EXPECT_EQ(ring.head(), c.headAfter);
    EXPECT_EQ(ring.full(), c.fullAfter);
    EXPECT_FALSE(ring.empty());
    EXPECT_EQ(ring.Room(), c.roomAfter);
    std::string taken;
    while (!ring.empty()) taken.push_back(static_cast<char>(ring.Take()));
    EXPECT_EQ(taken, std::string("abcd").substr(0, static_cast<std::size_t>(c.stores)));
    EXPECT_EQ(ring.tail(), ring.head());
    EXPECT_FALSE(ring.full());
  }
  // Round and round: the indexes wrap, the bytes come in order.
  UartRing ring;
  // Every second store is followed by two takes, so at most two of the three places are in use and
  // none of the 20 bytes is lost while the indexes wrap.
  ring.Allocate(3);
  std::string sent;
  std::string got;
  for (int i = 0; i < 20; ++i) {
    const auto b = static_cast<char>('A' + i);
    sent.push_back(b);
    ring.Store(static_cast<std::uint8_t>(b));
    if (i % 2 == 1) {
      got.push_back(static_cast<char>(ring.Take()));
      got.push_back(static_cast<char>(ring.Take()));
    }
  }
  EXPECT_EQ(got, sent);
  // A purge starts over; a close gives the bytes back and keeps the indexes.
  ring.Store('x');
  ring.Release();
  EXPECT_FALSE(ring.allocated());
  // Release frees the bytes but not the state, so a released ring can still say it is not empty;
  // Clear is what resets it.
  EXPECT_FALSE(ring.empty());
  ring.Clear();
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(ring.head(), 0);
}

TEST(UartDriver, TheSpeedBecomesTheRoundedDivisor) {
  // The divisor is 115200 / speed, rounded: 76800 gives 1.5 and so 2, 230400 gives 0.5 and so 1.
  // Speeds below 300, negative ones too, get the divisor of 300, which is 384.
  struct Case {
    std::int32_t speed;
    std::uint16_t divisor;
  };
  for (const Case& c :
       {Case{2400, 48}, Case{19200, 6}, Case{38400, 3}, Case{57600, 2}, Case{76800, 2},
        Case{150, 384}, Case{230400, 1}, Case{300, 384}, Case{115200, 1}, Case{-5, 384}}) {
    SCOPED_TRACE(c.speed);
    PcSerialFixture f;
    ASSERT_TRUE(f.Open(1, c.speed));
    EXPECT_EQ(Divisor(f, kCom1), c.divisor);
    ASSERT_FALSE(f.lines[0].speeds.empty());
    // The line hears the speed the divisor really makes, not the one asked for: 76800 arrives as
    // 57600.
    EXPECT_EQ(f.lines[0].speeds.back(), 115200u / c.divisor);
    EXPECT_EQ(In(f, kCom1 + 3), 0x03);  // 8N1
    EXPECT_EQ(In(f, kCom1 + 4), 0x0B);  // DTR, RTS, OUT2
  }
}

TEST(UartDriver, TheLineControlBits) {
  // Bits 0 and 1 are the data bits less 5, bit 2 is set for two stop bits, bits 3 to 5 are the
  // parity. 7 data and 2 stop bits give 02h + 04h = 06h; even parity with 8 data bits gives 18h +
  // 03h = 1Bh. Values out of range fall back to 8 data bits, one stop bit and no parity.
  struct Case {
    char parity;
    std::uint8_t dataBits;
    std::uint8_t stopBits;
    std::uint8_t lcr;
  };
  for (const Case& c :
       {Case{'N', 8, 1, 0x03}, Case{'e', 8, 1, 0x1B}, Case{'E', 8, 1, 0x1B}, Case{'O', 8, 1, 0x0B},
        Case{'m', 8, 1, 0x2B}, Case{'S', 8, 1, 0x3B}, Case{'X', 8, 1, 0x03}, Case{'N', 7, 2, 0x06},
        Case{'N', 5, 1, 0x00}, Case{'N', 9, 1, 0x03}, Case{'N', 4, 3, 0x03}}) {
    SCOPED_TRACE(std::string(1, c.parity) + std::to_string(c.dataBits) +
                 std::to_string(c.stopBits));
    PcSerialFixture f;
    // Opened on the driver itself, since the switch can pass on a speed but no framing.
    ASSERT_TRUE(f.run.serial.uart().UartOpen(1, 2048, 2048));
    f.run.serial.uart().UartSetParams(1, 2400, c.dataBits, c.parity, c.stopBits);
    EXPECT_EQ(In(f, kCom1 + 3), c.lcr);
  }
}

TEST(UartDriver, AFullReceiveRingDropsTheNextByte) {
  PcSerialFixture f;
  ASSERT_TRUE(f.Open(1));
  std::string flood;
  // One byte more than the 2048 the receive ring holds.
  for (int i = 0; i < 2049; ++i) flood.push_back(static_cast<char>('a' + i % 26));
  f.lines[0].Push(flood);
  // The bound makes a driver that stops taking bytes fail at the next assertion instead of looping
  // for good.
  for (int i = 0; i < 10 && !f.lines[0].AllTaken(); ++i) f.Wait();
  ASSERT_TRUE(f.lines[0].AllTaken());
  EXPECT_EQ(f.run.serial.uart().UartReceiveRoom(1), 0);
  EXPECT_TRUE(f.run.serial.PortDataWaiting());
  EXPECT_EQ(f.Received(1), flood.substr(0, 2048));
  // Reading an empty ring gives 0 and leaves its room as it was.
  EXPECT_EQ(f.run.serial.uart().UartReadByte(1), 0);
  EXPECT_EQ(f.run.serial.uart().UartReceiveRoom(1), 2048);
  EXPECT_FALSE(f.run.serial.PortDataWaiting());
}

TEST(UartDriver, OneWriteSwitchesTheTransmitInterruptOnAndTheHandlerOff) {
  PcSerialFixture f;
  ASSERT_TRUE(f.Open(1));
  // 0Dh enables received data, line status and modem status. Bit 1, the transmitter interrupt, is
  // on only while there is something to send: 0Fh.
  EXPECT_EQ(In(f, kCom1 + 1), 0x0D);
  // Without the mask the handler would run during the write and empty the ring before the next
  // lines could see it.
  f.machine.PortOut(0x21, static_cast<std::uint8_t>(In(f, 0x21) | 0x10));  // hold IRQ 4 back
  f.run.serial.uart().UartWriteByte(1, 'x');
  EXPECT_EQ(In(f, kCom1 + 1), 0x0F);
  EXPECT_FALSE(f.run.serial.uart().uartPort(1).transmit.empty());
  // The waiting interrupt now gets through; the handler takes the byte, finds the ring empty and
  // clears bit 1.
  f.machine.PortOut(0x21, static_cast<std::uint8_t>(In(f, 0x21) & ~0x10));  // the handler runs
  EXPECT_EQ(In(f, kCom1 + 1), 0x0D);
  EXPECT_TRUE(f.run.serial.uart().uartPort(1).transmit.empty());
  EXPECT_EQ(InService(f), 0);  // the handler ended the interrupt
  f.Wait();
  EXPECT_EQ(f.lines[0].sent, "x");
}

TEST(UartDriver, OutputLeavesInBlocksNotByteByByte) {
  PcSerialFixture f;
  ASSERT_TRUE(f.Open(1));
  const int sendsBefore = f.lines[0].sends;
  std::string text;
  // Nearly five times the transmit ring's 2048 bytes, so the handler has to empty the ring while
  // the door is still sending.
  for (int i = 0; i < 10000; ++i) text.push_back(static_cast<char>(' ' + i % 90));
  for (char c : text) f.run.serial.PortSendByte(static_cast<std::uint8_t>(c));
  EXPECT_LE(f.lines[0].sends - sendsBefore, 2);  // one per full wire buffer
  f.Wait();
  EXPECT_EQ(f.lines[0].sent, text);
}

TEST(UartDriver, ClosingTheOnlyPortOnIrq4RestoresMaskVectorAndIer) {
  PcSerialFixture f;
  int before = 0;
  // IRQ 4 is vector 08h + 4 = 0Ch. The counter tells whose handler the vector holds when the test
  // calls it directly.
  f.machine.SetIntVec(0x0C, [&before](Registers&) { ++before; });
  f.machine.PortOut(kCom1 + 1, 0x05);  // as an earlier program left IER
  ASSERT_TRUE(f.Open(1));
  EXPECT_EQ(In(f, 0x21) & 0x10, 0);
  Registers r;
  f.machine.GetIntVec(0x0C)(r);  // the driver's handler now
  EXPECT_EQ(before, 0);

  f.run.serial.PortClose(1);
  // No other open port uses IRQ 4, so the close masks it again.
  EXPECT_NE(In(f, 0x21) & 0x10, 0);
  f.machine.GetIntVec(0x0C)(r);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(In(f, kCom1 + 1), 0x05);
  EXPECT_EQ(In(f, kCom1 + 4), 0x0B);  // MCR left alone: the caller stays on the line
  EXPECT_FALSE(f.run.serial.uart().uartPort(1).open);
  EXPECT_FALSE(f.run.serial.uart().uartPort(1).receive.allocated());
}

TEST(UartDriver, ASecondOpenAndASharedLineHookSoundly) {
  PcSerialFixture f;
  int original = 0;
  f.machine.SetIntVec(0x0C, [&original](Registers&) { ++original; });
  Registers r;
  // Ports 1 and 3 share IRQ 4: the second open keeps the first one's saved vector.
  ASSERT_TRUE(f.run.serial.uart().UartOpen(1, 2048, 2048));
  // If this open saved the vector anew, it would save the driver's own handler, and the last close
  // would put that back instead of the counter.
  ASSERT_TRUE(f.run.serial.uart().UartOpen(3, 2048, 2048));
  EXPECT_FALSE(f.run.serial.uart().UartOpen(3, 2048, 2048));  // already open
  f.run.serial.uart().UartClose(3);
  EXPECT_EQ(In(f, 0x21) & 0x10, 0);  // port 1 still uses the line
  f.run.serial.uart().UartClose(1);
  // Only the last close on a shared line gives the vector back, and with it the mask.
  f.machine.GetIntVec(0x0C)(r);
  EXPECT_EQ(original, 1);
  // Opened again after the close: hooked again, and it works.
  ASSERT_TRUE(f.Open(1));
  EXPECT_EQ(In(f, 0x21) & 0x10, 0);
  f.run.serial.PortSendByte('y');
  f.Wait();
  EXPECT_EQ(f.lines[0].sent, "y");
  f.run.serial.PortClose(1);
  f.machine.GetIntVec(0x0C)(r);
  // The second round hooked the restored vector afresh and gave it back once more.
  EXPECT_EQ(original, 2);
}

TEST(UartDriver, TheThreeLineQueriesOnAClosedPortReadTheRegisters) {
  struct Case {
    const char* what;
    std::uint8_t port;
    std::uint16_t address;
    bool carrier;
    bool cts;
    bool fullWire;
    bool expectCarrier;
    bool expectCtsLow;
    bool expectBusy;
  };
  // At an empty address every bit reads as one: carrier and CTS look raised and the transmitter
  // looks empty, so only the carrier answers true. Ports 0 and 5 are outside the table and answer
  // false to all three.
  for (const Case& c : {
           Case{"carrier and CTS", 1, kCom1, true, true, false, true, false, false},
           Case{"no carrier, CTS low", 1, kCom1, false, false, false, false, true, false},
           Case{"a caller that stopped reading", 1, kCom1, true, true, true, true, false, true},
           Case{"nothing at the address", 1, 0x3E0, true, true, false, true, false, false},
           Case{"port 0", 0, kCom1, true, true, false, false, false, false},
           Case{"port 5", 5, kCom1, true, true, false, false, false, false},
       }) {
    SCOPED_TRACE(c.what);
    PcSerialFixture f;
    f.SetPort(1, c.address, 4);
    f.lines[0].carrier = c.carrier;
    f.lines[0].cts = c.cts;
    // Brings the line's new carrier and CTS into the UART's modem status; before a wait the
    // queries would see the old state.
    f.Wait();
    if (c.fullWire) {
      // A line that takes nothing leaves the wire buffer full, and the last byte then keeps the
      // transmitter busy. The port is closed, so the bytes go straight to the UART.
      f.lines[0].room = 0;
      for (std::size_t i = 0; i < Uart16550::kWireBufferSize; ++i) f.machine.PortOut(kCom1, 'w');
    }
    EXPECT_EQ(f.run.serial.uart().UartCarrier(c.port), c.expectCarrier);
    EXPECT_EQ(f.run.serial.uart().UartCtsLow(c.port), c.expectCtsLow);
    EXPECT_EQ(f.run.serial.uart().UartTransmitterBusy(c.port), c.expectBusy);
  }
}

TEST(UartDriver, Port2MovedTo3E8hIrq5UsesThatUartAndThatLine) {
  PcSerialFixture f;
  f.SetPort(2, 0x3E8, 5);
  ASSERT_TRUE(f.Open(2));
  EXPECT_EQ(f.run.serial.portNumber, 2);
  EXPECT_EQ(In(f, 0x3E8 + 4), 0x0B);  // the UART at 3E8h was programmed
  EXPECT_EQ(In(f, 0x2F8 + 4), 0x00);  // the one at 2F8h was not
  // 115200 / 38400 = 3.
  EXPECT_EQ(Divisor(f, 0x3E8), 3);
  EXPECT_EQ(In(f, 0x21) & 0x20, 0);  // IRQ 5 open
  EXPECT_TRUE(f.machine.GetIntVec(0x0D));
  EXPECT_FALSE(f.machine.GetIntVec(0x0C));
  // The UART at 3E8h raises IRQ 4: the door is told, and no interrupt
  // arrives for the line the driver hooked, as on a PC.
  EXPECT_TRUE(
      f.ScreenShows("Port 2: the UART at 3E8h raises IRQ 4, not IRQ 5: check the PORT2 line"));
  f.run.serial.PortSendByte('x');
  f.Wait();
  EXPECT_EQ(f.lines[2].sent, "");
  // The handler is what clears bit 1, and it does not run here, so the byte stays in the ring.
  EXPECT_EQ(In(f, 0x3E8 + 1), 0x0F);  // the transmit interrupt waits

  PcSerialFixture g;
  // The same address with the IRQ its UART really raises: output flows and no message appears.
  g.SetPort(2, 0x3E8, 4);
  ASSERT_TRUE(g.Open(2));
  g.run.serial.PortSendByte('x');
  g.Wait();
  EXPECT_EQ(g.lines[2].sent, "x");  // COM3's line, behind the UART at 3E8h
  EXPECT_EQ(g.lines[1].sent, "");
  EXPECT_FALSE(
      g.ScreenShows("Port 2: the UART at 3E8h raises IRQ 4, not IRQ 4: check the PORT2 line"));
}

TEST(UartDriver, ASlaveIrqOpensTheCascadeAndEndsTheInterruptOnBoth) {
  PcSerialFixture f({4, 3, 4, 10});
  f.SetPort(4, 0x2E8, 10);
  f.machine.PortOut(0x21, 0xFF);  // everything closed, the cascade too
  int before = 0;
  f.machine.SetIntVec(0x72, [&before](Registers&) { ++before; });
  ASSERT_TRUE(f.Open(4));
  EXPECT_TRUE(f.run.serial.uart().onSlavePic());
  // FFh with bit 2 cleared is FBh, so the other master lines keep their masks.
  EXPECT_EQ(In(f, 0x21), 0xFB);  // only the cascade line opened
  EXPECT_EQ(In(f, 0xA1) & 0x04, 0);
  for (char c : std::string("hi")) f.run.serial.PortSendByte(static_cast<std::uint8_t>(c));
  f.Wait();
  EXPECT_EQ(f.lines[3].sent, "hi");
  // A slave interrupt must be ended on both controllers; ending one only would leave a bit here
  // and block later interrupts.
  EXPECT_EQ(InService(f), 0);
  EXPECT_EQ(before, 0);

  f.run.serial.PortClose(4);
  EXPECT_NE(In(f, 0xA1) & 0x04, 0);
  // Other devices on the slave depend on the same line, so the close masks only IRQ 10.
  EXPECT_EQ(In(f, 0x21) & 0x04, 0);  // the cascade stays open
  Registers r;
  f.machine.GetIntVec(0x72)(r);
  EXPECT_EQ(before, 1);
}

TEST(UartDriver, AModemThatNeverRaisesCtsHoldsTheByteUntilCarrierFalls) {
  PcSerialFixture f;
  ASSERT_TRUE(f.Open(1));
  f.lines[0].cts = false;
  // Lets the UART see that CTS is low before the byte is sent.
  f.Wait();
  const int waitsBefore = f.waits;
  const std::uint64_t start = f.machine.nowMs();
  // The hook runs inside the blocked send and is the only thing that can end it. The count is
  // taken relative to waitsBefore because earlier waits are in f.waits too.
  f.onWait = [&f, waitsBefore] {
    if (f.waits - waitsBefore == 30) f.lines[0].carrier = false;
  };
  f.run.serial.PortSendByte('x');
  EXPECT_EQ(f.waits - waitsBefore, 30);  // it blocked on the machine, pass after pass
  // Thirty passes take at least 29 x 100 = 2900 ms on the fake clock, so each one really gives up
  // time.
  EXPECT_GE(f.machine.nowMs() - start, 29u * 100);
  f.Wait();
  EXPECT_EQ(f.lines[0].sent, "");  // dropped

  PcSerialFixture g;
  ASSERT_TRUE(g.Open(1));
  g.lines[0].cts = false;
  g.Wait();
  g.onWait = [&g] {
    // This count includes the wait just above, so CTS comes back while the send is blocked.
    if (g.waits == 5) g.lines[0].cts = true;
  };
  g.run.serial.PortSendByte('y');
  g.Wait();
  EXPECT_EQ(g.lines[0].sent, "y");  // sent once CTS came
}

TEST(UartDriver, ACallerWhoStopsReadingHoldsTheDoorOnTheHostNotInASpin) {
  PcSerialFixture f;
  ASSERT_TRUE(f.Open(1));
  f.lines[0].room = 0;
  f.onWait = [&f] {
    // The room becomes 1048576 bytes, far more than the 8000 sent, so the line does not stop a
    // second time.
    if (f.waits == 20) f.lines[0].room = 1 << 20;
  };
  std::string text;
  // Enough to fill the wire buffer and then the ring, so the sends block until the hook makes
  // room.
  for (int i = 0; i < 8000; ++i) text.push_back(static_cast<char>('A' + i % 26));
  for (char c : text) f.run.serial.PortSendByte(static_cast<std::uint8_t>(c));
  EXPECT_GE(f.waits, 20);
  EXPECT_LE(f.lines[0].sends, 2 * f.waits + 4);  // a hand-over per wait, none per byte
  f.run.serial.PortDrainOutput();
  f.Wait();
  EXPECT_EQ(f.lines[0].sent, text);
}

TEST(UartDriver, TheDrainWaitsForTheLastByteAndThePurgesEmptyTheRings) {
  PcSerialFixture f;
  ASSERT_TRUE(f.Open(1));
  // The line has to be stopped before the writes, or the bytes would leave and the drain would
  // have nothing to wait for.
  f.lines[0].room = 0;
  // The wire fills, then the ring holds the rest behind a busy transmitter.
  for (std::size_t i = 0; i < Uart16550::kWireBufferSize + 100; ++i)
    f.run.serial.uart().UartWriteByte(1, 'd');
  EXPECT_FALSE(f.run.serial.uart().uartPort(1).transmit.empty());
  const int waits = f.waits;
  f.onWait = [&f, waits] {
    if (f.waits == waits + 3) f.lines[0].room = 1 << 20;
  };
  f.run.serial.PortDrainOutput();
  // Exactly three: the drain goes on waiting while output is stuck and returns as soon as the last
  // byte is out.
  EXPECT_EQ(f.waits, waits + 3);
  EXPECT_TRUE(f.run.serial.uart().uartPort(1).transmit.empty());
  EXPECT_EQ(In(f, kCom1 + 1) & 0x02, 0);

  // With IRQ 4 masked the four bytes stay in the ring, so the purge meets them there and not
  // already on the wire.
  f.machine.PortOut(0x21, static_cast<std::uint8_t>(In(f, 0x21) | 0x10));
  for (char c : std::string("gone"))
    f.run.serial.uart().UartWriteByte(1, static_cast<std::uint8_t>(c));
  f.run.serial.PortPurgeOutput();
  f.machine.PortOut(0x21, static_cast<std::uint8_t>(In(f, 0x21) & ~0x10));
  f.Wait();
  EXPECT_EQ(f.lines[0].sent.size(), Uart16550::kWireBufferSize + 100);  // nothing after the purge
  EXPECT_EQ(In(f, kCom1 + 1), 0x0F);                                    // the purge left IER alone
  f.run.serial.PortSendByte('n');  // and the next byte still goes
  f.Wait();
  EXPECT_EQ(f.lines[0].sent.back(), 'n');
  EXPECT_EQ(In(f, kCom1 + 1), 0x0D);

  f.lines[0].Push("in");
  f.Wait();
  EXPECT_TRUE(f.run.serial.PortDataWaiting());
  // 'i' names the receive ring; the byte pair that was waiting is gone afterwards.
  f.run.serial.uart().UartPurge(1, 'i');
  EXPECT_FALSE(f.run.serial.PortDataWaiting());
}

TEST(UartDriver, AFifoLeftEnabledLosesNoByteAndTheHandlerEnds) {
  // Bit 0 turns the FIFOs on and bits 1 and 2 clear them; the top two bits set the receive trigger
  // to 14, 1 and 4 bytes.
  for (std::uint8_t fcr : {0xC7, 0x07, 0x47}) {
    SCOPED_TRACE(static_cast<int>(fcr));
    PcSerialFixture f;
    f.machine.PortOut(kCom1 + 2, fcr);  // as an earlier program left it
    ASSERT_TRUE(f.Open(1));
    // A write to base + 2 sets the FIFO control, a read gives the interrupt identification, whose
    // top two bits are set while the FIFOs are on. The open has left them on.
    EXPECT_EQ(In(f, kCom1 + 2) & 0xC0, 0xC0);
    // Five bytes stay below the trigger of 14, so in the first case they come in only through the
    // receive timeout interrupt.
    f.lines[0].Push("hello");
    f.Wait();
    std::string more;
    // Forty bytes are more than the 16 of a FIFO, so the handler has to empty it several times.
    for (int i = 0; i < 40; ++i) more.push_back(static_cast<char>('0' + i % 10));
    f.lines[0].Push(more);
    f.Wait();
    EXPECT_EQ(f.Received(1), "hello" + more);
    for (char c : std::string("ok")) f.run.serial.PortSendByte(static_cast<std::uint8_t>(c));
    f.Wait();
    EXPECT_EQ(f.lines[0].sent, "ok");
    EXPECT_EQ(InService(f), 0);
  }
}

TEST(UartDriver, AFloodLargerThanTheRingWhileTheDoorSends) {
  PcSerialFixture f;
  ASSERT_TRUE(f.Open(1));
  std::string flood;
  // 7919 is odd, so the low byte runs through all 256 values, zero and FFh among them, before it
  // repeats.
  for (int i = 0; i < 50000; ++i) flood.push_back(static_cast<char>((i * 7919) & 0xFF));
  f.lines[0].Push(flood);
  std::string text;
  for (int round = 0; round < 60; ++round) {
    for (int i = 0; i < 100; ++i) {
      const auto c = static_cast<char>('a' + (round + i) % 26);
      text.push_back(c);
      f.run.serial.PortSendByte(static_cast<std::uint8_t>(c));
    }
    f.Wait();
  }
  ASSERT_TRUE(f.lines[0].AllTaken());
  // Nobody reads during the 60 rounds, so the ring keeps the first 2048 bytes and 47952 are lost,
  // while all 6000 sent bytes still arrive.
  EXPECT_EQ(f.Received(1), flood.substr(0, 2048));  // the rest was dropped
  f.lines[0].Push("ok");
  f.Wait();
  EXPECT_EQ(f.Received(1), "ok");
  EXPECT_EQ(f.lines[0].sent, text);
}

TEST(UartDriver, ALineErrorMidStreamLeavesTheStreamWhole) {
  PcSerialFixture f;
  ASSERT_TRUE(f.Open(1));
  f.lines[0].Push("abc");
  f.Wait();
  // Set before the push, so the errors come with "def". The bytes must still be delivered, as
  // dropping them would shorten the text.
  f.lines[0].errors = kLineParity | kLineFraming;
  f.lines[0].Push("def");
  f.Wait();
  EXPECT_EQ(f.Received(1), "abcdef");
  // 1Eh covers overrun, parity, framing and break. Reading the line status register clears them,
  // so zero means that the handler has read it.
  EXPECT_EQ(In(f, kCom1 + 5) & 0x1E, 0);  // the handler read the errors
  EXPECT_EQ(InService(f), 0);
}

TEST(UartDriver, AComPortWithNoLineHasNoCarrierAndDropsAtOnce) {
  PcSerialFixture f({4, 3, 4, 3}, {false, true, true, true});
  ASSERT_TRUE(f.Open(1));
  EXPECT_FALSE(f.run.serial.PortCarrier());
  const int waits = f.waits;
  f.run.serial.PortSendByte('x');
  // Without a carrier the byte is given up before the first wait, so a port with no line costs the
  // door no time.
  EXPECT_EQ(f.waits, waits);
}

TEST(UartDriver, AnAddressWithNoUartBehavesAsOnAPcButCannotHoldTheEnd) {
  PcSerialFixture f;
  f.SetPort(1, 0x3E0, 4);
  ASSERT_TRUE(f.Open(1));
  EXPECT_TRUE(f.ScreenShows("Port 1: no UART answers at address 3E0h: check the PORT1 line"));
  EXPECT_TRUE(f.run.serial.PortCarrier());                        // an empty bus reads all ones
  // Exactly fills the ring; the next byte has no place and has to wait.
  for (int i = 0; i < 2048; ++i) f.run.serial.PortSendByte('z');  // into the ring; nothing sends it
  f.machine.set_idleLimitMs(60'000);
  EXPECT_THROW(f.run.serial.PortSendByte('z'), ScriptExhausted);  // it idles on the host, for good

  // Raised far above the few seconds expected, so that the time limit inside the driver ends the
  // drain and not the machine's idle limit.
  f.machine.set_idleLimitMs(4ull * 3600 * 1000);
  f.machine.exitProc() = [&f] {
    f.run.serial.PortDrainOutput();
    f.run.serial.PortClose(1);
  };
  const std::uint64_t start = f.machine.nowMs();
  EXPECT_EQ(f.machine.RunToEnd([&f] { f.machine.Halt(0); }), 0);
  // While the program ends, the drain gives up after at least two seconds and less than three,
  // though the bytes can never leave.
  EXPECT_GE(f.machine.nowMs() - start, 2000u);
  EXPECT_LT(f.machine.nowMs() - start, 3000u);
}

TEST(UartDriver, ComPort0And5CannotOpen) {
  for (std::uint8_t port : {0, 5}) {
    SCOPED_TRACE(static_cast<int>(port));
    PcSerialFixture f;
    // Starts true, so the failed open has to clear it.
    f.run.serial.portOpenOk = true;
    EXPECT_FALSE(f.Open(port));
    EXPECT_FALSE(f.run.serial.uart().onSlavePic());
    // These calls come after a failed open and must return without touching a ring or UART outside
    // the four ports.
    f.run.serial.PortSendByte('x');  // nothing to crash on
    EXPECT_FALSE(f.run.serial.PortCarrier());
    EXPECT_FALSE(f.run.serial.PortDataWaiting());
    f.run.serial.PortDrainOutput();
    f.run.serial.PortClose(port);
  }
}

TEST(UartDriver, ADropFileOnCom5EndsTheStartUpAsTheDoorSays) {
  PcSerialFixture f;
  f.machine.SetEnv("RA", "C:\\");
  f.machine.WriteFile("quorvix.ctl", "BBSTYPE DOORSYS\r\n");
  std::vector<std::string> doorSys = TypicalDoorSys();
  // The first line of DOOR.SYS names the COM port. The file, the control file and the variable
  // must all exist before the start-up reads them.
  doorSys[0] = "COM5:";
  f.machine.WriteFile("DOOR.SYS", DosLines(doorSys));
  SupportInit(f.run);
  EXPECT_EQ(f.machine.RunToEnd([&f] { DoorStartUp(f.run, "C:\\quorvix.ctl"); }), 0);
  EXPECT_FALSE(f.run.serial.portOpenOk);
  // Must hold before back() is called, which is undefined on an empty list.
  ASSERT_FALSE(f.machine.delays().empty());
  EXPECT_EQ(f.machine.delays().back(), 3000u);
}

TEST(UartDriver, PortLinesWithIrqsThatNoUartRaises) {
  // Each open clears the IRQ's mask bit and each close sets it. For IRQ 0 bit 0 was already clear,
  // so 21h goes from B8h to B9h; IRQ 2 gives BCh. IRQ 15 is bit 7 of the slave: 9Dh becomes 1Dh
  // and returns. IRQs 16 and 255 exist on neither controller, so no vector and no mask changes.
  struct Case {
    std::uint8_t irq;
    int vector;                // hooked, or -1
    std::uint8_t master;       // 21h after the open
    std::uint8_t slave;        // A1h after the open
    std::uint8_t masterAfter;  // 21h after the close
  };
  // The BIOS left 21h at B8h (IRQ 0 and 2 open) and A1h at 9Dh.
  for (const Case& c : {Case{0, 0x08, 0xB8, 0x9D, 0xB9}, Case{2, 0x0A, 0xB8, 0x9D, 0xBC},
                        Case{15, 0x77, 0xB8, 0x1D, 0xB8}, Case{16, -1, 0xB8, 0x9D, 0xB8},
                        Case{255, -1, 0xB8, 0x9D, 0xB8}}) {
    SCOPED_TRACE(static_cast<int>(c.irq));
    PcSerialFixture f;
    f.SetPort(1, kCom1, c.irq);
    ASSERT_TRUE(f.Open(1));
    EXPECT_TRUE(f.ScreenShows("Port 1: the UART at 3F8h raises IRQ 4, not IRQ " +
                              std::to_string(c.irq) + ": check the PORT1 line"));
    EXPECT_EQ(In(f, 0x21), c.master);
    EXPECT_EQ(In(f, 0xA1), c.slave);
    for (int v = 0x08; v <= 0x0F; ++v) {
      EXPECT_EQ(static_cast<bool>(f.machine.GetIntVec(static_cast<std::uint8_t>(v))),
                v == c.vector);
    }
    // Runs on past 77h, the last slave vector, so an IRQ 16 wrongly counted as 70h + 8 = 78h would
    // be seen.
    for (int v = 0x70; v <= 0x7F; ++v) {
      EXPECT_EQ(static_cast<bool>(f.machine.GetIntVec(static_cast<std::uint8_t>(v))),
                v == c.vector);
    }
    for (char ch : std::string("hello")) f.run.serial.PortSendByte(static_cast<std::uint8_t>(ch));
    std::uint8_t b = 9;
    f.run.serial.PortReceiveByte(b);
    // The 9 has been replaced: a receive with nothing waiting gives 0.
    EXPECT_EQ(b, 0);
    f.machine.exitProc() = [&f] {
      f.run.serial.PortDrainOutput();
      f.run.serial.PortClose(1);
    };
    // The run must come to its end even though no interrupt arrives to carry "hello" away.
    EXPECT_EQ(f.machine.RunToEnd([&f] { f.machine.Halt(0); }), 0);
    EXPECT_EQ(In(f, 0x21), c.masterAfter);  // the line is masked again
    EXPECT_EQ(In(f, 0xA1), 0x9D);
  }
}

TEST(UartDriver, TheBuiltInTableNeedsNoWord) {
  PcSerialFixture f;
  ASSERT_TRUE(f.Open(1));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(f.machine.Row(row), "") << row;
  // A port that is not open can be asked too, and port 0, outside the table, gives an empty text
  // rather than a complaint.
  EXPECT_TRUE(f.run.serial.uart().UartWiringProblem(3).empty());
  EXPECT_TRUE(f.run.serial.uart().UartWiringProblem(0).empty());
}

TEST(UartDriver, ACallerKeyReachesTheDoorThroughTheHandler) {
  PcSerialFixture f;
  f.run.session.localMode = false;
  f.machine.set_idleWakeMs(10);  // the line's input wakes the key wait
  ASSERT_TRUE(f.Open(1));
  // No Wait follows: the key wait itself has to idle the machine, let the handler store the byte
  // and then find it in the ring.
  f.lines[0].Push("y");
  std::uint8_t key = 0;
  WaitForKey(f.run, key);
  EXPECT_EQ(key, 'y');
}

}  // namespace
}  // namespace quorvix::testing
