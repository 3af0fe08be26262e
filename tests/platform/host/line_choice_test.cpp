// DOOR_COMn: every setting that cannot give a line says, in one line, which
// setting is missing or wrong and why, and none of them waits.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/host_line.h"
#include "platform/host/line_peers.h"
#include "platform/host/line_setting.h"

namespace quorvix::testing {
namespace {

// A port on 127.0.0.1 where nobody listens.
int ClosedPort() {
  int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port field stays zero from the braces above, so bind takes a free port of the kernel's
  // choosing. The socket never listens, so a connection to that port after the close is refused,
  // and one case below expects that reason in full.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // getsockname reads this as the room it may fill and writes back the size it used, so it must be
  // set before the call. The call is what puts the chosen port into address, which bind left at
  // zero.
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  // address outlives the socket, so the port can still be read after the close. It is in network
  // byte order: port 8080 is stored as 1F 90, which a little-endian machine would print as 36895
  // without ntohs.
  return ntohs(address.sin_port);
}

// One descriptor of each kind the cases need, opened by the constructor and closed by the
// destructor. Tests build their settings from these numbers, so the object must live until the
// last setting has been tried.
struct Descriptors {
  Descriptors() {
    int fds[2];
    ::pipe2(fds, O_CLOEXEC);
    pipeRead = fds[0];
    pipeWrite = fds[1];
    // The running program's own image is a regular file that is sure to exist, so it serves as a
    // descriptor that is open for reading but is no socket, terminal or pipe.
    file = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // Serves as the OUT half of a pair whose IN half is good, so that the problem has to name the
    // second descriptor.
    writeOnly = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Neither bound nor connected. Its type is one a line can use, so the missing connection is
    // the reason left to report.
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    // Must stay after the other openings: a number freed earlier would be handed to the next one
    // opened and would no longer be closed. It copies null, which therefore has to be open by now.
    closed = ::dup(null);  // the lowest free number, closed again
    ::close(closed);
  }
  // Leaves out closed, whose number is already free and may belong to something else in the
  // process by the time this runs.
  ~Descriptors() {
    for (int fd : {pipeRead, pipeWrite, file, null, writeOnly, listener, pair[0], pair[1]}) {
      ::close(fd);
    }
  }
  int pipeRead, pipeWrite, file, null, writeOnly, listener, closed;
  // Two ends of one connected stream. The tests name pair[0] as the caller's line; pair[1] stays
  // open so that it remains connected.
  int pair[2];
};

// Fd(5) gives "fd:5". Appending ":" and a second number makes the IN:OUT form, as in "fd:5:6", and
// appending ",telnet" adds an option.
std::string Fd(int n) {
  return "fd:" + std::to_string(n);
}

TEST(OpenHostLine, EveryUnusableSettingSaysWhatIsWrong) {
  Descriptors d;
  std::string closedPort = std::to_string(ClosedPort());
  // problem is the start of the expected text. Where it ends in ": " the system's reason is left
  // open, because a failed lookup or an IPv6 connection may be worded differently from one machine
  // to the next.
  struct Case {
    std::string setting;
    std::string problem;
  };
  // Two lengths of cut show here. A setting quoted as wrong keeps 24 characters: "unix:/" and 18
  // of the 107 u's. A value named in another message keeps 57: "/dev/" and 52 of the 200 x's. The
  // 28-digit descriptor is below 57 and appears whole. 123456789012 does not fit a 32-bit int, so
  // it must be reported as not open and not be wrapped into some smaller number.
  const std::vector<Case> cases = {
      {"", "DOOR_COM1 is not set; use fd:N, stdio, tcp:HOST:PORT, unix:PATH or /dev/TTY"},
      {"   ", "DOOR_COM1 is not set; use fd:N, stdio, tcp:HOST:PORT, unix:PATH or /dev/TTY"},
      {"bogus",
       "DOOR_COM1=\"bogus\" is wrong; use fd:N, stdio, tcp:HOST:PORT, unix:PATH or /dev/TTY"},
      {"fd:", "DOOR_COM1=\"fd:\" is wrong; use fd:N or fd:IN:OUT with descriptor numbers"},
      {"fd:-1", "DOOR_COM1=\"fd:-1\" is wrong; use fd:N or fd:IN:OUT with descriptor numbers"},
      {"fd:3x", "DOOR_COM1=\"fd:3x\" is wrong; use fd:N or fd:IN:OUT with descriptor numbers"},
      {"fd:3:", "DOOR_COM1=\"fd:3:\" is wrong; use fd:N or fd:IN:OUT with descriptor numbers"},
      {"fd:99999", "DOOR_COM1: descriptor 99999 is not open"},
      {"fd:123456789012", "DOOR_COM1: descriptor 123456789012 is not open"},
      {Fd(d.closed), "DOOR_COM1: descriptor " + std::to_string(d.closed) + " is not open"},
      {Fd(d.file),
       "DOOR_COM1: descriptor " + std::to_string(d.file) + " is not a socket, terminal or pipe"},
      {Fd(d.null),
       "DOOR_COM1: descriptor " + std::to_string(d.null) + " is not a socket, terminal or pipe"},
      {Fd(d.pipeWrite),
       "DOOR_COM1: descriptor " + std::to_string(d.pipeWrite) + " is open for writing only"},
      {Fd(d.pipeRead), "DOOR_COM1: descriptor " + std::to_string(d.pipeRead) +
                           " is open for reading only; a pipe pair is fd:IN:OUT"},
      {Fd(d.pipeWrite) + ":" + std::to_string(d.pipeRead),
       "DOOR_COM1: descriptor " + std::to_string(d.pipeWrite) + " is open for writing only"},
      {Fd(d.pair[0]) + ":" + std::to_string(d.writeOnly), "DOOR_COM1: descriptor " +
                                                              std::to_string(d.writeOnly) +
                                                              " is not a socket, terminal or pipe"},
      {Fd(d.listener), "DOOR_COM1: descriptor " + std::to_string(d.listener) +
                           " is a socket that is not connected"},
      {"tcp:host", "DOOR_COM1=\"tcp:host\" is wrong; use tcp:HOST:PORT, PORT from 1 to 65535"},
      {"tcp::23", "DOOR_COM1=\"tcp::23\" is wrong; use tcp:HOST:PORT, PORT from 1 to 65535"},
      {"tcp:host:0", "DOOR_COM1=\"tcp:host:0\" is wrong; use tcp:HOST:PORT, PORT from 1 to 65535"},
      {"tcp:host:65536",
       "DOOR_COM1=\"tcp:host:65536\" is wrong; use tcp:HOST:PORT, PORT from 1 to 65535"},
      {"tcp:[::1:23",
       "DOOR_COM1=\"tcp:[::1:23\" is wrong; use tcp:HOST:PORT, PORT from 1 to 65535"},
      {"tcp:127.0.0.1:" + closedPort,
       "DOOR_COM1: cannot connect to 127.0.0.1:" + closedPort + ": Connection refused"},
      {"tcp:[::1]:" + closedPort, "DOOR_COM1: cannot connect to [::1]:" + closedPort + ": "},
      {"tcp:no-such-host.invalid:23", "DOOR_COM1: cannot find no-such-host.invalid:23: "},
      {"/dev/ttyS99-none", "DOOR_COM1: cannot open /dev/ttyS99-none: No such file or directory"},
      {"/dev/null", "DOOR_COM1: /dev/null is not a serial device"},
      {"stdio,binary",
       "DOOR_COM1=\"stdio,binary\" is wrong; the options are ,telnet, ,utf8 and ,cp437"},
      {Fd(d.pair[0]) + ",telnet,x", "DOOR_COM1=\"" + Fd(d.pair[0]) +
                                        ",telnet,x\" is wrong; the options are ,telnet, ,utf8 "
                                        "and ,cp437"},
      {Fd(d.pair[0]) + ",utf-8", "DOOR_COM1=\"" + Fd(d.pair[0]) +
                                     ",utf-8\" is wrong; the options are ,telnet, ,utf8 and "
                                     ",cp437"},
      {"fd:0123456789012345678901234567",
       "DOOR_COM1: descriptor 0123456789012345678901234567 is not open"},
      {"a-very-long-setting-that-is-cut-short",
       "DOOR_COM1=\"a-very-long-setting-that...\" is wrong; use fd:N, stdio, tcp:HOST:PORT, "
       "unix:PATH or /dev/TTY"},
      {"unix:", "DOOR_COM1=\"unix:\" is wrong; use unix:PATH, PATH of 1 to 107 bytes"},
      {"unix:/" + std::string(107, 'u'),
       "DOOR_COM1=\"unix:/uuuuuuuuuuuuuuuuuu...\" is wrong; use unix:PATH, PATH of 1 to 107 "
       "bytes"},
      {"unix:/tmp/no-such-folder-q/bbs.sock",
       "DOOR_COM1: cannot connect to /tmp/no-such-folder-q/bbs.sock: No such file or directory"},
      {"unix:/proc/self/exe", "DOOR_COM1: cannot connect to /proc/self/exe: Connection refused"},
      {"/dev/ptmx", "DOOR_COM1: /dev/ptmx is not a serial device"},
      {"/dev/pts/ptmx", "DOOR_COM1: /dev/pts/ptmx is not a serial device"},
      // A value a message shows is cut, so that the words after it stay.
      {"fd:" + std::string(300, '7'),
       "DOOR_COM1: descriptor " + std::string(57, '7') + "... is not open"},
      {"/dev/" + std::string(200, 'x'),
       "DOOR_COM1: cannot open /dev/" + std::string(52, 'x') + "...: "},
      {"tcp:" + std::string(70, 'h') + ".invalid:23",
       "DOOR_COM1: cannot find " + std::string(57, 'h') + "...: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("DOOR_COM1=" + c.setting);
    // Declared inside the loop so that a case that sets no problem fails, instead of passing on
    // the text of the case before.
    std::string problem;
    std::unique_ptr<HostLine> line = OpenHostLine("DOOR_COM1", c.setting, problem);
    EXPECT_FALSE(line);
    // Reasons from the system are only checked as far as they are ours.
    EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem);
    // Holds for OpenHostLine; the problems of OpenDropFileLine below may run to three lines.
    EXPECT_EQ(problem.find('\n'), std::string::npos);
  }
}

TEST(OpenHostLine, FormsAndTheOptionTakeAnyCaseAndSpaces) {
  Descriptors d;
  // The same descriptor is opened three times in a row, so the end of a HostLine must leave it
  // open and connected, or the second round would fail.
  for (std::string setting : {Fd(d.pair[0]), "FD:" + std::to_string(d.pair[0]) + ",TELNET",
                              " " + Fd(d.pair[0]) + " , telnet "}) {
    SCOPED_TRACE(setting);
    std::string problem;
    EXPECT_TRUE(OpenHostLine("DOOR_COM2", setting, problem)) << problem;
    // Success has to leave the problem empty, not just return a line.
    EXPECT_EQ(problem, "");
  }
}

// The options, or DOOR_CHARSET for a setting that names no character set.
TEST(OpenHostLine, TheCharacterSetComesFromTheOptionsOrDoorCharset) {
  Descriptors d;
  struct Case {
    std::string options;
    std::string charset;  // DOOR_CHARSET
    bool telnet;
    bool utf8;
  };
  // The last utf8 or cp437 among the options wins, and DOOR_CHARSET counts when there is neither.
  // ",telnet" is no character set, so with DOOR_CHARSET=utf8 both layers are on. With nothing
  // named anywhere the line is not UTF-8.
  const Case cases[] = {
      {"", "", false, false},
      {"", "cp437", false, false},
      {"", " CP437 ", false, false},
      {"", "utf8", false, true},
      {"", "UTF8", false, true},
      {",utf8", "", false, true},
      {",UTF8", "cp437", false, true},
      {",cp437", "utf8", false, false},
      {",utf8,cp437", "", false, false},  // the last one counts
      {",cp437 , utf8", "", false, true},
      {",telnet", "utf8", true, true},
      {",utf8,telnet", "", true, true},
      {",telnet,cp437", "utf8", true, false},
      {",utf8", "latin1", false, true},  // DOOR_CHARSET is not asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("DOOR_COM1=" + Fd(d.pair[0]) + c.options + " DOOR_CHARSET=" + c.charset);
    std::string problem;
    std::unique_ptr<HostLine> line =
        OpenHostLine("DOOR_COM1", Fd(d.pair[0]) + c.options, problem, c.charset);
    // ASSERT and not EXPECT, because the next lines go through the pointer.
    ASSERT_TRUE(line) << problem;
    EXPECT_EQ(line->coding().telnet, c.telnet);
    EXPECT_EQ(line->coding().utf8, c.utf8);
  }
}

TEST(OpenHostLine, AWrongDoorCharsetSaysSoForEveryLineThatAsksIt) {
  Descriptors d;
  // The first two appear whole in the message. The third has 37 characters and is cut to its first
  // 24, "a-very-long-setting-that", followed by "...".
  for (std::string charset : {"latin1", "utf-8", "a-very-long-setting-that-is-cut-short"}) {
    SCOPED_TRACE(charset);
    std::string problem;
    EXPECT_FALSE(OpenHostLine("DOOR_COM1", Fd(d.pair[0]) + ",telnet", problem, charset));
    EXPECT_EQ(problem, "DOOR_CHARSET=\"" +
                           (charset.size() > 24 ? charset.substr(0, 24) + "..." : charset) +
                           "\" is wrong; use utf8 or cp437");
  }
}

// The drop file's line (DOOR32.SYS binds COM1 to "fd:" and its handle): a
// handle that is no open descriptor means the BBS passed none, and the
// problem says what DOOR_COM1 must name, in lines that fit the screen.
TEST(OpenDropFileLine, AHandleThatIsNoOpenDescriptorSaysWhatTheSettingMustName) {
  Descriptors d;
  // Builds the three-line problem around the handle as it is displayed, which can differ from the
  // handle in the setting: it may be cut, have control bytes replaced, or read "empty".
  auto noDescriptor = [](const std::string& shown) {
    return "DOOR_COM1: the BBS passed no descriptor (the drop file's handle is " + shown +
           ").\nDOOR_COM1 must name the caller's line: stdio for a BBS that runs the door on\n"
           "its terminal, tcp:HOST:PORT for a BBS that waits for the door to connect.";
  };
  struct Case {
    std::string setting;
    std::string problem;
  };
  // A handle is cut to 7 characters and "...", 10 in all. The words before it take 67 columns and
  // the ")." after it 2, so the longest first line is exactly 79. A descriptor that is open but
  // unusable gets the ordinary reason instead, with the drop file named as its source.
  const Case cases[] = {
      {"fd:-1", noDescriptor("-1")},
      {"fd:", noDescriptor("empty")},
      {"fd:socket", noDescriptor("socket")},
      {"fd:99999", noDescriptor("99999")},
      {Fd(d.closed), noDescriptor(std::to_string(d.closed))},
      {"fd:123456789012", noDescriptor("1234567...")},
      {"fd:\x1b[2J", noDescriptor("?[2J")},
      {Fd(d.file), "DOOR_COM1 (from the drop file): descriptor " + std::to_string(d.file) +
                       " is not a socket, terminal or pipe"},
      {Fd(d.listener), "DOOR_COM1 (from the drop file): descriptor " + std::to_string(d.listener) +
                           " is a socket that is not connected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::string problem;
    EXPECT_FALSE(OpenDropFileLine("DOOR_COM1", c.setting, problem));
    EXPECT_EQ(problem, c.problem);
    // Walks the problem line by line. On the last line find gives npos, and substr then runs to
    // the end of the text. The step that follows wraps from round to 0, but the condition has
    // already seen npos and ends the loop.
    for (std::size_t from = 0, end = 0; end != std::string::npos; from = end + 1) {
      end = problem.find('\n', from);
      EXPECT_LE(problem.substr(from, end - from).size(), 79u);
    }
  }
  std::string problem;
  EXPECT_TRUE(OpenDropFileLine("DOOR_COM1", Fd(d.pair[0]), problem)) << problem;
  // The descriptor was accepted just above, so the character set is the sole reason to refuse. The
  // message names DOOR_CHARSET and does not mention the drop file, since the wrong value did not
  // come from there.
  EXPECT_FALSE(OpenDropFileLine("DOOR_COM1", Fd(d.pair[0]), problem, "latin1"));
  EXPECT_EQ(problem, "DOOR_CHARSET=\"latin1\" is wrong; use utf8 or cp437");
}

// The other opening tests pass DOOR_COM1 or DOOR_COM2; a third name shows that the message takes
// it from the argument.
TEST(OpenHostLine, TheSettingsNameIsTheOneAsked) {
  std::string problem;
  EXPECT_FALSE(OpenHostLine("DOOR_COM3", "", problem));
  EXPECT_TRUE(problem.starts_with("DOOR_COM3 is not set")) << problem;
}

// What each form gives the opening, read without opening anything.
TEST(ParseLineSetting, EachFormGivesWhatItNames) {
  using Form = LineSetting::Form;
  struct Case {
    std::string setting;
    Form form;
    // Fields a case leaves out are empty strings and are compared too, so a form must not fill in
    // the fields of another form.
    std::string in, out, host, port, path;
  };
  // A single descriptor fills both directions: "fd:7" gives in "7" and out "7". Numbers stay text,
  // so "007" and "00023" keep their zeros. The brackets of "[::1]" are dropped. A path keeps its
  // case and inner spaces and loses those before the comma. 107 bytes is the longest socket path
  // taken, which with its closing zero fills the 108 bytes Linux has for it.
  const Case cases[] = {
      {"fd:7", Form::kDescriptors, "7", "7"},
      {" FD:3:4 ,telnet", Form::kDescriptors, "3", "4"},
      {"fd:0", Form::kDescriptors, "0", "0"},
      {"fd:007:123456789012", Form::kDescriptors, "007", "123456789012"},  // the opening judges
      {"StdIO", Form::kStdio},
      {"tcp:bbs.example:23", Form::kTcp, "", "", "bbs.example", "23"},
      {"TCP:10.0.0.1:65535", Form::kTcp, "", "", "10.0.0.1", "65535"},
      {"tcp:[::1]:00023", Form::kTcp, "", "", "::1", "00023"},
      {"tcp:fe80::1:1", Form::kTcp, "", "", "fe80::1", "1"},  // the last colon parts the port
      {"/dev/ttyS0", Form::kDevice, "", "", "", "", "/dev/ttyS0"},
      {"unix:/run/bbs/node1.sock", Form::kUnix, "", "", "", "", "/run/bbs/node1.sock"},
      {" UNIX:relative.sock ,telnet", Form::kUnix, "", "", "", "", "relative.sock"},
      {"unix:  /run/bbs.sock", Form::kUnix, "", "", "", "", "/run/bbs.sock"},
      {"unix:" + std::string(107, 'p'), Form::kUnix, "", "", "", "", std::string(107, 'p')},
      {"/Dev/My Modem ,cp437", Form::kDevice, "", "", "", "", "/Dev/My Modem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    LineSetting parsed = ParseLineSetting("DOOR_COM1", c.setting);
    EXPECT_EQ(parsed.problem, "");
    EXPECT_EQ(parsed.form, c.form);
    EXPECT_EQ(parsed.in, c.in);
    EXPECT_EQ(parsed.out, c.out);
    EXPECT_EQ(parsed.host, c.host);
    EXPECT_EQ(parsed.port, c.port);
    EXPECT_EQ(parsed.path, c.path);
  }
}

// Malformed settings the opening tests do not name; a problem leaves nothing else set.
TEST(ParseLineSetting, AMalformedSettingGivesItsProblemAndNothingElse) {
  struct Case {
    std::string setting;
    std::string charset;
    std::string problem;
  };
  const Case cases[] = {
      {"stdio,", "", "DOOR_COM2=\"stdio,\" is wrong; the options are ,telnet, ,utf8 and ,cp437"},
      {"stdio,telnet,utf8,x", "",
       "DOOR_COM2=\"stdio,telnet,utf8,x\" is wrong; the options are ,telnet, ,utf8 and ,cp437"},
      {"fd:1:2:3", "",
       "DOOR_COM2=\"fd:1:2:3\" is wrong; use fd:N or fd:IN:OUT with descriptor numbers"},
      {"fd::4", "", "DOOR_COM2=\"fd::4\" is wrong; use fd:N or fd:IN:OUT with descriptor numbers"},
      {"tcp:h:123456", "",
       "DOOR_COM2=\"tcp:h:123456\" is wrong; use tcp:HOST:PORT, PORT from 1 to 65535"},
      {"tcp:[::1]23", "",
       "DOOR_COM2=\"tcp:[::1]23\" is wrong; use tcp:HOST:PORT, PORT from 1 to 65535"},
      {"tcp:[]:23", "",
       "DOOR_COM2=\"tcp:[]:23\" is wrong; use tcp:HOST:PORT, PORT from 1 to 65535"},
      {"unix: ", "", "DOOR_COM2=\"unix:\" is wrong; use unix:PATH, PATH of 1 to 107 bytes"},
      {"dev/ttyS0", "",
       "DOOR_COM2=\"dev/ttyS0\" is wrong; use fd:N, stdio, tcp:HOST:PORT, unix:PATH or /dev/TTY"},
      // A wrong option is named before DOOR_CHARSET is asked.
      {"stdio,binary", "latin1",
       "DOOR_COM2=\"stdio,binary\" is wrong; the options are ,telnet, ,utf8 and ,cp437"},
      // DOOR_CHARSET is asked before the form.
      {"bogus", "latin1", "DOOR_CHARSET=\"latin1\" is wrong; use utf8 or cp437"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting + " DOOR_CHARSET=" + c.charset);
    LineSetting parsed = ParseLineSetting("DOOR_COM2", c.setting, c.charset);
    EXPECT_EQ(parsed.problem, c.problem);
    // kStdio is also what a refused "tcp:" or "unix:" setting reports, so a caller must look at
    // problem before it trusts form.
    EXPECT_EQ(parsed.form, LineSetting::Form::kStdio);
    // The joined text is empty only if all five fields are.
    EXPECT_EQ(parsed.in + parsed.out + parsed.host + parsed.port + parsed.path, "");
    // In "stdio,telnet,utf8,x" two good options come before the wrong one, and neither may remain
    // set.
    EXPECT_FALSE(parsed.coding.telnet || parsed.coding.utf8);
  }
}

// A setting may hold any byte; the problem text stays one line the console
// and standard error show as it is.
TEST(OpenHostLine, ControlBytesOfASettingAreShownAsQuestionMarks) {
  struct Case {
    std::string setting;
    std::string charset;
    std::string problem;
  };
  // A newline at the end is not trimmed as a space would be: "fd:3\n" is refused and shown as
  // "fd:3?". The length 6 keeps the zero byte in the string; without it the text would stop at
  // "utf8", which is a valid character set, and the case would test nothing.
  const Case cases[] = {
      {"fd:3\n", "", "DOOR_COM1=\"fd:3?\" is wrong; use fd:N or fd:IN:OUT with descriptor numbers"},
      {"\x1b[2Jstdio\x7f", "",
       "DOOR_COM1=\"?[2Jstdio?\" is wrong; use fd:N, stdio, tcp:HOST:PORT, unix:PATH or /dev/TTY"},
      {"stdio", std::string("utf8\0\r", 6), "DOOR_CHARSET=\"utf8??\" is wrong; use utf8 or cp437"},
      {"/dev/no\tsuch\x01", "", "DOOR_COM1: cannot open /dev/no?such?: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::string problem;
    EXPECT_FALSE(OpenHostLine("DOOR_COM1", c.setting, problem, c.charset));
    EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem);
  }
}

TEST(SysopConsoleSetting, ACallerOnStdioLeavesTheSysopHeadlessUnlessATerminalIsNamed) {
  struct Case {
    std::string doorConsole;
    // The settings of the four lines, DOOR_COM1 first.
    std::vector<std::string> com;
    std::string chosen;
  };
  // An empty or "auto" console becomes "none" as soon as one of the four lines is stdio, in any
  // case and with spaces or options around it; the fourth line counts like the first. A console
  // named outright is kept, and without a stdio line the setting comes back as given. "stdiox"
  // shows that the whole word has to match.
  const Case cases[] = {
      {"", {"", "", "", ""}, ""},
      {"auto", {"fd:3", "", "", ""}, "auto"},
      {"", {"stdio", "", "", ""}, "none"},
      {"AUTO", {"", "", "", "STDIO,telnet"}, "none"},
      {"auto", {" stdio ", "", "", ""}, "none"},
      {"none", {"stdio", "", "", ""}, "none"},
      {"/dev/pts/7", {"stdio", "", "", ""}, "/dev/pts/7"},
      {"", {"stdiox", "", "", ""}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SysopConsoleSetting(c.doorConsole, c.com), c.chosen)
        << c.doorConsole << " with " << c.com[0] << "," << c.com[3];
  }
}

}  // namespace
}  // namespace quorvix::testing
