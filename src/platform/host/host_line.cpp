#include "platform/host/host_line.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/host/host_signals.h"

namespace quorvix {

namespace {

// The coding layers hold at most this much for the caller beyond what the
// descriptor took.
constexpr std::size_t kQueueBytes = 4096;
// How long the end waits for a caller that does not read what the coding
// layers still hold.
constexpr std::int64_t kFinishFlushMs = 1000;
// Unread input of a connection the door made is read away before the close
// (a close over unread input resets the connection), at most this often.
constexpr int kFinishDrainReads = 64;
// A Receive reads again while the coding layers take out all it read, at
// most this often (an endless subnegotiation must not hold the door).
constexpr int kMostReadsPerReceive = 16;

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

std::int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

LineEnd LineEnd::Own(OwnedFd fd, bool socket) {
  LineEnd end;
  end.owned_ = std::move(fd);
  end.socket_ = socket;
  return end;
}

LineEnd LineEnd::Borrow(BorrowedFd fd, bool socket, int restoreFlags) {
  LineEnd end;
  end.borrowed_ = fd;
  end.socket_ = socket;
  end.restoreFlags_ = restoreFlags;
  return end;
}

LineEnd::LineEnd(LineEnd&& other) noexcept
    : owned_(std::move(other.owned_)),
      borrowed_(std::exchange(other.borrowed_, BorrowedFd())),
      socket_(other.socket_),
      restoreFlags_(std::exchange(other.restoreFlags_, -1)) {}

LineEnd& LineEnd::operator=(LineEnd&& other) noexcept {
  if (this != &other) {
    Finish();
    owned_ = std::move(other.owned_);
    borrowed_ = std::exchange(other.borrowed_, BorrowedFd());
    socket_ = other.socket_;
    restoreFlags_ = std::exchange(other.restoreFlags_, -1);
  }
  return *this;
}

void LineEnd::Finish() {
  if (restoreFlags_ >= 0) ::fcntl(fd(), F_SETFL, std::exchange(restoreFlags_, -1));
  if (!owned_) return;
  if (socket_) {
    std::uint8_t away[4096];
    for (int i = 0; i < kFinishDrainReads; ++i) {
      if (::recv(owned_.get(), away, sizeof away, MSG_DONTWAIT) <= 0) break;
    }
  }
  owned_.Close();
}

HostLine::HostLine(LineEnd both, LineCoding coding)
    : in_(std::move(both)), oneEnd_(true), codec_(coding) {
  // A write to a pipe whose reader is gone is lost carrier, not the end of the door.
  if (!in_.socket()) ::signal(SIGPIPE, SIG_IGN);
}

HostLine::HostLine(LineEnd in, LineEnd out, LineCoding coding)
    : in_(std::move(in)), out_(std::move(out)), codec_(coding) {
  if (!out_.socket()) ::signal(SIGPIPE, SIG_IGN);
}

HostLine::~HostLine() {
  Finish();
}

void HostLine::LoseCarrier() {
  if (carrier_) lossUnseen_ = true;
  carrier_ = false;
  mayHaveInput_ = false;
  queue_.clear();
  queueHead_ = 0;
}

std::size_t HostLine::Receive(std::span<std::uint8_t> into) {
  for (int reads = 0; carrier_ && !into.empty(); ++reads) {
    if (reads == kMostReadsPerReceive) {
      inputKnown_ = false;  // the next wait watches it again: it returns at once
      return 0;
    }
    ssize_t n = in_.socket() ? ::recv(in_.fd(), into.data(), into.size(), MSG_DONTWAIT)
                             : ::read(in_.fd(), into.data(), into.size());
    if (n > 0) {
      std::size_t got = static_cast<std::size_t>(n);
      mayHaveInput_ = inputKnown_ = got == into.size();  // a full read may have left more
      std::size_t kept = codec_.plain() ? got : codec_.Decode(into.first(got));
      // A read that was all telnet commands (or the start of a character)
      // gives nothing; what is behind it must not wait for the next wait,
      // which does not watch known input.
      if (kept > 0 || !mayHaveInput_) return kept;
      continue;
    }
    if (n < 0 && WouldBlock(errno)) {
      if (errno != EINTR) mayHaveInput_ = inputKnown_ = false;
      return 0;
    }
    LoseCarrier();  // end of file, or ECONNRESET, EIO ...
  }
  return 0;
}

std::size_t HostLine::Write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  const LineEnd& out = output();
  ssize_t n = out.socket()
                  ? ::send(out.fd(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                  : ::write(out.fd(), bytes.data(), bytes.size());
  if (n >= 0) return static_cast<std::size_t>(n);
  if (!WouldBlock(errno)) LoseCarrier();  // EPIPE, ECONNRESET, EIO ...
  return 0;
}

void HostLine::WriteQueue() {
  std::span<const std::uint8_t> queued(queue_.data() + queueHead_, queuedBytes());
  queueHead_ += Write(queued);
  if (queueHead_ == queue_.size()) {
    queue_.clear();
    queueHead_ = 0;
  }
}

// The coded bytes go through the queue a queue's worth at a time, for as
// long as the descriptor takes all of it: a caller who reads gets all the
// door hands over, however much longer its coded form is.
std::size_t HostLine::Send(std::span<const std::uint8_t> bytes) {
  if (!carrier_) return bytes.size();
  if (codec_.plain()) {
    std::size_t taken = Write(bytes);
    return carrier_ && !withoutWaiting_ ? taken : bytes.size();
  }
  std::size_t taken = 0;
  while (carrier_) {
    if (queueHead_ > 0 && queuedBytes() < kQueueBytes / 2) {
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(queueHead_));
      queueHead_ = 0;
    }
    taken += codec_.Encode(bytes.subspan(taken), queue_, kQueueBytes + queueHead_);
    WriteQueue();
    if (queuedBytes() > 0 || taken == bytes.size()) break;
  }
  if (withoutWaiting_) {
    queue_.clear();
    queueHead_ = 0;
    return bytes.size();
  }
  return carrier_ ? taken : bytes.size();
}

void HostLine::EndWithoutWaiting() {
  withoutWaiting_ = true;
  if (carrier_ && queuedBytes() > 0) WriteQueue();
  queue_.clear();
  queueHead_ = 0;
}

int HostLine::PrepareWait(pollfd* entries, bool room) {
  if (!carrier_) return 0;
  inputUnread_ = mayHaveInput_ && inputKnown_;
  bool wantRoom = room || queuedBytes() > 0;
  short inputEvents = inputUnread_ ? 0 : POLLIN;
  if (in_.socket()) inputEvents |= POLLRDHUP;
  if (oneEnd_) {
    entries[0] = pollfd{in_.fd(), static_cast<short>(inputEvents | (wantRoom ? POLLOUT : 0)), 0};
    return 1;
  }
  entries[0] = pollfd{in_.fd(), inputEvents, 0};
  // Watched even without room asked for: a pipe whose reader is gone says so here.
  entries[1] = pollfd{out_.fd(), static_cast<short>(wantRoom ? POLLOUT : 0), 0};
  return 2;
}

void HostLine::TakeWaitResult(const pollfd* entries, int count) {
  if (!carrier_) return;
  bool room = false;
  for (int i = 0; i < count; ++i) {
    short revents = entries[i].revents;
    room = room || (revents & POLLOUT) != 0;
    bool hungUp = (revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) != 0;
    bool input = i == 0 && (revents & POLLIN) != 0;
    if (input && !inputUnread_) {
      mayHaveInput_ = inputKnown_ = true;  // read first; a hang-up with it counts at the next wait
    } else if (hungUp) {
      LoseCarrier();
      return;
    }
  }
  if (room && queuedBytes() > 0) WriteQueue();
}

void HostLine::KeepTerminalModes(SavedTerminalModes saved) {
  terminalModes_ = std::move(saved);
  ArmLineTerminalRescue(terminalModes_.fd(), terminalModes_.modes());
}

void HostLine::Finish() {
  if (finished_) return;
  finished_ = true;
  std::int64_t deadline = MonotonicMs() + kFinishFlushMs;
  while (carrier_ && queuedBytes() > 0) {
    WriteQueue();
    std::int64_t left = deadline - MonotonicMs();
    if (!carrier_ || queuedBytes() == 0 || left <= 0) break;
    pollfd room{outputDescriptor(), POLLOUT, 0};
    ::poll(&room, 1, static_cast<int>(left));
    if ((room.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) break;
  }
  if (terminalModes_.held()) {
    terminalModes_.Restore();
    DisarmLineTerminalRescue();
  }
  in_.Finish();
  out_.Finish();
  carrier_ = false;
  mayHaveInput_ = false;
}

}  // namespace quorvix
