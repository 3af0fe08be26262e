#include "platform/pc/pc_services.h"

#include "platform/machine.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kCharacterHeight = 16;  // VGA
constexpr std::uint8_t kScreenRows = 25;

void VideoBios(Machine& machine, Registers& r) {
  TextScreen& screen = machine.screen();
  switch (r.ah()) {
    case 0x00:  // set video mode
      screen.SetTextMode(r.al());
      break;
    case 0x01:  // set cursor shape
      screen.SetCursorShape(r.ch(), r.cl());
      machine.ScreenUpdated();
      break;
    case 0x0F:  // get video mode
      r.set_al(static_cast<std::uint8_t>(screen.textMode()));
      r.set_ah(TextScreen::kColumns);
      r.set_bh(0);
      break;
    case 0x11:
      if (r.al() == 0x30) {  // font information
        r.cx = kCharacterHeight;
        r.set_dl(kScreenRows - 1);
      }
      break;
    case 0x12:
      if (r.bl() == 0x10) {  // EGA information: colour display, 256 KiB
        r.set_bh(0);
        r.set_bl(3);
        r.cx = 0x0009;
      }
      break;
    default:
      break;
  }
}

void EquipmentList(Registers& r) {
  // No diskette drives, a maths coprocessor (bit 1), 80x25 colour start-up mode
  // (bits 4-5 = 10b) and one serial port (bits 9-11).
  r.ax = 0x0220 | 0x0002;
}

void DosServices(Registers& r) {
  switch (r.ax) {
    case 0x3000:  // DOS version: 6.22
      r.set_al(6);
      r.set_ah(22);
      r.bx = 0;
      r.cx = 0;
      return;
    case 0x3306:  // true DOS version: 6.22, not in ROM or HMA
      r.set_bl(6);
      r.set_bh(22);
      r.dx = 0;
      return;
    default:
      break;
  }
  if (r.ah() == 0x2B) {  // set date: the values DESQview looks for are no valid date
    r.set_al(0xFF);
  }
}

}  // namespace

void InstallPcServices(Machine& machine) {
  machine.SetIntVec(0x10, [&machine](Registers& r) { VideoBios(machine, r); });
  machine.SetIntVec(0x11, [](Registers& r) { EquipmentList(r); });
  machine.SetIntVec(0x21, [](Registers& r) { DosServices(r); });
  machine.SetIntVec(0x28, [&machine](Registers&) { machine.IdleCall(); });
  machine.SetIntVec(0x2F, [&machine](Registers& r) {
    if (r.ax == 0x1600) {
      r.set_al(0);  // no enhanced-mode Windows
    } else if (r.ax == 0x1680) {
      machine.IdleCall();
      r.set_al(0);
    }
  });
  // No DESQview: its API calls through INT 15h change nothing.
  machine.SetIntVec(0x15, [](Registers&) {});
}

}  // namespace quorvix
