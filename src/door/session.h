// The one session record: everything the door knows about the running session.
//
// Every door procedure reads and writes these fields directly. At program load
// every field is zero or empty; DoorStartUp gives them their start values.
// Booleans are plain bool; "16-bit" fields are unsigned unless marked signed.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"
#include "platform/text.h"
#include "serial/port_driver.h"

namespace quorvix {

// Which drop file to read, by the code of the BBS type (BBSTYPE); 2 is not used.
enum class BbsKind : std::uint8_t {
  kMaintenance = 0,  // /F or /H: no drop file
  kLocalLogon = 1,   // LOCAL or /L: the sysop types a name
  kQuick = 3,        // DORINFOn.DEF
  kPcb12 = 4,        // PCBOARD.SYS of PCBoard 12
  kWwiv = 5,         // CHAIN.TXT
  kPcb15 = 6,        // PCBOARD.SYS of PCBoard 14/15
  kRbbs = 7,         // DORINFOn.DEF
  kPhoenix = 8,      // INFO.BBS
  kDorinfo1 = 9,     // DORINFO1.DEF
  kPcb14 = 10,       // PCBOARD.SYS of PCBoard 14/15
  kDoorSys = 11,     // DOOR.SYS
  kSpitfire = 12,    // SFDOORS.DAT
  kTwoAm = 13,       // JUMPER.DAT
  kTribbs = 14,      // TRIBBS.SYS
  kDoor32 = 15,      // DOOR32.SYS
};

// What the caller's terminal shows.
enum class GraphicsMode : std::uint8_t {
  kNone = 0,  // counts as plain text
  kPlainText = 1,
  kIbmCharacters = 2,  // IBM graphics characters without colour
  kAnsiColour = 3,
  kAnsiMusic = 4,
  kRip = 5,
};

// ripRequested as the /R switch sets it.
inline constexpr std::uint8_t kRipSwitch = 4;

// The multitasker found at load.
enum MultitaskerKind : std::uint8_t {
  kNoMultitasker = 0,
  kDesqview = 1,
  kWindows = 2,
  kOs2 = 3,
  kWindowsNt = 4,
  kDos5Network = 5,
  kDos5 = 6,
};

struct DoorSession {
  // Caller and BBS
  Text<30> userFirstName;
  Text<30> userLastName;
  Text<30> sysopFirstName;
  Text<30> sysopLastName;
  std::uint8_t nodeNumber = 0;
  BbsKind bbsType{};
  Text255 dropFilePath;
  Text<66> doorTitle;

  // Time
  std::int16_t minutesLeft = 0;
  std::uint16_t maxTime = 0;
  std::int16_t addedMinutes = 0;
  std::uint16_t startHour = 0;
  std::uint16_t startMinute = 0;
  std::uint16_t startSecond = 0;
  bool timeLimitOn = false;
  std::uint8_t timeLimitMargin = 0;
  bool statusLineOn = false;
  std::uint16_t lastShownSeconds = 0;
  bool statusRedraw = false;
  bool helpLineShown = false;
  bool inChat = false;

  // Line and port
  bool localMode = false;
  std::uint8_t comPort = 0;
  std::int32_t baudRate = 0;
  std::int32_t lockedBaud = 0;
  bool useFossil = false;
  bool useDigi = false;
  bool xFossil = false;
  std::array<std::uint16_t, kPortCount> portAddress{};  // ports 1 to 4 at index 0 to 3
  std::array<std::uint8_t, kPortCount> portIrq{};
  bool portInUse = false;

  // Terminal and colours
  GraphicsMode graphicsMode{};
  bool graphicsShift = false;
  std::uint8_t ripRequested = 0;
  std::uint8_t currentFore = 0;
  std::uint8_t currentBack = 0;
  std::uint8_t defaultFore = 0;
  std::uint8_t defaultBack = 0;
  std::uint8_t statusFore = 0;
  std::uint8_t statusBack = 0;
  bool localColour = false;
  std::uint16_t localFore = 0;
  std::uint16_t localBack = 0;

  // Local screen
  bool localScreenOff = false;
  bool localAnsiOn = false;
  std::uint8_t statusRow = 0;
  std::uint16_t savedVideoMode = 0;

  // Input
  bool lastKeyRemote = false;
  Text255 typeAhead;
  bool typeAheadOn = false;
  std::uint16_t keyWaitTicks = 0;

  // Exit
  ExitProc savedExitProc;
};

// What the load-time detection found about the surroundings, and the switch
// that keeps "DOS 5 with network" as detected.
struct Surroundings {
  MultitaskerKind multitasker = kNoMultitasker;
  bool dos5Network = false;
  std::uint16_t dosMajor = 0;
  std::uint16_t dosMinor = 0;
  std::uint16_t os2Code = 0;
  bool onDesqview = false;
  bool onOs2 = false;
  bool onWindows = false;
  bool onWindowsNt = false;
};

}  // namespace quorvix
