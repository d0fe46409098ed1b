#!/usr/bin/env bash
# Deep trees: the reader, the writers, the engine and the report all recurse along the tree, so
# 100,000 levels of nesting must work (the program runs on a thread with a very large stack) and
# malformed nesting that deep must end in the usual message.
#
# Usage: deep_trees.sh BINARY [--sanitized]
set -uo pipefail
source "$(dirname "$0")/lib.sh"
robustInit "$@"

n=100000
quiet=(-q --seed 1)

# A caterpillar gene tree of n leaves, all of species A: every inner node is a duplication on A,
# so the whole report is known in advance.
{ echo "(A,B);"; caterpillar A_ "" $n; echo ";"; } >gene-caterpillar.nwk
python3 - $n >gene-caterpillar.expected <<'PY'
import sys
n = int(sys.argv[1])
out = ["\n\n ------------ Reconciliation for Gene Tree 1 (rooted) -------------\n",
       "Species Tree: \n(A,B)n1;\n\nGene Tree: \n"]
# Inner node mK joins the first n - K + 1 leaves; m1 is the root.
tree = "(" * (n - 1) + "A_0" + "".join(",A_%d)m%d" % (i, n - i) for i in range(1, n))
out.append(tree + ";\n\nReconciliation:\nA_0: Leaf Node\n")
for i in range(1, n):
    out.append("A_%d: Leaf Node\nm%d = LCA[A_0, A_%d]: Duplication, Mapping --> A\n" % (i, n - i, i))
out.append("\nThe minimum reconciliation cost is: %d (Duplications: %d, Transfers: 0, Losses: 0, "
           "TL events: 0, TX events: 0)\n" % (2 * (n - 1), n - 1))
out.append("Total number of optimal solutions: 1\nTotal number of candidates for gene birth: 1\n")
sys.stdout.write("".join(out))
PY
runCase gene-caterpillar 300 /dev/null "${quiet[@]}" -i gene-caterpillar.nwk
expectCase gene-caterpillar 0 '' "$(cat gene-caterpillar.expected)"$'\n'

# The same through the summary, which walks the sampled reconciliation without writing it.
runCase gene-caterpillar-summary 300 /dev/null "${quiet[@]}" -s -i gene-caterpillar.nwk
expectCase gene-caterpillar-summary 0 '' $'\n\n'"Total reconciliation cost: $((2 * (n - 1))) (Duplications: $((n - 1))"$', Transfers: 0, Losses: 0, TL events: 0, TX events: 0)\nTotal number of optimal solutions: 1\nTotal number of candidates for gene birth: 1\n'

# A caterpillar species tree of n leaves, extended with the additional nodes and dummy leaves,
# numbered and prepared, against a small gene tree.
{ caterpillar S "" $n; echo ";"; echo "(S5_1,S77_1);"; } >species-caterpillar.nwk
runCase species-caterpillar 300 /dev/null "${quiet[@]}" -s -i species-caterpillar.nwk
expectCase species-caterpillar 0 '' $'\n\nTotal reconciliation cost: 3 (Duplications: 0, Transfers: 1, Losses: 0, TL events: 0, TX events: 0)\nTotal number of optimal solutions: 2\nTotal number of candidates for gene birth: 2\n'

# Nesting without branching, and nesting that never closes.
python3 - $n <<'PY'
import sys
n = int(sys.argv[1])
open("nested-species.nwk", "w").write("(" * n + "a" + ")" * n + ";\n(a_1,a_2);\n")
open("nested-gene.nwk", "w").write("(a,b);\n" + "(" * n + "a_1,b_1" + ")" * n + ";\n")
open("unclosed.nwk", "w").write("(" * n)
open("one-missing.nwk", "w").write("(a,b);\n" + "(" * n + "a_1,b_1" + ")" * (n - 1) + ";\n")
PY
runCase nested-species 300 /dev/null "${quiet[@]}" -i nested-species.nwk
expectCase nested-species 1 $'ERROR: species tree has a node with a single child\n'

runCase nested-gene 300 /dev/null "${quiet[@]}" -i nested-gene.nwk
expectCase nested-gene 1 $'ERROR: gene tree 1 has a node with a single child\n'

runCase unclosed 300 /dev/null "${quiet[@]}" -i unclosed.nwk
expectCase unclosed 1 "ERROR: unexpected end in the tree expression line 1 column $((n + 1))"$'\n'

runCase one-missing 300 /dev/null "${quiet[@]}" -i one-missing.nwk
expectCase one-missing 1 "ERROR: missing ')' in input tree expression line 2 column $((2 * n + 7))"$'\n'

robustDone
