// Local ANSI interpreter throughput: a 1 MB file of ANSI screens (frames of
// box characters, colour changes, cursor moves), and 100 MB of hostile bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ansi/ansi_interpreter.h"
#include "fakes/fake_machine.h"
#include "fakes/hostile_bytes.h"
#include "platform/text.h"
#include "run.h"

namespace quorvix::testing {
namespace {

constexpr std::uint8_t kDoubleTopLeft = 201, kDoubleTopRight = 187, kDoubleBottomLeft = 200,
                       kDoubleBottomRight = 188, kDoubleHorizontal = 205, kDoubleVertical = 186,
                       kShade = 177, kSingleHorizontal = 196;

std::string Csi(const std::string& body) {
  return "\033[" + body;
}

// One screen as a BBS menu would draw it.
std::string MenuScreen(int variant) {
  std::string s = Csi("0m") + Csi("2J");
  s += Csi("1;34m") + Chr(kDoubleTopLeft) + Repeat(kDoubleHorizontal, 78) + Chr(kDoubleTopRight);
  for (int row = 2; row <= 22; ++row) {
    s += Csi(std::to_string(row) + ";1H") + Csi("1;34m") + Chr(kDoubleVertical);
    s += Csi("0;36;44m") + " " + Csi("1;33m") + "[" + std::to_string(row) + "]";
    s += Csi("0;37;44m") + " Message area number " + std::to_string(row * 7 + variant);
    s += Csi("3C") + Csi("0;32m") + Repeat(kShade, 10) + Csi("1;5;31m") + " NEW" + Csi("0m");
    s += Csi(std::to_string(row) + ";80H") + Csi("1;34m") + Chr(kDoubleVertical);
  }
  s += Csi("23;1H") + Chr(kDoubleBottomLeft) + Repeat(kDoubleHorizontal, 78) +
       Chr(kDoubleBottomRight);
  s += Csi("s") + Csi("24;1H") + Csi("K") + Csi("0;1;37m") +
       "Select: " + Repeat(kSingleHorizontal, 20) + Csi("u") + Csi("2A") + Csi("5D");
  s += "\r\n\tTime left: " + Csi("1;32m") + "42" + Csi("0m") + " minutes\r\n";
  return s;
}

std::string AnsiScreenFile() {
  std::string file;
  for (int variant = 0; file.size() < (1u << 20); ++variant) file += MenuScreen(variant);
  return file;
}

void SetBytes(benchmark::State& state, std::size_t bytesPerIteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytesPerIteration));
}

// A display file reaches the interpreter one character at a time.
void BM_AnsiScreenFileByChar(benchmark::State& state) {
  FakeMachine machine;
  auto run = std::make_unique<Run>(machine);
  const std::string file = AnsiScreenFile();
  for (auto _ : state) {
    for (char c : file) AnsiWriteChar(*run, static_cast<std::uint8_t>(c));
    benchmark::DoNotOptimize(machine.screen().CellAt(1, 1));
  }
  SetBytes(state, file.size());
}
BENCHMARK(BM_AnsiScreenFileByChar)->Unit(benchmark::kMillisecond);

// Text lines and output texts reach it as texts of up to 255 characters.
void BM_AnsiScreenFileByText(benchmark::State& state) {
  FakeMachine machine;
  auto run = std::make_unique<Run>(machine);
  const std::string file = AnsiScreenFile();
  const std::string_view view(file);
  for (auto _ : state) {
    for (std::size_t at = 0; at < view.size(); at += Text255::capacity()) {
      AnsiWriteText(*run, view.substr(at, Text255::capacity()));
    }
    benchmark::DoNotOptimize(machine.screen().CellAt(1, 1));
  }
  SetBytes(state, file.size());
}
BENCHMARK(BM_AnsiScreenFileByText)->Unit(benchmark::kMillisecond);

// 100 MB of hostile bytes, fed from a 1 MB buffer so memory stays small.
void BM_AnsiHostile100MB(benchmark::State& state) {
  FakeMachine machine;
  auto run = std::make_unique<Run>(machine);
  const std::string chunk = HostileBytes(1u << 20, 777);
  constexpr int kChunks = 100;
  for (auto _ : state) {
    for (int i = 0; i < kChunks; ++i) {
      for (char c : chunk) AnsiWriteChar(*run, static_cast<std::uint8_t>(c));
    }
    benchmark::DoNotOptimize(machine.screen().CellAt(1, 1));
  }
  SetBytes(state, chunk.size() * kChunks);
}
BENCHMARK(BM_AnsiHostile100MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quorvix::testing
