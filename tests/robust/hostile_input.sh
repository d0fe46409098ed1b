#!/usr/bin/env bash
# Hostile inputs: binary garbage, NUL bytes, unterminated quotes and comments, huge labels and
# numbers, huge runs of whitespace, directories, FIFOs, missing and unreadable files, unusable
# output paths. Each must end with its exact message and status, in bounded time and memory, with
# nothing on standard output beyond the lines printed before the failure.
#
# Usage: hostile_input.sh BINARY [--sanitized]
set -uo pipefail
source "$(dirname "$0")/lib.sh"
robustInit "$@"

# The big inputs are written here, at test time. The sanitizer build reads a tenth of the
# whitespace, which exercises the same code at a tenth of the cost.
whitespaceBytes=100000000
[[ $sanitized == 1 ]] && whitespaceBytes=10000000
python3 - "$whitespaceBytes" <<'PY'
import sys
def write(name, data):
    with open(name, "wb") as f:
        f.write(data)
# A compressed file given by mistake: a gzip header, then bytes from a fixed formula.
write("gzip.bin", b"\x1f\x8b\x08\x00" + bytes((i * 193 + 7) % 256 for i in range(4096)))
# Garbage after a valid start, so the parser itself has to cope with it.
write("after-parenthesis.bin", b"(" + bytes((i * 97 + 31) % 256 for i in range(4096)))
write("nul-only.bin", b"\0" * 1000)
write("nul-in-label.nwk", b"((a,b),c);\n(a_1,\0b_1);\n")
write("unterminated-quote.nwk", b"((a,b),c);\n('a_1,b_1);\n")
write("unterminated-comment-before-gene.nwk", b"((a,b),c);\n[(a_1,b_1);\n")
write("unterminated-comment-in-species.nwk", b"((a,b)[,c);\n(a_1,b_1);\n")
label = b"x" * 10_000_000
write("label-10MB.nwk", b"((a,b)," + label + b");\n(a_1," + label + b"_1);\n")
write("label-10MB-not-covered.nwk", b"((a,b),c);\n(a_1," + label + b");\n")
write("number-10MB.nwk", b"((a:" + b"1" * 10_000_000 + b",b),c);\n(a_1,b_1);\n")
write("whitespace.nwk", b" " * int(sys.argv[1]))
write("trailing-garbage.nwk", b"((a,b),c);\n(a_1,b_1);\n\x01\x02\xff garbage")
write("small.nwk", b"((a,b),c);\n((a_1,b_1),c_1);\n(a_1,(b_1,c_1));\n")
PY
bigLabel=$(head -c 10000000 /dev/zero | tr '\0' x)
mkdir folder
mkfifo fifo

quiet=(-q --seed 1)
settings=$'Duplication cost: 2, Transfer cost: 3, Loss cost: 1, TL cost: 4, TX cost: 4\nRandom seed: 1\n'

# Name, time limit, standard input, arguments; then status, standard error, standard output.
runCase gzip 60 /dev/null "${quiet[@]}" -i gzip.bin
expectCase gzip 1 $'ERROR: problem in the tree expression line 1 column 2\n'

runCase after-parenthesis 60 /dev/null "${quiet[@]}" -i after-parenthesis.bin
expectCase after-parenthesis 1 $'ERROR: missing \')\' in input tree expression line 1 column 2\n'

runCase nul-only 60 /dev/null "${quiet[@]}" -i nul-only.bin
expectCase nul-only 1 $'ERROR: problem in the tree expression line 1 column 2\n'

runCase nul-in-label 60 /dev/null "${quiet[@]}" -i nul-in-label.nwk
expectCase nul-in-label 1 $'ERROR: missing \')\' in input tree expression line 2 column 6\n'

runCase unterminated-quote 60 /dev/null "${quiet[@]}" -i unterminated-quote.nwk
expectCase unterminated-quote 1 $'ERROR: unexpected end in the tree expression line 3 column 1\n'

runCase unterminated-comment-before-gene 60 /dev/null "${quiet[@]}" \
  -i unterminated-comment-before-gene.nwk
expectCase unterminated-comment-before-gene 1 \
  $'ERROR: missing input for gene trees line 2 column 12\n'

runCase unterminated-comment-in-species 60 /dev/null "${quiet[@]}" \
  -i unterminated-comment-in-species.nwk
expectCase unterminated-comment-in-species 1 \
  $'ERROR: unexpected end in the tree expression line 3 column 1\n'

# The lines printed before the failure are complete, and nothing follows them.
runCase trailing-garbage 60 /dev/null --seed 1 -i trailing-garbage.nwk
expectCase trailing-garbage 1 $'ERROR: problem in the tree expression line 3 column 2\n' \
  $'Input file: trailing-garbage.nwk\n'"$settings"$'input species tree of 8 taxa\nrooted input gene tree of 2 taxa\n'

# A 10 MB species name is legitimate: the run completes.
runCase label-10MB 60 /dev/null "${quiet[@]}" -s -i label-10MB.nwk
expectCase label-10MB 0 '' $'\n\nTotal reconciliation cost: 1 (Duplications: 0, Transfers: 0, Losses: 1, TL events: 0, TX events: 0)\nTotal number of optimal solutions: 1\nTotal number of candidates for gene birth: 1\n'

runCase label-10MB-not-covered 60 /dev/null "${quiet[@]}" -i label-10MB-not-covered.nwk
expectCase label-10MB-not-covered 1 "ERROR: species \"$bigLabel\" is not covered in the species tree"$'\n'

runCase number-10MB 60 /dev/null "${quiet[@]}" -i number-10MB.nwk
expectCase number-10MB 1 $'ERROR: cannot read numeric value at line 1 column 10000006\n'

runCase whitespace 120 /dev/null "${quiet[@]}" -i whitespace.nwk
expectCase whitespace 1 "ERROR: missing input for species tree line 1 column $whitespaceBytes"$'\n'

# A directory opens like a file on Linux; it must not read as empty input or as a read error.
runCase folder-as-input 60 /dev/null --seed 1 -i folder
expectCase folder-as-input 1 $'ERROR: input file folder is a directory\n' $'Input file: folder\n'

runCase folder-as-standard-input 60 folder --seed 1
expectCase folder-as-standard-input 1 $'ERROR: cannot read standard input\n' "$settings"

runCase missing-input 60 /dev/null "${quiet[@]}" -i missing.nwk
expectCase missing-input 1 $'ERROR: input file missing.nwk not found\n'

if [[ $(id -u) == 0 ]]; then
  skipCase unreadable-input "permissions do not stop root from reading"
else
  cp small.nwk locked.nwk && chmod 000 locked.nwk
  runCase unreadable-input 60 /dev/null "${quiet[@]}" -i locked.nwk
  expectCase unreadable-input 1 $'ERROR: input file locked.nwk not found\n'
fi

# Reading a process's own memory at offset 0 opens fine and then fails with an I/O error.
readError=$(head -c 1 /proc/self/mem 2>&1 >/dev/null)
if [[ $readError == *"Input/output error"* ]]; then
  runCase read-error 60 /dev/null "${quiet[@]}" -i /proc/self/mem
  expectCase read-error 1 $'ERROR: cannot read input file /proc/self/mem\n'
else
  skipCase read-error "/proc/self/mem does not fail with an I/O error here"
fi

runCase output-in-missing-folder 60 /dev/null "${quiet[@]}" -i small.nwk -o nofolder/out.txt
expectCase output-in-missing-folder 1 $'ERROR: Output file nofolder/out.txt not created\n'

runCase output-is-folder 60 /dev/null "${quiet[@]}" -i small.nwk -o folder
expectCase output-is-folder 1 $'ERROR: Output file folder not created\n'

# A FIFO is a legitimate input: it must read exactly like the file its writer copies. The writer
# gives up by itself should the program never open the FIFO.
runCase small-from-file 60 /dev/null "${quiet[@]}" -i small.nwk
expectCase small-from-file 0 '' "$(cat small-from-file.out)"$'\n'
(sleep 1 && timeout 30 sh -c 'cat small.nwk >fifo') &
writer=$!
runCase fifo 60 /dev/null "${quiet[@]}" -i fifo
wait "$writer"
expectCase fifo 0 '' "$(cat small-from-file.out)"$'\n'

robustDone
