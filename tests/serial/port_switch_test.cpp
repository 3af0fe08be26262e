/*
 * Checks how the port switch routes the door's port calls to the FOSSIL, DigiBoard or internal
 * driver, and what it records on the way. Most tests put a small named driver in the place of all
 * three with StandIn, so the switch's own bookkeeping shows without hardware; the last one uses
 * the real drivers and tells them apart by their INT 14h calls and UART registers. UseDriver or a
 * Select call fixes the kind first, and PortOpen then stores the port in the form that kind counts
 * with.
 */
#include "serial/port_switch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "fakes/door_fixture.h"

namespace quorvix::testing {
namespace {

// A driver that only tells who it is and remembers the port it was opened on.
class NamedDriver final : public PortDriver {
 public:
  explicit NamedDriver(std::string name) : name_(std::move(name)) {}
  // Succeeds for every port number, so a failed portOpenOk in a test cannot come from this driver.
  bool Open(std::uint8_t port) override {
    openedPort = port;
    return true;
  }
  void SetSpeed(std::uint8_t, std::int32_t) override {}
  void SendByte(std::uint8_t, std::uint8_t) override {}
  std::uint8_t ReceiveByte(std::uint8_t) override { return 0; }
  bool Carrier(std::uint8_t) override { return true; }
  bool DataWaiting(std::uint8_t) override { return false; }
  void DrainOutput(std::uint8_t) override {}
  void PurgeOutput(std::uint8_t) override {}
  void Close(std::uint8_t) override {}
  // The text the switch hands back on a selection and searches for BNU.
  std::string Identification() override { return name_; }

  // No port number can be -1, so it means that no open has reached this driver.
  int openedPort = -1;

 private:
  std::string name_;
};

TEST(PortSwitch, StartValuesAndThePortTable) {
  DoorFixture f;
  PortSwitch& serial = f.run.serial;
  // Moves the settings away from their start values, so the checks after PortSwitchInit show that
  // it really puts them back.
  serial.UseDriver(PortDriverKind::kDigi);
  serial.portNumber = 3;
  serial.settings().inBufferSize = 7;
  serial.settings().outBufferSize = 9;
  serial.PortSwitchInit();
  EXPECT_EQ(serial.portDriver(), PortDriverKind::kInternal);
  EXPECT_EQ(serial.portNumber, 1);
  EXPECT_EQ(serial.settings().inBufferSize, 2048);
  EXPECT_EQ(serial.settings().outBufferSize, 2048);

  std::array<std::uint16_t, 4> address{};
  std::array<std::uint8_t, 4> irq{};
  serial.PortDefaults(address, irq);
  EXPECT_EQ(address, (std::array<std::uint16_t, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8}));
  EXPECT_EQ(irq, (std::array<std::uint8_t, 4>{4, 3, 4, 3}));

  // PORT2 moved to 3E8h on IRQ 5: the internal driver's tables follow.
  address[1] = 0x3E8;
  // Entry 1 is port 2, as the arrays count from 0. Ports 2 and 3 then share 3E8h, and the table
  // takes the duplicate as it is.
  irq[1] = 5;
  f.run.serial.PortApplySettings(address, irq);
  EXPECT_EQ(f.run.serial.uart().uartBase(),
            (std::array<std::uint16_t, 4>{0x3F8, 0x3E8, 0x3E8, 0x2E8}));
  EXPECT_EQ(f.run.serial.uart().uartIrq(), (std::array<std::uint8_t, 4>{4, 5, 4, 3}));
}

TEST(PortSwitch, TheFossilIdentTextDecidesBnu) {
  struct Case {
    const char* ident;
    bool bnu;
  };
  for (const Case& c :
       {Case{"BNU FOSSIL driver 1.70", true}, Case{"fossil by bnu", true}, Case{"Driver bNu", true},
        Case{"X00 FOSSIL", false}, Case{"B N U", false}, Case{"", false}}) {
    SCOPED_TRACE(c.ident);
    DoorFixture f;
    NamedDriver fossil(c.ident);
    // Has to be in place before the selection, which asks for the ident at once.
    f.run.serial.StandIn(&fossil);
    Text255 text("left over");
    f.run.serial.SelectFossilDriver(text);
    EXPECT_EQ(f.run.serial.portDriver(), PortDriverKind::kFossil);
    EXPECT_EQ(text, c.ident);  // handed back as the driver gave it
    EXPECT_EQ(f.run.serial.fossil().fossilIsBnu, c.bnu);
  }
}

TEST(PortSwitch, BnuIsNeverCleared) {
  DoorFixture f;
  NamedDriver bnu("BNU");
  NamedDriver other("X00");
  Text255 text;
  f.run.serial.StandIn(&bnu);
  f.run.serial.SelectFossilDriver(text);
  // The second FOSSIL has no BNU in its ident, yet the mark from the first one stays. A test that
  // needs it false has to start from a new fixture.
  f.run.serial.StandIn(&other);
  f.run.serial.SelectFossilDriver(text);
  EXPECT_EQ(text, "X00");
  EXPECT_TRUE(f.run.serial.fossil().fossilIsBnu);
}

TEST(PortSwitch, OpenKeepsThePortEachDriverCountsWith) {
  // The driver gets the door's own port number, while the switch keeps a count from 0 for the
  // selected kind only: FOSSIL port 2 is stored as 1, DigiBoard port 4 as 3. Port 0 wraps in 16
  // bits to FFFFh. The internal driver leaves both at 0.
  struct Case {
    PortDriverKind kind;
    std::uint8_t port;
    std::uint16_t fossilPort;
    std::uint16_t digiPort;
  };
  for (const Case& c :
       {Case{PortDriverKind::kFossil, 2, 1, 0}, Case{PortDriverKind::kFossil, 0, 0xFFFF, 0},
        Case{PortDriverKind::kDigi, 4, 0, 3}, Case{PortDriverKind::kInternal, 3, 0, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.kind) * 10 + c.port);
    DoorFixture f;
    NamedDriver driver("d");
    f.run.serial.StandIn(&driver);
    f.run.serial.UseDriver(c.kind);
    f.run.serial.PortOpen(c.port);
    EXPECT_TRUE(f.run.serial.portOpenOk);
    EXPECT_EQ(driver.openedPort, c.port);
    EXPECT_EQ(f.run.serial.portNumber, c.port);
    EXPECT_EQ(f.run.serial.fossil().fossilPort, c.fossilPort);
    EXPECT_EQ(f.run.serial.digi().digiPort, c.digiPort);
  }
}

// Each kind goes to the switch's own driver of that kind; a stand-in takes
// every kind, and without it the own drivers are back.
TEST(PortSwitch, EachKindGoesToItsOwnDriverUnlessAStandInTakesThemAll) {
  DoorFixture f;
  PortSwitch& serial = f.run.serial;
  // Fills the internal driver's addresses and IRQs, which its open below depends on.
  serial.PortApplySettings(kBuiltInPortTable.address, kBuiltInPortTable.irq);
  // Walks the log backwards to the newest INT 14h call. With none it gives zeroed registers, which
  // match none of the function numbers expected below.
  auto lastSerialCall = [&f] {
    for (auto call = f.machine.interrupts().rbegin(); call != f.machine.interrupts().rend();
         ++call) {
      if (call->number == 0x14) return call->in;
    }
    return Registers{};
  };

  serial.SelectInternalDriver();
  serial.PortOpen(1);
  EXPECT_TRUE(serial.portOpenOk);
  EXPECT_TRUE(serial.uart().uartPort(1).open);
  EXPECT_EQ(f.machine.PortIn(0x3FC), 0x0B);  // COM1's UART: DTR, RTS, OUT2

  serial.UseDriver(PortDriverKind::kFossil);
  serial.PortOpen(2);
  EXPECT_FALSE(serial.portOpenOk);  // nothing answers INT 14h with the signature
  EXPECT_EQ(lastSerialCall().ah(), 0x04);
  EXPECT_EQ(lastSerialCall().dx, 1);

  serial.UseDriver(PortDriverKind::kDigi);
  serial.PortOpen(4);
  EXPECT_EQ(lastSerialCall().ah(), 0x05);  // the DigiBoard's open, then its options and lines
  EXPECT_EQ(lastSerialCall().dx, 3);
  EXPECT_FALSE(serial.digi().digiReadyToSend);

  NamedDriver standIn("stand-in");
  serial.StandIn(&standIn);
  const std::size_t calls = f.machine.interrupts().size();
  for (PortDriverKind kind :
       {PortDriverKind::kFossil, PortDriverKind::kInternal, PortDriverKind::kDigi}) {
    serial.UseDriver(kind);
    serial.PortOpen(3);
    EXPECT_EQ(standIn.openedPort, 3);
    standIn.openedPort = -1;
  }
  Text255 text;
  serial.SelectDigiDriver(text);
  EXPECT_EQ(text, "stand-in");
  EXPECT_EQ(f.machine.interrupts().size(), calls);

  serial.StandIn(nullptr);
  serial.SelectInternalDriver();
  // Port 1 stayed open in the internal driver while the other kinds were selected.
  serial.PortOpen(2);
  EXPECT_EQ(standIn.openedPort, -1);
  EXPECT_FALSE(serial.uart().uartPort(1).open);  // the open closed port 1 first
  EXPECT_TRUE(serial.uart().uartPort(2).open);
}

}  // namespace
}  // namespace quorvix::testing
