# Shared by the robustness scripts. A script sources this file, calls robustInit with its own
# arguments (BINARY [--sanitized]), runs its cases with runCase and expectCase, and ends with
# robustDone. Every case runs the real program in a scratch folder under a time limit and, outside
# the sanitizer build, a limit on its address space; status, standard error and standard output
# are then compared byte for byte.

bin=
sanitized=0
scratch=
failures=0
passes=0
# Address-space limit of a case in KiB (the 4 GiB reserved stack fits below it); the sanitizers
# reserve terabytes of shadow memory, so their build runs without a limit.
memoryLimit=$((8 * 1024 * 1024))

robustInit() {
  if [[ $# -lt 1 || ! -x $1 ]]; then
    echo "usage: $0 BINARY [--sanitized]" >&2
    exit 2
  fi
  bin=$(realpath "$1")
  [[ ${2:-} == --sanitized ]] && sanitized=1
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  cd "$scratch" || exit 2
}

# runCase NAME SECONDS STDIN ARG...: runs the program with the arguments, standard input from the
# file STDIN, and leaves NAME.out, NAME.err and NAME.status in the scratch folder. A run that
# outlives SECONDS is killed and gets the status "timeout". With caseStdout set (for example to
# /dev/full), standard output goes there instead and NAME.out stays empty.
runCase() {
  local name=$1 seconds=$2 input=$3 output=${caseStdout:-$1.out} status
  shift 3
  : >"$name.out"
  (
    [[ $sanitized == 0 ]] && ulimit -v "$memoryLimit"
    exec timeout --kill-after=5 "$seconds" "$bin" "$@"
  ) <"$input" >"$output" 2>"$name.err"
  status=$?
  [[ $status == 124 || $status == 137 ]] && status=timeout
  echo "$status" >"$name.status"
}

# sameText NAME WHAT EXPECTED_FILE ACTUAL_FILE: compares two files, reporting a short diff.
sameText() {
  local name=$1 what=$2 expected=$3 actual=$4
  cmp -s "$expected" "$actual" && return 0
  echo "FAIL $name: $what differs (expected, then actual; first 300 bytes each):"
  head -c 300 "$expected" | cat -A | sed 's/^/    /'
  echo "    ---"
  head -c 300 "$actual" | cat -A | sed 's/^/    /'
  return 1
}

# expectCase NAME STATUS STDERR [STDOUT]: checks the results of runCase NAME; the texts are exact.
# Without STDOUT, standard output must be empty.
expectCase() {
  local name=$1 status=$2 good=0
  printf '%s' "$3" >"$name.expected.err"
  printf '%s' "${4:-}" >"$name.expected.out"
  if [[ $(cat "$name.status") != "$status" ]]; then
    echo "FAIL $name: status $(cat "$name.status"), expected $status"
    good=1
  fi
  sameText "$name" "standard error" "$name.expected.err" "$name.err" || good=1
  sameText "$name" "standard output" "$name.expected.out" "$name.out" || good=1
  record "$name" $good
}

# record NAME RESULT: counts a case as passed (0) or failed.
record() {
  if [[ $2 == 0 ]]; then
    echo "ok   $1"
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
  fi
}

skipCase() { echo "skip $1: $2"; }

robustDone() {
  echo "$passes passed, $failures failed"
  [[ $failures == 0 ]]
}

# caterpillar PREFIX SUFFIX N: prints the caterpillar (((P0S,P1S),P2S),...) over N leaves.
caterpillar() {
  python3 - "$@" <<'PY'
import sys
prefix, suffix, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
parts = ["(" * (n - 1), prefix, "0", suffix]
for i in range(1, n):
    parts.append(",%s%d%s)" % (prefix, i, suffix))
sys.stdout.write("".join(parts))
PY
}

# balanced PREFIX SUFFIX N: prints a balanced tree over the N leaves P0S ... P(N-1)S.
balanced() {
  python3 - "$@" <<'PY'
import sys
prefix, suffix, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
out = []
def write(lo, hi):
    if hi - lo == 1:
        out.append("%s%d%s" % (prefix, lo, suffix))
        return
    mid = (lo + hi) // 2
    out.append("(")
    write(lo, mid)
    out.append(",")
    write(mid, hi)
    out.append(")")
write(0, n)
sys.stdout.write("".join(out))
PY
}
