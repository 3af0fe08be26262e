// The host's files: only regular files open, and no open ever waits.
#include "platform/host/posix_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes/fake_machine.h"
#include "fakes/scratch_fifo.h"

namespace quorvix::testing {
namespace {

// Opening a FIFO that has no writer for reading normally blocks, so a wrong Open could hang here
// instead of failing. The FIFO and the device are expected to look like missing files, a directory
// gives access denied, and a path that goes through a plain file gives path not found.
TEST(PosixFiles, OnlyRegularFilesOpen) {
  FakeMachine machine;
  const std::string root = machine.root().string();
  machine.WriteFile("plain.dat", "abc");
  ScratchFifo fifo(machine.root() / "pipe.dat");
  struct Case {
    std::string path;
    FileAccess access;
    std::uint16_t error;
  };
  const Case cases[] = {
      {root + "/plain.dat", FileAccess::kRead, kDosOk},
      {root + "/plain.dat", FileAccess::kReadWrite, kDosOk},
      {root + "/pipe.dat", FileAccess::kRead, kDosFileNotFound},
      {root + "/pipe.dat", FileAccess::kReadWrite, kDosFileNotFound},
      {"/dev/null", FileAccess::kRead, kDosFileNotFound},
      {root, FileAccess::kRead, kDosAccessDenied},
      {root + "/none.dat", FileAccess::kRead, kDosFileNotFound},
      {root + "/plain.dat/x", FileAccess::kRead, kDosPathNotFound},
  };
  PosixFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Preset to a value outside the expected results, so a successful Open has to store kDosOk
    // itself.
    std::uint16_t error = 99;
    const int handle = files.Open(c.path, c.access, error);
    EXPECT_EQ(error, c.error);
    // The handle and the error must agree: non-negative exactly when kDosOk is expected.
    EXPECT_EQ(handle >= 0, c.error == kDosOk);
    if (handle < 0) continue;
    if (c.error != kDosOk) {  // never read what should not have opened: it may block
      files.Close(handle);
      continue;
    }
    EXPECT_EQ(::fcntl(handle, F_GETFL) & O_NONBLOCK, 0);  // reads go on as usual
    char buffer[8];
    // The file holds "abc", so a read into 8 bytes stops at 3.
    EXPECT_EQ(files.Read(handle, buffer, sizeof buffer), 3);
    files.Close(handle);
  }
}

}  // namespace
}  // namespace quorvix::testing
