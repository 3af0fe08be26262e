/*
 * Builds drop files in memory, runs the reader under test on them inside a simulated machine and
 * reduces the resulting session to a comparable Outcome. A test takes typical lines, changes some
 * by number, joins them to bytes and passes these to ReadFormat, which writes the file, applies
 * the test's setup, reads and collects the result. The binary PCBoard records are laid out byte by
 * byte instead. A table with one row per BBS type lets tests run the same check over all formats.
 * The typical files agree on the caller JOHN SMITH and 45 minutes, so changing one of them affects
 * the tests' expected outcomes and the table's builders.
 */
#include "dropfiles/drop_file_fixture.h"

#include <cmath>

#include "dropfiles/drop_file.h"

namespace quorvix::testing {

// The last line gets its CR LF too, so no lines at all give an empty file. Ctrl-Z, when asked for,
// comes after the final line end and not on a line of its own.
std::string DosLines(const std::vector<std::string>& lines, bool ctrlZ) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  if (ctrlZ) bytes += '\x1A';
  return bytes;
}

std::string UnixLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  return bytes;
}

std::vector<std::string> With(std::vector<std::string> lines,
                              const std::map<int, std::string>& changes) {
  for (const auto& [number, text] : changes) {
    if (lines.size() < static_cast<std::size_t>(number)) lines.resize(number);
    lines[number - 1] = text;
  }
  return lines;
}

// Asking for more lines than there are returns them all, since the end is held to the list's size.
std::vector<std::string> FirstLines(const std::vector<std::string>& lines, std::size_t n) {
  return std::vector<std::string>(lines.begin(), lines.begin() + std::min(n, lines.size()));
}

std::vector<std::string> TypicalDorinfo() {
  return {"ORVAN'S BBS",        "ORVAN", "TELSKI", "COM2",
          "19200 BAUD,N,8,1",   " 0",    "JOHN",   "SMITH",
          "SPRINGFIELD, IL   ", "1",     "100",    " 45  "};
}

std::vector<std::string> TypicalDoorSys() {
  return {"COM2:",
          "19200",
          "8",
          "1",
          "19200",
          "Y",
          "Y",
          "Y",
          "Y",
          "JOHN SMITH",
          "SPRINGFIELD, IL",
          "555-555-1234",
          "555-555-1234",
          "SECRET",
          "100",
          "23",
          "01/15/94",
          "2700",
          "45",
          "GR",
          "23",
          "Y",
          "1,2,3,4,5,6,7",
          "7",
          "01/01/99",
          "0",
          "0",
          "0",
          "0",
          "999"};
}

std::vector<std::string> TypicalChainTxt() {
  return {"1",
          "JOHN SMITH",
          "John Smith",
          "",
          "35",
          "M",
          "  1234.00",
          "01/15/94",
          "80",
          "25",
          "255",
          "1",
          "1",
          "1",
          "1",
          "2700.00",
          "C:\\WWIV\\GFILES\\",
          "C:\\WWIV\\DATA\\",
          "940115.LOG",
          "19200",
          "2",
          "ORVAN'S BBS",
          "Orvan Telski",
          "0",
          "0",
          "0",
          "0",
          "8N1"};
}

std::vector<std::string> TypicalInfoBbs() {
  return {"JOHN SMITH", "19200", "2", "SPRINGFIELD, IL", "FALSE", "100", "45", "TRUE", "0"};
}

std::vector<std::string> TypicalSfdoorsDat() {
  return {"23",    "JOHN SMITH", "SECRET", "JOHN", "19200", "2", "45",
          "43200", "C:\\SF\\",   "TRUE",   "100",  "FALSE", "0", "0"};
}

// First and last name have separate lines, 5 and 6, where most of the other text formats here put
// the full name on one.
std::vector<std::string> TypicalJumperDat() {
  return {"ORVAN'S BBS", "ORVAN", "TELSKI", "23",  "JOHN", "SMITH", "SPRINGFIELD, IL",
          "45",          "2",     "19200",  "100", "0",    "0",     "0",
          "TRUE",        "TRUE"};
}

std::vector<std::string> TypicalTribbsSys() {
  return {"23",
          "JOHN SMITH",
          "SECRET",
          "100",
          "Y",
          "Y",
          "45",
          "555-555-1234",
          "SPRINGFIELD, IL",
          "01/15/63",
          "1",
          "2",
          "19200",
          "19200",
          "Y",
          "N"};
}

std::vector<std::string> TypicalDoor32Sys() {
  return {"2", "5", "19200", "ORVAN'S BBS", "23", "JOHN SMITH", "Johnny", "100", "45", "1", "1"};
}

// Encodes a number in the four-byte Microsoft Binary Format, lowest fraction byte first and
// exponent last. Fraction bits beyond 23 are cut off, not rounded. The exponent must fit its byte
// after 128 is added.
std::array<std::uint8_t, 4> MbfBytes(double value) {
  // Zero has no leading 1 bit to leave out, so it needs its own pattern; an exponent byte of 0
  // marks it.
  if (value == 0) return {0, 0, 0, 0};
  int exponent = 0;
  const double mantissa = std::frexp(std::fabs(value), &exponent);  // 0.5 to below 1
  // Doubling gives 1 to below 2, and the leading 1 is implied, not stored. For 2700, frexp gives
  // 0.6591796875 and exponent 12, so the fraction is 0.318359375 times 2^23, or 0x28C000, and the
  // bytes are 00 C0 28 8C.
  const auto fraction = static_cast<std::uint32_t>((mantissa * 2 - 1) * 8388608.0);
  std::uint8_t b2 = static_cast<std::uint8_t>((fraction >> 16) & 0x7F);
  // The sign takes the top bit of the third byte, which the mask above has left free because the
  // leading 1 is not stored.
  if (value < 0) b2 |= 0x80;
  return {static_cast<std::uint8_t>(fraction & 0xFF),
          static_cast<std::uint8_t>((fraction >> 8) & 0xFF), b2,
          static_cast<std::uint8_t>(exponent + 128)};
}

namespace {

// Unused bytes hold a pattern, not zeros or spaces, so a reader that looks at
// the wrong offset is caught.
std::string PcbFiller() {
  return std::string(128, '#');
}

// Cuts or pads the text to exactly the field's width, so the record keeps its 128 bytes and later
// offsets do not move. A speed of "19200" in a field of 2 becomes "19".
void Put(std::string& record, std::size_t offset, const std::string& text, std::size_t width,
         char fill) {
  std::string field = text.substr(0, width);
  field.resize(width, fill);
  record.replace(offset, width, field);
}

void PutMbf(std::string& record, std::size_t offset, double value) {
  const auto bytes = MbfBytes(value);
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<char>(bytes[i]);
}

}  // namespace

// Offsets count from 0. The fill for the name is a field of its own, so tests can pad names with
// something other than blanks.
std::string BuildPcb12(const Pcb12Fields& fields) {
  std::string record = PcbFiller();
  Put(record, 10, fields.speed, 2, ' ');
  Put(record, 14, fields.name, 25, fields.nameFill);
  record[57] = fields.graphics;
  PutMbf(record, 72, fields.t1);
  PutMbf(record, 76, fields.t2);
  PutMbf(record, 80, fields.t3);
  return record;
}

std::string BuildPcb14(const Pcb14Fields& fields) {
  std::string record = PcbFiller();
  record[11] = fields.graphics;
  Put(record, 13, fields.speed, 5, ' ');
  Put(record, 18, fields.local, 5, ' ');
  Put(record, 25, fields.firstName, 15, fields.nameFill);
  // The name fills bytes 84 to 108 and the minutes start at 109, so the cut to 25 is what keeps a
  // long name out of them.
  Put(record, 84, fields.fullName, 25, fields.nameFill);
  // Going through an unsigned type keeps the bit pattern of negative minutes: -5 becomes 0xFFFB
  // and is stored as FB FF, low byte first.
  const auto minutes = static_cast<std::uint16_t>(fields.minutes);
  record[109] = static_cast<char>(minutes & 0xFF);
  record[110] = static_cast<char>(minutes >> 8);
  record[125] = fields.port;
  record[127] = static_cast<char>(fields.flags);
  return record;
}

void ConsoleLogMachine::ScreenUpdated() {
  FakeMachine::ScreenUpdated();
  // Taken after the base class has handled the update. Keeping rows 1 and 2 with the bell count
  // lets tests check what was shown in between, not only the final screen.
  snapshots.push_back(Snapshot{screen().bellCount(), Row(1), Row(2)});
}

// Values that readers use or must leave alone: node 1 selects DORINFO1.DEF, 999 bounds the
// minutes, and RA names the folder in which the table below puts DOOR.SYS. Tests override them
// before calling Read.
DropRun::DropRun() {
  s.sysopFirstName = "ORVAN";
  s.sysopLastName = "TELSKI";
  s.nodeNumber = 1;
  s.maxTime = 999;
  s.dropFilePath = "C:\\";
  s.statusFore = 7;
  s.statusBack = 1;
  machine.SetEnv("RA", "C:\\RA");
}

int DropRun::Read(BbsKind code) {
  s.bbsType = code;
  return machine.RunToEnd([this] { ReadDropFile(run); });
}

Outcome OutcomeOf(const DoorSession& s) {
  // The order must follow the fields of Outcome, since the values are matched by position. Several
  // neighbours are plain numbers, so a swap could compile unnoticed.
  return Outcome{s.userFirstName.str(),
                 s.userLastName.str(),
                 s.minutesLeft,
                 s.comPort,
                 s.baudRate,
                 s.localMode,
                 static_cast<int>(s.graphicsMode),
                 s.nodeNumber,
                 s.lockedBaud,
                 s.graphicsShift,
                 s.sysopFirstName.str(),
                 s.sysopLastName.str()};
}

// GoogleTest finds this function by its name and uses it when a comparison fails, so the message
// names the fields instead of dumping bytes.
void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "{first \"" << o.first << "\", last \"" << o.last << "\", minutes " << o.minutes
       << ", port " << o.comPort << ", baud " << o.baud << (o.local ? ", local" : ", remote")
       << ", graphics " << o.graphics << ", node " << o.node << ", locked " << o.lockedBaud
       << (o.graphicsShift ? ", shift" : "") << ", sysop \"" << o.sysopFirst << "\" \""
       << o.sysopLast << "\"}";
}

Outcome ReadFormat(BbsKind code, const std::string& fileName, const std::string& bytes,
                   const std::function<void(DropRun&)>& setup) {
  DropRun r;
  r.machine.WriteFile(fileName, bytes);
  // Setup runs after the file is written and before the read, so it can change settings or add
  // further files. An empty function is skipped because calling it would throw.
  if (setup) setup(r);
  const int exitCode = r.Read(code);
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
  // failure the outcome is still returned and may add a second mismatch.
  EXPECT_EQ(exitCode, -1) << "the reader ended the program";
  return OutcomeOf(r.s);
}

const std::vector<DropFormat>& AllDropFormats() {
  // Built once on first use and kept until the program ends, so the returned reference stays
  // valid. The builders that use the helper "full" capture it by value, because it is gone once
  // this lambda returns.
  static const std::vector<DropFormat> formats = [] {
    auto full = [](const std::string& first, const std::string& last) {
      return first + " " + last;
    };
    std::vector<DropFormat> table;
    auto dorinfo = [](const std::string& first, const std::string& last, int minutes) {
      return DosLines(
          With(TypicalDorinfo(), {{7, first}, {8, last}, {12, std::to_string(minutes)}}));
    };
    // Three types share one file name and builder; at node 1 each of them looks for DORINFO1.DEF.
    table.push_back({BbsKind::kQuick, "DORINFO1.DEF", dorinfo, "Can't open DORINFO1.DEF", "",
                     TypicalDorinfo(), 12});
    table.push_back({BbsKind::kRbbs, "DORINFO1.DEF", dorinfo, "Can't open DORINFO1.DEF", "",
                     TypicalDorinfo(), 12});
    table.push_back({BbsKind::kDorinfo1, "DORINFO1.DEF", dorinfo, "Can't open DORINFO1.DEF", "",
                     TypicalDorinfo(), 12});
    auto pcb12 = [](const std::string& first, const std::string& last, int minutes) {
      // The time goes into t2 alone, in seconds: 45 minutes are stored as 2700.
      return BuildPcb12({.name = first + " " + last, .t1 = 0, .t2 = minutes * 60.0, .t3 = 0});
    };
    // The PCBoard rows give no typical lines, and TextDropFormats recognises binary formats by
    // that.
    table.push_back(
        {BbsKind::kPcb12, "PCBOARD.SYS", pcb12, "Can't read system file PCBOARD.SYS", ""});
    table.push_back(
        {BbsKind::kWwiv, "chain.txt",
         [full](const std::string& first, const std::string& last, int minutes) {
           // This format holds seconds, so 45 minutes are written as "2700.00".
           return DosLines(With(TypicalChainTxt(), {{2, full(first, last)},
                                                    {16, std::to_string(minutes * 60) + ".00"}}));
         },
         "Error in opening \"Chain.txt\"", "Opening file \"Chain.txt\"", TypicalChainTxt(), 23});
    auto pcb14 = [](const std::string& first, const std::string& last, int minutes) {
      return BuildPcb14({.firstName = first,
                         .fullName = first + " " + last,
                         .minutes = static_cast<std::int16_t>(minutes)});
    };
    table.push_back(
        {BbsKind::kPcb15, "PCBOARD.SYS", pcb14, "... Unable to open pcboard.sys file...", ""});
    table.push_back(
        {BbsKind::kPcb14, "PCBOARD.SYS", pcb14, "... Unable to open pcboard.sys file...", ""});
    table.push_back(
        {BbsKind::kPhoenix, "info.bbs",
         [full](const std::string& first, const std::string& last, int minutes) {
           return DosLines(
               With(TypicalInfoBbs(), {{1, full(first, last)}, {7, std::to_string(minutes)}}));
         },
         "Error in opening \"info.bbs\"", "Opening file \"info.bbs\"", TypicalInfoBbs(), 9});
    // The one row with a folder in its path, matching the RA value that DropRun sets.
    table.push_back({BbsKind::kDoorSys, "RA/DOOR.SYS",
                     [full](const std::string& first, const std::string& last, int minutes) {
                       return DosLines(With(TypicalDoorSys(), {{10, full(first, last)},
                                                               {19, std::to_string(minutes)}}));
                     },
                     "Cannot load DOOR.SYS", "Opening \"DOOR.SYS\"........", TypicalDoorSys(), 20});
    table.push_back(
        {BbsKind::kSpitfire, "SFDOORS.DAT",
         [full](const std::string& first, const std::string& last, int minutes) {
           return DosLines(
               With(TypicalSfdoorsDat(), {{2, full(first, last)}, {7, std::to_string(minutes)}}));
         },
         "Cannot load SFDOORS.DAT", "Opening \"SFDOORS.DAT\".", TypicalSfdoorsDat(), 11});
    table.push_back({BbsKind::kTwoAm, "JUMPER.DAT",
                     [](const std::string& first, const std::string& last, int minutes) {
                       return DosLines(With(TypicalJumperDat(),
                                            {{5, first}, {6, last}, {8, std::to_string(minutes)}}));
                     },
                     "Cannot open JUMPER.DAT", "Opening JUMPER.DAT", TypicalJumperDat(), 16});
    table.push_back({BbsKind::kTribbs, "TRIBBS.SYS",
                     [full](const std::string& first, const std::string& last, int minutes) {
                       return DosLines(With(TypicalTribbsSys(), {{2, full(first, last)},
                                                                 {7, std::to_string(minutes)}}));
                     },
                     "Cannot open TRIBBS.SYS", "Opening TRIBBS.SYS", TypicalTribbsSys(), 14});
    table.push_back({BbsKind::kDoor32, "DOOR32.SYS",
                     [full](const std::string& first, const std::string& last, int minutes) {
                       return DosLines(With(TypicalDoor32Sys(), {{6, full(first, last)},
                                                                 {9, std::to_string(minutes)}}));
                     },
                     "Cannot open DOOR32.SYS", "Opening DOOR32.SYS", TypicalDoor32Sys(), 11});
    return table;
  }();
  return formats;
}

void CheckLineCases(BbsKind code, const std::string& fileName,
                    const std::vector<std::string>& typicalLines, const Outcome& typicalOutcome,
                    const std::vector<LineCase>& cases) {
  // The unchanged file is checked first: every case below is expressed as a difference from it, so
  // if this fails, the failures after it say little.
  EXPECT_EQ(ReadFormat(code, fileName, DosLines(typicalLines)), typicalOutcome) << "typical file";
  for (const LineCase& c : cases) {
    // Each case starts from a fresh copy, so changes made for one cannot leak into the next.
    Outcome expected = typicalOutcome;
    if (c.expect) c.expect(expected);
    EXPECT_EQ(ReadFormat(code, fileName, DosLines(With(typicalLines, c.changes)), c.setup),
              expected)
        << c.what;
  }
}

std::vector<DropFormat> TextDropFormats() {
  std::vector<DropFormat> text;
  for (const DropFormat& format : AllDropFormats()) {
    // Leaves out the three PCBoard rows, whose records have no lines to change or cut short. The
    // rows kept are copies in table order.
    if (!format.typical.empty()) text.push_back(format);
  }
  return text;
}

}  // namespace quorvix::testing
