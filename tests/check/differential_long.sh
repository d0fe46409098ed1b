#!/bin/sh
# Long differential run of the indexed searches against the reference scans.
# Usage: tests/check/differential_long.sh UNIT_TESTS_BINARY [ITERATIONS [JOBS [FIRST_SEED]]]
# Runs JOBS processes side by side, each over its own block of ITERATIONS seeds; a failure prints
# the seed, the options and the input.
set -eu
binary=${1:?usage: differential_long.sh UNIT_TESTS_BINARY [ITERATIONS [JOBS [FIRST_SEED]]]}
iterations=${2:-2000}
jobs=${3:-4}
first=${4:-100000}

pids=""
j=0
while [ "$j" -lt "$jobs" ]; do
  seed=$((first + j * iterations))
  SYLVEX_DIFFERENTIAL_ITERATIONS=$iterations SYLVEX_DIFFERENTIAL_FIRST_SEED=$seed \
    "$binary" --gtest_filter=DifferentialTest.LongRun --gtest_brief=1 >"differential_long.$j.log" 2>&1 &
  pids="$pids $!"
  j=$((j + 1))
done

status=0
j=0
for pid in $pids; do
  if wait "$pid"; then
    echo "block $j: ok"
    rm -f "differential_long.$j.log"
  else
    echo "block $j: FAILED (see differential_long.$j.log)"
    status=1
  fi
  j=$((j + 1))
done
exit $status
