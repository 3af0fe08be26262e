// Output to both sides: the caller over the line and the sysop's local screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvix {

struct Run;

void SendRemote(Run& run, std::string_view text);
void WriteChar(Run& run, std::uint8_t c);
void WriteText(Run& run, std::string_view text);
void WriteLine(Run& run, std::string_view text);
void ClearScreen(Run& run);
void ClearToLineEnd(Run& run);
void ShutDownPort(Run& run);

}  // namespace quorvix
