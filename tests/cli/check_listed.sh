#!/usr/bin/env bash
# Fails when a golden case folder (one holding an args file) is not among the cases
# tests/cli/CMakeLists.txt registers, which would leave it silently unrun; also when a folder holds
# expected results but no args file (run_golden.sh would skip it), or a registered case has no
# folder.
#
# Usage: check_listed.sh CASES_DIR CASE...
set -uo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 CASES_DIR CASE..." >&2
  exit 2
fi
casesDir=$1
shift
declare -A listed=()
for name in "$@"; do listed[$name]=1; done

status=0
for dir in "$casesDir"/*/; do
  name=$(basename "$dir")
  if [[ ! -f $dir/args ]]; then
    if compgen -G "$dir/expected.*" >/dev/null; then
      echo "expected results but no args file: $name"
      status=1
    fi
  elif [[ -z ${listed[$name]:-} ]]; then
    echo "not listed in GOLDEN_CASES of tests/cli/CMakeLists.txt: $name"
    status=1
  fi
  unset "listed[$name]"
done
for name in "${!listed[@]}"; do
  echo "listed but no such folder: $name"
  status=1
done
[[ $status -eq 0 ]] && echo "$# golden cases, all listed"
exit $status
