#include "platform/pc/fossil_resident.h"

#include "platform/line.h"
#include "platform/machine.h"
#include "platform/pc_registers.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kHighestFunction = 0x1B;
constexpr std::uint8_t kRevision = 5;  // of the FOSSIL standard
constexpr std::uint8_t kDriverRevision = 1;
using fossil::Function;
using fossil::kInfoSize;
using fossil::kSignature;

// A receive with wait that ended without a byte (the carrier is gone).
constexpr std::uint16_t kReceiveTimedOut = 0x8000;

// The speed code in bits 5-7 of AL. BNU's marker (BX = CX = 69DCh) makes the
// codes of 600 and 1200 stand for 57600 and 115200.
constexpr std::array<std::uint32_t, 8> kSpeeds = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
constexpr std::uint16_t kHighSpeedMarker = fossil::Speed::kBnuHighSpeed;

constexpr std::size_t kRoomToGoOn = FossilResident::kTransmitBufferSize / 4;
// Input is taken into at least this much room (or into an empty buffer), so
// that a caller who sends more than the buffer holds costs one system call
// per block and not one per byte the door takes.
constexpr std::size_t kRoomToTakeIn = FossilResident::kReceiveBufferSize / 4;
constexpr std::uint32_t kWaitMs = 1000;
// How long a wait loop pauses when something it cannot take would wake it at once.
constexpr std::uint32_t kPausePendingMs = 10;
// A purge takes at most this many blocks from the line, so that a caller who
// never stops sending cannot hold it up.
constexpr int kPurgeBlocks = 16;

}  // namespace

FossilResident::FossilResident(Machine& machine) : machine_(machine) {
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    ports_[i].com = static_cast<int>(i + 1);
    ports_[i].receive.bytes = bytes_[i].receive;
    ports_[i].transmit.bytes = bytes_[i].transmit;
  }
  SetIdent(kIdent);
}

void FossilResident::SetIdent(std::string_view ident) {
  ConventionalMemory& memory = machine_.memory();
  std::size_t length = std::min(ident.size(), kIdentRoom - 1);
  for (std::size_t i = 0; i < length; ++i) {
    memory.WriteByte(ConventionalMemory::Advance(kIdentAddress, static_cast<std::uint16_t>(i)),
                     static_cast<std::uint8_t>(ident[i]));
  }
  memory.WriteByte(ConventionalMemory::Advance(kIdentAddress, static_cast<std::uint16_t>(length)),
                   0);
}

// The status and its parts come with every byte: inline.
inline Line* FossilResident::LineOf(Port& p) {
  return p.lineLooked ? p.line : LookUpLine(p);
}

Line* FossilResident::LookUpLine(Port& p) {
  p.lineLooked = true;
  p.line = machine_.ComLine(p.com);
  p.lookForInput = true;  // the caller may have typed before the door came
  return p.line;
}

inline bool FossilResident::Carrier(Port& p) {
  Line* line = LineOf(p);
  return line != nullptr && line->Carrier();
}

// The carrier first: the buffers' bits need not be kept across the line's call.
inline std::uint16_t FossilResident::Status(Port& p) {
  std::uint8_t al = fossil::StatusLow::kAlwaysSet;
  if (Carrier(p)) al |= fossil::StatusLow::kCarrierDetect;
  std::uint8_t ah = 0;
  if (!p.receive.empty()) ah |= fossil::StatusHigh::kDataReady;
  if (p.overrun) ah |= fossil::StatusHigh::kOverrun;
  if (!p.transmit.full()) ah |= fossil::StatusHigh::kTransmitRoom;
  if (p.transmit.empty()) ah |= fossil::StatusHigh::kTransmitEmpty;
  return static_cast<std::uint16_t>((ah << 8) | al);
}

// A status call would look at the line.
inline bool FossilResident::InputDue(Port& p) {
  Line* line = LineOf(p);
  return line != nullptr && (p.lookForInput || line->MayHaveInput()) &&
         (p.receive.empty() || p.receive.room() >= kRoomToTakeIn);
}

inline void FossilResident::TakeInputIfDue(Port& p) {
  if (InputDue(p)) TakeInput(p);
}

void FossilResident::WriteBlock(Port& p, Registers& r) {
  std::size_t taken = 0;
  if (!InputDue(p)) {
    taken = std::min<std::size_t>(r.cx, p.transmit.room());
    p.transmit.Append(machine_.memory(), FarPointer{r.es, r.di}, taken);
  }
  r.ax = static_cast<std::uint16_t>(taken);
}

// Sending and the status come with every byte the door sends (the status
// also with every key test): they are answered first, the rest apart.
void FossilResident::Answer(Registers& r) {
  if (r.dx >= kPorts) return;  // no such port: nothing answers
  Port& p = ports_[r.dx];
  const std::uint8_t function = r.ah();
  if (function == Function::kSend) {
    if (p.transmit.full()) {
      SendWhenFull(p, r.al());
    } else {
      p.transmit.Push(r.al());
    }
    r.ax = Status(p);
  } else if (function == Function::kStatus) {
    TakeInputIfDue(p);
    r.ax = Status(p);
    p.overrun = false;  // reported once, as a UART's line status
  } else {
    AnswerOther(p, r);
  }
}

void FossilResident::AnswerOther(Port& p, Registers& r) {
  switch (r.ah()) {
    case Function::kSetSpeed:
      SetSpeed(p, r);
      r.ax = Status(p);
      break;
    case Function::kReceive:
      r.ax = ReceiveWaiting(p);
      break;
    case Function::kInit:
      Init(p, r);
      break;
    case Function::kDeinit:
      // The port is let go: what was accepted still goes out, and the line
      // itself stays up (DTR is left alone).
      SendHeld(p);
      break;
    case Function::kFlushOutput:
      Flush(p);
      break;
    case Function::kPurgeOutput:
      p.transmit.Clear();
      break;
    case Function::kPurgeInput:
      PurgeInput(p);
      break;
    case Function::kPeek:
      TakeInputIfDue(p);
      r.ax = p.receive.empty() ? 0xFFFF : p.receive.Front();
      break;
    case Function::kWriteBlock:
      WriteBlock(p, r);
      break;
    case Function::kDriverInfo:
      Info(p, r);
      break;
    default:
      break;
  }
}

void FossilResident::BeforeWait() {
  for (Port& p : ports_) {
    if (p.line == nullptr) continue;  // never asked for, or nothing wired
    if (p.receive.empty() && p.line->MayHaveInput()) TakeInput(p);
  }
}

void FossilResident::AfterWait() {
  for (Port& p : ports_) p.lookForInput = p.line != nullptr;
}

bool FossilResident::HandOver() {
  bool moved = false;
  for (Port& p : ports_) {
    // A port that waits for room has just tried; it tries again after the wait.
    if (p.line == nullptr || p.waitingForRoom) continue;
    const std::size_t held = p.transmit.count;
    SendHeld(p);
    moved = moved || p.transmit.count < held;
  }
  return moved;
}

bool FossilResident::HoldsOutputFor(const Line& line) const {
  return std::any_of(ports_.begin(), ports_.end(),
                     [&line](const Port& p) { return p.line == &line && !p.transmit.empty(); });
}

bool FossilResident::HoldsInput() const {
  return std::any_of(ports_.begin(), ports_.end(),
                     [](const Port& p) { return p.line != nullptr && !p.receive.empty(); });
}

bool FossilResident::TakesInputFrom(const Line& line) const {
  return std::any_of(ports_.begin(), ports_.end(),
                     [&line](const Port& p) { return p.line == &line && p.receive.empty(); });
}

void FossilResident::SetSpeed(Port& p, const Registers& r) {
  const std::uint8_t code = r.al() >> 5;
  std::uint32_t speed = kSpeeds[code];
  if (r.bx == kHighSpeedMarker && r.cx == kHighSpeedMarker) {
    if (speed == 600) speed = 57600;
    if (speed == 1200) speed = 115200;
  }
  p.speedCode = r.al();
  if (Line* line = LineOf(p)) line->SetSpeed(speed);
}

void FossilResident::SendWhenFull(Port& p, std::uint8_t b) {
  SendHeld(p);
  while (p.transmit.room() < kRoomToGoOn && Carrier(p)) {
    WaitForRoom(p);
    SendHeld(p);
  }
  // Without carrier the line drops what it is given, so there is room
  // again; a line that takes nothing even then loses the byte.
  if (!p.transmit.full()) p.transmit.Push(b);
}

std::uint16_t FossilResident::ReceiveWaiting(Port& p) {
  if (p.receive.empty()) TakeInput(p);
  while (p.receive.empty()) {
    if (!Carrier(p)) return kReceiveTimedOut;
    machine_.WaitForInput(kWaitMs);
    TakeInputIfDue(p);
    GoOnAfterWait(p);
  }
  std::uint8_t b = p.receive.Front();
  p.receive.Drop(1);
  return b;
}

void FossilResident::Init(Port& p, Registers& r) {
  if (LineOf(p) == nullptr) return;  // nothing behind the port: no FOSSIL answers
  r.ax = kSignature;
  r.set_bl(kHighestFunction);
  r.set_bh(kRevision);
}

void FossilResident::Flush(Port& p) {
  SendHeld(p);
  while (!p.transmit.empty() && Carrier(p)) {
    WaitForRoom(p);
    SendHeld(p);
  }
}

void FossilResident::PurgeInput(Port& p) {
  p.receive.Clear();
  for (int block = 0; block < kPurgeBlocks && LineOf(p) != nullptr; ++block) {
    TakeInput(p);
    const bool more = p.receive.full();
    p.receive.Clear();
    if (!more) break;
  }
}

void FossilResident::Info(Port& p, Registers& r) {
  std::array<std::uint8_t, kInfoSize> record{};
  auto word = [&record](std::size_t at, std::uint16_t value) {
    record[at] = static_cast<std::uint8_t>(value & 0xFF);
    record[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  word(0, kInfoSize);
  record[2] = kRevision;
  record[3] = kDriverRevision;
  word(4, kIdentAddress.offset);
  word(6, kIdentAddress.segment);
  word(8, kReceiveBufferSize);
  word(10, static_cast<std::uint16_t>(p.receive.room()));
  word(12, kTransmitBufferSize);
  word(14, static_cast<std::uint16_t>(p.transmit.room()));
  record[16] = 80;  // screen width and height
  record[17] = 25;
  record[18] = p.speedCode;
  const std::uint16_t count = std::min(r.cx, kInfoSize);
  const FarPointer to{r.es, r.di};
  for (std::uint16_t i = 0; i < count; ++i) {
    machine_.memory().WriteByte(ConventionalMemory::Advance(to, i), record[i]);
  }
  r.ax = count;
}

void FossilResident::SendHeld(Port& p) {
  if (p.transmit.empty()) return;
  Line* line = LineOf(p);
  if (line == nullptr) {
    p.transmit.Clear();  // nothing wired: the bytes go nowhere
    return;
  }
  for (int piece = 0; piece < 2 && !p.transmit.empty(); ++piece) {
    std::span<std::uint8_t> held = p.transmit.Held();
    std::size_t taken = line->Send(held);
    p.transmit.Drop(std::min(taken, held.size()));
    if (taken < held.size()) break;
  }
  p.lookForInput = true;
}

void FossilResident::TakeInput(Port& p) {
  p.lookForInput = false;
  Line* line = LineOf(p);
  if (line == nullptr) return;
  for (int piece = 0; piece < 2 && !p.receive.full(); ++piece) {
    std::span<std::uint8_t> free = p.receive.Free();
    std::size_t got = std::min(line->Receive(free), free.size());
    p.receive.Added(got);
    if (got < free.size()) break;
  }
  if ((line->TakeErrors() & kLineOverrun) != 0) p.overrun = true;
}

// Input that came in meanwhile is taken, as a FOSSIL takes it while a send
// waits.
void FossilResident::WaitForRoom(Port& p) {
  p.waitingForRoom = true;
  machine_.WaitForLineRoom(*p.line, kWaitMs);
  p.waitingForRoom = false;
  TakeInputIfDue(p);
  GoOnAfterWait(p);
}

// A local key nobody reads, or input with no room left for it, may end the
// next wait at once: pause instead of spinning.
void FossilResident::GoOnAfterWait(Port& p) {
  const bool inputStuck = p.receive.full() && p.line != nullptr && p.line->MayHaveInput();
  if (inputStuck || machine_.KeyPressed()) machine_.Delay(kPausePendingMs);
}

}  // namespace quorvix
