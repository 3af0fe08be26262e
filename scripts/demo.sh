#!/usr/bin/env bash
# Builds quorvix, writes a demo BBS into ./demo and starts the door there in
# this terminal, as a sysop would for a local log-on.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIX_TESTS=OFF \
  -DQUORVIX_BENCH=OFF >/dev/null
cmake --build build-demo --target quorvix quorvix_demo_bbs
demo="$PWD/demo"
./build-demo/quorvix_demo_bbs "$demo"
cd "$demo"
RA="$demo" DOOR_DRIVE_C="$demo/c" exec ../build-demo/quorvix "$demo/" "$demo/"
