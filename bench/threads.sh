#!/usr/bin/env bash
# Wall time of whole runs with 1, 2, 4, 8 and all available threads, side by side, with the
# speed-up over one thread; every run's outputs are compared with the one-thread run's. Never run
# by the tests.
#
# Usage: bench/threads.sh BINARY [DATASET...]     (default: anopheles18 fungi16)
# Environment: DATA (default /work/shared/data), MODES ("summary full", default both), SEED
# (default 1), THREADS (default "1 2 4 8 0"; 0 = every core available), REPEAT (runs per figure,
# the fastest is kept; default 1).
set -euo pipefail

bin=$(realpath "${1:?usage: bench/threads.sh BINARY [DATASET...]}")
shift
datasets=("$@")
[[ ${#datasets[@]} -gt 0 ]] || datasets=(anopheles18 fungi16)
data=${DATA:-/work/shared/data}
modes=${MODES:-summary full}
seed=${SEED:-1}
threads=${THREADS:-1 2 4 8 0}
repeat=${REPEAT:-1}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "machine: $(nproc) processors available, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for name in "${datasets[@]}"; do
  input=$data/$name/input.nwk
  for mode in $modes; do
    flags=(-q --seed "$seed" -i "$input")
    [[ $mode == summary ]] && flags+=(-s)
    printf '%-12s %-8s' "$name" "$mode"
    base=
    for t in $threads; do
      best=
      for _ in $(seq "$repeat"); do
        /usr/bin/time -f '%e %M' -o "$scratch/time" "$bin" "${flags[@]}" --threads "$t" \
          >"$scratch/out.$t" 2>/dev/null
        read -r wall rss <"$scratch/time"
        if [[ -z $best ]] || awk "BEGIN{exit !($wall < $best)}"; then best=$wall; bestRss=$rss; fi
      done
      [[ -z $base ]] && base=$best
      cmp -s "$scratch/out.1" "$scratch/out.$t" || { echo; echo "output with --threads $t differs"; exit 1; }
      label=$t
      [[ $t == 0 ]] && label="all"
      printf '  %s: %6.2fs %5.2fx %4dM' "$label" "$best" "$(awk "BEGIN{print $base / $best}")" \
        $((bestRss / 1024))
    done
    echo
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
