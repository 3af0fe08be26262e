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
#include "serial/port_switch.h"
#include "userbase/user_base_kind.h"

namespace quorvix {

struct Run {
  explicit Run(Machine& m) : machine(m) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Machine& machine;

  // Door layer
  DoorSession session;
  Surroundings surroundings;
  KeyStreamState keys;
  AnsiState ansi;
  ConfigState config;
  // The port switch and the three serial drivers it owns.
  PortSwitch serial{machine};

  // The lister
  ListerPaths paths;
  // The kind of user base USERBASE names in quorvix.ctl.
  UserBaseKind userBaseKind = UserBaseKind::kAuto;
  UserTable users;
  TextLineTable textLines;
  ListScreenState list;
};

}  // namespace quorvix
