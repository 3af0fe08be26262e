#!/usr/bin/env bash
# Builds quorvix in Release (build-bench), runs the benchmarks of the door's
# performance goals and prints one table: each figure beside its reference,
# measured in the same run, and its goal. The built door is measured as a
# sysop runs it (QUORVIX_BINARY names another build of it). The whole
# benchmark report goes to build-bench/bench-report.txt; arguments are passed
# on to quorvix_bench (e.g. --benchmark_filter=MiB).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${QUORVIX_JOBS:-2}

scripts/install-deps.sh

echo "== Release build (build-bench)"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVIX_BENCH=ON \
  -DQUORVIX_TESTS=OFF -DQUORVIX_SANITIZE=OFF -DQUORVIX_FUZZ=OFF >/dev/null
cmake --build build-bench -j "$jobs" --target quorvix quorvix_demo_bbs quorvix_bench

export QUORVIX_BINARY=${QUORVIX_BINARY:-$PWD/build-bench/quorvix}
report=build-bench/bench-report.txt
filter='BM_(SocketPollRoundTrip|BuiltDoor|PollReference|MiBToCaller|AnsiInterpreterPerMiB|MiBLocalOnPty)'
echo "== benchmarks of $QUORVIX_BINARY (about six minutes; the report goes to $report)"
build-bench/quorvix_bench --table --benchmark_filter="$filter" "$@" 2>"$report"
