// The registers and answer bits of the PC's serial parts, as the hardware
// and the resident drivers define them: the 16550-type UART, the two
// cascaded 8259 interrupt controllers, and the INT 14h functions and answer
// bits of a FOSSIL and of the DigiBoard's resident driver. The door's
// drivers and the emulated parts both speak in these names.
#pragma once

#include <cstdint>

namespace quorvix {

// --- 16550-type UART: eight registers from its base address ------------------
namespace uart {

enum Register : std::uint16_t {
  kData = 0,             // RBR / THR; divisor low while the latch is open
  kInterruptEnable = 1,  // IER; divisor high while the latch is open
  kInterruptId = 2,      // IIR on reads, FCR on writes
  kLineControl = 3,
  kModemControl = 4,
  kLineStatus = 5,
  kModemStatus = 6,
  kScratch = 7,
};
inline constexpr std::uint16_t kRegisterCount = 8;
// Bits per second at divisor 1.
inline constexpr std::uint32_t kClock = 115200;

struct Ier {
  static constexpr std::uint8_t kReceived = 0x01;
  static constexpr std::uint8_t kTransmitEmpty = 0x02;
  static constexpr std::uint8_t kLineStatus = 0x04;
  static constexpr std::uint8_t kModemStatus = 0x08;
  static constexpr std::uint8_t kUsed = 0x0F;
};

struct Iir {
  static constexpr std::uint8_t kNone = 0x01;  // bit 0 set: nothing pending
  static constexpr std::uint8_t kModemStatus = 0x00;
  static constexpr std::uint8_t kTransmitEmpty = 0x02;
  static constexpr std::uint8_t kReceived = 0x04;
  static constexpr std::uint8_t kLineStatus = 0x06;
  static constexpr std::uint8_t kTimeOut = 0x0C;  // a FIFO's character time-out
  static constexpr std::uint8_t kSource = 0x0F;   // without the FIFO's bits
  static constexpr std::uint8_t kAlwaysClear = 0x30;
  static constexpr std::uint8_t kFifoOn = 0xC0;
};

struct Fcr {
  static constexpr std::uint8_t kEnable = 0x01;
  static constexpr std::uint8_t kClearReceive = 0x02;
  static constexpr std::uint8_t kClearTransmit = 0x04;
  static constexpr int kTriggerShift = 6;
};

struct Lcr {
  // Word length is the number of data bits less five.
  static constexpr std::uint8_t kFiveBits = 0x00;
  static constexpr std::uint8_t kEightBits = 0x03;
  static constexpr std::uint8_t kTwoStopBits = 0x04;
  static constexpr std::uint8_t kNoParity = 0x00;
  static constexpr std::uint8_t kOddParity = 0x08;
  static constexpr std::uint8_t kEvenParity = 0x18;
  static constexpr std::uint8_t kMarkParity = 0x28;
  static constexpr std::uint8_t kSpaceParity = 0x38;
  static constexpr std::uint8_t kDivisorLatch = 0x80;
};

struct Mcr {
  static constexpr std::uint8_t kDtr = 0x01;
  static constexpr std::uint8_t kRts = 0x02;
  static constexpr std::uint8_t kOut1 = 0x04;
  static constexpr std::uint8_t kOut2 = 0x08;  // gates the interrupt output on a PC
  static constexpr std::uint8_t kLoop = 0x10;
  static constexpr std::uint8_t kUsed = 0x1F;
};

struct Lsr {
  static constexpr std::uint8_t kDataReady = 0x01;
  static constexpr std::uint8_t kOverrun = 0x02;
  static constexpr std::uint8_t kParity = 0x04;
  static constexpr std::uint8_t kFraming = 0x08;
  static constexpr std::uint8_t kBreak = 0x10;
  static constexpr std::uint8_t kErrors = kOverrun | kParity | kFraming | kBreak;
  static constexpr std::uint8_t kThrEmpty = 0x20;
  static constexpr std::uint8_t kTransmitterEmpty = 0x40;
};

struct Msr {
  static constexpr std::uint8_t kDeltaCts = 0x01;
  static constexpr std::uint8_t kDeltaDsr = 0x02;
  static constexpr std::uint8_t kTrailingRi = 0x04;
  static constexpr std::uint8_t kDeltaDcd = 0x08;
  static constexpr std::uint8_t kDeltas = 0x0F;
  static constexpr std::uint8_t kCts = 0x10;
  static constexpr std::uint8_t kDsr = 0x20;
  static constexpr std::uint8_t kRi = 0x40;
  static constexpr std::uint8_t kDcd = 0x80;
  static constexpr std::uint8_t kLines = 0xF0;
};

}  // namespace uart

// --- The PC/AT's two 8259 interrupt controllers ------------------------------
namespace pic {

inline constexpr std::uint16_t kMasterCommand = 0x20;
inline constexpr std::uint16_t kMasterMask = 0x21;
inline constexpr std::uint16_t kSlaveCommand = 0xA0;
inline constexpr std::uint16_t kSlaveMask = 0xA1;
// Offsets from a controller's command port.
inline constexpr std::uint16_t kCommandOffset = 0;
inline constexpr std::uint16_t kMaskOffset = 1;

inline constexpr int kLines = 16;  // IRQ 0-7 on the master, 8-15 on the slave
inline constexpr int kLinesPerController = 8;
inline constexpr int kCascadeLine = 2;  // the slave's output on the master
inline constexpr std::uint8_t kCascadeBit = 1u << kCascadeLine;
inline constexpr std::uint8_t kMasterVectors = 0x08;  // IRQ 0 to 7
inline constexpr std::uint8_t kSlaveVectors = 0x70;   // IRQ 8 to 15

// Command-port words.
struct Command {
  static constexpr std::uint8_t kInitialise = 0x10;  // ICW1
  static constexpr std::uint8_t kOcw3 = 0x08;
  static constexpr std::uint8_t kOcw3ReadSelect = 0x03;
  static constexpr std::uint8_t kReadIrr = kOcw3 | 0x02;
  static constexpr std::uint8_t kReadIsr = kOcw3 | 0x03;
  static constexpr std::uint8_t kEoiKind = 0xE0;
  static constexpr std::uint8_t kEndOfInterrupt = 0x20;  // non-specific
  static constexpr std::uint8_t kSpecificEoi = 0x60;
  static constexpr std::uint8_t kEoiLevel = 0x07;
};

}  // namespace pic

// --- INT 14h, the serial service ---------------------------------------------
inline constexpr std::uint8_t kSerialInterrupt = 0x14;

// A FOSSIL's functions (AH) and answers; DX is the port counted from 0.
namespace fossil {

struct Function {
  static constexpr std::uint8_t kSetSpeed = 0x00;
  static constexpr std::uint8_t kSend = 0x01;
  static constexpr std::uint8_t kReceive = 0x02;
  static constexpr std::uint8_t kStatus = 0x03;
  static constexpr std::uint8_t kInit = 0x04;
  static constexpr std::uint8_t kDeinit = 0x05;
  static constexpr std::uint8_t kFlushOutput = 0x08;
  static constexpr std::uint8_t kPurgeOutput = 0x09;
  static constexpr std::uint8_t kPurgeInput = 0x0A;
  static constexpr std::uint8_t kPeek = 0x0C;
  // CX bytes from ES:DI into the transmit buffer, as many as fit; AX how many.
  static constexpr std::uint8_t kWriteBlock = 0x19;
  static constexpr std::uint8_t kDriverInfo = 0x1B;
};

// The status of function 03h (also the answer of 00h and 01h).
struct StatusHigh {  // AH
  static constexpr std::uint8_t kDataReady = 0x01;
  static constexpr std::uint8_t kOverrun = 0x02;
  static constexpr std::uint8_t kTransmitRoom = 0x20;
  static constexpr std::uint8_t kTransmitEmpty = 0x40;
};
struct StatusLow {  // AL
  static constexpr std::uint8_t kAlwaysSet = 0x08;
  static constexpr std::uint8_t kCarrierDetect = 0x80;
};

// The speed code of function 00h: bits 5-7 of AL; bits 0-4 the line.
struct Speed {
  static constexpr int kShift = 5;
  static constexpr std::uint8_t kLineBits = 0x1F;
  static constexpr std::uint8_t kEightNoneOne = 0x03;  // 8 data bits, no parity, 1 stop bit
  // BNU's mark, in BX and CX, that the codes of 600 and 1200 mean 57600 and 115200.
  static constexpr std::uint16_t kBnuHighSpeed = 0x69DC;
};

// AX of function 04h from a FOSSIL.
inline constexpr std::uint16_t kSignature = 0x1954;
// The driver information record of function 1Bh.
inline constexpr std::uint16_t kInfoSize = 19;

}  // namespace fossil

// The DigiBoard resident's functions (AH) and answers; DX is the board port.
namespace digi {

struct Function {
  static constexpr std::uint8_t kSend = 0x01;
  static constexpr std::uint8_t kReceive = 0x02;
  static constexpr std::uint8_t kStatus = 0x03;
  static constexpr std::uint8_t kModemControl = 0x05;
  static constexpr std::uint8_t kDriverInfo = 0x06;
  static constexpr std::uint8_t kSetLine = 0x09;
  static constexpr std::uint8_t kOpen = 0x0C;
  // CX bytes from ES:BX, sent as 01h sends each; CX how many, AX the status.
  static constexpr std::uint8_t kSendBlock = 0x0E;
  static constexpr std::uint8_t kDrain = 0x11;
  static constexpr std::uint8_t kPortOptions = 0xF4;
};

// AL of function 06h.
struct Info {
  static constexpr std::uint8_t kName = 0xFF;
  static constexpr std::uint8_t kVersion = 0x01;
  static constexpr std::uint8_t kBoard = 0x02;
};

// AH of a call the driver refuses.
inline constexpr std::uint8_t kRefused = 0xFF;

struct StatusHigh {  // AH of functions 01h, 02h and 03h
  static constexpr std::uint8_t kDataReady = 0x01;
  static constexpr std::uint8_t kOverrun = 0x02;
  static constexpr std::uint8_t kParity = 0x04;
  static constexpr std::uint8_t kFraming = 0x08;
  static constexpr std::uint8_t kBreak = 0x10;
  static constexpr std::uint8_t kReadyToSend = 0x20;  // transmit holding register empty
  static constexpr std::uint8_t kOutputGone = 0x40;
  static constexpr std::uint8_t kTimeOut = 0x80;
  // What makes a received byte one to throw away.
  static constexpr std::uint8_t kReceiveErrors = kTimeOut | kFraming | kParity | kOverrun;
};
struct StatusLow {  // AL of function 03h
  static constexpr std::uint8_t kClearToSend = 0x10;
  static constexpr std::uint8_t kDataSetReady = 0x20;
  static constexpr std::uint8_t kCarrierDetect = 0x80;
};

}  // namespace digi

}  // namespace quorvix
