#include "platform/host/host_line.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

HostLine::HostLine(LineEnd in, LineEnd out, LineCoding coding)
    : in_(in), out_(out), codec_(coding) {
  // A write to a pipe whose reader is gone is lost carrier, not the end of the door.
  if (!out_.socket) ::signal(SIGPIPE, SIG_IGN);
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
    ssize_t n = in_.socket ? ::recv(in_.fd, into.data(), into.size(), MSG_DONTWAIT)
                           : ::read(in_.fd, into.data(), into.size());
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
  ssize_t n = out_.socket ? ::send(out_.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                          : ::write(out_.fd, bytes.data(), bytes.size());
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
  if (in_.socket) inputEvents |= POLLRDHUP;
  if (sameDescriptor()) {
    entries[0] = pollfd{in_.fd, static_cast<short>(inputEvents | (wantRoom ? POLLOUT : 0)), 0};
    return 1;
  }
  entries[0] = pollfd{in_.fd, inputEvents, 0};
  // Watched even without room asked for: a pipe whose reader is gone says so here.
  entries[1] = pollfd{out_.fd, static_cast<short>(wantRoom ? POLLOUT : 0), 0};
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

void HostLine::KeepTerminalModes(int fd, const termios& saved) {
  terminalFd_ = fd;
  terminalModes_ = saved;
  ArmLineTerminalRescue(fd, saved);
}

void HostLine::Finish() {
  if (finished_) return;
  finished_ = true;
  std::int64_t deadline = MonotonicMs() + kFinishFlushMs;
  while (carrier_ && queuedBytes() > 0) {
    WriteQueue();
    std::int64_t left = deadline - MonotonicMs();
    if (!carrier_ || queuedBytes() == 0 || left <= 0) break;
    pollfd room{out_.fd, POLLOUT, 0};
    ::poll(&room, 1, static_cast<int>(left));
    if ((room.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) break;
  }
  if (terminalFd_ >= 0) {
    ::tcsetattr(terminalFd_, TCSANOW, &terminalModes_);
    DisarmLineTerminalRescue();
    terminalFd_ = -1;
  }
  for (LineEnd* end : {&in_, &out_}) {
    if (end == &out_ && sameDescriptor()) break;
    if (end->restoreFlags >= 0) ::fcntl(end->fd, F_SETFL, end->restoreFlags);
    if (!end->own) continue;
    if (end->socket) {
      std::uint8_t away[4096];
      for (int i = 0; i < kFinishDrainReads; ++i) {
        if (::recv(end->fd, away, sizeof away, MSG_DONTWAIT) <= 0) break;
      }
    }
    ::close(end->fd);
  }
  carrier_ = false;
  mayHaveInput_ = false;
}

}  // namespace quorvix
