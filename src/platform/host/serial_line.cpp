// A serial device named by its path (/dev/ttyS0, /dev/ttyUSB0): the line
// through termios, set up as a DOS FOSSIL leaves a port. A pty's master side
// (/dev/ptmx opens a new one) is a terminal too, but no caller can ever come
// on it: it is refused as any other device that is no serial port.
//
// Opened non-blocking, so the open never waits for a carrier, and CLOCAL, so
// reads and writes do not depend on it either; raw, 8N1, hardware flow
// control from CTS (CRTSCTS), DTR and RTS on, and HUPCL off, so the caller
// is not hung up when the door closes the port. The settings stay as they are
// at the end, as a DOS driver leaves them. The speed is the one the driver
// programs (SetSpeed), rounded to the nearest speed the device takes.
//
// The carrier is DCD and the clear-to-send is CTS, read with TIOCMGET after
// every wait. DCD going low wakes no wait, so while the line has carrier a
// wait blocks at most kModemPollMs. A device without modem lines (a pty
// standing in for a serial port) has carrier until it hangs up and is always
// clear to send.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/host/host_line.h"
#include "platform/text.h"

namespace quorvix {

namespace {

constexpr int kModemPollMs = 250;

struct Speed {
  speed_t code;
  std::uint32_t bitsPerSecond;
};

constexpr std::array kSpeeds = {
    Speed{B50, 50},           Speed{B75, 75},           Speed{B110, 110},
    Speed{B134, 134},         Speed{B150, 150},         Speed{B200, 200},
    Speed{B300, 300},         Speed{B600, 600},         Speed{B1200, 1200},
    Speed{B1800, 1800},       Speed{B2400, 2400},       Speed{B4800, 4800},
    Speed{B9600, 9600},       Speed{B19200, 19200},     Speed{B38400, 38400},
    Speed{B57600, 57600},     Speed{B115200, 115200},   Speed{B230400, 230400},
    Speed{B460800, 460800},   Speed{B500000, 500000},   Speed{B576000, 576000},
    Speed{B921600, 921600},   Speed{B1000000, 1000000}, Speed{B1152000, 1152000},
    Speed{B1500000, 1500000}, Speed{B2000000, 2000000}, Speed{B2500000, 2500000},
    Speed{B3000000, 3000000}, Speed{B3500000, 3500000}, Speed{B4000000, 4000000},
};

class SerialLine final : public HostLine {
 public:
  SerialLine(LineEnd end, LineCoding coding, bool modemLines)
      : HostLine(std::move(end), coding), modemLines_(modemLines) {}

  bool ClearToSend() const override { return clearToSend_; }
  void SetSpeed(std::uint32_t bitsPerSecond) override;
  int longestWaitMs() const override { return modemLines_ ? kModemPollMs : -1; }
  void AfterWait() override;

 private:
  bool modemLines_ = false;
  bool clearToSend_ = true;
};

void SerialLine::AfterWait() {
  if (!modemLines_ || !Carrier()) return;
  int bits = 0;
  if (::ioctl(inputDescriptor(), TIOCMGET, &bits) != 0) return;
  clearToSend_ = (bits & TIOCM_CTS) != 0;
  if ((bits & TIOCM_CAR) == 0) LoseCarrier();
}

void SerialLine::SetSpeed(std::uint32_t bitsPerSecond) {
  if (bitsPerSecond == 0) return;
  int fd = inputDescriptor();
  termios modes{};
  if (::tcgetattr(fd, &modes) != 0) return;
  // Nearest first; of two as near, the faster.
  std::vector<Speed> order(kSpeeds.begin(), kSpeeds.end());
  auto distance = [bitsPerSecond](const Speed& s) {
    return s.bitsPerSecond > bitsPerSecond ? s.bitsPerSecond - bitsPerSecond
                                           : bitsPerSecond - s.bitsPerSecond;
  };
  std::stable_sort(order.begin(), order.end(), [&](const Speed& a, const Speed& b) {
    if (distance(a) != distance(b)) return distance(a) < distance(b);
    return a.bitsPerSecond > b.bitsPerSecond;
  });
  for (const Speed& speed : order) {
    termios wanted = modes;
    cfsetispeed(&wanted, speed.code);
    cfsetospeed(&wanted, speed.code);
    termios taken{};
    if (::tcsetattr(fd, TCSANOW, &wanted) == 0 && ::tcgetattr(fd, &taken) == 0 &&
        cfgetospeed(&taken) == speed.code) {
      return;
    }
  }
  ::tcsetattr(fd, TCSANOW, &modes);
}

}  // namespace

std::unique_ptr<HostLine> OpenSerialLine(const std::string& path, LineCoding coding,
                                         std::string& problem) {
  problem.clear();
  const std::string shown = ShownValue(path);
  OwnedFd device(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!device) {
    problem = "cannot open " + shown + ": " + std::strerror(errno);
    return nullptr;
  }
  const int fd = device.get();
  termios modes{};
  int ptyNumber = 0;
  if (!::isatty(fd) || ::tcgetattr(fd, &modes) != 0 || ::ioctl(fd, TIOCGPTN, &ptyNumber) == 0) {
    problem = shown + " is not a serial device";
    return nullptr;
  }
  cfmakeraw(&modes);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY);
  modes.c_cflag |= CLOCAL | CREAD | CRTSCTS;
  modes.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CSTOPB | PARENB);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &modes) != 0) {
    problem = "cannot set up " + shown + ": " + std::strerror(errno);
    return nullptr;
  }
  int raise = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIS, &raise);
  int bits = 0;
  bool modemLines = ::ioctl(fd, TIOCMGET, &bits) == 0;
  auto line =
      std::make_unique<SerialLine>(LineEnd::Own(std::move(device), false), coding, modemLines);
  line->AfterWait();
  return line;
}

}  // namespace quorvix
