// Standard error, where a door without a local screen tells the sysop why it
// ended: the BBS logs it, or passes a pipe that nobody reads. Writing never
// waits: what the descriptor cannot take at once is dropped, so a full pipe
// never stops the door.
#pragma once

#include <string_view>

namespace quorvix {

void WriteStandardError(std::string_view text);

}  // namespace quorvix
