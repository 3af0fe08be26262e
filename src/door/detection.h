// Finding the multitasker at load, the RIP query, the report of both, and
// the DESQview time-slice release.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvix {

struct Run;

void SupportInit(Run& run);
void DetectMultitasker(Run& run);
std::uint16_t DosVersion(Run& run);
bool DesqviewPresent(Run& run);
bool WindowsPresent(Run& run);
std::uint16_t TrueDosVersion(Run& run);
bool DetectRip(Run& run);
void ReportMultitasker(Run& run, std::string_view driverText);
void DesqviewPause(Run& run);
void DesqviewApiCall(Run& run, std::uint16_t function);

}  // namespace quorvix
