#!/usr/bin/env bash
# Runs the program on every golden case and compares its whole output byte for byte.
#
# Usage: run_golden.sh BINARY CASES_DIR [CASE...]
#        REGEN=1 run_golden.sh BINARY CASES_DIR CASE...   rewrites the expected files of the cases
#
# A case is a folder holding `args` (one argument per line), optionally `stdin`, the expected
# results `expected.stdout`, `expected.stderr`, `expected.status`, and `expected.file.NAME` for
# each file NAME the run must leave behind (an optional `outputs` file lists such names for REGEN).
# The program runs inside a scratch copy of the folder with argv[0] set to Sylvex_DTL; only the
# seconds of the time line are masked.
set -uo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 BINARY CASES_DIR [CASE...]" >&2
  exit 2
fi
bin=$(realpath "$1")
casesDir=$(realpath "$2")
shift 2
if [[ ! -x $bin ]]; then
  echo "not an executable: $bin" >&2
  exit 2
fi

if [[ $# -gt 0 ]]; then
  cases=("$@")
else
  cases=()
  for dir in "$casesDir"/*/; do
    [[ -f $dir/args ]] && cases+=("$(basename "$dir")")
  done
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Lists the NAMEs of the files a case expects the run to write.
outputFiles() {
  local caseDir=$1 file
  {
    for file in "$caseDir"/expected.file.*; do
      [[ -e $file ]] && echo "${file##*/expected.file.}"
    done
    [[ -f $caseDir/outputs ]] && grep -v '^$' "$caseDir/outputs"
  } | sort -u
}

# Compares one expected file with what the run produced; prints a diff when they differ.
same() {
  local expected=$1 actual=$2
  if [[ ! -e $expected ]]; then
    echo "    missing ${expected##*/}"
    return 1
  fi
  if [[ ! -e $actual ]]; then
    echo "    the run did not write ${actual##*/}"
    return 1
  fi
  if ! cmp -s "$expected" "$actual"; then
    echo "    ${expected##*/} differs:"
    diff -u "$expected" "$actual" | head -n 40 | sed 's/^/    /'
    return 1
  fi
}

runCase() {
  local name=$1 caseDir="$casesDir/$1" work="$scratch/$1"
  if [[ ! -f $caseDir/args ]]; then
    echo "    no such case (a case needs an args file)"
    return 1
  fi
  rm -rf "$work" && mkdir -p "$work" && cp -R "$caseDir" "$work/case"
  local args=() input=/dev/null status
  mapfile -t args <"$caseDir/args"
  [[ -f $caseDir/stdin ]] && input="$caseDir/stdin"
  (cd "$work/case" && exec -a Sylvex_DTL "$bin" "${args[@]}" <"$input" >"$work/stdout.raw" \
    2>"$work/stderr")
  status=$?
  echo "$status" >"$work/status"
  sed -E 's/^time: [0-9.e+-]+s$/time: Ns/' "$work/stdout.raw" >"$work/stdout"

  local file
  if [[ ${REGEN:-0} == 1 ]]; then
    cp "$work/stdout" "$caseDir/expected.stdout"
    cp "$work/stderr" "$caseDir/expected.stderr"
    cp "$work/status" "$caseDir/expected.status"
    while read -r file; do
      cp "$work/case/$file" "$caseDir/expected.file.$file"
    done < <(outputFiles "$caseDir")
    return 0
  fi

  local good=0
  same "$caseDir/expected.stdout" "$work/stdout" || good=1
  same "$caseDir/expected.stderr" "$work/stderr" || good=1
  same "$caseDir/expected.status" "$work/status" || good=1
  while read -r file; do
    same "$caseDir/expected.file.$file" "$work/case/$file" || good=1
  done < <(outputFiles "$caseDir")
  return $good
}

passed=0
failed=0
for name in "${cases[@]}"; do
  report=$(runCase "$name")
  if [[ $? -eq 0 ]]; then
    echo "ok  $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    [[ -n $report ]] && echo "$report"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
