// What the drop-file tests share: text drop files built from tables of lines,
// PCBOARD.SYS records built from their fields, a run set up as the door
// start-up leaves it before the drop file is read, and a table of every
// format for the properties all readers have in common.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "run.h"

namespace quorvix::testing {

// CR LF after every line, as DOS BBS software writes; a final Ctrl-Z when asked.
std::string DosLines(const std::vector<std::string>& lines, bool ctrlZ = false);
// LF after every line, as BBS software on Linux writes.
std::string UnixLines(const std::vector<std::string>& lines);
// The lines with some of them (numbered from 1) replaced; the table grows when needed.
std::vector<std::string> With(std::vector<std::string> lines,
                              const std::map<int, std::string>& changes);
// The first n lines, as a BBS that stopped writing half-way would leave them.
std::vector<std::string> FirstLines(const std::vector<std::string>& lines, std::size_t n);

// Typical files as the BBS software writes them, for a caller JOHN SMITH on
// port 2 at 19200 with 45 minutes left and ANSI colour. Each reader's tests
// change single lines of these.
std::vector<std::string> TypicalDorinfo();
std::vector<std::string> TypicalDoorSys();
std::vector<std::string> TypicalChainTxt();
std::vector<std::string> TypicalInfoBbs();
std::vector<std::string> TypicalSfdoorsDat();
std::vector<std::string> TypicalJumperDat();
std::vector<std::string> TypicalTribbsSys();
// A telnet caller on descriptor 5 (DOOR32.SYS has no port number: port 1 is bound to it).
std::vector<std::string> TypicalDoor32Sys();

// A Microsoft Binary Format single for a whole number (exact below 2^24).
std::array<std::uint8_t, 4> MbfBytes(double value);

// The PCBoard 12 fields the door reads; the other bytes hold a filler pattern.
struct Pcb12Fields {
  std::string speed = "96";  // offsets 10 and 11
  std::string name = "JOHN SMITH";
  char nameFill = ' ';
  char graphics = '1';
  double t1 = 36000, t2 = 3600, t3 = 37800;  // seconds
};
std::string BuildPcb12(const Pcb12Fields& fields);

// The PCBoard 14/15 fields the door reads.
struct Pcb14Fields {
  char graphics = 'Y';
  std::string speed = "2400";
  std::string local = "     ";
  std::string firstName = "JOHN";
  std::string fullName = "JOHN SMITH";
  char nameFill = ' ';
  std::int16_t minutes = 45;
  char port = '2';
  std::uint8_t flags = 0;
};
std::string BuildPcb14(const Pcb14Fields& fields);

// Records the console after every write: the bells rung so far and the rows.
class ConsoleLogMachine : public FakeMachine {
 public:
  struct Snapshot {
    std::uint64_t bells;
    std::string row1;
    std::string row2;
  };
  void ScreenUpdated() override;
  std::vector<Snapshot> snapshots;
};

// A run as the door start-up leaves it just before ReadDropFile: the
// configuration defaults, node 1, no port, drive C: as the drop-file folder
// and RA naming C:\RA.
struct DropRun {
  DropRun();
  // ReadDropFile for the given BBS type; the exit code, or -1 when it returned.
  int Read(BbsKind code);

  ConsoleLogMachine machine;
  Run run{machine};
  DoorSession& s = run.session;
};

// Every session field a drop-file reader may write, for whole-record comparisons.
struct Outcome {
  std::string first, last;
  int minutes = 0;
  int comPort = 0;
  std::int32_t baud = 0;
  bool local = false;
  int graphics = 0;
  int node = 0;
  std::int32_t lockedBaud = 0;
  bool graphicsShift = false;
  std::string sysopFirst, sysopLast;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};
Outcome OutcomeOf(const DoorSession& s);
void PrintTo(const Outcome& o, std::ostream* out);

// Writes the file (below the scratch folder), runs ReadDropFile for the code
// and gives what it left; a reader that ends the program fails the test.
// setup may change the run first (a configured COLOR1, LOCKBAUD, node).
Outcome ReadFormat(BbsKind code, const std::string& fileName, const std::string& bytes,
                   const std::function<void(DropRun&)>& setup = {});

// One row of a reader's table: these lines changed in the typical file give
// the typical outcome with these changes.
struct LineCase {
  std::string what;
  std::map<int, std::string> changes;
  std::function<void(Outcome&)> expect;
  std::function<void(DropRun&)> setup = {};
};
void CheckLineCases(BbsKind code, const std::string& fileName,
                    const std::vector<std::string>& typicalLines, const Outcome& typicalOutcome,
                    const std::vector<LineCase>& cases);

// One drop-file format, for the properties every reader shares.
struct DropFormat {
  BbsKind code;
  std::string fileName;  // below the scratch folder, where the reader looks
  // A typical file for a caller with these names and minutes left.
  std::function<std::string(const std::string& first, const std::string& last, int minutes)> build;
  std::string missingMessage;
  std::string openingLine;           // written before the open; empty for readers that write none
  std::vector<std::string> typical;  // text formats: the typical lines; empty for PCBOARD.SYS
  int linesRead = 0;                 // text formats: how many lines the reader reads
};
const std::vector<DropFormat>& AllDropFormats();
std::vector<DropFormat> TextDropFormats();

}  // namespace quorvix::testing
