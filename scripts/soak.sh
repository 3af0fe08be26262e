#!/usr/bin/env bash
# One door, a caller on a socket pair and the sysop at its terminal: 1,000,000
# keys of scrolling, searches and chats called by the sysop. Prints the door's
# memory (RSS) and open descriptors at the start and at the end, and fails
# when either grew (memory beyond a small tolerance, --rss-tolerance KiB).
#
#   scripts/soak.sh [--keys N] [--seed S] [--binary PATH --demo-writer PATH]
#
# Builds the door in Release (build-release) unless --binary is given.
set -euo pipefail
exec python3 "$(dirname "$0")/door_runs.py" soak "$@"
