// The run object: one per run of the program, owning all of its state.
//
// Every procedure of the door takes the run first. Tests build a fresh run
// over a fresh fake machine for each case.
#pragma once

#include "ansi/ansi_interpreter.h"
#include "config/door_config.h"
#include "door/keys.h"
#include "door/session.h"
#include "lister/list_screen.h"
#include "lister/main_line.h"
#include "lister/text_lines.h"
#include "lister/user_table.h"
#include "platform/machine.h"
#include "serial/digi_port_driver.h"
#include "serial/fossil_driver.h"
#include "serial/internal_port_driver.h"
#include "serial/port_switch.h"
#include "serial/uart_driver.h"
#include "userbase/user_base_kind.h"

namespace quorvix {

struct Run {
  // The real drivers stand behind their kinds from the start.
  explicit Run(Machine& m) : machine(m) {
    InstallPortDriver(*this, kFossilDriver, &fossil);
    InstallPortDriver(*this, kInternalDriver, &internalPort);
    InstallPortDriver(*this, kDigiDriver, &digiDriver);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Machine& machine;

  // Door layer
  DoorSession session;
  Surroundings surroundings;
  KeyStreamState keys;
  AnsiState ansi;
  ConfigState config;
  SerialSwitch serial;
  UartTables uart;
  UartRings uartRings{*this};
  // The serial drivers the switch dispatches to.
  FossilDriver fossil{*this};
  InternalPortDriver internalPort{*this};
  DigiPortDriver digiDriver{*this};

  // The lister
  ListerPaths paths;
  // The kind of user base USERBASE names in quorvix.ctl.
  UserBaseKind userBaseKind = UserBaseKind::kAuto;
  UserTable users;
  TextLineTable textLines;
  ListScreenState list;
};

}  // namespace quorvix
