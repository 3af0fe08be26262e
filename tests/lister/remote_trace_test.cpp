// The built door's trace (DOOR_TRACE): a session on a real line, the caller
// scrolling and chatting with the sysop, is recorded, and the recording
// replayed on the fake machine makes the door send the caller the same bytes,
// through each driver. The file is its owner's alone; one that cannot be
// used is a warning, and the door serves its caller all the same.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "fakes/trace_replay.h"
#include "lister/main_line.h"
#include "platform/host/remote_caller.h"
#include "run.h"

namespace quorvix::testing {
namespace {

Session Traced(Driver driver, const std::string& trace) {
  Session session{LineForm::kFd, driver,
                  driver == Driver::kDigi ? DropFile::kTribbs : DropFile::kDorinfo1};
  session.moreSettings = {"DOOR_TRACE=" + trace};
  return session;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Joined(const std::vector<TraceRun::Timed>& timed) {
  std::string bytes;
  for (const TraceRun::Timed& part : timed) bytes += part.bytes;
  return bytes;
}

// A visit with something of everything a replay needs: the RIP answer, a
// page on, the sysop's chat with keys of both sides, ESC and the extra key.
void VisitAndChat(RemoteCaller& door) {
  ASSERT_TRUE(door.ReachTheList()) << door.Describe();
  door.Type("y");
  ASSERT_TRUE(door.AwaitPage(2)) << door.Describe();
  door.SysopTypes("\x1bOQ");  // F2
  ASSERT_TRUE(door.AwaitReceived("The SYSOP wants to chat")) << door.Describe();
  ASSERT_TRUE(door.AwaitIdle()) << door.Describe();
  door.SysopTypes("Hej");
  ASSERT_TRUE(door.AwaitReceived("Hej")) << door.Describe();
  door.Type("hallo");
  ASSERT_TRUE(door.AwaitReceived("hallo")) << door.Describe();
  door.Type("\x1b");  // the chat ends
  ASSERT_TRUE(door.AwaitIdle()) << door.Describe();
  door.Type("\x1b");  // the list ends; one more key ends the door
  ASSERT_TRUE(door.AwaitIdle()) << door.Describe();
  door.Type("x");
  const Ending end = door.AwaitEnd();
  ASSERT_TRUE(end.ended && EndedWith(end.status, 0)) << end.status << "\n" << door.Describe();
}

void RecordAndReplay(Driver driver) {
  SCOPED_TRACE(NameOf(driver));
  FakeMachine machine;  // its scratch folder holds the trace
  const std::filesystem::path trace = machine.root() / "session.trace";
  RemoteCaller door(Traced(driver, trace.string()));
  VisitAndChat(door);
  if (::testing::Test::HasFatalFailure()) return;

  struct stat info {};
  ASSERT_EQ(::stat(trace.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  const std::vector<TraceRun> runs = ReadTrace(FileText(trace));
  ASSERT_EQ(runs.size(), 1u);
  const TraceRun& recorded = runs[0];
  EXPECT_TRUE(recorded.port(1).sent == door.received())
      << "the trace holds all the caller got: "
      << WhereTheyPart(recorded.port(1).sent, door.received());
  EXPECT_EQ(Joined(recorded.keys), std::string("\0\x3CHej", 5)) << "F2, then the sysop's words";
  const std::string typed = Joined(recorded.port(1).input);
  EXPECT_EQ(typed, std::string(kRipAnswer) + "yhallo\x1b\x1bx");
  EXPECT_TRUE(recorded.localKeyboard);

  // The door's bytes come from the door again, on the fake machine's clock.
  quorvix::Run run(machine);
  const std::array<ScriptedLine*, 4> lines = Replay(recorded, machine);
  ASSERT_NE(lines[0], nullptr);
  try {
    EXPECT_EQ(machine.RunToEnd([&run] { RunProgram(run); }), 0);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  EXPECT_TRUE(lines[0]->sent == recorded.port(1).sent)
      << WhereTheyPart(lines[0]->sent, recorded.port(1).sent);
}

TEST(DoorTrace, ARecordedSessionReplaysToTheSameBytes) {
  InParallel(std::vector<Driver>{Driver::kFossil, Driver::kInternal, Driver::kDigi},
             RecordAndReplay);
}

// A symbolic link where the trace should go: the door writes nothing through
// it, says why on standard error and serves the caller.
TEST(DoorTrace, ATraceThatCannotBeOpenedIsAWarning) {
  FakeMachine scratch;
  const std::filesystem::path target = scratch.WriteFile("target", "");
  const std::filesystem::path link = scratch.root() / "link.trace";
  std::filesystem::create_symlink(target, link);
  RemoteCaller door(Traced(Driver::kFossil, link.string()));
  ASSERT_TRUE(door.ReachTheList()) << door.Describe();
  door.Type("\x1b");
  ASSERT_TRUE(door.AwaitIdle()) << door.Describe();
  door.Type("x");
  const Ending end = door.AwaitEnd();
  EXPECT_TRUE(end.ended && EndedWith(end.status, 0)) << end.status;
  EXPECT_NE(door.errors().find("quorvix: DOOR_TRACE: " + link.string() +
                               " is a symbolic link; the door runs without a trace\n"),
            std::string::npos)
      << door.errors();
  EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

}  // namespace
}  // namespace quorvix::testing
