#!/usr/bin/env python3
"""Runs the program over a seeded grid of generated inputs and option sets and checks that every
printed reconciliation adds up (check_report.py beside this file), and that a summary run gives the
totals of the full run with the same seed: both draw the same reconciliations.

Usage: report_grid.py BINARY [--seeds-per-set K] [--jobs J] [--case SEED OPTIONS]

Every option set of the grid runs on K inputs (default 3); the input of a case is generated from
its seed, which is also the program's seed, so a case is repeated with --case SEED "OPTIONS".
A failing case prints its seed, options, input and the program command, and keeps its files.
"""
import argparse
import concurrent.futures
import itertools
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "check_report.py")

# TL and TX events on, TX off (TL alone), both off; TX without TL is refused by the program.
EVENTS = ["", "--noTX", "--noTX --noTL"]
# Default costs, zero costs, negative costs; a loss cost of 0 is refused by the program. Negative
# TL/TX costs make long lateral chains.
COSTS = [
    "",
    "-D=0 -T=0 -TL=0 -TX=0",
    "-T=-1",
    "-D=-1 -TL=0 -TX=1",
    "-L=-1",
    "-D 1 -T 5 -L 3 -TL 2 -TX 7",
    "-TL=-1 -TX=-2",
]
# Distance-dependent transfer extras: the default threshold (10) and extra (half the transfer
# cost), thresholds well inside the distances generated, negative thresholds and extras (accepted).
TRANSFER = [
    "",
    "--type 1",
    "--type 1 --thr 1",
    "--type 1 --thr 3 --add 4",
    "--type 1 --thr=-1 --add=-2",
    "--type 2",
    "--type 2 --thr 1",
    "--type 2 --thr 2 --add 5",
    "--type 2 --thr 3 --add=-1",
    "--type 2 --thr=-2",
]


def option_sets():
    for events, costs, transfer in itertools.product(EVENTS, COSTS, TRANSFER):
        yield " ".join(part for part in (costs, transfer, events) if part)


# --- inputs ---------------------------------------------------------------------------------------

def join(rng, subtrees, label=None, wide=0.0, lengths=0.0):
    """Joins random subtrees (sometimes three at once) until one tree is left."""
    subtrees = list(subtrees)
    while len(subtrees) > 1:
        k = 3 if len(subtrees) >= 3 and rng.random() < wide else 2
        picked = sorted(rng.sample(range(len(subtrees)), k), reverse=True)
        parts = [subtrees.pop(i) for i in picked]
        name = label() if label else ""
        if rng.random() < lengths:
            name += ":0.5"
        subtrees.append("(" + ",".join(parts) + ")" + name)
    return subtrees[0]


def ladder(rng, subtrees):
    """A caterpillar, the deepest shape: long transfer distances in a species tree."""
    subtrees = list(subtrees)
    rng.shuffle(subtrees)
    tree = subtrees[0]
    for s in subtrees[1:]:
        tree = "(" + tree + "," + s + ")"
    return tree


def make_input(seed):
    """One species tree and a few gene trees; some have nodes of three children, which the
    program resolves at random."""
    rng = random.Random(seed)
    n = rng.randint(2, 12)
    species = ["S" + str(k + 1) for k in range(n)]
    counter = itertools.count(1)

    def internal_label():
        return "X" + str(next(counter)) if rng.random() < 0.3 else ""

    if rng.random() < 0.25:
        species_text = ladder(rng, species)
    else:
        species_text = join(rng, species, internal_label, 0.3 if rng.random() < 0.2 else 0.0, 0.2)
    trees = [species_text + ";"]
    wide = 0.3 if rng.random() < 0.25 else 0.0
    for _ in range(rng.randint(3, 6)):
        size = rng.randint(2, min(30, 3 * n))
        copies = rng.choice([0.0, 0.2, 0.5])
        labels = []
        while len(labels) < size:
            name = rng.choice(species)
            labels.append(name)
            while rng.random() < copies and len(labels) < size:
                labels.append(name)
        leaves = [name + "_" + str(k + 1) for k, name in enumerate(labels)]
        if rng.random() < 0.2:
            trees.append(ladder(rng, leaves) + ";")
        else:
            trees.append(join(rng, leaves, wide=wide) + ";")
    return "\n".join(trees) + "\n"


# --- runs -----------------------------------------------------------------------------------------

COST_LINE = re.compile(r"^The minimum reconciliation cost is: (-?\d+) \(Duplications: (\d+), "
                       r"Transfers: (\d+), Losses: (-?\d+), TL events: (\d+), TX events: (\d+)\)$")
TOTAL_LINE = re.compile(r"^Total reconciliation cost: (-?\d+) \(Duplications: (\d+), "
                        r"Transfers: (\d+), Losses: (-?\d+), TL events: (\d+), TX events: (\d+)\)$")


class CaseFailure(Exception):
    pass


def run(command, timeout):
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout, universal_newlines=True)
    except subprocess.TimeoutExpired:
        raise CaseFailure("no result after %d s: %s" % (timeout, shlex.join(command)))
    return done


def program(binary, seed, options, input_path, summary, timeout):
    command = [binary, "-q", "--seed", str(seed), "-i", input_path] + shlex.split(options)
    if summary:
        command.append("-s")
    done = run(command, timeout)
    # Warnings about resolved multifurcations are the only expected diagnostics.
    noise = [l for l in done.stderr.splitlines() if not l.startswith("WARNING: multifurcation")]
    if done.returncode != 0 or noise:
        raise CaseFailure("%s ended with status %d:\n%s" %
                          (shlex.join(command), done.returncode, done.stderr))
    return done.stdout


def check_case(binary, seed, options, work, timeout):
    """Returns the number of reconciliations checked; raises CaseFailure with the details."""
    input_path = os.path.join(work, "input.nwk")
    report_path = os.path.join(work, "report.txt")
    report = program(binary, seed, options, input_path, False, timeout)
    with open(report_path, "w") as f:
        f.write(report)
    done = run([sys.executable, CHECKER, input_path, report_path] + shlex.split(options), timeout)
    if done.returncode != 0:
        raise CaseFailure("check_report.py: " + (done.stdout + done.stderr).strip())
    checked = int(re.match(r"ok: (\d+) ", done.stdout).group(1))

    lines = report.split("\n")
    sums = [0] * 6
    for line in lines:
        m = COST_LINE.match(line)
        if m:
            sums = [a + int(b) for a, b in zip(sums, m.groups())]
    last_two = [l for l in lines if l.startswith(("Total number of optimal solutions: ",
                                                  "Total number of candidates for gene birth: "))][-2:]
    summary = program(binary, seed, options, input_path, True, timeout)
    with open(os.path.join(work, "summary.txt"), "w") as f:
        f.write(summary)
    got = [l for l in summary.split("\n") if l]
    m = TOTAL_LINE.match(got[0]) if got else None
    if not m or len(got) != 3:
        raise CaseFailure("summary run: unexpected output:\n" + summary)
    if [int(x) for x in m.groups()] != sums:
        raise CaseFailure("summary run: %s\n  but the full run's cost lines sum to cost %d "
                          "(Duplications: %d, Transfers: %d, Losses: %d, TL events: %d, "
                          "TX events: %d)" % (got[0], *sums))
    if got[1:] != last_two:
        raise CaseFailure("summary run: last two lines %s differ from the last gene tree's %s" %
                          (got[1:], last_two))
    return checked


def one_case(binary, seed, options, scratch, timeout):
    work = os.path.join(scratch, "seed%d_%s" % (seed, re.sub(r"[^A-Za-z0-9]+", "_", options)))
    os.makedirs(work, exist_ok=True)
    text = make_input(seed)
    with open(os.path.join(work, "input.nwk"), "w") as f:
        f.write(text)
    try:
        checked = check_case(binary, seed, options, work, timeout)
    except Exception as e:  # anything unexpected still names its case
        return None, ("FAILED: seed %d, options '%s', input %s/input.nwk:\n%s\n%s\n"
                      "  run: %s -q --seed %d -i %s/input.nwk %s\n"
                      "  repeat: %s %s %s --case %d '%s'" %
                      (seed, options, work, text.rstrip(), e, binary, seed, work, options,
                       sys.executable, os.path.abspath(__file__), binary, seed, options))
    shutil.rmtree(work)
    return checked, None


# --- the check itself is checked --------------------------------------------------------------

def tamper(report, species_leaf):
    """Reports with one fault each, every one of which the check must catch."""
    lines = report.split("\n")

    def changed(pattern, replace):
        for k, line in enumerate(lines):
            new = re.sub(pattern, replace, line, count=1)
            if new != line:
                return "\n".join(lines[:k] + [new] + lines[k + 1:])
        return None

    def without_first(pattern):
        k = next(i for i, line in enumerate(lines) if re.search(pattern, line))
        return "\n".join(lines[:k] + lines[k + 1:])

    def swapped(a, b):
        """The first line naming both a and b, with the two exchanged."""
        k = next(i for i, line in enumerate(lines) if a in line and b in line)
        new = re.sub(re.escape(a) + "|" + re.escape(b), lambda m: b if m.group(0) == a else a,
                     lines[k])
        return "\n".join(lines[:k] + [new] + lines[k + 1:])

    def bump(m):
        return m.group(1) + str(int(m.group(2)) + 1)

    faults = {
        "cost off by one": changed(r"^(The minimum reconciliation cost is: )(-?\d+)", bump),
        "one duplication more": changed(r"^(The minimum .*Duplications: )(\d+)", bump),
        "one loss more": changed(r"^(The minimum .*Losses: )(-?\d+)", bump),
        "speciation on a leaf": changed(r"(Speciation, Mapping --> )\S+$",
                                        r"\g<1>" + species_leaf),
        "a leaf line missing": without_first(r": Leaf Node$"),
        "a transfer line missing": without_first(r": Transfer, "),
        "species tree printed with two leaves exchanged": swapped("S1", "S2"),
        "gene tree printed with two leaves exchanged": swapped("S1_1", "S1_2"),
        "resolution that splits an input node": swapped("S1_3", "S4_3"),
    }
    return faults


def self_test(binary, scratch, timeout):
    """The check must reject faulty reports; else a passing grid would prove nothing."""
    work = os.path.join(scratch, "self_test")
    os.makedirs(work)
    input_path = os.path.join(work, "input.nwk")
    with open(input_path, "w") as f:
        f.write("((S1,S2),(S3,(S4,S5)));\n((S1_1,S1_2),((S2_1,S3_1),(S4_1,S5_1)));\n"
                "((S1_3,S2_3,S3_3),S4_3);\n")
    report = program(binary, 1, "", input_path, False, timeout)
    problems = []
    for name, faulty in tamper(report, "S1").items():
        if faulty is None:
            problems.append("self test: could not make the fault '%s' in:\n%s" % (name, report))
            continue
        path = os.path.join(work, "faulty.txt")
        with open(path, "w") as f:
            f.write(faulty)
        done = run([sys.executable, CHECKER, input_path, path], timeout)
        if done.returncode != 1 or not done.stdout.startswith("INCONSISTENT: "):
            problems.append("self test: check_report.py accepted a report with the fault '%s' "
                            "(status %d, %s)" % (name, done.returncode, done.stdout.strip()))
    shutil.rmtree(work)
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("binary")
    ap.add_argument("--seeds-per-set", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument("--timeout", type=int, default=300, help="seconds per program run")
    ap.add_argument("--case", nargs=2, metavar=("SEED", "OPTIONS"))
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)

    sets = list(option_sets())
    if args.case:
        cases = [(int(args.case[0]), args.case[1])]
    else:
        # Every case has its own seed, so its own input.
        cases = [(1 + i * args.seeds_per_set + j, options)
                 for i, options in enumerate(sets) for j in range(args.seeds_per_set)]

    scratch = tempfile.mkdtemp(prefix="report_grid.")
    failures = self_test(binary, scratch, args.timeout)
    checked = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(one_case, binary, seed, options, scratch, args.timeout)
                   for seed, options in cases]
        for future in futures:
            count, failure = future.result()
            if failure:
                failures.append(failure)
            else:
                checked += count
    for failure in failures:
        print(failure)
    if failures:
        print("%d failures over %d cases; the files of the failing cases are kept in %s" %
              (len(failures), len(cases), scratch))
        return 1
    shutil.rmtree(scratch)
    print("ok: %d cases (%d option sets), %d reconciliations checked, summaries consistent" %
          (len(cases), len({o for _, o in cases}), checked))
    return 0


if __name__ == "__main__":
    sys.exit(main())
