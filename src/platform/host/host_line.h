// The caller's line on the host: a Line over one or two descriptors (a
// socket, a terminal, a pipe pair, a serial device), and what the host
// machine needs to watch it in its waits.
//
// Nothing waits. Sockets are read and written with MSG_DONTWAIT, so the
// socket the BBS handed over keeps its own flags; other descriptors are the
// line's own non-blocking ones (descriptor_line.cpp). Each Receive and Send
// is one system call. Carrier() answers from what the line learnt at its last
// transfer or at the machine's last wait.
//
// Carrier is up until end of file, a hang-up seen by a wait (POLLHUP, POLLERR,
// the peer's shutdown on a socket), a read or write error (EPIPE, ECONNRESET,
// EIO ...), HangUp (SIGHUP from the BBS), or, on a serial device, DCD going
// low. Without carrier Receive gives nothing and Send drops the bytes. A
// hang-up that comes with unread input first lets that input be read; when
// it is still unread at the next wait, the carrier goes.
//
// A wait watches the input for POLLIN only while the line has not already
// seen input that nobody took, and the output for POLLOUT only when asked
// for room: a descriptor that stays readable because the serial parts'
// buffer is full must not make every wait return at once.
//
// A line with coding layers (telnet, UTF-8; line_codec.h) keeps the coded
// output that the descriptor did not take in a queue of its own, so that a
// partial write never cuts a doubled FFh or a UTF-8 character: Send takes
// each of the door's bytes whole or not at all, and takes as many as the
// descriptor does (the queue holds only what it refused).
//
// An end that an ending signal brought waits for no caller (EndWithoutWaiting):
// from then on what the descriptor does not take at once is dropped, and
// Finish sends only what it takes at once.
//
// The end never hangs up the caller: Finish sends what the coding layers still
// hold (a short while at most), puts a terminal's modes and a descriptor's
// flags back as they were, and closes only the descriptors the line opened
// itself, without shutdown(), so the BBS keeps its caller.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/descriptor.h"
#include "platform/host/line_codec.h"
#include "platform/line.h"

namespace quorvix {

// One end of a line: a descriptor the line opened, closed at the end, or
// one the BBS handed over, never closed, whose file status flags are put
// back when the line changed them.
class LineEnd {
 public:
  LineEnd() = default;
  static LineEnd Own(OwnedFd fd, bool socket);
  static LineEnd Borrow(BorrowedFd fd, bool socket, int restoreFlags = -1);
  ~LineEnd() { Finish(); }
  LineEnd(LineEnd&& other) noexcept;
  LineEnd& operator=(LineEnd&& other) noexcept;
  LineEnd(const LineEnd&) = delete;
  LineEnd& operator=(const LineEnd&) = delete;

  int fd() const { return owned_ ? owned_.get() : borrowed_.get(); }
  bool socket() const { return socket_; }  // recv/send with MSG_DONTWAIT
  // Puts the flags back and closes what the line opened, reading away the
  // unread input of its own socket first (a close over unread input resets
  // the connection). Safe to call more than once.
  void Finish();

 private:
  OwnedFd owned_;
  BorrowedFd borrowed_;
  bool socket_ = false;
  int restoreFlags_ = -1;  // -1: none
};

class HostLine : public Line {
 public:
  // One descriptor both ways, or one for each way.
  HostLine(LineEnd both, LineCoding coding);
  HostLine(LineEnd in, LineEnd out, LineCoding coding);
  ~HostLine() override;
  HostLine(const HostLine&) = delete;
  HostLine& operator=(const HostLine&) = delete;

  std::size_t Receive(std::span<std::uint8_t> into) override;
  std::size_t Send(std::span<const std::uint8_t> bytes) override;
  bool Carrier() const override { return carrier_; }
  bool MayHaveInput() const override { return carrier_ && mayHaveInput_; }

  // --- The host machine's waits ---------------------------------------------
  static constexpr int kMostWaitEntries = 2;
  // Fills in the descriptors to watch (none without carrier); gives how many.
  // `room`: the wait is for room to send.
  int PrepareWait(pollfd* entries, bool room);
  // The poll's answer for the entries PrepareWait filled in.
  void TakeWaitResult(const pollfd* entries, int count);
  // The longest a wait may block while this line has carrier; -1: no limit.
  virtual int longestWaitMs() const { return -1; }
  // Runs after every wait of the machine.
  virtual void AfterWait() {}
  // True once after the carrier went: a wait then returns at once, so that a
  // door that lost its caller in a transfer does not sleep on.
  bool TakeCarrierLoss() {
    bool lost = lossUnseen_;
    lossUnseen_ = false;
    return lost;
  }

  // The BBS hung up the caller (SIGHUP).
  void HangUp() { LoseCarrier(); }
  // The door ends on a signal: output that cannot leave now is dropped.
  void EndWithoutWaiting();
  // A wait's look: input a wait saw or a full read left, which the wait
  // being prepared does not watch for (PrepareWait).
  bool inputUnread() const { return carrier_ && inputUnread_; }
  // The end of the door; safe to call more than once.
  void Finish();

  // A terminal whose modes the line changes: put back at Finish, and by the
  // crash handler meanwhile.
  void KeepTerminalModes(SavedTerminalModes saved);

  const LineCoding& coding() const { return codec_.coding(); }
  // Coded bytes held for the caller.
  std::size_t queuedBytes() const { return queue_.size() - queueHead_; }

 protected:
  void LoseCarrier();
  int inputDescriptor() const { return in_.fd(); }
  int outputDescriptor() const { return output().fd(); }

 private:
  // One write; gives how many were taken, and loses the carrier on an error.
  std::size_t Write(std::span<const std::uint8_t> bytes);
  void WriteQueue();
  const LineEnd& output() const { return oneEnd_ ? in_ : out_; }

  LineEnd in_;
  LineEnd out_;  // unused when oneEnd_
  bool oneEnd_ = false;
  bool carrier_ = true;
  bool mayHaveInput_ = true;  // not known yet: the first Receive finds out
  bool inputKnown_ = false;   // a wait or a full read showed there is input
  bool inputUnread_ = false;  // PrepareWait found known input nobody took
  bool finished_ = false;
  bool lossUnseen_ = false;
  bool withoutWaiting_ = false;
  LineCodec codec_;
  std::vector<std::uint8_t> queue_;
  std::size_t queueHead_ = 0;
  // After the ends: it goes first, while its descriptor is still open.
  SavedTerminalModes terminalModes_;
};

// The line a DOOR_COMn setting names (ParseLineSetting, line_setting.h), or
// null and a problem text of one line that names the setting and, when the
// setting is missing or malformed, the forms it takes. `name` is "DOOR_COM1"
// ... `charset` is DOOR_CHARSET, the character set of a setting that names none.
std::unique_ptr<HostLine> OpenHostLine(std::string_view name, std::string_view setting,
                                       std::string& problem, std::string_view charset = {});
// The line a drop file names for a port whose DOOR_COMn is unset: "fd:" and
// the handle it gives (DOOR32.SYS). A handle that is no open descriptor
// means the BBS passed none; the problem then says so and what DOOR_COMn
// must name instead, in lines of at most 79 characters parted by '\n'.
std::unique_ptr<HostLine> OpenDropFileLine(std::string_view name, std::string_view setting,
                                           std::string& problem, std::string_view charset = {});

// Whether a DOOR_COMn setting puts the caller on standard input and output.
bool IsStdioSetting(std::string_view setting);

// The DOOR_CONSOLE setting to use: the caller on stdio leaves the sysop no
// terminal of the door's own, so the console is headless then unless
// DOOR_CONSOLE names a terminal device.
std::string SysopConsoleSetting(std::string_view doorConsole,
                                std::span<const std::string> comSettings);

// The kinds (problem texts without the setting's name).
// fd:IN:OUT and stdio: descriptors the BBS handed over.
std::unique_ptr<HostLine> OpenDescriptorLine(int in, int out, LineCoding coding,
                                             std::string& problem);
std::unique_ptr<HostLine> OpenStdioLine(LineCoding coding, std::string& problem);
bool IsOpenDescriptor(int fd);
// An open socket with a peer: a caller the BBS handed over.
bool IsConnectedSocket(int fd);
// tcp:HOST:PORT and unix:PATH: a connection the door makes. It gives up
// after kConnectTimeoutMs without an answer, and at once when an ending
// signal comes (the problem is then kConnectEndedBySignal).
inline constexpr int kConnectTimeoutMs = 5000;
inline constexpr std::string_view kConnectEndedBySignal = "an ending signal came";
std::unique_ptr<HostLine> OpenTcpLine(const std::string& host, const std::string& port,
                                      LineCoding coding, std::string& problem);
std::unique_ptr<HostLine> OpenUnixLine(const std::string& path, LineCoding coding,
                                       std::string& problem);
// The wait of a connection under way: until `fd` can be written (-1: no
// descriptor, only the time), `deadline` (MonotonicMs) or an ending signal.
enum class ConnectWait { kReady, kTimeUp, kEndSignal };
ConnectWait AwaitConnect(int fd, std::int64_t deadline);
// Why such a wait gave up (kTimeUp, kEndSignal).
std::string ConnectWaitProblem(ConnectWait wait);
// The line over a socket the door connected: its own, closed at the end.
std::unique_ptr<HostLine> MakeConnectedLine(OwnedFd fd, LineCoding coding);
// A serial device by its path.
std::unique_ptr<HostLine> OpenSerialLine(const std::string& path, LineCoding coding,
                                         std::string& problem);

// The monotonic clock in milliseconds, for the kinds' bounded waits.
std::int64_t MonotonicMs();

}  // namespace quorvix
