#!/usr/bin/env bash
# The kill, full-disk and two-program tests over a week of 20,000 employees (560,000 cards): 30 random kills
# and 30 journal points for each run that changes tables. Takes a while; run it by hand:
#   tests/recovery/run_scaled.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target recovery_test
KESTREL_KILL_EMPLOYEES=${KESTREL_KILL_EMPLOYEES:-20000} KESTREL_KILL_RUNS=${KESTREL_KILL_RUNS:-30} \
  KESTREL_KILL_POINTS=${KESTREL_KILL_POINTS:-30} "$build/tests/recovery/recovery_test"
