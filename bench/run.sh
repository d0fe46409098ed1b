#!/usr/bin/env bash
# Times the program on seeded random inputs and on the shared data sets, printing wall time and
# peak memory per input. Never run by the tests.
#
# Usage: bench/run.sh BINARY
# Environment: SIZES (species leaves, default "50 100 200"; empty for none), GENES (gene trees per size, default
# 3), LEAVES (gene leaves "MIN MAX", default "50 200"), SEED (default 1), CAP (first gene trees of
# each data set, default 50; 0 skips the data sets), DATA (a folder of data sets, each DIR/*/input.nwk;
# no default: without it the data sets are skipped), ARGS (extra
# program options), CHECK=1 (also check that every printed reconciliation adds up).
set -euo pipefail

bin=$(realpath "${1:?usage: bench/run.sh BINARY}")
here=$(cd "$(dirname "$0")" && pwd)
sizes=${SIZES-50 100 200}
genes=${GENES:-3}
leaves=${LEAVES:-50 200}
seed=${SEED:-1}
cap=${CAP:-50}
data=${DATA:-}
read -r -a extra <<< "${ARGS:-}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs the program on one input and prints one result line.
measure() {
  local label=$1 input=$2 trees
  trees=$(($(tr -cd ';' < "$input" | wc -c) - 1))
  /usr/bin/time -v "$bin" -q --seed "$seed" "${extra[@]}" -i "$input" \
    > "$scratch/out" 2> "$scratch/time" || { echo "$label: run failed"; cat "$scratch/time"; return 1; }
  local wall rss
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$scratch/time")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$scratch/time")
  printf '%-28s %5d gene trees  wall %9s  peak %8d KiB\n' "$label" "$trees" "$wall" "$rss"
  if [[ ${CHECK:-0} == 1 ]]; then
    python3 "$here/../tests/check/check_report.py" "$input" "$scratch/out" "${extra[@]}" | sed 's/^/    /'
  fi
}

for n in $sizes; do
  # shellcheck disable=SC2086
  python3 "$here/gen_trees.py" --species "$n" --genes "$genes" --leaves $leaves --seed "$seed" \
    > "$scratch/random-$n.nwk"
  measure "random, $n species" "$scratch/random-$n.nwk"
done

if [[ $cap -gt 0 && -n $data ]]; then
  for input in "$data"/*/input.nwk; do
    [[ -f $input ]] || continue
    name=$(basename "$(dirname "$input")")
    # The species tree and the first gene trees; trees are separated by ';'.
    python3 - "$input" "$cap" > "$scratch/$name.nwk" <<'PY'
import sys
trees = [t.strip() for t in open(sys.argv[1]).read().split(";") if t.strip()]
print(";\n".join(trees[: int(sys.argv[2]) + 1]) + ";")
PY
    measure "$name (first $cap)" "$scratch/$name.nwk"
  done
fi
