// The host's files: only regular files open, and no open ever waits.
#include "platform/host/posix_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes/fake_machine.h"
#include "fakes/scratch_fifo.h"

namespace quorvix::testing {
namespace {

TEST(PosixFiles, OnlyRegularFilesOpen) {
  FakeMachine machine;
  const std::string root = machine.root().string();
  machine.WriteFile("plain.dat", "abc");
  ScratchFifo fifo(machine.root() / "pipe.dat");
  struct Case {
    std::string path;
    bool readWrite;
    std::uint16_t error;
  };
  const Case cases[] = {
      {root + "/plain.dat", false, kDosOk},
      {root + "/plain.dat", true, kDosOk},
      {root + "/pipe.dat", false, kDosFileNotFound},
      {root + "/pipe.dat", true, kDosFileNotFound},
      {"/dev/null", false, kDosFileNotFound},
      {root, false, kDosAccessDenied},
      {root + "/none.dat", false, kDosFileNotFound},
      {root + "/plain.dat/x", false, kDosPathNotFound},
  };
  PosixFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::uint16_t error = 99;
    const int handle = files.Open(c.path, c.readWrite, error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(handle >= 0, c.error == kDosOk);
    if (handle < 0) continue;
    if (c.error != kDosOk) {  // never read what should not have opened: it may block
      files.Close(handle);
      continue;
    }
    EXPECT_EQ(::fcntl(handle, F_GETFL) & O_NONBLOCK, 0);  // reads go on as usual
    char buffer[8];
    EXPECT_EQ(files.Read(handle, buffer, sizeof buffer), 3);
    files.Close(handle);
  }
}

}  // namespace
}  // namespace quorvix::testing
