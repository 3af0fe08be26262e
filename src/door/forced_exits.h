// The door's own ends and the notice of a switched-off local screen.
#pragma once

namespace quorvix {

struct Run;

[[noreturn]] void CarrierDropExit(Run& run);
void ShowLocalScreenOff(Run& run);

}  // namespace quorvix
