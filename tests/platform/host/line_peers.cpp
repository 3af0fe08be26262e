/*
 * Builds the far end of a host line for a test and moves bytes through either side of it. MakePeer
 * picks a Peer, whose constructor opens the descriptors or a listener and whose setting() names
 * the door's side. For the TCP and Unix kinds the caller's descriptors stay -1 until Accept()
 * takes the door's connection, so the line has to be opened first. Type, ReadCount and
 * ReadAvailable then work on raw descriptors, while WaitOnLine, ReceiveCount and SendAll drive the
 * door's HostLine.
 */
#include "platform/host/line_peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

namespace quorvix::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as no limit: a deadline 5 ms in the past
// gives 0, and poll returns at once.
int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Leaves fd at -1, so a second call does nothing instead of closing an unrelated descriptor that
// was given the same number.
void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The door's descriptors stay open in the test process as a BBS's would.
class SocketPairPeer final : public Peer {
 public:
  SocketPairPeer() {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    door_ = fds[0];
    // One socket carries both directions, so both caller fields hold the same number; HangUp and
    // CloseCallerIn test for that.
    callerIn_ = callerOut_ = fds[1];
  }
  ~SocketPairPeer() override { ::close(door_); }
  std::string setting() const override { return "fd:" + std::to_string(door_); }
  int doorEnd() const override { return door_; }

 private:
  int door_ = -1;
};

class PipePairPeer final : public Peer {
 public:
  PipePairPeer() {
    // In each pipe, index 0 is the reading end and 1 the writing end, so the door gets one end of
    // each and the caller the other two.
    int toDoor[2], fromDoor[2];
    ::pipe2(toDoor, O_CLOEXEC);
    ::pipe2(fromDoor, O_CLOEXEC);
    doorIn_ = toDoor[0];
    callerOut_ = toDoor[1];
    callerIn_ = fromDoor[0];
    doorOut_ = fromDoor[1];
  }
  ~PipePairPeer() override {
    ::close(doorIn_);
    ::close(doorOut_);
  }
  // The door's reading end comes first: descriptors 5 and 8 give fd:5:8.
  std::string setting() const override {
    return "fd:" + std::to_string(doorIn_) + ":" + std::to_string(doorOut_);
  }

 private:
  int doorIn_ = -1;
  int doorOut_ = -1;
};

// Serves two kinds: the door is handed the open slave by number, or the slave's path to open
// itself. slave_ stays open here in both cases, since on Linux reads from a master fail once no
// slave is open.
class PtyPeer final : public Peer {
 public:
  explicit PtyPeer(bool asDevice) : asDevice_(asDevice) {
    int master = -1;
    OpenCallerPty(master, slave_, name_);
    callerIn_ = callerOut_ = master;
  }
  ~PtyPeer() override { ::close(slave_); }
  std::string setting() const override {
    return asDevice_ ? name_ : "fd:" + std::to_string(slave_);
  }
  int doorEnd() const override { return slave_; }

 private:
  bool asDevice_ = false;
  std::string name_;
  int slave_ = -1;
};

class TcpPeer final : public Peer {
 public:
  TcpPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind has the kernel pick a free one; getsockname reads it back for
    // setting().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~TcpPeer() override { ::close(listener_); }
  std::string setting() const override { return "tcp:127.0.0.1:" + std::to_string(port_); }
  // The kernel completes the door's connection in the listen queue, so one thread can open the
  // line first and accept afterwards. With a caller already connected this does nothing; after a
  // timeout the descriptors stay -1.
  void Accept() override {
    pollfd waiting{listener_, POLLIN, 0};
    if (callerIn_ < 0 && ::poll(&waiting, 1, kGuardMs) > 0)
      callerIn_ = callerOut_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int listener_ = -1;
  int port_ = 0;
};

// A listener on a socket path in a folder of its own, removed at the end.
class UnixPeer final : public Peer {
 public:
  UnixPeer() {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/quorvix-unix-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) folder_ = pattern;
    path_ = folder_ + "/bbs.sock";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the zeroed address supplies the
    // terminator.
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
  }
  ~UnixPeer() override {
    ::close(listener_);
    // Closing the socket leaves its file behind, so the folder goes as a whole; the error code
    // keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string setting() const override { return "unix:" + path_; }
  void Accept() override {
    pollfd waiting{listener_, POLLIN, 0};
    if (callerIn_ < 0 && ::poll(&waiting, 1, kGuardMs) > 0)
      callerIn_ = callerOut_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  std::string folder_;
  std::string path_;
  int listener_ = -1;
};

}  // namespace

void OpenCallerPty(int& master, int& slave, std::string& slaveName) {
  // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal. The slave
  // can be opened only after unlockpt.
  master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ::grantpt(master);
  ::unlockpt(master);
  char name[128] = {};
  ::ptsname_r(master, name, sizeof name);  // ptsname's buffer is shared by threads
  slaveName = name;
  slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // On Linux, modes set through the master apply to the slave. Without raw mode typed bytes would
  // be echoed and held back until a newline.
  termios modes{};
  ::tcgetattr(master, &modes);
  cfmakeraw(&modes);
  ::tcsetattr(master, TCSANOW, &modes);
}

// Runs after the derived destructor, so the door's ends or the listener are closed before the
// caller's.
Peer::~Peer() {
  HangUp();
}

void Peer::HangUp() {
  // A shared descriptor is closed once, through callerIn_; closing it twice could hit a reused
  // number. A pipe pair has two different ones, and both are closed.
  if (callerOut_ != callerIn_) CloseIfOpen(callerOut_);
  CloseIfOpen(callerIn_);
  callerOut_ = -1;
}

void Peer::CloseCallerIn() {
  // With a shared descriptor, closing the reading end ends the writing direction too, so
  // callerOut_ must not keep the stale number.
  if (callerIn_ == callerOut_) callerOut_ = -1;
  CloseIfOpen(callerIn_);
}

const char* NameOf(PeerKind kind) {
  switch (kind) {
    case PeerKind::kSocketPair:
      return "socket pair";
    case PeerKind::kPipePair:
      return "pipe pair";
    case PeerKind::kPty:
      return "pty";
    case PeerKind::kPtyAsDevice:
      return "pty as a serial device";
    case PeerKind::kTcp:
      return "tcp";
    case PeerKind::kUnix:
      return "unix";
  }
  return "?";
}

std::unique_ptr<Peer> MakePeer(PeerKind kind) {
  switch (kind) {
    case PeerKind::kSocketPair:
      return std::make_unique<SocketPairPeer>();
    case PeerKind::kPipePair:
      return std::make_unique<PipePairPeer>();
    case PeerKind::kPty:
      return std::make_unique<PtyPeer>(false);
    case PeerKind::kPtyAsDevice:
      return std::make_unique<PtyPeer>(true);
    case PeerKind::kTcp:
      return std::make_unique<TcpPeer>();
    case PeerKind::kUnix:
      return std::make_unique<UnixPeer>();
  }
  return nullptr;
}

// Repeats after short writes: if 6 of 10 bytes go out, the next write starts at the seventh. A
// failed write ends it without a report.
void Type(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string ReadCount(int fd, std::size_t count) {
  std::string got;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kGuardMs);
  while (got.size() < count) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, MsLeft(deadline)) <= 0) break;
    char buffer[4096];
    // Never asks for more than is still wanted, so later bytes stay in fd for the next read: a
    // count of 5000 asks for 4096 at first, then 904 if those all came.
    ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

std::string ReadAvailable(int fd) {
  std::string got;
  for (;;) {
    pollfd wait{fd, POLLIN, 0};
    // A hang-up alone makes poll return 1 without POLLIN, and there is nothing to collect then.
    // Polling before each read keeps a blocking fd from waiting.
    if (::poll(&wait, 1, 0) <= 0 || (wait.revents & POLLIN) == 0) break;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

void WaitOnLine(HostLine& line, int ms, bool room) {
  pollfd entries[HostLine::kMostWaitEntries];
  int count = line.PrepareWait(entries, room);
  // A negative longestWaitMs() sets no limit of its own: with ms at 1000, -1 waits up to 1000 and
  // 50 waits up to 50.
  if (::poll(entries, static_cast<nfds_t>(count),
             std::min(ms, line.longestWaitMs() < 0 ? ms : line.longestWaitMs())) > 0) {
    line.TakeWaitResult(entries, count);
  }
  // Called after a timeout as well, when TakeWaitResult was skipped.
  line.AfterWait();
}

// Takes whatever Receive gives, so unlike ReadCount the result can be longer than count. It waits
// only after a round that brought nothing.
std::string ReceiveCount(HostLine& line, std::size_t count) {
  std::string got;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kGuardMs);
  while (got.size() < count && line.Carrier() && MsLeft(deadline) > 0) {
    std::uint8_t buffer[4096];
    std::size_t n = line.Receive(buffer);
    got.append(reinterpret_cast<const char*>(buffer), n);
    if (n == 0) WaitOnLine(line, MsLeft(deadline));
  }
  return got;
}

void SendAll(HostLine& line, std::string_view bytes) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kGuardMs);
  while (!bytes.empty() && MsLeft(deadline) > 0) {
    std::size_t n =
        line.Send(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    bytes.remove_prefix(n);
    // Passing true for room asks PrepareWait to watch for room to send, not just for input.
    if (!bytes.empty()) WaitOnLine(line, MsLeft(deadline), true);
  }
}

}  // namespace quorvix::testing
