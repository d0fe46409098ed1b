#!/usr/bin/env bash
# Times the program with and without --svg (the summary picture and the first 100 tree pictures)
# on one input, best of several runs each, and prints both times and the difference. Never run by
# the tests.
#
# Usage: bench/svg_overhead.sh BINARY [INPUT]
# INPUT defaults to /work/shared/data/fungi16/input.nwk. Environment: RUNS (default 3), ARGS (the
# program options, default "-q -s --seed 1").
set -euo pipefail

bin=$(realpath "${1:?usage: bench/svg_overhead.sh BINARY [INPUT]}")
input=${2:-/work/shared/data/fungi16/input.nwk}
runs=${RUNS:-3}
read -r -a args <<< "${ARGS:--q -s --seed 1}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Prints the best wall time of the runs of the program with the given extra options.
best() {
  local best="" t k
  for ((k = 0; k < runs; k++)); do
    rm -rf "$scratch/pictures"
    /usr/bin/time -f '%e' -o "$scratch/time" "$bin" -i "$input" "${args[@]}" "$@" \
      > "$scratch/out" 2> /dev/null
    t=$(cat "$scratch/time")
    if [[ -z $best ]] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}

plain=$(best)
pictures=$(best --svg "$scratch/pictures")
files=$(find "$scratch/pictures" -name '*.svg' | wc -l)
size=$(du -sk "$scratch/pictures" | cut -f1)
printf 'input %s\n' "$input"
printf 'without --svg  %6.2f s\n' "$plain"
printf 'with --svg     %6.2f s  (%d pictures, %d KiB)\n' "$pictures" "$files" "$size"
awk -v a="$plain" -v b="$pictures" 'BEGIN { printf "difference     %6.2f s\n", b - a }'
