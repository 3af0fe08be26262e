#!/usr/bin/env bash
# Builds quorvix and runs every test: the normal build, a Release build of the
# door with GCC, a Release build of the door and the tests with clang, the
# sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer), and a
# short run of each fuzz target. Warnings are errors in all of them. Installs
# what a fresh machine lacks first.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${QUORVIX_JOBS:-$(nproc)}
fuzz_seconds=${QUORVIX_FUZZ_SECONDS:-10}

scripts/install-deps.sh

echo "== formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

echo "== manual page"
warnings=$(groff -man -ww -z docs/quorvix.1 2>&1)
if [[ -n $warnings ]]; then
  echo "$warnings"
  exit 1
fi

echo "== normal build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIX_WERROR=ON \
  -DQUORVIX_TESTS=ON -DQUORVIX_BENCH=ON -DQUORVIX_SANITIZE=OFF -DQUORVIX_FUZZ=OFF >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

# Only the door and the demo writer: the optimiser's warnings differ from the
# normal build's, and a plain build must configure and install without the
# test libraries.
echo "== Release build with GCC, installed into a scratch folder"
CXX=g++ cmake -S . -B build-release-gcc -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVIX_WERROR=ON \
  -DQUORVIX_TESTS=OFF -DQUORVIX_BENCH=OFF -DQUORVIX_SANITIZE=OFF -DQUORVIX_FUZZ=OFF >/dev/null
cmake --build build-release-gcc -j "$jobs"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build-release-gcc --prefix "$prefix" >/dev/null
for file in bin/quorvix share/man/man1/quorvix.1 share/doc/quorvix/README.md; do
  [[ -f $prefix/$file ]] || { echo "not installed: $file"; exit 1; }
done

echo "== Debian package of the Release build"
scripts/check-package.sh build-release-gcc

# The tests too, so that neither the door nor its tests lean on one compiler.
echo "== Release build with clang, and the tests"
CXX=clang++ cmake -S . -B build-release-clang -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUORVIX_WERROR=ON -DQUORVIX_TESTS=ON -DQUORVIX_BENCH=OFF -DQUORVIX_SANITIZE=OFF \
  -DQUORVIX_FUZZ=OFF >/dev/null
cmake --build build-release-clang -j "$jobs"
ctest --test-dir build-release-clang -j "$jobs" --output-on-failure

echo "== sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVIX_SANITIZE=ON \
  -DQUORVIX_WERROR=ON -DQUORVIX_TESTS=ON -DQUORVIX_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure

echo "== fuzz targets (${fuzz_seconds}s each, sanitizers on)"
QUORVIX_JOBS=$jobs scripts/fuzz.sh "$fuzz_seconds"
echo "== all tests passed"
