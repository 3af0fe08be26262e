#include "dropfiles/drop_file.h"

#include <array>

#include "dropfiles/readers.h"
#include "run.h"

namespace quorvix {

namespace {

using Reader = void (*)(Run&);

// The reader of each BBS type code; code 2 and codes above 15 have none.
constexpr std::array<Reader, 16> kReaders = {
    MaintenanceLogon,  // 0, the /F and /H switches
    LocalLogon,        // 1 LOCAL
    nullptr,           // 2
    ReadDorinfo,       // 3 QUICK
    ReadPcb12,         // 4 PCB12
    ReadChainTxt,      // 5 WWIV
    ReadPcb14,         // 6 PCB15
    ReadDorinfo,       // 7 RBBS
    ReadInfoBbs,       // 8 PHOENIX
    ReadDorinfo,       // 9 DORINFO1
    ReadPcb14,         // 10 PCB14
    ReadDoorSys,       // 11 DOORSYS
    ReadSfdoorsDat,    // 12 SPITFIRE
    ReadJumperDat,     // 13 2AM
    ReadTribbsSys,     // 14 TRIBBS
    ReadDoor32Sys,     // 15 DOOR32
};

}  // namespace

void ReadDropFile(Run& run) {
  DoorSession& s = run.session;
  s.baudRate = 0;
  // Any byte may stand in the field; the table knows the codes that have a reader.
  const auto code = static_cast<std::size_t>(s.bbsType);
  if (code < kReaders.size() && kReaders[code] != nullptr) kReaders[code](run);
  s.userFirstName = UpperCopy(s.userFirstName);
  s.userLastName = UpperCopy(s.userLastName);
  // The minutes are signed and the bound is not: a negative time stays as it is.
  if (static_cast<std::int32_t>(s.minutesLeft) > static_cast<std::int32_t>(s.maxTime)) {
    s.minutesLeft = static_cast<std::int16_t>(s.maxTime);  // below 32767 here, so it fits
  }
}

void MaintenanceLogon(Run& run) {
  DoorSession& s = run.session;
  s.localMode = true;
  s.userFirstName = "SYSTEM";
  s.userLastName = "MAINTENANCE";
  s.minutesLeft = 120;
  s.graphicsMode = GraphicsMode::kAnsiColour;
}

}  // namespace quorvix
