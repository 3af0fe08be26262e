// The resident DigiDriver of the emulated PC's multiport board: it answers
// INT 14h with the board's function numbers. Board port n-1 (DX) is wired to
// the line behind COM port n.
//
// Each port gathers the door's output in a transmit buffer of fixed size and
// hands it to its line in blocks: when the buffer is full, at the start of
// every wait of the machine (for as long as the line takes it) and at a
// drain. It takes input from the line in blocks, once it has handed out the
// last one, and only when the line may have some (a wait saw it, or the
// last read filled the buffer). Ready to send means room in
// the transmit buffer, so it follows the room towards the caller: when the
// caller stops reading the buffer stays full, and a status call then blocks
// through the machine until the line has room or hangs up (or a key, a
// signal or a tenth of a second). A door that polls the status while it
// waits to send therefore sleeps instead of spinning a core.
//
// Functions, DX = board port:
//   01h  send AL. AH bit 5: ready for the next byte; AH 80h: not taken
//   02h  receive into AL. AH: the errors of that byte (08h framing, 04h parity,
//        02h overrun, 10h break); 80h time-out when nothing is there
//   03h  status. AH bit 0 data ready, bit 5 ready to send, bit 6 all output
//        handed over; AL bit 7 carrier, bit 5 DSR, bit 4 CTS
//   05h  AL 00h: read the modem control, BL = DTR and RTS (03h)
//   06h  driver information, for the whole driver: AL FFh: ES:BX points to
//        the zero-ended driver name; AL 01h: BX the version, AX the number of
//        board ports; AL 02h with BX = 0: AL the board's type
//   09h  sets the port to the board's configured line settings
//   0Ch  opens the port; AH FFh when no line is wired behind it
//   0Eh  send CX bytes from ES:BX, as 01h sends each in turn, in one copy: as
//        many as the transmit buffer has room for, the one that fills it going
//        to the line at once. None while the line may hold input for an
//        empty receive buffer: a status call takes it first, so that a
//        program that asks the status between blocks sees each byte of input
//        where one that sends byte by byte would. CX how many were taken;
//        AH, AL the status as 03h gives it
//   11h  drain: returns once the output has been handed over or carrier is lost
//   F4h  AL 00h: the port's options as configured (the emulated port has no others)
// A port answers 01h, 02h, 03h, 09h, 0Eh and 11h once it is open. Anything else
// answers AH = FFh.
//
// A line error reported by the host line belongs to the bytes received since
// the errors were last taken: it goes on the last byte of the block that
// brought it, or on the next byte when it came without one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/conventional_memory.h"
#include "platform/line.h"
#include "platform/machine.h"
#include "platform/registers.h"

namespace quorvix {

// What the driver says about itself; tests change it to make it answer
// every case the door handles.
struct DigiResidentSettings {
  std::string name = "QVDIGI";  // written with a zero byte after it
  bool answersVersion = true;
  std::uint16_t version = 215;
  std::uint16_t boardPorts = 4;
  bool answersBoard = true;
  std::uint8_t boardType = 4;
  bool refusesOpen = false;
  // The speed 09h programs on the line; 0 leaves the line's own.
  std::uint32_t lineSpeed = 0;
};

class DigiResident final : public LineBuffers {
 public:
  static constexpr std::size_t kPorts = 4;
  static constexpr std::size_t kTransmitSize = 4096;
  static constexpr std::size_t kReceiveSize = 2048;
  // The longest a status call blocks while the caller takes nothing.
  static constexpr std::uint32_t kRoomWaitMs = 100;
  // The pause after a wait for room that a waiting local key cut short.
  static constexpr std::uint32_t kPausePendingMs = 10;
  // Where the driver keeps its name in conventional memory.
  static constexpr FarPointer kNameAt{0x9E00, 0x0010};

  explicit DigiResident(Machine& machine, DigiResidentSettings settings = {});
  DigiResident(const DigiResident&) = delete;
  DigiResident& operator=(const DigiResident&) = delete;

  // Takes INT 14h and joins the buffers the machine's waits move.
  void Install();
  void Answer(Registers& r);
  // The machine's waits: an empty receive buffer takes in what the line is
  // known to hold; every port's gathered output goes to its line, as far as
  // the line takes it.
  void BeforeWait() override;
  void AfterWait() override;
  bool HandOver() override;
  bool HoldsOutputFor(const Line& line) const override;
  bool HoldsInput() const override;
  bool TakesInputFrom(const Line& line) const override;

  DigiResidentSettings& settings() { return settings_; }

 private:
  struct Port {
    Line* line = nullptr;         // set when the port is opened
    std::span<std::uint8_t> out;  // kTransmitSize bytes (PortBytes)
    std::size_t outLength = 0;    // waiting for the line, from the front
    // The line took nothing at the last try and no wait came since: the
    // waits' hand-over does not try again before the wait (a system call
    // for nothing), the wait watches for room instead.
    bool refused = false;
    std::span<std::uint8_t> in;  // kReceiveSize bytes each (PortBytes)
    std::span<std::uint8_t> inErrors;
    std::size_t inStart = 0;  // bytes [inStart, inEnd) wait for the door
    std::size_t inEnd = 0;
    std::uint8_t errorsForNext = 0;  // reported without a byte
  };

  void AnswerOther(Port* p, Registers& r);
  Port* OpenPort(const Registers& r);
  void Send(Port& p, Registers& r);
  void SendBlock(Port& p, Registers& r);
  void Receive(Port& p, Registers& r);
  // AH the line status, AL the modem status; all clear for a port not open.
  void Status(const Port* p, Registers& r) const;
  void Open(Registers& r);
  void Information(Registers& r);
  void Drain(Port& p);
  void SendHeld(Port& p);
  void WaitForRoom(Port& p);
  void WaitForLineRoom(Port& p);
  void TakeInput(Port& p);

  Machine& machine_;
  DigiResidentSettings settings_;
  std::array<Port, kPorts> ports_{};
  // The ports' buffers, apart from the ports and last of all, as the system
  // gives them: only what the ports hold is ever read, and a port that
  // carries nothing costs no memory.
  struct PortBytes {
    std::array<std::uint8_t, kTransmitSize> out;
    std::array<std::uint8_t, kReceiveSize> in;
    std::array<std::uint8_t, kReceiveSize> inErrors;
  };
  std::array<PortBytes, kPorts> bytes_;
};

}  // namespace quorvix
