// The sysop's split-screen chat and the eject of a caller.
#pragma once

#include <cstdint>

namespace quorvix {

struct Run;

void SysopChat(Run& run);
void ClearLines(Run& run, std::uint8_t column, std::uint8_t firstRow, std::uint8_t lastRow);
void ChatNewLine(Run& run, bool lineEnd);
void EjectCaller(Run& run);

}  // namespace quorvix
