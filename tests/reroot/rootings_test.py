#!/usr/bin/env python3
"""Checks --reroot against running the program on every rooting of small seeded unrooted trees.

Usage: rootings_test.py BINARY

For every tree and option set: the minimum cost, the number of optimal rootings, the number of
branches and the summed count of optimal solutions that --reroot reports must equal those found by
reconciling each rooting, written as a rooted Newick input, with the plain program; the rooted tree
it prints must be one of the optimal rootings, numbered as the plain program numbers it. Then, over
many seeds, the drawn rooting must follow the counts (chi-square test).
"""
import math
import random
import re
import subprocess
import sys

BIN = sys.argv[1]
OPTION_SETS = [[], ["--noTL", "--noTX"], ["-TL", "1", "-T", "2"], ["--type", "1", "--thr", "2"]]


def run(text, args, seed=1):
    result = subprocess.run([BIN, "-q", "--seed", str(seed)] + args, input=text, text=True,
                            capture_output=True)
    if result.returncode != 0:
        sys.exit("program failed on\n" + text + "\nwith " + " ".join(args) + "\n" + result.stderr)
    return result.stdout


def join(rng, subtrees):
    subtrees = list(subtrees)
    while len(subtrees) > 1:
        i, j = sorted(rng.sample(range(len(subtrees)), 2))
        b = subtrees.pop(j)
        a = subtrees.pop(i)
        subtrees.append([a, b])
    return subtrees[0]


def newick(t):
    return t if isinstance(t, str) else "(" + ",".join(newick(c) for c in t) + ")"


def adjacency(t):
    """Unrooted adjacency of a nested-list tree; the root node itself is dropped when binary."""
    adj = {}
    count = [0]

    def node(sub):
        if isinstance(sub, str):
            adj.setdefault(sub, [])
            return sub
        count[0] += 1
        name = "#" + str(count[0])
        adj.setdefault(name, [])
        for c in sub:
            k = node(c)
            adj[name].append(k)
            adj[k].append(name)
        return name

    root = node(t)
    if len(adj[root]) == 2:
        a, b = adj.pop(root)
        adj[a] = [b if x == root else x for x in adj[a]]
        adj[b] = [a if x == root else x for x in adj[b]]
    return adj


def side(adj, x, frm):
    if not x.startswith("#"):
        return x
    return "(" + ",".join(side(adj, y, x) for y in adj[x] if y != frm) + ")"


def rootings(adj):
    edges = sorted({tuple(sorted((u, v))) for u in adj for v in adj[u]})
    return ["(" + side(adj, u, v) + "," + side(adj, v, u) + ");" for u, v in edges]


def parse(text):
    """Nested lists from a Newick text with plain labels; inner labels are dropped."""
    pos = 0

    def node():
        nonlocal pos
        if text[pos] == "(":
            children = []
            pos += 1
            while True:
                children.append(node())
                if text[pos] == ",":
                    pos += 1
                    continue
                pos += 1  # ')'
                break
            m = re.match(r"[A-Za-z0-9_]*", text[pos:])
            pos += m.end()
            return children
        m = re.match(r"[A-Za-z0-9_]+", text[pos:])
        pos += m.end()
        return m.group(0)

    return node()


def canonical(t):
    return t if isinstance(t, str) else "(" + ",".join(sorted(canonical(c) for c in t)) + ")"


def reports(out):
    """Per gene tree: (cost, solutions, gene tree line, rooting line or None)."""
    found = []
    for block in out.split("------------ Reconciliation for Gene Tree")[1:]:
        gene = re.search(r"Gene Tree: \n(.*);\n", block).group(1)
        cost = int(re.search(r"The minimum reconciliation cost is: (-?\d+)", block).group(1))
        count = int(re.search(r"Total number of optimal solutions: (\d+)", block).group(1))
        m = re.search(r"Optimal rootings: (\d+) of (\d+), optimal solutions over them: (\d+)", block)
        found.append((cost, count, gene, tuple(map(int, m.groups())) if m else None))
    return found


def species_tree(rng, n):
    return newick(join(rng, ["S" + str(k) for k in range(n)])) + ";"


def gene_tree(rng, n_species, leaves):
    names = []
    for k in range(leaves):
        names.append("S" + str(rng.randrange(n_species)) + "_" + str(k))
    return join(rng, names)


def written_unrooted(rng, t):
    """The tree as an input: a basal trifurcation, or the rooted text tagged [&U] or [&R]."""
    a, b = t
    choice = rng.randrange(3)
    if choice == 0 and isinstance(b, list):
        return "[&U] (" + newick(a) + "," + newick(b[0]) + "," + newick(b[1]) + ");"
    return ("[&U] " if choice == 1 else "[&R] ") + newick(t) + ";"


def check_enumeration(rng, trials):
    checked = 0
    for trial in range(trials):
        n_species = rng.randint(2, 5)
        species = species_tree(rng, n_species)
        t = gene_tree(rng, n_species, rng.randint(2, 9))
        text = written_unrooted(rng, t)
        adj = adjacency(t)
        every = rootings(adj)
        for args in OPTION_SETS:
            plain = reports(run(species + "\n" + "\n".join(every) + "\n", args))
            best = min(r[0] for r in plain)
            optimal = [canonical(parse(every[k][:-1])) for k, r in enumerate(plain) if r[0] == best]
            total = sum(r[1] for r in plain if r[0] == best)
            got = reports(run(species + "\n" + text + "\n", ["--reroot"] + args, seed=trial + 1))[0]
            expect = (len(optimal), len(every), total)
            if got[0] != best or got[3] != expect:
                sys.exit("mismatch for %s %s with %s: got cost %d, %s; enumeration cost %d, %s"
                         % (species, text, args, got[0], got[3], best, expect))
            chosen = re.sub(r"\)m\d+", ")", got[2])
            if canonical(parse(chosen)) not in optimal:
                sys.exit("drawn rooting %s is not optimal for %s %s" % (chosen, species, text))
            # The rooted tree is the tree the plain program reads from that Newick, numbering too.
            again = reports(run(species + "\n" + chosen + ";\n", args))[0]
            if again[2] != got[2] or again[0] != got[0] or again[1] != got[1]:
                sys.exit("rooted tree %s differs from the plain run: %s vs %s" % (chosen, again, got))
            checked += 1
    return checked


def chi_square_p(statistic, df):
    """Upper tail of the chi-square distribution (regularised incomplete gamma, by series)."""
    a, x = df / 2.0, statistic / 2.0
    if x <= 0:
        return 1.0
    term = total = 1.0 / a
    k = 1
    while term > total * 1e-15:
        term *= x / (a + k)
        total += term
        k += 1
    lower = total * math.exp(-x + a * math.log(x) - math.lgamma(a))
    return max(0.0, 1.0 - lower)


def check_sampling(rng, seeds):
    """Finds a tree with optimal rootings of unequal counts and samples it over many seeds."""
    for _ in range(500):
        n_species = rng.randint(3, 5)
        species = species_tree(rng, n_species)
        t = gene_tree(rng, n_species, rng.randint(4, 7))
        every = rootings(adjacency(t))
        plain = reports(run(species + "\n" + "\n".join(every) + "\n", []))
        best = min(r[0] for r in plain)
        counts = {}
        for k, r in enumerate(plain):
            if r[0] == best:
                counts[canonical(parse(every[k][:-1]))] = r[1]
        if len(counts) >= 3 and len(set(counts.values())) >= 2:
            break
    else:
        sys.exit("no tree with unequal optimal rootings found")
    text = species + "\n[&U] " + newick(t) + ";\n"
    hits = {key: 0 for key in counts}
    for seed in range(1, seeds + 1):
        got = reports(run(text, ["--reroot"], seed=seed))[0]
        hits[canonical(parse(re.sub(r"\)m\d+", ")", got[2])))] += 1
    total = sum(counts.values())
    statistic = sum((hits[k] - seeds * c / total) ** 2 / (seeds * c / total)
                    for k, c in counts.items())
    p = chi_square_p(statistic, len(counts) - 1)
    print("sampling: %d rootings with counts %s, hits %s, chi-square %.2f, p = %.3f"
          % (len(counts), sorted(counts.values()), [hits[k] for k in sorted(counts, key=counts.get)],
             statistic, p))
    if p < 0.001:
        sys.exit("the drawn rootings do not follow their counts")


def main():
    rng = random.Random(20261222)
    print("enumeration: %d trees and option sets agree" % check_enumeration(rng, 60))
    check_sampling(rng, 600)


if __name__ == "__main__":
    main()
