// The far ends of real host lines for the line tests: a socket pair, a pipe
// pair, a pseudo-terminal, a TCP connection on 127.0.0.1 and a connection to
// a Unix-domain socket in a scratch folder, each giving the DOOR_COMn setting
// of the door's side and the caller's descriptors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/host_line.h"

namespace quorvix::testing {

// How long a test waits for something that must come; only a guard against
// a hang, no test depends on it.
inline constexpr int kGuardMs = 10'000;

class Peer {
 public:
  virtual ~Peer();
  // What DOOR_COM1 says for the door's side.
  virtual std::string setting() const = 0;
  // For a listener (TCP, Unix-domain): takes the door's connection once the line is open
  // (waits for it at most the guard).
  virtual void Accept() {}
  // The one descriptor the door's side reads and writes, where there is one
  // (a socket pair's or a terminal's); -1 for the other kinds.
  virtual int doorEnd() const { return -1; }
  int callerIn() const { return callerIn_; }    // what the door sent arrives here
  int callerOut() const { return callerOut_; }  // the caller types here
  // The caller hangs up (closes every end of its own).
  void HangUp();
  // Closes the caller's reading end only (a caller that stops listening).
  void CloseCallerIn();

 protected:
  int callerIn_ = -1;
  int callerOut_ = -1;
};

// Opens a pseudo-terminal whose terminal side (the master) passes bytes as
// they are, as a caller's terminal emulator does.
void OpenCallerPty(int& master, int& slave, std::string& slaveName);

enum class PeerKind { kSocketPair, kPipePair, kPty, kPtyAsDevice, kTcp, kUnix };
const char* NameOf(PeerKind kind);
std::unique_ptr<Peer> MakePeer(PeerKind kind);

// Writes all bytes to fd (blocking).
void Type(int fd, std::string_view bytes);
// Reads until `count` bytes came or the guard passed.
std::string ReadCount(int fd, std::size_t count);
// What can be read from fd now, without waiting.
std::string ReadAvailable(int fd);

// The door side without a machine: waits as the machine does (PrepareWait,
// poll, TakeWaitResult), at most `ms`.
void WaitOnLine(HostLine& line, int ms, bool room = false);
// Receives until `count` bytes came, waiting in between; stops early when the
// carrier goes or the guard passes.
std::string ReceiveCount(HostLine& line, std::size_t count);
// Sends all bytes, waiting for room in between.
void SendAll(HostLine& line, std::string_view bytes);

}  // namespace quorvix::testing
