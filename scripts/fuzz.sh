#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors) in build-fuzz and runs each
# for SECONDS (default 60), from its corpus in fuzz/corpus/TARGET. Names after
# the seconds run only those targets:
#
#   scripts/fuzz.sh 600 dropfile_fuzz list_keys_fuzz
#
# What a run finds goes to build-fuzz/corpus/TARGET, never into the
# repository. A crash, a broken check or an input that runs longer than 10 s
# keeps its input in build-fuzz/crashes/ and makes the script fail, after the
# other targets have had their turn. scripts/test.sh runs every target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi
jobs=${QUORVIX_JOBS:-$(nproc)}

scripts/install-deps.sh
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVIX_FUZZ=ON -DQUORVIX_SANITIZE=ON -DQUORVIX_WERROR=ON -DQUORVIX_TESTS=OFF \
  -DQUORVIX_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

mkdir -p build-fuzz/crashes build-fuzz/logs
failed=()
for name in "${targets[@]}"; do
  [[ -x build-fuzz/$name ]] || { echo "no fuzz target $name" >&2; exit 2; }
  found="build-fuzz/corpus/$name"
  seeds="fuzz/corpus/$name"
  mkdir -p "$found" "$seeds"
  log="build-fuzz/logs/$name.log"
  echo "== $name (${seconds}s)"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ./build-fuzz/"$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$name-" "$found" "$seeds" \
    >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1
  else
    tail -n 40 "$log"
    failed+=("$name")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "== fuzzing failed: ${failed[*]} (inputs in build-fuzz/crashes, logs in build-fuzz/logs)"
  exit 1
fi
