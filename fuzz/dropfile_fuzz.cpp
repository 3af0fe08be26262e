// Runs every drop-file reader over the same bytes. The bytes are written
// under every drop-file name, then each BBS type, from the maintenance run to
// the codes without a reader, is read into a fresh session; the local log-on
// takes them as typed keys. The files are in memory. A reader may end the door (a
// PCBOARD.SYS too short), with code 0 and its error line; it must never
// crash, read out of bounds or leave the caller's fields out of shape. A
// reader that returns tells the sysop at most one thing: which line made a
// session local, in one screen line without control bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dropfiles/drop_file.h"
#include "fakes/fake_machine.h"
#include "fuzz_checks.h"
#include "run.h"

namespace {

using quorvix::BbsKind;
using quorvix::DoorSession;
using quorvix::GraphicsMode;
using quorvix::Run;
using quorvix::fuzz::Require;
using quorvix::testing::FakeMachine;
using quorvix::testing::FileStore;

bool NoSmallLetters(std::string_view name) {
  for (char c : name) {
    if (c >= 'a' && c <= 'z') return false;
  }
  return true;
}

// What ReadDropFile promises whatever the file held.
void RequireShape(const DoorSession& s, std::uint8_t code) {
  Require(NoSmallLetters(s.userFirstName.view()) && NoSmallLetters(s.userLastName.view()));
  Require(s.minutesLeft <= 0 || static_cast<std::uint16_t>(s.minutesLeft) <= s.maxTime);
  Require(s.graphicsMode <= GraphicsMode::kRip);
  if (code != 5) {  // only CHAIN.TXT names the sysop
    Require(s.sysopFirstName == "ORVAN" && s.sysopLastName == "TELSKI");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = quorvix::fuzz::Bytes(data, size);
  FakeMachine machine(FileStore::kMemory);
  for (const char* name : {"DORINFO1.DEF", "PCBOARD.SYS", "chain.txt", "info.bbs", "DOOR.SYS",
                           "SFDOORS.DAT", "JUMPER.DAT", "TRIBBS.SYS", "DOOR32.SYS"}) {
    machine.WriteFile(name, bytes);
  }
  machine.SetEnv("RA", "C:\\");
  machine.SetArguments({std::string(bytes.substr(0, 8))});

  // The readers keep all they learn in the session, so each starts from a
  // fresh one; a whole run each would cost more than the readers.
  Run run(machine);
  for (int code = 0; code <= 16; ++code) {
    machine.screen().GoToXY(1, 1);  // no scrolling: it would only slow the search
    DoorSession& s = run.session;
    s = DoorSession{};
    s.bbsType = static_cast<BbsKind>(code);
    s.nodeNumber = 1;
    s.maxTime = size > 0 ? static_cast<std::uint16_t>(data[0] * 8) : 999;
    s.sysopFirstName = "ORVAN";
    s.sysopLastName = "TELSKI";
    s.dropFilePath = "C:\\";
    if (code == 1) {
      machine.PushKeys(bytes);
      machine.PushKeys("\r\r\r\r");  // enough to end both questions
    }
    const std::size_t errorsBefore = machine.sysopReports().size();
    const int exitCode = machine.RunToEnd([&] { quorvix::ReadDropFile(run); });
    Require(exitCode == -1 || exitCode == 0);
    if (exitCode == -1) {
      RequireShape(s, static_cast<std::uint8_t>(code));
      const auto& reports = machine.sysopReports();
      Require(reports.size() <= errorsBefore + 1);
      if (reports.size() == errorsBefore + 1) {
        const std::string& said = reports.back();
        Require(s.localMode && said.starts_with("Local session: line ") && said.size() <= 79);
        for (char c : said) Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
      }
    } else {
      Require(machine.sysopReports().size() == errorsBefore + 1);
    }
    while (machine.pendingKeys() > 0) machine.ReadKey();
  }
  return 0;
}
