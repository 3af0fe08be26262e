// The fake machine's memory store must answer the door's file calls as the
// scratch disk does, or a fuzz target running on it would test something
// else: the same files on both, the same questions, the same answers.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "platform/dos_files.h"

namespace quorvix::testing {
namespace {

struct Stores {
  Stores() {
    for (FakeMachine* machine : {&disk, &memory}) {
      machine->WriteFile("BBS/Door.Sys", "door\r\nsys\r\n");
      machine->WriteFile("bbs/users.bbs", std::string("u\0s\x1a", 4));
      machine->WriteFile("BBS/NODE1/dorinfo1.def", "one");
      machine->WriteFile("top.ctl", "");
    }
  }
  FakeMachine disk{FileStore::kScratchDisk};
  FakeMachine memory{FileStore::kMemory};
};

// What one machine answers for a DOS name: the resolved path below drive C:,
// the errors of the resolution and of an open, and the whole file.
struct Answer {
  std::string path;
  std::uint16_t resolveError = 0;
  std::uint16_t openError = 0;
  std::string bytes;
  bool operator==(const Answer&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << a.path << " resolve " << a.resolveError << " open " << a.openError << " \""
               << a.bytes << "\"";
  }
};

Answer Ask(FakeMachine& machine, std::string name) {
  // Host paths are written from the machine's own root.
  if (name.rfind("ROOT", 0) == 0) name = machine.root().string() + name.substr(4);
  Answer answer;
  answer.path = machine.files().Resolve(name, answer.resolveError);
  const std::string root = machine.root().string();
  if (answer.path.rfind(root, 0) == 0) answer.path = "C:" + answer.path.substr(root.size());
  RecordFile file(machine);
  answer.openError = file.Reset(name);
  if (answer.openError == kDosOk) {
    answer.bytes.resize(static_cast<std::size_t>(file.FileSize()));
    answer.bytes.resize(file.BlockRead(answer.bytes.data(), answer.bytes.size()));
  }
  return answer;
}

TEST(MemoryFiles, ResolvesAndOpensAsTheScratchDiskDoes) {
  Stores stores;
  for (const char* name : {
           "C:\\BBS\\DOOR.SYS",
           "c:/bbs/door.sys",
           "\\bbs\\DOOR.SYS",
           "C:\\BBS\\USERS.BBS",  // the exact folder first, then the other case
           "C:\\BBS\\node1\\DORINFO1.DEF",
           "C:\\BBS\\.\\NODE1\\..\\Door.Sys",
           "C:\\BBS\\MISSING.DAT",
           "C:\\NONE\\X.DAT",
           "C:\\BBS\\DOOR.SYS\\X",
           "C:\\BBS\\Door.Sys\\X",  // a file where a folder should be
           "C:\\BBS",               // a folder is no file
           "C:\\BBS\\",
           "C:\\",
           "C:\\TOP.CTL",  // empty
           "Q:\\X.DAT",
           "ROOT/bbs/DOOR.SYS",
           "ROOT/BBS//Door.Sys",
       }) {
    EXPECT_EQ(Ask(stores.memory, name), Ask(stores.disk, name)) << name;
  }
}

TEST(MemoryFiles, ListsAndTellsFoldersAsTheScratchDiskDoes) {
  Stores stores;
  for (const char* below : {"", "/BBS", "/bbs", "/BBS/NODE1", "/BBS/Door.Sys", "/none"}) {
    const std::string disk = stores.disk.root().string() + below;
    const std::string memory = stores.memory.root().string() + below;
    HostFiles& diskFiles = stores.disk.files().host();
    HostFiles& memoryFiles = stores.memory.files().host();
    EXPECT_EQ(memoryFiles.List(memory), diskFiles.List(disk)) << below;
    EXPECT_EQ(memoryFiles.Exists(memory), diskFiles.Exists(disk)) << below;
    EXPECT_EQ(memoryFiles.IsDirectory(memory), diskFiles.IsDirectory(disk)) << below;
  }
}

// Read, change the file, read on: a file that grows or shrinks under an open
// handle shows it at the next read on both.
TEST(MemoryFiles, AFileWrittenAgainWhileOpenShowsItsNewBytes) {
  Stores stores;
  std::vector<std::string> seen[2];
  int index = 0;
  for (FakeMachine* machine : {&stores.disk, &stores.memory}) {
    std::vector<std::string>& log = seen[index++];
    machine->WriteFile("grow.dat", "abcdef");
    RecordFile file(*machine);
    ASSERT_EQ(file.Reset("C:\\GROW.DAT"), kDosOk);
    std::array<char, 4> buffer{};
    auto read = [&] {
      const std::size_t got = file.BlockRead(buffer.data(), buffer.size());
      log.push_back(std::string(buffer.data(), got) + "/" + std::to_string(file.FileSize()));
    };
    read();
    machine->WriteFile("grow.dat", "ABCDEFGHIJ");
    read();
    read();
    machine->WriteFile("grow.dat", "xy");
    file.Seek(1);
    read();
    read();
  }
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[0].size(), 5u);
}

}  // namespace
}  // namespace quorvix::testing
