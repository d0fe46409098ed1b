#!/usr/bin/env bash
# Interrupts: SIGINT during a long reconciliation ends the process at once with status 1, after
# an empty line and the interrupt line on standard output (nothing with -q).
#
# Usage: interrupt.sh BINARY [--sanitized]
set -uo pipefail
source "$(dirname "$0")/lib.sh"
robustInit "$@"

# Two hundred gene trees of 300 leaves: minutes of work, far more than the test waits.
{
  caterpillar S "" 300
  echo ";"
  gene=$(caterpillar S _1 300)
  for _ in $(seq 200); do echo "$gene;"; done
} >long.nwk
header=$'Input file: long.nwk\nDuplication cost: 2, Transfer cost: 3, Loss cost: 1, TL cost: 4, TX cost: 4\nRandom seed: 1\ninput species tree of 899 taxa\nrooted input gene tree of 300 taxa\n'
for _ in $(seq 199); do header+=$'rooted input gene tree of 300 taxa\n'; done
header+=$'200 input gene trees total\nComputing...\n'
message=$'\nUser interrupt... stop immediately, bye!\n'

# interruptCase NAME PATTERN ARG...: starts the program, waits until a line of its standard output
# matches PATTERN (with an empty PATTERN, one second), sends SIGINT and collects status and output
# as runCase does.
interruptCase() {
  local name=$1 pattern=$2 pid status waited=0
  shift 2
  "$bin" "$@" </dev/null >"$name.out" 2>"$name.err" &
  pid=$!
  if [[ -z $pattern ]]; then
    sleep 1
  else
    while ! grep -q "$pattern" "$name.out" && ((waited < 600)); do
      sleep 0.1
      waited=$((waited + 1))
    done
  fi
  sleep 0.5
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "ended before the interrupt (status $?); the input must take longer" >"$name.err"
    echo none >"$name.status"
    return
  fi
  kill -INT "$pid"
  # A process that ignores the interrupt is killed after 30 seconds and fails the case.
  waited=0
  while kill -0 "$pid" 2>/dev/null && ((waited < 300)); do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  ((waited >= 300)) && status=timeout
  echo "$status" >"$name.status"
}

interruptCase summary '^Computing\.\.\.$' --seed 1 -s -i long.nwk
expectCase summary 1 '' "$header$message"

interruptCase quiet '' -q --seed 1 -s -i long.nwk
expectCase quiet 1 ''

# While the report streams to standard output the interrupt may come at any line; every line is
# written whole, so the output still ends with the empty line and the interrupt line.
interruptCase report 'Leaf Node$' --seed 1 -i long.nwk
good=0
if [[ $(cat report.status) != 1 || -s report.err ]]; then
  echo "FAIL report: status $(cat report.status), standard error: $(head -c 300 report.err)"
  good=1
fi
tail -c ${#message} report.out >report.tail
printf '%s' "$message" >report.expected.tail
sameText report "end of standard output" report.expected.tail report.tail || good=1
[[ $(tail -c $((${#message} + 1)) report.out | head -c 1 | od -An -tx1) == " 0a" ]] || {
  echo "FAIL report: the line before the interrupt is incomplete"
  good=1
}
record report $good

# The same with worker threads: the interrupt ends every thread at once.
interruptCase threads-summary '^Computing\.\.\.$' --seed 1 -s -i long.nwk --threads 4
expectCase threads-summary 1 '' "$header$message"

interruptCase threads-quiet '' -q --seed 1 -s -i long.nwk --threads 3
expectCase threads-quiet 1 ''

# With threads the report is written a whole gene tree at a time.
interruptCase threads-report 'Leaf Node$' --seed 1 -i long.nwk --threads 4
good=0
if [[ $(cat threads-report.status) != 1 || -s threads-report.err ]]; then
  echo "FAIL threads-report: status $(cat threads-report.status), standard error: $(head -c 300 threads-report.err)"
  good=1
fi
tail -c ${#message} threads-report.out >threads-report.tail
sameText threads-report "end of standard output" report.expected.tail threads-report.tail || good=1
record threads-report $good

robustDone
