#!/usr/bin/env python3
"""Runs the real program with --threads 1 and with other thread counts and compares everything it
writes byte for byte: exit status, standard output (the time line masked), standard error, the -o
file and every file output. Inputs: a seeded grid of generated inputs over option sets (transfer
cost types 0/1/2, TL/TX on and off, full report and -s), the excerpts given with --input, and a run
whose third gene tree fails. A progress case runs standard error on a pseudo-terminal.

Usage: check_threads.py BINARY [--grid N] [--threads LIST] [--input FILE ...]
Exits with status 1 and a message naming the seed, options and input on the first difference.
"""
import argparse
import os
import pty
import random
import re
import select
import subprocess
import shutil
import sys
import tempfile

FILES = ["--recphyloxml", "r.xml", "--nhx", "t.nhx", "--events", "e.tsv", "--branches", "b.tsv",
         "--transfers", "x.tsv", "--svg", "pictures"]
PICTURES = "pictures"
OPTION_SETS = [
    [],
    ["--noTX"],
    ["--noTL", "--noTX"],
    ["--type", "1", "--thr", "2"],
    ["--type", "2", "--thr", "1", "--add", "1"],
    ["--type", "2", "--thr", "2", "--noTX"],
    ["-D", "1", "-T", "1", "-L", "1", "-TL", "1", "-TX", "1"],
    ["-T=0", "-TL=1", "-TX=0"],
    ["--reroot"],
]


class Failure(Exception):
    pass


def mask_time(text):
    return re.sub(rb"time: [0-9.e+-]+s", b"time: Xs", text)


def run_all(binary, args, directory, stdin=None):
    """Status, standard output, standard error and the written files of one run."""
    shutil.rmtree(os.path.join(directory, PICTURES), ignore_errors=True)
    for name in ["out.txt"] + FILES[1::2]:
        path = os.path.join(directory, name)
        if os.path.isfile(path):
            os.remove(path)
    p = subprocess.run([binary] + args, cwd=directory, capture_output=True, input=stdin)
    files = {}
    names = ["out.txt"] + FILES[1::2]
    folder = os.path.join(directory, PICTURES)
    if os.path.isdir(folder):
        names += [os.path.join(PICTURES, n) for n in sorted(os.listdir(folder))]
    for name in names:
        path = os.path.join(directory, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    return p.returncode, mask_time(p.stdout), p.stderr, files


def compare(binary, text, options, seed, threads, origin, to_stdout=True):
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "in.nwk"), "w") as f:
            f.write(text)
        # The report once to a file with every other output, once to standard output.
        for extra in (["-o", "out.txt"] + FILES, [])[: 2 if to_stdout else 1]:
            args = ["-i", "in.nwk", "--seed", str(seed)] + options + extra
            expected = run_all(binary, args, d)
            for n in threads:
                got = run_all(binary, args + ["--threads", str(n)], d)
                for part, name in enumerate(["exit status", "standard output", "standard error",
                                             "files"]):
                    if got[part] != expected[part]:
                        what = name
                        if part == 3:
                            what = "file " + next(k for k in set(got[3]) | set(expected[3])
                                                  if got[3].get(k) != expected[3].get(k))
                        raise Failure("%s differs with --threads %d (seed %d, options %s, %s)\n%s"
                                      % (what, n, seed, " ".join(options + extra), origin,
                                         text[:3000]))
        return expected


def join(rng, parts, polytomies=True):
    parts = list(parts)
    while len(parts) > 1:
        k = 2
        if polytomies and len(parts) >= 3 and rng.random() < 0.15:
            k = rng.randint(3, min(4, len(parts)))
        picked = sorted(rng.sample(range(len(parts)), k), reverse=True)
        taken = [parts.pop(i) for i in picked]
        parts.append("(" + ",".join(taken) + ")")
    return parts[0]


def generated(seed, polytomies=True, trees=(2, 25)):
    """A species tree and many gene trees of mixed sizes; some over two species only, whose
    counts of optimal reconciliations go past 64 bits; some with multifurcations, which the reader
    resolves with the process generator."""
    rng = random.Random(seed)
    n = rng.randint(2, 12)
    species = ["S" + str(k + 1) for k in range(n)]
    text = join(rng, species, polytomies) + ";\n"
    for _ in range(rng.randint(*trees)):
        size = rng.randint(2, rng.choice([6, 12, 40]))
        pool = species[:2] if rng.random() < 0.2 else species
        labels = [rng.choice(pool) + "_" + str(k + 1) for k in range(size)]
        text += join(rng, labels, polytomies) + ";\n"
    return text


def failing_input():
    """With costs of 100000 only the third gene tree is large enough to overflow them."""
    big = "a_0"
    for k in range(1, 40):
        big = "(%s,b_%d)" % (big, k)
    return "((a,b),(c,d));\n(a_1,b_1);\n((a_1,c_1),d_1);\n%s;\n(c_1,d_1);\n(a_1,(b_1,c_1));\n" % big


def check_failure(binary, threads):
    costs = ["-D", "100000", "-T", "100000", "-L", "100000", "-TL", "100000", "-TX", "100000"]
    for mode in ([], ["-s"]):
        expected = compare(binary, failing_input(), costs + mode, 4, threads, "failing third tree")
        if expected[0] != 1 or b"ERROR: the costs of gene tree 3 could overflow" not in expected[2]:
            raise Failure("the failing case did not fail as expected: %r" % (expected[:3],))


def check_progress(binary, text):
    """On a terminal the progress line is drawn and erased; the outputs stay the same."""
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "in.nwk"), "w") as f:
            f.write(text)
        args = [binary, "-i", "in.nwk", "--seed", "3", "-s", "-o", "out.txt", "--threads", "3"]
        plain = subprocess.run(args, cwd=d, capture_output=True)
        with open(os.path.join(d, "out.txt"), "rb") as f:
            plain_out = f.read()
        master, slave = pty.openpty()
        p = subprocess.Popen(args, cwd=d, stdout=subprocess.PIPE, stderr=slave)
        os.close(slave)
        terminal = b""
        while True:
            ready, _, _ = select.select([master], [], [], 60)
            if not ready:
                break
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            terminal += chunk
        stdout = p.stdout.read()
        p.wait()
        os.close(master)
        with open(os.path.join(d, "out.txt"), "rb") as f:
            tty_out = f.read()
        if p.returncode != 0 or mask_time(stdout) != mask_time(plain.stdout) or tty_out != plain_out:
            raise Failure("a terminal on standard error changed the outputs")
        # Apart from the progress line the terminal shows what a pipe gets (the terminal ends its
        # lines with a carriage return).
        rest = re.sub(rb"\r\x1b\[K(Reconciled [^\r]*)?", b"", terminal).replace(b"\r\n", b"\n")
        if rest != plain.stderr:
            raise Failure("standard error on a terminal differs beyond the progress line: %r"
                          % rest[:300])
        if not re.search(rb"\r\x1b\[KReconciled [0-9]+ of [0-9]+ gene trees, [0-9]+:[0-9][0-9]"
                         rb" elapsed", terminal):
            raise Failure("no progress line on the terminal: %r" % terminal[:300])
        if not terminal.endswith(b"\r\x1b[K"):
            raise Failure("the progress line was not erased: %r" % terminal[-200:])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--grid", type=int, default=4)
    ap.add_argument("--threads", default="2,3,8,0")
    ap.add_argument("--input", action="append", default=[])
    ap.add_argument("--no-type-2", action="store_true",
                    help="leave out the distance-dependent transfer costs (slow on large inputs)")
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    threads = [int(t) for t in args.threads.split(",")]
    try:
        if args.input:
            sets = [[], ["--noTX", "-s"], ["--noTL", "--noTX"]]
            if not args.no_type_2:
                sets.append(["--type", "2", "--thr", "2", "-s"])
            for path in args.input:
                text = open(path).read()
                for options in sets:
                    compare(binary, text, options, 7, threads, path, to_stdout=False)
        else:
            for k, options in enumerate(OPTION_SETS):
                for seed in range(1, args.grid + 1):
                    for mode in ([], ["-s"]):
                        compare(binary, generated(100 * k + seed), options + mode, seed, threads,
                                "generated")
            check_failure(binary, threads)
            check_progress(binary, generated(7, polytomies=False, trees=(300, 300)))
    except Failure as e:
        print("FAIL " + str(e))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
