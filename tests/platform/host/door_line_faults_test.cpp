// The built door in a remote session on real lines that fail: a write to a
// caller who stopped reading (EPIPE, on a socket and on a pipe, where SIGPIPE
// must not end the door), a reset connection (ECONNRESET), a caller's
// terminal that goes away (EIO), a hang-up during the closing screen's pause
// (by the caller, or SIGHUP from the BBS); each ends the door as a lost
// carrier, with code 0 and the sysop's terminal as it was. Writes the line
// takes only in part (a caller who reads slowly) lose nothing: the caller
// gets the same bytes as a quick one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dropfiles/drop_file_fixture.h"
#include "platform/host/door_program_fixture.h"
#include "platform/host/line_peers.h"

namespace quorvix::testing {
namespace {

constexpr char kCarrierMessage[] = "Carrier Dropped, returning to BBS.";

// The door's descriptors of a DOOR_COM1 setting "fd:N" or "fd:IN:OUT" stay
// open across the door's exec, as a BBS hands them over.
void HandOver(const std::string& setting) {
  if (!setting.starts_with("fd:")) return;
  std::string rest = setting.substr(3);
  for (std::size_t at = 0; at != std::string::npos;) {
    std::size_t colon = rest.find(':', at);
    ::fcntl(std::stoi(rest.substr(at, colon - at)), F_SETFD, 0);
    at = colon == std::string::npos ? colon : colon + 1;
  }
}

// Reads what the door sends into `seen` until it holds the text after `from`;
// false when the guard passed or the line ended first.
bool ReadUntil(int fd, std::string& seen, const std::string& text, std::size_t from = 0) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
  while (seen.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd in{fd, POLLIN, 0};
    if (::poll(&in, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

class DoorLineFaults : public DoorProgram {
 protected:
  // A DORINFO1.DEF caller on COM1, served by the driver the line names.
  Door StartRemote(const std::string& driverLine, const std::string& doorCom1) {
    bbs_.Configure("BBSTYPE DORINFO1\r\n" + driverLine);
    std::ofstream(bbs_.folder() + "/DORINFO1.DEF", std::ios::binary)
        << DosLines(With(TypicalDorinfo(), {{4, "COM1"}}));
    HandOver(doorCom1);
    return StartOnBbs({"DOOR_COM1=" + doorCom1}, Seat::kControllingTerminal,
                      {"/P" + bbs_.folder()});
  }

  // The door ended with code 0 as for a lost carrier, and left the terminal as it was.
  void ExpectCarrierLossEnd(Door& door) {
    Emulator emulator(25, 80);
    ExpectEndWithZero(door, emulator);
    EXPECT_NE(RowHolding(emulator, kCarrierMessage), 0) << "the sysop was not told";
  }
};

TEST_F(DoorLineFaults, AFailingLineEndsTheDoorAsALostCarrier) {
  struct Case {
    const char* what;
    PeerKind kind;
    std::function<void(Peer&)> fault;
  };
  const Case cases[] = {
      // The door learns of it only when it writes: no wait sees a hang-up.
      {"EPIPE: the caller's socket stops reading", PeerKind::kSocketPair,
       [](Peer& peer) { ASSERT_EQ(::shutdown(peer.callerIn(), SHUT_RD), 0); }},
      {"EPIPE: the caller closes the pipe the door writes to", PeerKind::kPipePair,
       [](Peer& peer) { peer.CloseCallerIn(); }},
      {"ECONNRESET: the caller resets the connection", PeerKind::kTcp,
       [](Peer& peer) {
         linger abort{1, 0};
         ASSERT_EQ(::setsockopt(peer.callerIn(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
         peer.HangUp();
       }},
      {"EIO: the caller's terminal goes", PeerKind::kPty, [](Peer& peer) { peer.HangUp(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Peer> peer = MakePeer(c.kind);
    Door door = StartRemote("FOSSIL\r\n", peer->setting());
    peer->Accept();
    std::string seen;
    ASSERT_TRUE(ReadUntil(peer->callerIn(), seen, "Night Owl")) << door.errorText;
    c.fault(*peer);
    // A key, where the caller can still send one: the page is drawn again.
    if (peer->callerOut() >= 0) Type(peer->callerOut(), "y");
    ExpectCarrierLossEnd(door);
  }
}

// A hang-up during the closing screen's pause, by the caller or by the BBS
// (SIGHUP), ends the pause and the door as a lost carrier, well within the
// last resort's half second; the door's own UART driver sees the carrier
// that fell at once.
TEST_F(DoorLineFaults, AHangUpDuringTheClosingScreenEndsItsPause) {
  for (bool bySighup : {false, true}) {
    SCOPED_TRACE(bySighup ? "SIGHUP from the BBS" : "the caller hangs up");
    std::unique_ptr<Peer> peer = MakePeer(PeerKind::kSocketPair);
    Door door = StartRemote("", peer->setting());
    std::string seen;
    ASSERT_TRUE(ReadUntil(peer->callerIn(), seen, "Night Owl")) << door.errorText;
    const std::size_t list = seen.size();
    Type(peer->callerOut(), "\x1bx");
    ASSERT_TRUE(ReadUntil(peer->callerIn(), seen, "[ESC] Quit", list));  // the closing text
    if (bySighup) {
      ::kill(door.pid, SIGHUP);
    } else {
      peer->HangUp();
    }
    ExpectCarrierLossEnd(door);
  }
}

// The same session twice, once for a caller who reads at once and once for
// one who reads a little at a time through the smallest socket buffers: the
// door's writes are taken in part, again and again, and the slow caller
// still gets every byte, in order, once.
TEST_F(DoorLineFaults, WritesTakenInPartLoseNothing) {
  std::string streams[2];
  for (int slow = 0; slow <= 1; ++slow) {
    SCOPED_TRACE(slow != 0 ? "slow caller" : "quick caller");
    std::unique_ptr<Peer> peer = MakePeer(PeerKind::kSocketPair);
    if (slow != 0) {
      const std::string setting = peer->setting();
      int door = std::stoi(setting.substr(3));
      int smallest = 1;  // the kernel makes it its least
      ASSERT_EQ(::setsockopt(door, SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest), 0);
      ASSERT_EQ(::setsockopt(peer->callerIn(), SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest),
                0);
    }
    Door door = StartRemote("FOSSIL\r\n", peer->setting());
    std::string& seen = streams[slow];
    ASSERT_TRUE(ReadUntil(peer->callerIn(), seen, "Night Owl")) << door.errorText;
    Type(peer->callerOut(), "yy\x1b[6~ayshzmodem\r\x1b[5~\x1bx");
    // Until the door has ended; the BBS's descriptor stays open, so no end of file.
    for (;;) {
      pollfd in{peer->callerIn(), POLLIN, 0};
      if (::poll(&in, 1, 50) > 0) {
        char buffer[4096];
        ssize_t n = ::read(peer->callerIn(), buffer, slow != 0 ? 16 : sizeof buffer);
        if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
        if (slow != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      siginfo_t ended{};
      if (::waitid(P_PID, static_cast<id_t>(door.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          ended.si_pid == door.pid) {
        seen += ReadAvailable(peer->callerIn());
        break;
      }
    }
    Emulator left(25, 80);
    ExpectEndWithZero(door, left);
  }
  EXPECT_GT(streams[0].size(), 10000u);
  EXPECT_TRUE(streams[0] == streams[1])
      << streams[0].size() << " and " << streams[1].size() << " bytes";
}

}  // namespace
}  // namespace quorvix::testing
