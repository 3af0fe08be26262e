#include "platform/pc/digi_resident.h"

#include <algorithm>
#include <span>
#include <utility>

#include "platform/machine.h"
#include "platform/pc_registers.h"

namespace quorvix {

namespace {

using digi::Function;
using digi::kRefused;
constexpr std::uint8_t kTimeOut = digi::StatusHigh::kTimeOut;

// BL of the modem control read: DTR and RTS stay on, so the caller is never hung up.
constexpr std::uint8_t kDtrAndRts = 0x03;

// The line reports its errors as a UART's line status bits, which are the
// board's receive error bits too.
constexpr std::uint8_t kReceiveErrors = kLineOverrun | kLineParity | kLineFraming | kLineBreak;

// The longest name the driver writes into memory.
constexpr std::size_t kLongestName = 64;

}  // namespace

DigiResident::DigiResident(Machine& machine, DigiResidentSettings settings)
    : machine_(machine), settings_(std::move(settings)) {
  for (std::size_t i = 0; i < kPorts; ++i) {
    ports_[i].out = bytes_[i].out;
    ports_[i].in = bytes_[i].in;
    ports_[i].inErrors = bytes_[i].inErrors;
  }
}

void DigiResident::Install() {
  machine_.SetIntVec(kSerialInterrupt, [this](Registers& r) { Answer(r); });
  machine_.AddLineBuffers(this);
}

// The port, the status and a send come with every byte: inline.
inline DigiResident::Port* DigiResident::OpenPort(const Registers& r) {
  if (r.dx >= kPorts) return nullptr;
  Port& p = ports_[r.dx];
  return p.line != nullptr ? &p : nullptr;
}

inline void DigiResident::Status(const Port* p, Registers& r) const {
  if (p == nullptr) {
    r.ax = 0;  // no carrier, nothing ready
    return;
  }
  // The modem lines first: the buffers' bits need not be kept across the line's calls.
  std::uint8_t modem = digi::StatusLow::kDataSetReady;
  if (p->line->Carrier()) modem |= digi::StatusLow::kCarrierDetect;
  if (p->line->ClearToSend()) modem |= digi::StatusLow::kClearToSend;
  std::uint8_t line = 0;
  if (p->inStart != p->inEnd) line |= digi::StatusHigh::kDataReady;
  if (p->outLength < kTransmitSize) line |= digi::StatusHigh::kReadyToSend;
  if (p->outLength == 0) line |= digi::StatusHigh::kOutputGone;
  r.set_ah(line);
  r.set_al(modem);
}

// The door sends only while the port is ready; a byte that finds the buffer
// full all the same is not taken.
inline void DigiResident::Send(Port& p, Registers& r) {
  if (p.outLength == kTransmitSize) SendHeld(p);
  if (p.outLength == kTransmitSize) {
    Status(&p, r);
    r.set_ah(static_cast<std::uint8_t>(r.ah() | kTimeOut));
    return;
  }
  p.out[p.outLength++] = r.al();
  if (p.outLength == kTransmitSize) SendHeld(p);
  Status(&p, r);
}

void DigiResident::SendBlock(Port& p, Registers& r) {
  std::size_t taken = 0;
  if (p.inStart != p.inEnd || !p.line->MayHaveInput()) {
    taken = std::min<std::size_t>(r.cx, kTransmitSize - p.outLength);
    machine_.memory().ReadBytes(FarPointer{r.es, r.bx},
                                std::span<std::uint8_t>(p.out).subspan(p.outLength, taken));
    p.outLength += taken;
    if (p.outLength == kTransmitSize) SendHeld(p);
  }
  Status(&p, r);
  r.cx = static_cast<std::uint16_t>(taken);
}

// Sending and the status come with every byte the door sends (the status
// also with every key test): they are answered first, the rest apart.
void DigiResident::Answer(Registers& r) {
  Port* p = OpenPort(r);
  const std::uint8_t function = r.ah();
  if (function == Function::kSend && p != nullptr) {
    Send(*p, r);
  } else if (function == Function::kStatus && p != nullptr) {
    if (p->outLength == kTransmitSize) WaitForRoom(*p);
    if (p->inStart == p->inEnd && p->line->MayHaveInput()) TakeInput(*p);
    Status(p, r);
  } else {
    AnswerOther(p, r);
  }
}

void DigiResident::AnswerOther(Port* p, Registers& r) {
  switch (r.ah()) {
    case Function::kSend:
      r.set_ah(kTimeOut);  // the port is not open
      break;
    case Function::kReceive:
      if (p != nullptr) {
        Receive(*p, r);
      } else {
        r.set_ah(kTimeOut);
        r.set_al(0);
      }
      break;
    case Function::kStatus:
      Status(p, r);
      break;
    case Function::kSendBlock:
      if (p != nullptr) {
        SendBlock(*p, r);
      } else {
        r.set_ah(kTimeOut);  // the port is not open
        r.cx = 0;
      }
      break;
    case Function::kModemControl:
      if (r.al() == 0x00) {
        r.set_bl(kDtrAndRts);
        r.set_ah(0);
      } else {
        r.set_ah(kRefused);
      }
      break;
    case Function::kDriverInfo:
      Information(r);
      break;
    case Function::kSetLine:
      if (p != nullptr && settings_.lineSpeed != 0) p->line->SetSpeed(settings_.lineSpeed);
      Status(p, r);
      break;
    case Function::kOpen:
      Open(r);
      break;
    case Function::kDrain:
      if (p != nullptr) Drain(*p);
      Status(p, r);
      break;
    case Function::kPortOptions:
      r.set_ah(r.al() == 0x00 ? 0 : kRefused);
      break;
    default:
      r.set_ah(kRefused);
      break;
  }
}

void DigiResident::BeforeWait() {
  for (Port& p : ports_) {
    if (p.line != nullptr && p.inStart == p.inEnd && p.line->MayHaveInput()) TakeInput(p);
  }
}

void DigiResident::AfterWait() {
  for (Port& p : ports_) p.refused = false;
}

bool DigiResident::HandOver() {
  bool moved = false;
  for (Port& p : ports_) {
    if (p.line == nullptr || p.refused) continue;
    const std::size_t held = p.outLength;
    SendHeld(p);
    moved = moved || p.outLength < held;
  }
  return moved;
}

bool DigiResident::HoldsOutputFor(const Line& line) const {
  return std::any_of(ports_.begin(), ports_.end(),
                     [&line](const Port& p) { return p.line == &line && p.outLength > 0; });
}

bool DigiResident::HoldsInput() const {
  return std::any_of(ports_.begin(), ports_.end(),
                     [](const Port& p) { return p.line != nullptr && p.inStart != p.inEnd; });
}

bool DigiResident::TakesInputFrom(const Line& line) const {
  return std::any_of(ports_.begin(), ports_.end(),
                     [&line](const Port& p) { return p.line == &line && p.inStart == p.inEnd; });
}

void DigiResident::Receive(Port& p, Registers& r) {
  if (p.inStart == p.inEnd && p.line->MayHaveInput()) TakeInput(p);
  if (p.inStart == p.inEnd) {
    r.set_ah(kTimeOut);
    r.set_al(0);
    return;
  }
  r.set_al(p.in[p.inStart]);
  r.set_ah(p.inErrors[p.inStart]);
  ++p.inStart;
}

void DigiResident::Open(Registers& r) {
  Line* line = nullptr;
  if (!settings_.refusesOpen && r.dx < kPorts) line = machine_.ComLine(r.dx + 1);
  if (line == nullptr) {
    r.set_ah(kRefused);
    return;
  }
  ports_[r.dx].line = line;
  r.set_ah(0);
}

void DigiResident::Information(Registers& r) {
  switch (r.al()) {
    case digi::Info::kName: {
      ConventionalMemory& memory = machine_.memory();
      const std::size_t length = std::min(settings_.name.size(), kLongestName);
      for (std::size_t i = 0; i < length; ++i) {
        memory.WriteByte(ConventionalMemory::Advance(kNameAt, static_cast<std::uint16_t>(i)),
                         static_cast<std::uint8_t>(settings_.name[i]));
      }
      memory.WriteByte(ConventionalMemory::Advance(kNameAt, static_cast<std::uint16_t>(length)), 0);
      r.es = kNameAt.segment;
      r.bx = kNameAt.offset;
      r.set_ah(0);
      return;
    }
    case digi::Info::kVersion:
      if (!settings_.answersVersion) break;
      r.bx = settings_.version;
      r.ax = settings_.boardPorts;
      return;
    case digi::Info::kBoard:
      if (!settings_.answersBoard || r.bx != 0) break;  // one board, number 0
      r.set_al(settings_.boardType);
      r.set_ah(0);
      return;
    default:
      break;
  }
  r.set_ah(kRefused);
}

void DigiResident::Drain(Port& p) {
  SendHeld(p);
  while (p.outLength > 0 && p.line->Carrier()) {
    WaitForLineRoom(p);
    SendHeld(p);
  }
}

// A local key nobody reads ends the wait at once: pause instead of spinning.
void DigiResident::WaitForLineRoom(Port& p) {
  machine_.WaitForLineRoom(*p.line, kRoomWaitMs);
  if (machine_.KeyPressed()) machine_.Delay(kPausePendingMs);
}

// What the line does not take moves to the front and waits for the next turn.
void DigiResident::SendHeld(Port& p) {
  if (p.outLength == 0) return;
  const std::size_t taken =
      std::min(p.line->Send(std::span<const std::uint8_t>(p.out.data(), p.outLength)), p.outLength);
  p.refused = taken == 0;
  if (taken == 0) return;
  std::copy(p.out.begin() + static_cast<std::ptrdiff_t>(taken),
            p.out.begin() + static_cast<std::ptrdiff_t>(p.outLength), p.out.begin());
  p.outLength -= taken;
}

// One wait at most: the door asks again, and a hang-up, a key or a signal
// gets its turn in between.
void DigiResident::WaitForRoom(Port& p) {
  SendHeld(p);
  if (p.outLength < kTransmitSize || !p.line->Carrier()) return;
  WaitForLineRoom(p);
  SendHeld(p);
}

void DigiResident::TakeInput(Port& p) {
  const std::size_t got = std::min(p.line->Receive(std::span<std::uint8_t>(p.in)), kReceiveSize);
  const auto errors = static_cast<std::uint8_t>(p.line->TakeErrors() & kReceiveErrors);
  p.inStart = 0;
  p.inEnd = got;
  if (got == 0) {
    p.errorsForNext = static_cast<std::uint8_t>(p.errorsForNext | errors);
    return;
  }
  std::fill_n(p.inErrors.begin(), got, std::uint8_t{0});
  p.inErrors[0] = p.errorsForNext;
  p.inErrors[got - 1] = static_cast<std::uint8_t>(p.inErrors[got - 1] | errors);
  p.errorsForNext = 0;
}

}  // namespace quorvix
