#include "dropfiles/drop_file.h"

#include "dropfiles/readers.h"
#include "run.h"

namespace quorvix {

namespace {

void RunReader(Run& run) {
  switch (run.session.bbsType) {
    case 0:
      MaintenanceLogon(run);
      break;
    case 1:
      LocalLogon(run);
      break;
    case 3:
    case 7:
    case 9:
      ReadDorinfo(run);
      break;
    case 4:
      ReadPcb12(run);
      break;
    case 5:
      ReadChainTxt(run);
      break;
    case 6:
    case 10:
      ReadPcb14(run);
      break;
    case 8:
      ReadInfoBbs(run);
      break;
    case 11:
      ReadDoorSys(run);
      break;
    case 12:
      ReadSfdoorsDat(run);
      break;
    case 13:
      ReadJumperDat(run);
      break;
    case 14:
      ReadTribbsSys(run);
      break;
    default:
      break;  // 2 and above 14 name no drop file
  }
}

}  // namespace

void ReadDropFile(Run& run) {
  DoorSession& s = run.session;
  s.baudRate = 0;
  RunReader(run);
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
  s.graphicsMode = 3;
}

}  // namespace quorvix
