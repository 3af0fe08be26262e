// The door configuration file: defaults, keyword lines, the fallback file
// and the start-up errors.
#include "config/door_config.h"

#include <array>
#include <optional>

#include "config/config_internal.h"
#include "config/number.h"
#include "run.h"
#include "userbase/user_base_kind.h"

namespace quorvix {

namespace {

// Fills the session from defaults, command-line switches and a text file of keyword lines, in that
// order, so a later source overwrites an earlier one. Each line that is not skipped is cut into
// words, its first word is looked up in a table, and the action found there writes to the run.
// Unknown keywords do nothing, while an unknown word for BBSTYPE, STATUS or USERBASE ends the
// program. The logon switch is applied again after the last line.
constexpr std::string_view kFallbackConfigName = "vintor.ctl";
constexpr std::string_view kBelBel = "\a\a";
constexpr std::uint32_t kErrorPauseMs = 2000;

struct BbsWord {
  std::string_view word;
  BbsKind code;
};

// Words are compared whole and in upper case, as ConfigWord delivers them. Maintenance has no word
// here; it comes from the /F or /H switch alone.
constexpr std::array<BbsWord, 14> kBbsWords = {{
    {"LOCAL", BbsKind::kLocalLogon},
    {"QUICK", BbsKind::kQuick},
    {"PCB12", BbsKind::kPcb12},
    {"WWIV", BbsKind::kWwiv},
    {"PCB15", BbsKind::kPcb15},
    {"RBBS", BbsKind::kRbbs},
    {"PHOENIX", BbsKind::kPhoenix},
    {"DORINFO1", BbsKind::kDorinfo1},
    {"PCB14", BbsKind::kPcb14},
    {"DOORSYS", BbsKind::kDoorSys},
    {"SPITFIRE", BbsKind::kSpitfire},
    {"2AM", BbsKind::kTwoAm},
    {"TRIBBS", BbsKind::kTribbs},
    {"DOOR32", BbsKind::kDoor32},
}};

// A keyword line cut into its texts; the keyword itself picked the action.
struct KeywordLine {
  // For "PORT1 2f8 3" this is "2F8", value2 is "3" and rest is "2f8 3": the two values are
  // upper-cased, while rest keeps its case and spans everything after the keyword.
  ConfigText value;
  ConfigText value2;
  ConfigText rest;
};

using KeywordAction = void (*)(Run&, const KeywordLine&);

struct Keyword {
  std::string_view name;
  KeywordAction action;
};

// A line with BBSTYPE alone gives an empty value, which matches no entry and so ends the program
// too.
void SetBbsType(Run& run, const KeywordLine& line) {
  for (const BbsWord& entry : kBbsWords) {
    if (line.value == entry.word) {
      run.session.bbsType = entry.code;
      return;
    }
  }
  InvalidParameter(run);
}

void SetStatus(Run& run, const KeywordLine& line) {
  if (line.value == "OFF") {
    run.session.statusLineOn = false;
  } else if (line.value == "ON") {
    run.session.statusLineOn = true;
  } else {
    InvalidParameter(run);
  }
}

void SetUserBase(Run& run, const KeywordLine& line) {
  if (const std::optional<UserBaseKind> kind = UserBaseKindOf(line.value)) {
    run.userBaseKind = *kind;
    return;
  }
  InvalidParameter(run);
}

// The port number is a template argument because a plain function pointer in the table has no room
// for an extra parameter.
template <int Port>
void SetPort(Run& run, const KeywordLine& line) {
  SetPortEntry(run, line.value, line.value2, Port);
}

// The lambdas capture nothing, so they convert to KeywordAction. Flag keywords act by their
// presence and ignore any value. Numbers follow ReadNumber and are then cut to the field: "MAXTIME
// abc" stores 0, not the default 999, and "STATFORE 300" stores 44.
constexpr std::array<Keyword, 20> kKeywords = {{
    {"SYSOPFIRST", [](Run& run, const KeywordLine& l) { run.session.sysopFirstName = l.rest; }},
    {"SYSOPLAST", [](Run& run, const KeywordLine& l) { run.session.sysopLastName = l.rest; }},
    {"BBSTYPE", SetBbsType},
    {"STATUS", SetStatus},
    {"DIGI", [](Run& run, const KeywordLine&) { run.session.useDigi = true; }},
    {"FOSSIL", [](Run& run, const KeywordLine&) { run.session.useFossil = true; }},
    {"XFOSSIL",
     [](Run& run, const KeywordLine&) {
       // Sets both flags, so XFOSSIL needs no FOSSIL line beside it.
       run.session.useFossil = true;
       run.session.xFossil = true;
     }},
    {"LOCKBAUD",
     [](Run& run, const KeywordLine& l) { run.session.lockedBaud = ReadNumber(l.value); }},
    {"PORT1", SetPort<1>},
    {"PORT2", SetPort<2>},
    {"PORT3", SetPort<3>},
    {"PORT4", SetPort<4>},
    {"STATFORE",
     [](Run& run, const KeywordLine& l) { run.session.statusFore = LowByte(ReadNumber(l.value)); }},
    {"STATBACK",
     [](Run& run, const KeywordLine& l) { run.session.statusBack = LowByte(ReadNumber(l.value)); }},
    {"MAXTIME",
     [](Run& run, const KeywordLine& l) { run.session.maxTime = LowWord(ReadNumber(l.value)); }},
    {"COLOR", [](Run& run, const KeywordLine&) { run.session.localColour = true; }},
    {"MONO", [](Run& run, const KeywordLine&) { run.session.localColour = false; }},
    {"COLOR1", [](Run& run, const KeywordLine&) { run.session.graphicsShift = true; }},
    {"COMPORT",
     [](Run& run, const KeywordLine& l) { run.session.comPort = LowByte(ReadNumber(l.value)); }},
    {"USERBASE", SetUserBase},
}};

void ApplyKeywordLine(Run& run, std::string_view line) {
  const ConfigText keyword = ConfigWord(line, 1);
  const KeywordLine values{ConfigWord(line, 2), ConfigWord(line, 3), ConfigRest(line)};
  for (const Keyword& entry : kKeywords) {
    if (keyword == entry.name) {
      entry.action(run, values);
      return;
    }
  }
  // Lines with other keywords are ignored.
}

// Must run before the switches are parsed: /B, /V and /W write fields that are reset here.
void SetDefaults(Run& run) {
  DoorSession& session = run.session;
  session.maxTime = 999;
  session.localColour = true;
  session.sysopFirstName = "ORVAN";
  session.sysopLastName = "TELSKI";
  session.bbsType = BbsKind::kLocalLogon;
  session.statusLineOn = true;
  session.graphicsShift = false;
  session.localScreenOff = false;
  run.surroundings.dos5Network = false;
  session.useFossil = false;
  session.useDigi = false;
  session.lockedBaud = 0;
  run.userBaseKind = UserBaseKind::kAuto;
}

}  // namespace

void SetPortEntry(Run& run, std::string_view value, std::string_view value2, int port) {
  // Keeps port - 1 within the arrays; port 0 would otherwise turn into a huge unsigned index.
  if (port < 1 || port > kPortCount) return;
  // The address is written without a prefix; "$2F8" or "0x2F8" read as 0.
  Text255 address("$");
  // "PORT2 2F8 3" becomes "$2F8", stored as 760 at index 1 with IRQ 3. A missing value reads as 0.
  address.Append(value);
  const auto index = static_cast<std::size_t>(port - 1);
  run.session.portAddress[index] = LowWord(ReadNumber(address));
  run.session.portIrq[index] = LowByte(ReadNumber(value2));
}

void ConfigError(Run& run, std::string_view message) {
  run.machine.ConsoleWrite(kBelBel);
  Text255 line("ERROR: ");
  line.Append(message);
  run.machine.ConsoleWriteLine(line);
  run.machine.ConsoleWrite(kBelBel);
  run.machine.ReportToSysop(line);
  run.machine.Delay(kErrorPauseMs);
}

void InvalidParameter(Run& run) {
  ConfigError(run, "Invalid parameter");
  run.machine.Halt(0);
}

void ReadDoorConfig(Run& run, std::string_view fileName) {
  SetDefaults(run);
  ParseDoorSwitches(run);
  // Needs the switches parsed first, since /M supplies the suffix.
  const Text255 name = ApplyConfigSuffix(run, fileName);

  TextFile file(run.machine);
  // The fallback is opened only when the first name fails, and its name gets no suffix.
  if (file.Reset(name) != kDosOk && file.Reset(kFallbackConfigName) != kDosOk) {
    // The name shown is the one asked for, never the fallback.
    Text255 message("Configuration file, ");
    message.Append(name);
    message.Append(", is missing!");
    ConfigError(run, message);
    run.machine.Halt(0);
  }
  while (!file.Eof()) {
    const Text255 line = file.ReadLine();
    if (ConfigWordCount(line) == 0) continue;
    ApplyKeywordLine(run, line);
  }
  file.Close();

  // Last, so that /L, /F and /H win over BBSTYPE.
  if (run.config.logonSwitch == LogonSwitch::kLocalLogon) {
    run.session.bbsType = BbsKind::kLocalLogon;
  }
  if (run.config.logonSwitch == LogonSwitch::kMaintenance) {
    run.session.bbsType = BbsKind::kMaintenance;
  }
}

}  // namespace quorvix
