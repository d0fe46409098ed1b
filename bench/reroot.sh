#!/usr/bin/env bash
# Times --reroot against the plain run of the same seeded inputs: wall seconds and peak memory
# (KiB) of the program, and their ratios. Never run by the tests.
#
# Usage: bench/reroot.sh BINARY
# Environment: CASES (species:gene-leaves pairs, default "200:200 100:1000"), GENES (gene trees per
# input, default 1), SEED (default 1), REPEAT (runs per figure, the fastest counts; default 3),
# ARGS (extra program options).
set -euo pipefail

bin=$(realpath "${1:?usage: bench/reroot.sh BINARY}")
here=$(cd "$(dirname "$0")" && pwd)
cases=${CASES:-200:200 100:1000}
genes=${GENES:-1}
seed=${SEED:-1}
repeat=${REPEAT:-3}
read -r -a extra <<< "${ARGS:-}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Prints "seconds peak-KiB" of the fastest of REPEAT runs.
measure() {
  local best="" line
  for ((k = 0; k < repeat; ++k)); do
    /usr/bin/time -f '%e %M' -o "$scratch/time" "$bin" -q -s --seed "$seed" "${extra[@]}" "$@" \
      > /dev/null
    line=$(cat "$scratch/time")
    if [[ -z $best ]] || awk -v a="$line" -v b="$best" 'BEGIN { split(a, x); split(b, y); exit !(x[1] < y[1]) }'; then
      best=$line
    fi
  done
  echo "$best"
}

printf '%-22s %10s %10s %10s %10s %7s %7s\n' input plain-s reroot-s plain-KiB reroot-KiB time mem
for c in $cases; do
  species=${c%%:*}
  leaves=${c##*:}
  input="$scratch/in-$species-$leaves.nwk"
  python3 "$here/gen_trees.py" --species "$species" --genes "$genes" --leaves "$leaves" "$leaves" \
    --seed "$seed" > "$input"
  read -r pt pm <<< "$(measure -i "$input")"
  read -r rt rm <<< "$(measure -i "$input" --reroot)"
  printf '%-22s %10s %10s %10s %10s %6.2fx %6.2fx\n' "$species x $leaves" "$pt" "$rt" "$pm" "$rm" \
    "$(echo "$rt / $pt" | bc -l)" "$(echo "$rm / $pm" | bc -l)"
done
