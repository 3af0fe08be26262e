// Loads arbitrary bytes as the text-line file and prints every slot (and
// the numbers around them) as the list does, to a caller and on the local
// screen. The files are in memory.
//
// No slot beyond the announced count (at most 20) may hold a line, and a
// printed line reaches the caller exactly as it was read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fakes/door_fixture.h"
#include "fuzz_checks.h"
#include "lister/main_line.h"
#include "lister/text_lines.h"

namespace {

using quorvix::fuzz::Require;
using quorvix::testing::DoorFixture;
using quorvix::testing::FileStore;

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DoorFixture f(FileStore::kMemory);
  f.MakeRemote();
  f.machine.WriteFile("bravik/list/data.ans", quorvix::fuzz::Bytes(data, size));
  quorvix::LoadTextLines(f.run, quorvix::kTextLinePath);

  const quorvix::TextLineTable& table = f.run.textLines;
  const std::size_t filled =
      table.textLineCount < quorvix::kTextLineSlots ? table.textLineCount : quorvix::kTextLineSlots;
  Require(table.lines[0].empty());
  for (std::size_t n = filled + 1; n <= quorvix::kTextLineSlots; ++n) {
    Require(table.lines[n].empty());
  }
  for (std::uint8_t n = 0; n <= quorvix::kTextLineSlots + 1; ++n) {
    const std::uint8_t column = n % 2 == 0 ? 1 : 20;  // the prompt row's two places
    quorvix::PrintTextLineAt(f.run, column, 23, quorvix::TextLineNumber{n});
    const std::string_view line =
        n >= 1 && n <= quorvix::kTextLineSlots ? table.lines[n].view() : std::string_view{};
    Require(EndsWith(f.port.sent, line));
  }
  return 0;
}
