// tcp:HOST:PORT: the door connects to a socket its BBS listens on for it.
//
// Each address the name gives is tried in turn, with a bounded wait for the
// connection (kConnectTimeoutMs in all), so a host that never answers gives
// a failed open instead of a door that hangs at start-up. The wait watches
// the signals' wake-up pipe too: an ending signal gives up at once, and the
// host machine then ends the door. The connection is the door's own:
// TCP_NODELAY, so that a redraw leaves at once, and at the end a plain close
// (no shutdown).
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host/host_line.h"
#include "platform/host/host_signals.h"
#include "platform/text.h"

namespace quorvix {

namespace {

// A connected socket, or none and the reason in `error`.
OwnedFd Connect(const addrinfo& address, std::int64_t deadline, std::string& error) {
  OwnedFd fd(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                      address.ai_protocol));
  if (!fd) {
    error = std::strerror(errno);
    return fd;
  }
  int result = ::connect(fd.get(), address.ai_addr, address.ai_addrlen);
  if (result != 0 && (errno == EINPROGRESS || errno == EINTR)) {
    int code = ETIMEDOUT;
    const ConnectWait wait = AwaitConnect(fd.get(), deadline);
    if (wait == ConnectWait::kReady) {
      socklen_t length = sizeof code;
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &code, &length) != 0) code = errno;
    }
    if (code == 0) return fd;
    error = wait != ConnectWait::kReady ? ConnectWaitProblem(wait) : std::strerror(code);
  } else if (result == 0) {
    return fd;
  } else {
    error = std::strerror(errno);
  }
  return {};
}

}  // namespace

ConnectWait AwaitConnect(int fd, std::int64_t deadline) {
  for (;;) {
    if (EndSignalNoted()) return ConnectWait::kEndSignal;
    const std::int64_t left = deadline - MonotonicMs();
    if (left <= 0) return ConnectWait::kTimeUp;
    pollfd watched[2];
    nfds_t count = 0;
    if (fd >= 0) watched[count++] = pollfd{fd, POLLOUT, 0};
    const int wake = SignalWakeDescriptor();
    if (wake >= 0) watched[count++] = pollfd{wake, POLLIN, 0};
    const int ready = ::poll(watched, count, static_cast<int>(left));
    if (ready > 0 && fd >= 0 && watched[0].revents != 0) return ConnectWait::kReady;
    // A wake-up that ends nothing (a resized terminal) is taken, so that it
    // does not wake every pass.
    if (ready > 0 && wake >= 0 && watched[count - 1].revents != 0) DrainSignalWake();
  }
}

std::string ConnectWaitProblem(ConnectWait wait) {
  if (wait == ConnectWait::kEndSignal) return std::string(kConnectEndedBySignal);
  return "no answer within " + std::to_string(kConnectTimeoutMs / 1000) + " seconds";
}

std::unique_ptr<HostLine> MakeConnectedLine(OwnedFd fd, LineCoding coding) {
  return std::make_unique<HostLine>(LineEnd::Own(std::move(fd), true), coding);
}

std::unique_ptr<HostLine> OpenTcpLine(const std::string& host, const std::string& port,
                                      LineCoding coding, std::string& problem) {
  problem.clear();
  std::string address =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int code = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); code != 0) {
    problem = "cannot find " + ShownValue(address) + ": " + ::gai_strerror(code);
    return nullptr;
  }
  std::int64_t deadline = MonotonicMs() + kConnectTimeoutMs;
  std::string error = "no address";
  OwnedFd fd;
  for (addrinfo* a = found; a != nullptr && !fd && !EndSignalNoted(); a = a->ai_next)
    fd = Connect(*a, deadline, error);
  ::freeaddrinfo(found);
  if (!fd) {
    problem = "cannot connect to " + ShownValue(address) + ": " + error;
    return nullptr;
  }
  int on = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return MakeConnectedLine(std::move(fd), coding);
}

}  // namespace quorvix
