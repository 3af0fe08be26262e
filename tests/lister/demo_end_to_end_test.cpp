// The built door on the demo BBS in a real terminal (tmux): log on, scroll,
// search, leave with ESC, and the exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    ::pclose(pipe);
  }
  return text;
}

class DemoInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
    folder_ =
        std::filesystem::temp_directory_path() / ("quorvix-demo-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    ASSERT_EQ(std::system((std::string(QUORVIX_DEMO_WRITER) + " " + folder_.string()).c_str()), 0);
    socket_ = "quorvix-e2e-" + std::to_string(::getpid());
    std::string f = folder_.string();
    std::string door = "cd " + f + " && RA=" + f + " DOOR_DRIVE_C=" + f + "/c LANG=C.UTF-8 " +
                       "TERM=xterm-256color DOOR_CONSOLE=auto " + QUORVIX_BINARY + " " + f + "/ " +
                       f + "/; echo $? > " + f + "/exit-code; sleep 60";
    std::string start = Tmux("new-session -d -x 80 -y 25 -s door \"" + door + "\"");
    ASSERT_EQ(std::system(start.c_str()), 0);
  }
  void TearDown() override {
    if (!socket_.empty()) std::system(Tmux("kill-server 2>/dev/null").c_str());
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  std::string Tmux(const std::string& arguments) const {
    return "tmux -L " + socket_ + " -f /dev/null " + arguments;
  }
  std::string Screen() const { return Output(Tmux("capture-pane -p -t door")); }
  void Keys(const std::string& keys) const {
    std::system(Tmux("send-keys -t door " + keys).c_str());
  }
  // Waits up to 10 s for the screen to show the text.
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 200; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Row n (from 1) of the screen as the terminal shows it, in UTF-8.
  std::string Row(int n) const {
    std::string screen = Screen();
    std::size_t start = 0;
    for (int row = 1; row < n && start != std::string::npos; ++row) {
      start = screen.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return {};
    return screen.substr(start, screen.find('\n', start) - start);
  }
  int ExitCode() const {
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(folder_ / "exit-code");
      int code = -1;
      if (in >> code) return code;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

  std::filesystem::path folder_;
  std::string socket_;
};

TEST_F(DemoInTmux, LogOnScrollSearchAndLeave) {
  ASSERT_TRUE(WaitFor("Please enter your name below")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Night Owl")) << Screen();
  // The first user stands on row 5; Y moves the page one row on.
  EXPECT_NE(Row(5).find("Night Owl"), std::string::npos) << Screen();
  Keys("y");
  ASSERT_TRUE(WaitFor("Modem Mage")) << Screen();
  for (int i = 0; i < 50 && Screen().find("Night Owl\xC2\xB7") != std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Screen().find("Night Owl\xC2\xB7"), std::string::npos) << Screen();
  // Search by handle: the page moves so that the match is on the top row.
  Keys("s");
  ASSERT_TRUE(WaitFor("Search by")) << Screen();
  Keys("h");
  ASSERT_TRUE(WaitFor("Handle to search for")) << Screen();
  Keys("'lucky strike 3' Enter");
  ASSERT_TRUE(WaitFor("Lucky Strike 3")) << Screen();
  ASSERT_TRUE(WaitFor("[Y] Down")) << Screen();
  EXPECT_NE(Row(5).find("Lucky Strike 3"), std::string::npos) << Screen();
  // ESC leaves the list after one more key; the closing screen, then exit code 0.
  Keys("Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Keys("x");
  EXPECT_EQ(ExitCode(), 0) << Screen();
}

}  // namespace
