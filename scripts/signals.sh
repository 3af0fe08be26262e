#!/usr/bin/env bash
# Ends the built door with SIGTERM, SIGHUP and SIGINT, and sends it SIGPIPE,
# at random moments of 200 runs in a pseudo-terminal, local log-ons and
# remote callers (FOSSIL, DigiBoard and internal UART driver) in turn. Every
# run must end with exit code 0 within a second of the signal (a SIGPIPE run
# goes on and ends when the caller leaves), and `stty -a` of its terminal
# must be the same before and after. Prints a summary; non-zero on a failure.
#
#   scripts/signals.sh [--runs N] [--seed S] [--binary PATH --demo-writer PATH]
#
# Builds the door in Release (build-release) unless --binary is given.
set -euo pipefail
exec python3 "$(dirname "$0")/door_runs.py" signals "$@"
