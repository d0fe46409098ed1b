#!/usr/bin/env bash
# A large reconciliation: caterpillar gene and species trees of 3,000 leaves each, which the
# recursive passes follow 3,000 levels deep and whose tables hold 36 million cells. Run without TX
# events (the dummy nodes would quadruple the species tree) and in summary mode; release builds
# only, since it takes a minute or two even there.
#
# Usage: large_reconciliation.sh BINARY
set -uo pipefail
source "$(dirname "$0")/lib.sh"
robustInit "$@"

n=3000
{ caterpillar S "" $n; echo ";"; caterpillar S _1 $n; echo ";"; } >caterpillars.nwk
runCase caterpillars 1200 /dev/null -q --seed 1 -s --noTX -i caterpillars.nwk
expectCase caterpillars 0 '' $'\n\nTotal reconciliation cost: 0 (Duplications: 0, Transfers: 0, Losses: 0, TL events: 0, TX events: 0)\nTotal number of optimal solutions: 1\nTotal number of candidates for gene birth: 1\n'

robustDone
