// A fresh run over a fresh fake machine, with the session as the start-up
// leaves it for a local caller: the tests of a door module start from here.
// The status line is off, as the main line turns it off before the list.
// DoorStartUp.LeavesTheSessionDoorFixtureStartsFrom holds these values
// against the real start-up.
#pragma once

#include <string>
#include <vector>

#include "fakes/caller_screen.h"
#include "fakes/fake_machine.h"
#include "fakes/recording_port.h"
#include "run.h"

namespace quorvix::testing {

struct DoorFixture {
  explicit DoorFixture(FileStore store = FileStore::kScratchDisk) : machine(store) {
    DoorSession& s = run.session;
    s.userFirstName = "JOHN";
    s.userLastName = "SMITH";
    s.sysopFirstName = "ORVAN";
    s.sysopLastName = "TELSKI";
    s.nodeNumber = 1;
    s.bbsType = BbsKind::kLocalLogon;
    s.minutesLeft = 120;
    s.maxTime = 999;
    s.timeLimitOn = true;
    s.timeLimitMargin = 1;
    s.statusLineOn = false;
    s.statusRedraw = true;
    s.localMode = true;
    s.portAddress = kBuiltInPortTable.address;
    s.portIrq = kBuiltInPortTable.irq;
    s.graphicsMode = GraphicsMode::kAnsiColour;
    s.currentFore = 7;
    s.defaultFore = 7;
    s.statusFore = 7;
    s.statusBack = 1;
    s.localColour = true;
    s.localFore = 7;
    s.statusRow = 25;
    s.savedVideoMode = 3;
    s.typeAheadOn = true;
    run.serial.UseDriver(PortDriverKind::kInternal);
    run.serial.portNumber = 1;
    machine.screen().SetWindow(1, 1, 80, 24);
  }

  // Makes the session remote on port 2 with the recording double behind the switch.
  void MakeRemote() {
    port.Attach(run);
    run.session.comPort = 2;
    run.session.baudRate = 38400;
    run.session.portInUse = true;
  }

  // Caller bytes arriving at these times from now, as a terminal or a person
  // sends them.
  struct TimedBytes {
    std::uint64_t afterMs;
    std::string bytes;
  };
  void PushCallerBytes(const std::vector<TimedBytes>& pieces) {
    const std::uint64_t start = machine.nowMs();
    for (const TimedBytes& piece : pieces) port.PushInputAt(start + piece.afterMs, piece.bytes);
  }

  // Makes the session remote on port 2 through the door's FOSSIL driver and
  // the PC's resident FOSSIL, with a scripted line behind COM2, opened as the
  // start-up opens it.
  ScriptedLine& MakeRemoteOnFossil() {
    ScriptedLine& wired = machine.WireLine(2);
    line = &wired;
    run.session.localMode = false;
    run.session.useFossil = true;
    run.session.comPort = 2;
    run.session.baudRate = 38400;
    run.serial.UseDriver(PortDriverKind::kFossil);
    machine.LoadSerialResident(SerialResident::kFossil);
    run.serial.PortOpen(2);
    run.session.portInUse = true;
    return wired;
  }

  // Everything sent to the caller so far: on the line, or through the double.
  const std::string& Sent() const { return line != nullptr ? line->sent : port.sent; }

  // The caller's screen after everything sent so far.
  CallerScreen& Caller() {
    caller.Feed(std::string_view(Sent()).substr(fed));
    fed = Sent().size();
    return caller;
  }

  FakeMachine machine;
  Run run{machine};
  RecordingPort port{&machine};
  ScriptedLine* line = nullptr;
  CallerScreen caller;
  std::size_t fed = 0;
};

}  // namespace quorvix::testing
