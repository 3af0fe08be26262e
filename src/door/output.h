// Output to both sides: the caller over the line and the sysop's local screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvix {

struct Run;

void SendRemote(Run& run, std::string_view text);
void WriteChar(Run& run, std::uint8_t c);
// The bytes of a displayed file after one WriteChar wrote, as WriteChar of
// each in turn with a key test before each that would find nothing: as many
// from the front as the driver sends before the line is looked at again
// (all of them in a local session). Gives how many were written.
std::size_t WriteRun(Run& run, std::string_view bytes);
void WriteText(Run& run, std::string_view text);
void WriteLine(Run& run, std::string_view text);
void ClearScreen(Run& run);
void ClearToLineEnd(Run& run);
void ShutDownPort(Run& run);

}  // namespace quorvix
