// tcp:HOST:PORT: the door connects to a socket its BBS listens on for it.
//
// Each address the name gives is tried in turn, with a bounded wait for the
// connection (kConnectTimeoutMs in all), so a host that never answers gives
// a failed open instead of a door that hangs at start-up. The connection is
// the door's own: TCP_NODELAY, so that a redraw leaves at once, and at the
// end a plain close (no shutdown).
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/host_line.h"

namespace quorvix {

namespace {

// A connected socket, or -1 and the reason in `error`.
int Connect(const addrinfo& address, std::int64_t deadline, std::string& error) {
  int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    address.ai_protocol);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  int result = ::connect(fd, address.ai_addr, address.ai_addrlen);
  if (result != 0 && errno == EINPROGRESS) {
    int code = ETIMEDOUT;
    for (;;) {
      std::int64_t left = deadline - MonotonicMs();
      if (left <= 0) break;
      pollfd done{fd, POLLOUT, 0};
      int ready = ::poll(&done, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0) {
        socklen_t length = sizeof code;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length) != 0) code = errno;
      }
      break;
    }
    if (code == 0) return fd;
    error = code == ETIMEDOUT
                ? "no answer within " + std::to_string(kConnectTimeoutMs / 1000) + " seconds"
                : std::strerror(code);
  } else if (result == 0) {
    return fd;
  } else {
    error = std::strerror(errno);
  }
  ::close(fd);
  return -1;
}

}  // namespace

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
    problem = "cannot find " + address + ": " + ::gai_strerror(code);
    return nullptr;
  }
  std::int64_t deadline = MonotonicMs() + kConnectTimeoutMs;
  std::string error = "no address";
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next)
    fd = Connect(*a, deadline, error);
  ::freeaddrinfo(found);
  if (fd < 0) {
    problem = "cannot connect to " + address + ": " + error;
    return nullptr;
  }
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  LineEnd end;
  end.fd = fd;
  end.socket = true;
  end.own = true;
  return std::make_unique<HostLine>(end, end, coding);
}

}  // namespace quorvix
