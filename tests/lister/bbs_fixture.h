// A BBS in the fake machine's scratch folder for runs of the whole program:
// RA, the door configuration, a user file of 20 listed users (and one deleted
// and one hidden), the list's screen and the text lines.
#pragma once

#include <string>
#include <vector>

#include "fakes/fake_machine.h"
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

}  // namespace quorvix::testing
