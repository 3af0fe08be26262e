/*
 * Checks how DOS file names find files on the host, and how text files and record files are read.
 * Each test writes its files to a fake machine and reaches them through DOS names, so every open
 * also passes through the name lookup. The file classes report failure as a DOS error number from
 * Reset, which must give kDosOk before anything is read.
 */
#include "platform/dos_files.h"

#include <gtest/gtest.h>

#include "fakes/fake_machine.h"

namespace quorvix::testing {
namespace {

TEST(DosFiles, ResolvesDrivesSeparatorsAndCase) {
  FakeMachine machine;
  // Two folders that differ in case only. A name in DOS form fits both, so the lookup has to
  // choose, and has to go on to the other folder when the file is not in the first.
  machine.WriteFile("BBS/Door.Sys", "x");
  machine.WriteFile("bbs/users.bbs", "y");
  const std::string root = machine.root().string();
  struct Case {
    const char* name;
    std::string path;
    std::uint16_t error;
  };
  for (const Case& c : {
           // A file that is missing still gets a host path along with its error, whereas an
           // unknown drive gives an empty one. USERS.BBS is found in "bbs" although "BBS" matches
           // the folder's name exactly.
           Case{"C:\\BBS\\DOOR.SYS", root + "/BBS/Door.Sys", kDosOk},
           Case{"c:/bbs/door.sys", root + "/BBS/Door.Sys", kDosOk},
           Case{"\\bbs\\DOOR.SYS", root + "/BBS/Door.Sys", kDosOk},
           Case{"C:\\BBS\\USERS.BBS", root + "/bbs/users.bbs", kDosOk},  // the exact one first
           Case{"C:\\BBS\\MISSING.DAT", root + "/BBS/MISSING.DAT", kDosFileNotFound},
           Case{"C:\\NONE\\X.DAT", root + "/NONE/X.DAT", kDosPathNotFound},
           Case{"Q:\\X.DAT", "", kDosInvalidDrive},
       }) {
    // Starts at a value none of the cases expects, so a Resolve that left it unset would fail the
    // check.
    std::uint16_t error = 99;
    EXPECT_EQ(machine.files().Resolve(c.name, error), c.path) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  // A name that starts with "/" is a host path as it stands.
  std::uint16_t error = 99;
  std::string upper = root + "/bbs/DOOR.SYS";
  EXPECT_EQ(machine.files().Resolve(upper, error), root + "/BBS/Door.Sys");
}

TEST(DosFiles, TextLinesEndsCutsAndCtrlZ) {
  FakeMachine machine;
  std::string longLine(300, 'L');
  // Mixes CR LF, lone LF and lone CR in one file; each must end a line, and CR LF must not yield
  // an additional empty one.
  machine.WriteFile("t.txt", "one\r\ntwo\nthree\rfour\r\n" + longLine + "\r\nafter\x1ahidden\r\n");
  TextFile file(machine);
  ASSERT_EQ(file.Reset("C:\\T.TXT"), kDosOk);
  EXPECT_EQ(file.ReadLine(), "one");
  EXPECT_EQ(file.ReadLine(), "two");
  EXPECT_EQ(file.ReadLine(), "three");
  EXPECT_EQ(file.ReadLine(), "four");
  // 255 of the 300 bytes are kept and 45 dropped, so the next read starts at "after".
  EXPECT_EQ(file.ReadLine(), std::string(255, 'L'));  // the rest of the line is skipped
  EXPECT_EQ(file.ReadLine(), "after");
  EXPECT_TRUE(file.Eof());         // Ctrl-Z ends the file
  EXPECT_EQ(file.ReadLine(), "");  // and reading on gives empty lines
  EXPECT_EQ(file.ReadLine(), "");
}

TEST(DosFiles, CharactersStopAtCtrlZAndOpensReportErrors) {
  FakeMachine machine;
  // The length is passed because of the NUL, which is ordinary data to ReadChar; Ctrl-Z is what
  // stops the reading.
  machine.WriteFile("s.ans", std::string("ab\0c\x1atrailer", 11));
  TextFile file(machine);
  ASSERT_EQ(file.Reset("C:\\S.ANS"), kDosOk);
  std::string read;
  std::uint8_t c = 0;
  while (file.ReadChar(c)) read.push_back(static_cast<char>(c));
  EXPECT_EQ(read, std::string("ab\0c", 4));
  EXPECT_NE(file.Reset("C:\\NOPE.ANS"), kDosOk);
  // The object had S.ANS open before, so a failed Reset must not leave the earlier file in use.
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.Reset("C:\\"), kDosAccessDenied);  // a folder is no file
}

TEST(DosFiles, RecordFileReadsAFileTheDoorMayOnlyRead) {
  FakeMachine machine;
  auto path = machine.WriteFile("users.bbs", std::string(2032, 'u'));
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  machine.scratchFiles().set_readOnlyMount(true);
  RecordFile file(machine);
  ASSERT_EQ(file.Reset("C:\\USERS.BBS"), kDosOk);
  EXPECT_EQ(file.FileSize(), 2032u);
  char buffer[16];
  file.Seek(2030);
  // 2032 - 2030 leaves 2 bytes, and asking for 16 returns those 2 as a short count.
  EXPECT_EQ(file.BlockRead(buffer, sizeof buffer), 2u);
  EXPECT_TRUE(file.Eof());
  file.Close();
  EXPECT_EQ(file.Reset("C:\\NONE.BBS"), kDosFileNotFound);
  // Asking for write access even once would fail on a read-only mount, so every recorded open is
  // checked.
  for (const ScratchFiles::OpenCall& open : machine.scratchFiles().opens()) {
    EXPECT_EQ(open.access, FileAccess::kRead) << open.path;
  }
}

}  // namespace
}  // namespace quorvix::testing
