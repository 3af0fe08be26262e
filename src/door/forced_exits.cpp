#include "door/forced_exits.h"

#include "run.h"

namespace quorvix {

void CarrierDropExit(Run& run) {
  constexpr std::string_view kMessage = "Carrier Dropped, returning to BBS.";
  run.machine.ConsoleWriteLine();
  run.machine.ConsoleWriteLine(kMessage);
  run.machine.ConsoleWriteLine();
  // The BBS's log shows why the door ended when nobody saw the screen.
  run.machine.ReportToSysop(kMessage);
  run.machine.Halt(0);
}

void ShowLocalScreenOff(Run& run) {
  TextScreen& screen = run.machine.screen();
  const Text<66>& title = run.session.doorTitle;
  screen.GoToXY(static_cast<int>((80 - title.size()) / 2), 10);
  screen.WriteText(title);
  screen.GoToXY(26, 12);
  screen.WriteText("Local screen mode turned off.");
  screen.GoToXY(1, 1);
  run.machine.ScreenUpdated();
}

}  // namespace quorvix
