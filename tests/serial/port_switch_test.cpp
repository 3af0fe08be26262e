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
  bool Open(std::uint8_t port) override {
    openedPort = port;
    return true;
  }
  void SetSpeed(std::int32_t) override {}
  void SendByte(std::uint8_t) override {}
  std::uint8_t ReceiveByte() override { return 0; }
  bool Carrier() override { return true; }
  bool DataWaiting() override { return false; }
  void DrainOutput() override {}
  void PurgeOutput() override {}
  void Close(std::uint8_t) override {}
  std::string Identification() override { return name_; }

  int openedPort = -1;

 private:
  std::string name_;
};

TEST(PortSwitch, StartValuesAndThePortTable) {
  DoorFixture f;
  f.run.serial = SerialSwitch{};
  PortSwitchInit(f.run);
  EXPECT_EQ(f.run.serial.portDriver, kInternalDriver);
  EXPECT_EQ(f.run.serial.portNumber, 1);
  EXPECT_EQ(f.run.serial.inBufferSize, 2048);
  EXPECT_EQ(f.run.serial.outBufferSize, 2048);

  std::array<std::uint16_t, 4> address{};
  std::array<std::uint8_t, 4> irq{};
  PortDefaults(address, irq);
  EXPECT_EQ(address, (std::array<std::uint16_t, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8}));
  EXPECT_EQ(irq, (std::array<std::uint8_t, 4>{4, 3, 4, 3}));

  // PORT2 moved to 3E8h on IRQ 5: the internal driver's tables follow.
  address[1] = 0x3E8;
  irq[1] = 5;
  PortApplySettings(f.run, address, irq);
  EXPECT_EQ(f.run.uart.uartBase, (std::array<std::uint16_t, 4>{0x3F8, 0x3E8, 0x3E8, 0x2E8}));
  EXPECT_EQ(f.run.uart.uartIrq, (std::array<std::uint8_t, 4>{4, 5, 4, 3}));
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
    InstallPortDriver(f.run, kFossilDriver, &fossil);
    Text255 text("left over");
    SelectFossilDriver(f.run, text);
    EXPECT_EQ(f.run.serial.portDriver, kFossilDriver);
    EXPECT_EQ(text, c.ident);  // handed back as the driver gave it
    EXPECT_EQ(f.run.serial.fossilIsBnu, c.bnu);
  }
}

TEST(PortSwitch, BnuIsNeverCleared) {
  DoorFixture f;
  NamedDriver bnu("BNU");
  NamedDriver other("X00");
  Text255 text;
  InstallPortDriver(f.run, kFossilDriver, &bnu);
  SelectFossilDriver(f.run, text);
  InstallPortDriver(f.run, kFossilDriver, &other);
  SelectFossilDriver(f.run, text);
  EXPECT_EQ(text, "X00");
  EXPECT_TRUE(f.run.serial.fossilIsBnu);
}

TEST(PortSwitch, OpenKeepsThePortEachDriverCountsWith) {
  struct Case {
    PortDriverKind kind;
    std::uint8_t port;
    std::uint16_t fossilPort;
    std::uint16_t digiPort;
  };
  for (const Case& c : {Case{kFossilDriver, 2, 1, 0}, Case{kFossilDriver, 0, 0xFFFF, 0},
                        Case{kDigiDriver, 4, 0, 3}, Case{kInternalDriver, 3, 0, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.kind) * 10 + c.port);
    DoorFixture f;
    NamedDriver driver("d");
    InstallPortDriver(f.run, c.kind, &driver);
    f.run.serial.portDriver = c.kind;
    PortOpen(f.run, c.port);
    EXPECT_TRUE(f.run.serial.portOpenOk);
    EXPECT_EQ(driver.openedPort, c.port);
    EXPECT_EQ(f.run.serial.portNumber, c.port);
    EXPECT_EQ(f.run.serial.fossilPort, c.fossilPort);
    EXPECT_EQ(f.run.serial.digiPort, c.digiPort);
  }
}

TEST(PortSwitch, AnEmptyDriverSlotIsAPortThatCannotOpen) {
  DoorFixture f;
  f.run.serial.portOpenOk = true;
  InstallPortDriver(f.run, kInternalDriver, nullptr);
  SelectInternalDriver(f.run);
  PortOpen(f.run, 1);
  EXPECT_FALSE(f.run.serial.portOpenOk);
  EXPECT_FALSE(PortCarrier(f.run));
  EXPECT_FALSE(PortDataWaiting(f.run));
  std::uint8_t b = 99;
  PortReceiveByte(f.run, b);
  EXPECT_EQ(b, 0);
  PortSendByte(f.run, 'x');  // dropped, nothing to crash on
  Text255 text("left over");
  InstallPortDriver(f.run, kDigiDriver, nullptr);  // without the run's own DigiBoard driver
  SelectDigiDriver(f.run, text);
  EXPECT_EQ(f.run.serial.portDriver, kDigiDriver);
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace quorvix::testing
