// A BBS in the fake machine's scratch folder for runs of the whole program:
// RA, the door configuration, a user file of 20 listed users (and one deleted
// and one hidden), the list's screen and the text lines; a drop file of any
// format; and a caller on COM2 named by DORINFO1.DEF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dropfiles/drop_file_fixture.h"
#include "fakes/fake_machine.h"
#include "fakes/scripted_line.h"
#include "lister/main_line.h"
#include "run.h"
#include "users_bbs_writer.h"

namespace quorvix::testing {

// Handle 1 to Handle count, from Town 1 on, then a deleted and a hidden user.
inline std::vector<tools::UserRecord> ListedUsers(int count) {
  std::vector<tools::UserRecord> users;
  for (int i = 1; i <= count; ++i) {
    users.push_back(tools::UserRecord{.alias = "Handle " + std::to_string(i),
                                      .location = "Town " + std::to_string(i),
                                      .calls = i,
                                      .uploads = i * 10,
                                      .downloads = i});
  }
  users.push_back(tools::UserRecord{.alias = "Deleted one", .deleted = true});
  users.push_back(tools::UserRecord{.alias = "Hidden one", .hidden = true});
  return users;
}

struct Bbs {
  explicit Bbs(const std::string& config) {
    machine.SetEnv("RA", "C:\\BBS");
    machine.WriteFile("BBS/quorvix.ctl", config);
    machine.WriteFile("BBS/USERS.BBS", tools::BuildUsersBbs(ListedUsers(20)));
    machine.WriteFile("DOOR/quorvix.ans", "\x1b[2J\x1b[1;1HUSER LIST");
    machine.WriteFile("bravik/list/data.ans",
                      "4\r\n12345678901234Search: \r\nHandle: \r\nLocation: \r\nY A S ESC\r\n");
    machine.SetArguments({"C:\\BBS\\", "C:\\DOOR"});
  }
  int Run() {
    return machine.RunToEnd([this] { RunProgram(run); });
  }
  FakeMachine machine;
  quorvix::Run run{machine};
};

inline std::string BbsTypeWord(BbsKind code) {
  static const char* const kWords[] = {
      "",        "LOCAL",    "",      "QUICK",   "PCB12",    "WWIV", "PCB15",  "RBBS",
      "PHOENIX", "DORINFO1", "PCB14", "DOORSYS", "SPITFIRE", "2AM",  "TRIBBS", "DOOR32"};
  return kWords[code];
}

// RA is C:\RA, whose configuration names the format's BBS type and COM2 (for
// the files that name no port); the drop file lies where its reader looks.
inline void UseDropFile(Bbs& bbs, const DropFormat& format, const std::string& bytes) {
  bbs.machine.SetEnv("RA", "C:\\RA");
  bbs.machine.WriteFile("RA/quorvix.ctl",
                        "BBSTYPE " + BbsTypeWord(format.code) + "\r\nCOMPORT 2\r\n");
  bbs.machine.WriteFile(format.fileName, bytes);
  bbs.machine.SetArguments({"C:\\BBS\\", "C:\\DOOR", "/PC:\\"});
}

// A caller on COM2, named by DORINFO1.DEF, served by the driver the
// configuration line names (none: the internal UART driver).
struct RemoteBbs {
  explicit RemoteBbs(const std::string& driverLine)
      : bbs("BBSTYPE DORINFO1\r\n" + driverLine), line(bbs.machine.WireLine(2)) {
    bbs.machine.WriteFile("DORINFO1.DEF", DosLines(TypicalDorinfo()));
    bbs.machine.SetArguments({"C:\\BBS\\", "C:\\DOOR", "/PC:\\"});
    start = bbs.machine.nowMs();
  }
  void SysopKeyAt(std::uint64_t afterMs, std::uint8_t scanCode) {
    bbs.machine.PushKeysAt(start + afterMs, std::string(1, '\0') + static_cast<char>(scanCode));
  }
  void CallerTypesAt(std::uint64_t afterMs, const std::string& keys) {
    line.PushInputAt(start + afterMs, keys);
  }

  Bbs bbs;
  ScriptedLine& line;
  std::uint64_t start = 0;
};

// The INT 14h functions (AH) the door called, in order.
inline std::vector<std::uint8_t> SerialCalls(const FakeMachine& machine) {
  std::vector<std::uint8_t> calls;
  for (const auto& call : machine.interrupts()) {
    if (call.number == 0x14) calls.push_back(call.in.ah());
  }
  return calls;
}

}  // namespace quorvix::testing
