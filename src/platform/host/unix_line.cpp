// unix:PATH: the door connects to a stream socket its BBS listens on at PATH.
//
// A listener whose queue is full refuses a connection that does not wait
// (EAGAIN) and tells nobody when there is room again, so the door tries
// again every kRetryMs, giving up after kConnectTimeoutMs in all as tcp:
// does, and at once when an ending signal comes. The connection is the
// door's own, closed at the end without a shutdown.
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host/host_line.h"
#include "platform/host/line_setting.h"
#include "platform/text.h"

namespace quorvix {

namespace {

constexpr std::int64_t kRetryMs = 50;
static_assert(sizeof(sockaddr_un::sun_path) == kMostUnixPath + 1, "a path and its NUL");

}  // namespace

std::unique_ptr<HostLine> OpenUnixLine(const std::string& path, LineCoding coding,
                                       std::string& problem) {
  problem.clear();
  const std::string shown = ShownValue(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() > kMostUnixPath) {
    problem = "cannot connect to " + shown + ": no socket path of 1 to " +
              std::to_string(kMostUnixPath) + " bytes";
    return nullptr;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    problem = "cannot connect to " + shown + ": " + std::strerror(errno);
    return nullptr;
  }
  const std::int64_t deadline = MonotonicMs() + kConnectTimeoutMs;
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      break;
    }
    const int code = errno;
    std::string error;
    if (code == EAGAIN || code == EINTR) {
      const ConnectWait wait = AwaitConnect(-1, std::min(deadline, MonotonicMs() + kRetryMs));
      if (wait == ConnectWait::kTimeUp && MonotonicMs() < deadline) continue;
      error = ConnectWaitProblem(wait);
    } else {
      error = std::strerror(code);
    }
    problem = "cannot connect to " + shown + ": " + error;
    return nullptr;
  }
  return MakeConnectedLine(std::move(fd), coding);
}

}  // namespace quorvix
