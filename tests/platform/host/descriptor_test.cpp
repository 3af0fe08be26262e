// Descriptors and terminal modes with one owner each: an owned descriptor is
// closed once, a borrowed one never, saved modes go back; and whatever way
// an open of the host side fails, it leaves no descriptor behind.
#include "platform/host/descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "fakes/fake_machine.h"
#include "platform/host/host_console.h"
#include "platform/host/host_line.h"
#include "platform/host/posix_files.h"

namespace quorvix::testing {
namespace {

// F_GETFD only asks the descriptor table, so the probe changes nothing and works for a pipe, file
// or terminal. It knows the number, not the owner: a closed number that a later open reuses reads
// as open again, so check before opening anything else.
bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) >= 0;
}

// Counts the entries of /proc/self/fd without "." and "..", or gives -1 when the folder can't be
// listed. With 0, 1 and 2 open, the listing itself adds a fourth entry and the result is 3.
int OpenDescriptors() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count - 1;  // the listing's own
}

// The tests give these ends to owners that may close them first, so the destructor closes only
// what is still open. After a failed pipe2 both stay -1 and nothing is closed.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (IsOpen(fd)) ::close(fd);
    }
  }
  int fds[2] = {-1, -1};
};

TEST(OwnedFd, ClosesOnceWhereverItsOwnershipEnds) {
  Pipe pipe;
  const int fd = pipe.fds[0];
  {
    // Three owners end with this block, but only the last one assigned may still hold the
    // descriptor.
    OwnedFd owned(fd);
    OwnedFd moved(std::move(owned));
    EXPECT_FALSE(owned);
    EXPECT_EQ(moved.get(), fd);
    OwnedFd assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd)) << "closed when its last owner went";

  OwnedFd other(pipe.fds[1]);
  // A duplicate has its own number for the same pipe end, so the test can tell the closing of the
  // old descriptor from the taking over of the new one.
  OwnedFd target(DuplicateDescriptor(pipe.fds[1]));
  const int duplicate = target.get();
  ASSERT_GT(duplicate, 2);
  target = std::move(other);  // the duplicate goes, the other is taken over
  EXPECT_FALSE(IsOpen(duplicate));
  EXPECT_TRUE(IsOpen(pipe.fds[1]));
  target.Close();
  target.Close();
  EXPECT_FALSE(IsOpen(pipe.fds[1]));
}

TEST(OwnedFd, ReleaseHandsTheDescriptorOnAndBorrowedNeverCloses) {
  Pipe pipe;
  int released = -1;
  {
    // Neither the released owner nor the borrower may close anything when the block ends; the Pipe
    // does that later.
    OwnedFd owned(pipe.fds[0]);
    released = owned.Release();
    const BorrowedFd borrowed(pipe.fds[1]);
    EXPECT_EQ(borrowed.get(), pipe.fds[1]);
  }
  EXPECT_EQ(released, pipe.fds[0]);
  EXPECT_TRUE(IsOpen(pipe.fds[0]));
  EXPECT_TRUE(IsOpen(pipe.fds[1]));
}

// ECHO stands for all the modes here: it is on in the fresh terminal, and cfmakeraw clears it.
TEST(SavedTerminalModes, PutsTheModesBackOnceWhenToldOrWhenItGoes) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const OwnedFd masterSide(master), slaveSide(slave);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_lflag & ECHO, 0u);
  // A failed ASSERT in here leaves only the lambda; the test itself goes on.
  auto changeModes = [&] {
    termios raw = before;
    cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  };
  auto echoing = [&] {
    termios now{};
    ::tcgetattr(slave, &now);
    return (now.c_lflag & ECHO) != 0;
  };

  {
    SavedTerminalModes saved;
    ASSERT_TRUE(saved.Save(slave));
    changeModes();
    // Moving hands over the duty to restore without restoring: echo stays off until the new guard
    // goes.
    SavedTerminalModes moved(std::move(saved));
    EXPECT_FALSE(saved.held());
    EXPECT_FALSE(echoing());
  }
  EXPECT_TRUE(echoing()) << "back when the guard went";

  SavedTerminalModes saved;
  ASSERT_TRUE(saved.Save(slave));
  changeModes();
  saved.Restore();
  EXPECT_TRUE(echoing());
  // The first Restore used up the saved modes, so this second change has to survive the next call.
  changeModes();
  saved.Restore();  // once only
  EXPECT_FALSE(echoing());
  ::tcsetattr(slave, TCSANOW, &before);

  Pipe pipe;
  // A pipe has no terminal modes to read, so Save must fail and leave the guard empty.
  EXPECT_FALSE(saved.Save(pipe.fds[0]));
  EXPECT_FALSE(saved.held());
}

// Each way an open fails after it took a descriptor.
TEST(HostOpens, AFailedOpenLeavesNoDescriptorBehind) {
  FakeMachine machine;  // a scratch folder
  // No writer: the files open it without waiting, and refuse it.
  const std::string fifo = (machine.root() / "pipe.dat").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const OwnedFd masterSide(master), slaveSide(slave);
  Pipe pipe;
  const std::string missingSocket = (machine.root() / "no.sock").string();

  // Taken after the fifo, the terminal pair and the pipe are set up, so those count on both sides.
  // A refused open that closed a descriptor it was handed would show up as well as one that
  // leaked.
  const int before = OpenDescriptors();
  ASSERT_GT(before, 0);
  std::string problem;
  EXPECT_FALSE(OpenSerialLine("/dev/null", LineCoding{}, problem));
  EXPECT_FALSE(OpenSerialLine("/dev/ptmx", LineCoding{}, problem));
  EXPECT_FALSE(OpenUnixLine(missingSocket, LineCoding{}, problem));
  // Counts on nothing listening on port 1 of the loopback address.
  EXPECT_FALSE(OpenTcpLine("127.0.0.1", "1", LineCoding{}, problem));
  EXPECT_FALSE(OpenDescriptorLine(pipe.fds[0], pipe.fds[0], LineCoding{}, problem));
  std::string notice;
  // The console is a temporary, gone at the end of the statement, so even the headless one must
  // have let go of all it opened before the final count.
  EXPECT_EQ(OpenSysopConsole("/dev/null", "xterm", notice)->inputDescriptor(), -1);
  EXPECT_EQ(OpenSysopConsole(::ttyname(slave), "no-such-terminal-type", notice)->inputDescriptor(),
            -1);
  PosixFiles files;
  std::uint16_t error = 0;
  EXPECT_LT(files.Open(fifo, FileAccess::kRead, error), 0);
  // The system lets a folder be opened for reading, so the refusal has to come with a close.
  EXPECT_LT(files.Open(machine.root().string(), FileAccess::kRead, error), 0);
  EXPECT_TRUE(files.List(machine.root().string()).size() >= 1);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(HostOpens, FilesLeftOpenCloseWithTheirOwnerAndAStrangeHandleIsLeftAlone) {
  FakeMachine machine;
  machine.WriteFile("plain.dat", "abc");
  const std::string path = (machine.root() / "plain.dat").string();
  Pipe pipe;
  const int before = OpenDescriptors();
  {
    PosixFiles files;
    std::uint16_t error = 0;
    // Two opens of one path must give separate handles. The handle is the descriptor itself, which
    // is why IsOpen can check it.
    const int first = files.Open(path, FileAccess::kRead, error);
    const int second = files.Open(path, FileAccess::kRead, error);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    files.Close(first);
    EXPECT_FALSE(IsOpen(first));
    EXPECT_TRUE(IsOpen(second));
    files.Close(pipe.fds[0]);  // not one it gave out
    EXPECT_TRUE(IsOpen(pipe.fds[0]));
  }
  // The second file was never closed by hand; the PosixFiles destructor has to do it.
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace quorvix::testing
