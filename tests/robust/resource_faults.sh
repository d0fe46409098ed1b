#!/usr/bin/env bash
# Resource faults: tables or trees that do not fit in the memory allowed, and outputs that cannot
# be written. Each ends with one ERROR line and status 1, never with an abort or a success.
#
# Usage: resource_faults.sh BINARY [--sanitized]
set -uo pipefail
source "$(dirname "$0")/lib.sh"
robustInit "$@"

quiet=(-q --seed 1)
settings=$'Duplication cost: 2, Transfer cost: 3, Loss cost: 1, TL cost: 4, TX cost: 4\nRandom seed: 1\n'
printf '((a,b),c);\n((a_1,b_1),c_1);\n' >small.nwk

# Balanced trees of 4,096 leaves: reading takes a few megabytes, the tables several gigabytes.
{ balanced S "" 4096; echo ";"; balanced S _1 4096; echo ";"; } >wide.nwk
# A gene tree of a million leaves: reading alone takes more than half a gigabyte.
{ echo "(A,B);"; balanced A_ "" 1000000; echo ";"; } >huge-gene.nwk

if [[ $sanitized == 1 ]]; then
  skipCase tables-too-large "the sanitizers cannot run under an address-space limit"
  skipCase tables-too-large-progress "the sanitizers cannot run under an address-space limit"
  skipCase trees-too-large "the sanitizers cannot run under an address-space limit"
else
  memoryLimit=$((1024 * 1024))
  runCase tables-too-large 120 /dev/null "${quiet[@]}" -s -i wide.nwk
  expectCase tables-too-large 1 $'ERROR: not enough memory to reconcile the gene trees\n'

  # The progress lines up to the failure, and no time line after it.
  runCase tables-too-large-progress 120 /dev/null --seed 1 -i wide.nwk
  expectCase tables-too-large-progress 1 $'ERROR: not enough memory to reconcile the gene trees\n' \
    $'Input file: wide.nwk\n'"$settings"$'input species tree of 12287 taxa\nrooted input gene tree of 4096 taxa\n1 input gene trees total\nComputing...\n'

  # With threads: small gene trees around the one too large, which fails on a worker first.
  { balanced S "" 4096; echo ";"; echo "(S1_1,S2_1);"; balanced S _1 4096; echo ";"
    echo "(S3_1,S4_1);"; } >wide-among-small.nwk
  runCase tables-too-large-threads 120 /dev/null "${quiet[@]}" -s --threads 4 -i wide-among-small.nwk
  expectCase tables-too-large-threads 1 $'ERROR: not enough memory to reconcile the gene trees\n'

  memoryLimit=$((400 * 1024))
  runCase trees-too-large 120 /dev/null "${quiet[@]}" --noTX -s -i huge-gene.nwk
  expectCase trees-too-large 1 $'ERROR: not enough memory to read the trees\n'
  memoryLimit=$((8 * 1024 * 1024))
fi

# A full disk, for the output file and for standard output.
runCase output-file-full 60 /dev/null "${quiet[@]}" -i small.nwk -o /dev/full
expectCase output-file-full 1 $'ERROR: cannot write output file /dev/full\n'

# Every file output other tools read fails the same way, in summary mode too.
for option in --recphyloxml --nhx --events --branches --transfers; do
  runCase "full${option}" 60 /dev/null "${quiet[@]}" -i small.nwk -o out.txt "$option" /dev/full
  expectCase "full${option}" 1 $'ERROR: cannot write output file /dev/full\n'
  runCase "full-summary${option}" 60 /dev/null "${quiet[@]}" -s -i small.nwk -o out.txt "$option" /dev/full
  expectCase "full-summary${option}" 1 $'ERROR: cannot write output file /dev/full\n'
done

caseStdout=/dev/full runCase stdout-full-quiet 60 /dev/null "${quiet[@]}" -i small.nwk
expectCase stdout-full-quiet 1 $'ERROR: cannot write to standard output\n'

caseStdout=/dev/full runCase stdout-full 60 /dev/null --seed 1 -i small.nwk
expectCase stdout-full 1 $'ERROR: cannot write to standard output\n'

# The reconciliation reaches its file, but the progress lines are lost: still a failure.
caseStdout=/dev/full runCase stdout-full-output-file 60 /dev/null --seed 1 -i small.nwk -o out.txt
expectCase stdout-full-output-file 1 $'ERROR: cannot write to standard output\n'

caseStdout=/dev/full runCase stdout-full-help 60 /dev/null -q -h
expectCase stdout-full-help 1 $'ERROR: cannot write to standard output\n'

caseStdout=/dev/full runCase stdout-full-version 60 /dev/null -q -v
expectCase stdout-full-version 1 $'ERROR: cannot write to standard output\n'

robustDone
