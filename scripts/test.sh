#!/usr/bin/env bash
# Builds quorvix and runs every test: the normal build, the sanitizer build
# (AddressSanitizer and UndefinedBehaviorSanitizer), and a short run of each
# fuzz target. Installs what a fresh machine lacks first.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${QUORVIX_JOBS:-$(nproc)}
fuzz_seconds=${QUORVIX_FUZZ_SECONDS:-30}

scripts/install-deps.sh

echo "== formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

echo "== normal build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIX_TESTS=ON \
  -DQUORVIX_BENCH=ON -DQUORVIX_SANITIZE=OFF -DQUORVIX_FUZZ=OFF >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

echo "== sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVIX_SANITIZE=ON -DQUORVIX_TESTS=ON \
  -DQUORVIX_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure

if compgen -G "fuzz/*.cpp" >/dev/null; then
  echo "== fuzz targets (${fuzz_seconds}s each, sanitizers on)"
  CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVIX_FUZZ=ON -DQUORVIX_SANITIZE=ON -DQUORVIX_TESTS=OFF -DQUORVIX_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs"
  for source in fuzz/*.cpp; do
    name=$(basename "$source" .cpp)
    corpus="build-fuzz/corpus-$name"
    mkdir -p "$corpus"
    ./build-fuzz/"$name" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 "$corpus" 2>&1 | tail -n 3
  done
fi
echo "== all tests passed"
