// The trace's file: made with mode 0600 whatever the umask allows, appended
// to, and never reached through a symbolic link; a FIFO, a device or a folder
// in its place is refused without waiting, as is a path that cannot be
// opened, each with a warning that says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "fakes/fake_machine.h"
#include "platform/host/trace_file.h"

namespace quorvix::testing {
namespace {

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The umask of the test run, widened for a while: the file's mode must not
// lean on it.
struct OpenUmask {
  OpenUmask() : saved(::umask(0)) {}
  ~OpenUmask() { ::umask(saved); }
  mode_t saved;
};

TEST(TraceFile, ANewFileIsTheOwnersAloneAndAnOldOneIsAppendedTo) {
  FakeMachine scratch;
  const std::filesystem::path path = scratch.root() / "new.trace";
  {
    OpenUmask open;
    std::string problem = "left over";
    std::unique_ptr<TraceFile> file = OpenTraceFile(path.string(), problem);
    ASSERT_NE(file, nullptr) << problem;
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(file->Append("first\n"));
  }
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  std::string problem;
  std::unique_ptr<TraceFile> again = OpenTraceFile(path.string(), problem);
  ASSERT_NE(again, nullptr) << problem;
  EXPECT_TRUE(again->Append("second\n"));
  EXPECT_EQ(FileText(path), "first\nsecond\n");
  EXPECT_EQ(again->problem(), "");
}

TEST(TraceFile, NoNameIsNoTraceAndNoWarning) {
  std::string problem = "left over";
  EXPECT_EQ(OpenTraceFile("", problem), nullptr);
  EXPECT_EQ(problem, "");
}

struct RefusedCase {
  const char* what;
  // Puts something in the scratch folder; gives the path to trace to.
  std::function<std::filesystem::path(FakeMachine&)> place;
  const char* why;
  // What stands in the scratch folder afterwards is as before.
  std::function<bool(FakeMachine&)> untouched;
};

TEST(TraceFile, WhatIsNoRegularFileOfItsOwnIsRefusedWithAWarning) {
  const std::vector<RefusedCase> cases = {
      {"a symbolic link to a file",
       [](FakeMachine& m) {
         std::filesystem::create_symlink(m.WriteFile("target", "kept"), m.root() / "link");
         return m.root() / "link";
       },
       "is a symbolic link",
       [](FakeMachine& m) { return FileText(m.root() / "target") == "kept"; }},
      {"a symbolic link to nothing",
       [](FakeMachine& m) {
         std::filesystem::create_symlink(m.root() / "nowhere", m.root() / "link");
         return m.root() / "link";
       },
       "is a symbolic link",
       [](FakeMachine& m) { return !std::filesystem::exists(m.root() / "nowhere"); }},
      {"a FIFO nobody reads",
       [](FakeMachine& m) {
         ::mkfifo((m.root() / "fifo").c_str(), 0600);
         return m.root() / "fifo";
       },
       "is not a regular file",
       [](FakeMachine& m) { return std::filesystem::is_fifo(m.root() / "fifo"); }},
      {"a folder",
       [](FakeMachine& m) {
         std::filesystem::create_directory(m.root() / "folder");
         return m.root() / "folder";
       },
       "is not a regular file",
       [](FakeMachine& m) { return std::filesystem::is_empty(m.root() / "folder"); }},
      {"a folder that is not there", [](FakeMachine& m) { return m.root() / "none" / "the.trace"; },
       "cannot be opened: No such file or directory",
       [](FakeMachine& m) { return !std::filesystem::exists(m.root() / "none"); }},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMachine scratch;
    const std::filesystem::path path = c.place(scratch);
    std::string problem;
    EXPECT_EQ(OpenTraceFile(path.string(), problem), nullptr);
    EXPECT_EQ(problem,
              "DOOR_TRACE: " + path.string() + " " + c.why + "; the door runs without a trace");
    EXPECT_TRUE(c.untouched(scratch));
  }
}

// A write that fails (a full disk; here a descriptor open for reading only)
// stops the file with the reason.
TEST(TraceFile, AWriteThatFailsSaysWhy) {
  FakeMachine scratch;
  const std::filesystem::path path = scratch.WriteFile("read-only", "");
  TraceFile file(OwnedFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), path.string());
  EXPECT_FALSE(file.Append("text\n"));
  EXPECT_EQ(file.problem(), "DOOR_TRACE: writing " + path.string() +
                                " failed (Bad file descriptor); the trace stops there");
}

TEST(TraceFile, ADeviceIsRefused) {
  std::string problem;
  EXPECT_EQ(OpenTraceFile("/dev/null", problem), nullptr);
  EXPECT_EQ(problem, "DOOR_TRACE: /dev/null is not a regular file; the door runs without a trace");
}

}  // namespace
}  // namespace quorvix::testing
