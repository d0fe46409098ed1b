#!/usr/bin/env bash
# Compares two builds of the program side by side on seeded generated inputs: the distance-dependent
# transfer costs against type 0, deep (caterpillar) species trees, and the time per cell. Prints the
# wall time and peak memory of both, and checks that their outputs are identical. Never run by the
# tests.
#
# Usage: bench/speed.sh OLD_BINARY NEW_BINARY [GOAL...]
#   GOAL: types (distance-dependent costs), deep (caterpillar trees), cells (time per cell),
#         kernel (against the plain-DTL kernel, and TL/TX against --noTL --noTX), callgrind
#         (instruction counts of both builds on one fixed input), or typecount (instruction
#         counts of types 1 and 2 against type 0, new build only), memory (peak memory of
#         distance-dependent costs on a deep species tree), typepairs (wall time of types 1
#         and 2 against type 0 in pairs run back to back, new build only); default: types deep
#         cells
# Environment: LIMIT (seconds; an old run predicted slower is skipped, default 60), SEED (default 1),
# ENGINE_BENCH (the engine_bench binary of the new build: the cells goal then also times the
# straightforward scans at 200 x 200), REPEAT (runs per figure, the fastest kept, the two builds
# taking turns, with the median of the new build's time over the old one's in each turn;
# default 1),
# KERNEL_DIR (the kernel's folder, built there with its build.sh; default
# ../shared/tools/dtl-kernel beside the repository), TYPECOUNT_SIZE (species and gene leaves of
# the typecount input, default "400 200"; "2000 300" takes about 15 minutes on 15 cores),
# PAIR_SIZE (species and gene leaves of the typepairs inputs, default "2000 300"; REPEAT is then
# the number of pairs, default 5).
# The old build is typically the main branch, built in a separate tree:
#   git worktree add /tmp/baseline main && cmake -S /tmp/baseline -B /tmp/baseline/build-rel \
#     -DCMAKE_BUILD_TYPE=Release && cmake --build /tmp/baseline/build-rel --target Sylvex_DTL
set -euo pipefail

old=$(realpath "${1:?usage: bench/speed.sh OLD_BINARY NEW_BINARY [GOAL...]}")
new=$(realpath "${2:?usage: bench/speed.sh OLD_BINARY NEW_BINARY [GOAL...]}")
shift 2
goals=("$@")
[[ ${#goals[@]} -gt 0 ]] || goals=(types deep cells)
here=$(cd "$(dirname "$0")" && pwd)
limit=${LIMIT:-60}
seed=${SEED:-1}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# input SPECIES GENE_LEAVES [--caterpillar]: writes a one-gene-tree input, prints its path.
input() {
  local path="$scratch/in-$1-$2${3:-}.nwk"
  [[ -f $path ]] || python3 "$here/gen_trees.py" --species "$1" --genes 1 --leaves "$2" "$2" \
    --seed "$seed" ${3:-} > "$path"
  echo "$path"
}

# run BINARY INPUT ARGS...: prints "seconds KiB" (the fastest of REPEAT runs) and leaves the
# output in $scratch/out.
run() {
  local binary=$1 in=$2 best="" k
  shift 2
  for ((k = 0; k < ${REPEAT:-1}; ++k)); do
    /usr/bin/time -f "%e %M" "$binary" -q -s --seed "$seed" "$@" -i "$in" > "$scratch/out" \
      2> "$scratch/time" || { echo "FAILED"; return; }
    if [[ -z $best ]] || awk "BEGIN{exit !($(tail -1 "$scratch/time" | cut -d' ' -f1) < ${best%% *})}"; then
      best=$(tail -1 "$scratch/time")
    fi
  done
  echo "$best"
}

# fastest SECONDS... : the smallest.
fastest() { printf '%s\n' "$@" | sort -g | head -1; }

# faster FIGURE FIGURE: the "seconds KiB" figure with fewer seconds (an empty one loses, a failed
# run wins: it is to be seen).
faster() {
  if [[ -z $1 || $2 == FAILED ]]; then
    echo "$2"
  elif [[ -z $2 || $1 == FAILED ]] || awk "BEGIN{exit !(${1%% *} <= ${2%% *})}"; then
    echo "$1"
  else
    echo "$2"
  fi
}

# spread: the median of the numbers on stdin, with the lowest and the highest: "M (L to H)".
spread() {
  sort -g | awk '{r[NR] = $1} END{m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
    printf "%.2f (%.2f to %.2f)", m, r[1], r[NR]}'
}

# ratio A B: the seconds of figure A over those of figure B.
ratio() { awk "BEGIN{print ${1%% *} / (${2%% *} > 0 ? ${2%% *} : 0.01)}"; }

# compare LABEL INPUT PREDICTED_OLD_SECONDS ARGS...: one line with both builds. With REPEAT the
# two builds take turns, run by run, so that a machine whose speed drifts slows both alike; the
# line then also gives the new build's time over the old one's in each turn (median, lowest to
# highest), which such a drift moves less than the fastest runs.
compare() {
  local label=$1 in=$2 predicted=$3 k oneOld oneNew
  shift 3
  local o="skipped" n="" same="" withOld=0 ratios=() paired=""
  awk "BEGIN{exit !($predicted <= $limit)}" && withOld=1
  for ((k = 0; k < ${REPEAT:-1}; ++k)); do
    oneOld=""
    if ((withOld)); then
      oneOld=$(REPEAT=1 run "$old" "$in" "$@")
      o=$(faster "${o#skipped}" "$oneOld")
      cp "$scratch/out" "$scratch/out.old"
    fi
    oneNew=$(REPEAT=1 run "$new" "$in" "$@")
    n=$(faster "$n" "$oneNew")
    if [[ -n $oneOld && $oneOld != FAILED && $oneNew != FAILED ]]; then
      ratios+=("$(ratio "$oneNew" "$oneOld")")
    fi
  done
  if [[ $o != skipped ]]; then
    cmp -s "$scratch/out" "$scratch/out.old" && same="same output" || same="OUTPUTS DIFFER"
  fi
  ((${#ratios[@]} > 1)) && paired="new/old $(printf '%s\n' "${ratios[@]}" | spread)"
  printf '%-44s old %-16s new %-16s %s %s\n' "$label" "$o" "$n" "$same" "$paired"
  last_new=${n%% *}
  last_old=${o%% *}
  last_new_kib=${n##* }
  last_old_kib=${o##* }
}

# Least-squares slope of log(time) over log(size) for "size time" lines on stdin.
slope() {
  awk '{x=log($1); y=log($2); n++; sx+=x; sy+=y; sxx+=x*x; sxy+=x*y}
       END{if (n > 1) printf "%.2f", (n*sxy-sx*sy)/(n*sxx-sx*sx); else print "n/a"}'
}

for goal in "${goals[@]}"; do
  case $goal in
  types)
    echo "== Distance-dependent transfer costs (seconds, peak KiB; old type 1/2 skipped when slow)"
    for shape in balanced caterpillar; do
      flag=""
      [[ $shape == caterpillar ]] && flag=--caterpillar
      for size in "250 200" "1000 300" "2000 300"; do
        read -r s g <<< "$size"
        in=$(input "$s" "$g" $flag)
        for lateral in "" "--noTL --noTX"; do
          compare "$shape $s x $g type 0 ${lateral:-TL/TX}" "$in" 0 $lateral
          base=$last_new
          # The scans cost about 0.4 us per cell and species node on main.
          predicted=$(awk "BEGIN{print 4e-7 * $s * 3 * $s * 3 * $g * 2}")
          for type in 1 2; do
            for thr in 1 10 100; do
              compare "  type $type thr $thr" "$in" "$predicted" --type "$type" --thr "$thr" $lateral
              awk "BEGIN{printf \"    %.2f x type 0\n\", $last_new / ($base > 0 ? $base : 0.01)}"
            done
          done
        done
      done
    done
    ;;
  deep)
    echo "== Caterpillar species trees, 100 gene leaves"
    for lateral in "--noTL --noTX" ""; do
      : > "$scratch/growth"
      for s in 10000 20000 40000; do
        in=$(input "$s" 100 --caterpillar)
        compare "caterpillar $s ${lateral:-TL/TX}" "$in" 0 $lateral
        echo "$s $last_new" >> "$scratch/growth"
      done
      echo "  new time grows as m^$(slope < "$scratch/growth")"
    done
    in=$(input 100000 100 --caterpillar)
    n=$(run "$new" "$in")
    # Gene nodes x species nodes: a parsed node, its additional node and its dummy leaf each.
    cells=$((199 * 3 * (2 * 100000 - 1)))
    printf '%-44s new %-16s %s bytes per cell\n' "caterpillar 100000 TL/TX" "$n" \
      "$(awk "BEGIN{printf \"%.1f\", ${n##* } * 1024 / $cells}")"
    ;;
  cells)
    echo "== Time per cell, default options"
    for size in "200 200" "1000 1000"; do
      read -r s g <<< "$size"
      in=$(input "$s" "$g")
      compare "balanced $s x $g" "$in" 0
      # Cells: gene nodes x species nodes (three per parsed species node with TX on).
      awk "BEGIN{printf \"    new %.0f ns per cell\n\", $last_new * 1e9 / ((2 * $g - 1) * 3 * (2 * $s - 1))}"
    done
    if [[ -n ${ENGINE_BENCH:-} ]]; then
      "$ENGINE_BENCH" --species 200 --genes 200 --limit 600
    fi
    ;;
  kernel)
    echo "== Against the plain-DTL kernel (seconds; the kernel's fastest of 3 runs)"
    kernel_dir=${KERNEL_DIR:-$here/../../shared/tools/dtl-kernel}
    sh "$kernel_dir/build.sh" > /dev/null
    for size in "1000 1000" "2000 2000"; do
      read -r s g <<< "$size"
      in=$(input "$s" "$g")
      times=()
      for k in 1 2 3; do
        /usr/bin/time -f "%e" "$kernel_dir/build/kernel" "$in" > /dev/null 2> "$scratch/time"
        times+=("$(tail -1 "$scratch/time")")
      done
      kernel=$(fastest "${times[@]}")
      compare "balanced $s x $g --noTL --noTX" "$in" 0 --noTL --noTX
      plain_old=$last_old plain_new=$last_new
      awk "BEGIN{printf \"    kernel %.2f s: old %.1f x, new %.1f x the kernel\n\", $kernel,
        $plain_old / ($kernel > 0 ? $kernel : 0.01), $plain_new / ($kernel > 0 ? $kernel : 0.01)}"
      compare "balanced $s x $g TL/TX" "$in" 0
      awk "BEGIN{printf \"    TL/TX over --noTL --noTX: old %.1f x, new %.1f x\n\",
        $last_old / $plain_old, $last_new / $plain_new}"
    done
    ;;
  memory)
    # Peak memory where the distance arrays weigh most: deep species trees, wide thresholds,
    # counts past 64 bits. The arrays do not grow with the gene tree, so the bytes per cell fall
    # as it grows; the slope between two gene-tree sizes is what each further cell costs.
    echo "== Peak memory, caterpillar of 2000 leaves, TL/TX (KiB, bytes per cell)"
    per_cell() { awk "BEGIN{printf \"%.1f\", $1 * 1024 / $2}"; }
    for config in "0 1" "1 10" "1 100" "2 10" "2 100"; do
      read -r type thr <<< "$config"
      sizes=()
      for g in 300 1000; do
        in=$(input 2000 "$g" --caterpillar)
        compare "  type $type thr $thr, $g gene leaves" "$in" 0 --type "$type" --thr "$thr"
        cells=$(((2 * g - 1) * 3 * (2 * 2000 - 1)))
        old_kib=$last_old_kib new_kib=$last_new_kib
        printf '    old %s, new %s bytes per cell\n' "$(per_cell "$old_kib" "$cells")" \
          "$(per_cell "$new_kib" "$cells")"
        sizes+=("$cells $old_kib $new_kib")
      done
      read -r c1 o1 n1 <<< "${sizes[0]}"
      read -r c2 o2 n2 <<< "${sizes[1]}"
      awk "BEGIN{printf \"    each further cell: old %.1f, new %.1f bytes\n\",
        ($o2 - $o1) * 1024 / ($c2 - $c1), ($n2 - $n1) * 1024 / ($c2 - $c1)}"
    done
    ;;
  typecount)
    # Instruction counts (callgrind) of the new build: deterministic where wall times on a busy
    # machine are not. All runs at once, then one line per configuration.
    echo "== Distance-dependent transfer costs, instructions against type 0 (callgrind, new build)"
    jobs=()
    for shape in balanced caterpillar; do
      flag=""
      [[ $shape == caterpillar ]] && flag=--caterpillar
      read -r tcs tcg <<< "${TYPECOUNT_SIZE:-400 200}"
      in=$(input "$tcs" "$tcg" $flag)
      for lateral in "" "--noTL --noTX"; do
        for config in "0 1" "1 1" "1 10" "1 100" "2 1" "2 10" "2 100"; do
          read -r type thr <<< "$config"
          tag="$shape|${lateral:-TL/TX}|$type|$thr"
          jobs+=("$tag")
          valgrind --tool=callgrind --callgrind-out-file=/dev/null "$new" -q -s --seed "$seed" \
            --type "$type" --thr "$thr" $lateral -i "$in" > /dev/null \
            2> "$scratch/cg-${tag//[|\/ ]/_}.log" &
        done
      done
    done
    wait
    count() { grep -o 'Collected : [0-9]*' "$scratch/cg-${1//[|\/ ]/_}.log" | tr -dc 0-9; }
    for tag in "${jobs[@]}"; do
      IFS='|' read -r shape lateral type thr <<< "$tag"
      if [[ $type == 0 ]]; then
        base=$(count "$tag")
        printf '%-36s type 0: %s instructions\n' "$shape $tcs x $tcg $lateral" "$base"
        continue
      fi
      awk "BEGIN{printf \"  type %s thr %-4s %.2f x type 0\n\", $type, $thr, $(count "$tag") / $base}"
    done
    ;;
  typepairs)
    # Wall time on a shared machine drifts by a third within minutes, alike for every run close
    # in time: each type 1 or 2 run is timed right after a type 0 run of the same input, and the
    # ratios of the pairs are what is compared. New build only.
    read -r ps pg <<< "${PAIR_SIZE:-2000 300}"
    pairs=${REPEAT:-5}
    echo "== Types 1 and 2 against type 0 in wall time, $pairs pairs run back to back (new build)"
    for shape in balanced caterpillar; do
      flag=""
      [[ $shape == caterpillar ]] && flag=--caterpillar
      in=$(input "$ps" "$pg" $flag)
      echo "$shape $ps x $pg, TL/TX: ratio of the pairs, median (lowest to highest)"
      for type in 1 2; do
        for thr in 1 10 100; do
          ratios=() failed=""
          for ((k = 0; k < pairs; ++k)); do
            zero=$(REPEAT=1 run "$new" "$in")
            other=$(REPEAT=1 run "$new" "$in" --type "$type" --thr "$thr")
            # A failed run has no time to divide: the line says so instead.
            [[ $zero == FAILED || $other == FAILED ]] && { failed=FAILED; break; }
            ratios+=("$(ratio "$other" "$zero")")
          done
          printf '  %-18s %s x type 0\n' "type $type thr $thr" \
            "${failed:-$(printf '%s\n' "${ratios[@]}" | spread)}"
        done
      done
    done
    ;;
  callgrind)
    in=$(input 100 100)
    for binary in "$old" "$new"; do
      valgrind --tool=callgrind --callgrind-out-file="$scratch/cg" "$binary" -q -s --seed "$seed" \
        -i "$in" > /dev/null 2> "$scratch/cg.log"
      printf '%-8s %s\n' "$([[ $binary == "$old" ]] && echo old || echo new)" \
        "$(grep -o 'Collected : [0-9]*' "$scratch/cg.log" | tr -d ' ' | cut -d: -f2) instructions"
    done
    ;;
  *)
    echo "unknown goal $goal" >&2
    exit 1
    ;;
  esac
done
