#!/usr/bin/env python3
"""Checks that every printed reconciliation adds up: re-derives each gene node's placement, its
events and its losses from the report lines alone, and compares the resulting cost, loss count and
event counts with the cost line.

Usage: check_report.py INPUT REPORT [--noTX] [--noTL] [-D d] [-T t] [-L l] [-TL tl] [-TX tx]
                       [--type k] [--thr h] [--add a]
REPORT is the reconciliation output of a full (non-summary) run on INPUT, with the same options.
Exits with status 1 and a message on the first inconsistency. Trees with nodes of more than two
children are checked on the binary trees the report prints, which must resolve them (the program
does so at random).
"""
import argparse
import re
import sys


class Node:
    def __init__(self, name=""):
        self.name, self.children, self.parent = name, [], None
        self.additional = self.dummy = False
        self.depth = 0


def parse_newick(text):
    """Nodes in document order (preorder), root first."""
    pos, records = 0, []

    def node(parent):
        nonlocal pos
        n = Node()
        n.parent = parent
        records.append(n)
        if text[pos] == "(":
            while True:
                pos += 1
                n.children.append(node(n))
                if text[pos] == ")":
                    pos += 1
                    break
        m = re.match(r"[A-Za-z0-9_]*", text[pos:])
        n.name = m.group(0)
        pos += len(n.name)
        if pos < len(text) and text[pos] == ":":
            m = re.match(r":[0-9.+-]*", text[pos:])
            pos += len(m.group(0))
        return n

    node(None)
    return records


def newick(n, key):
    if not n.children:
        return key(n)
    return "(" + ",".join(newick(c, key) for c in n.children) + ")" + key(n)


def species_tree(text, printed_text, no_tx):
    """The species nodes by name, all nodes and the root, checked against the printed tree.

    Unlabelled nodes are numbered n1, n2, ... in document order; the nodes that resolve a
    multifurcation come after all of them. The additional node and the dummy leaf of the node of
    that order k (from 0) are e(k+1) and e(N+k+1), for N nodes."""
    parsed = parse_newick(text)
    counter = 1
    for n in parsed:
        if not n.name:
            n.name = "n" + str(counter)
            counter += 1
    if all(len(n.children) <= 2 for n in parsed):
        expected = newick(parsed[0], lambda n: n.name)
        if printed_text != expected:
            fail("printed species tree %s; expected %s" % (printed_text, expected))
    else:
        printed = parse_newick(printed_text)
        if any(len(n.children) > 2 for n in printed):
            fail("printed species tree is not binary: " + printed_text)
        if sorted(n.name for n in printed if not n.children) != sorted(
                n.name for n in parsed if not n.children):
            fail("printed species tree %s has other leaves than %s" % (printed_text, text))
        below = clusters_of(printed)
        at = {c: n for n, c in below.items()}
        for n, c in clusters_of(parsed).items():
            if c not in at or at[c].name != n.name:
                fail("printed species tree %s does not resolve %s" % (printed_text, text))
        kept = {at[c] for c in clusters_of(parsed).values()}
        added = [n for n in printed if n not in kept]
        numbers = sorted(int(n.name[1:]) if re.match(r"n\d+$", n.name) else 0 for n in added)
        if numbers != list(range(counter, counter + len(added))):
            fail("printed species tree %s names its added nodes badly" % printed_text)
        # The input's nodes as resolved, then the added ones.
        parsed = [at[c] for c in clusters_of(parsed).values()] + sorted(
            added, key=lambda n: int(n.name[1:]))
    nodes = list(parsed)
    if not no_tx:
        k = len(parsed)
        adds = [Node("e" + str(j + 1)) for j in range(k)]
        dums = [Node("e" + str(k + j + 1)) for j in range(k)]
        for v, a, d in zip(parsed, adds, dums):
            a.additional, d.dummy = True, True
            p = v.parent
            if p is not None:
                p.children[p.children.index(v)] = a
            a.parent, v.parent, d.parent = p, a, a
            a.children = [v, d]
        nodes += adds + dums
    root = [n for n in nodes if n.parent is None][0]

    def depths(n, d):
        n.depth = d
        for c in n.children:
            depths(c, d + 1 if (c.additional or c.dummy or no_tx) else d)

    depths(root, 1)
    return {n.name: n for n in nodes}, nodes, root


def ancestors(n):
    out = []
    while n is not None:
        out.append(n)
        n = n.parent
    return out


def contains(a, b):
    return a in ancestors(b)


def distance(s, y):
    anc = ancestors(s)
    f = next(x for x in ancestors(y) if x in anc)
    return (s.depth - f.depth) + (y.depth - f.depth)


def leftmost(n):
    while n.children:
        n = n.children[0]
    return n


def rightmost(n):
    while n.children:
        n = n.children[-1]
    return n


# The gene tree being checked, for the messages.
where_now = ""


def fail(message):
    print("INCONSISTENT: " + where_now + message)
    sys.exit(1)


def clusters_of(nodes):
    """The leaf names below each node, for nodes in document order; insertion order kept."""
    below = {}
    for g in reversed(nodes):
        below[g] = frozenset([g.name]) if not g.children else frozenset().union(
            *(below[c] for c in g.children))
    return {g: below[g] for g in nodes}


def clusters(nodes):
    return set(clusters_of(nodes).values())


def gene_tree(gene_text, printed_text):
    """The gene nodes, each with the name the report gives it, checked against the printed tree."""
    genes = parse_newick(gene_text)
    if all(len(g.children) <= 2 for g in genes):
        for k, g in enumerate(genes):
            g.index = k
            if g.children:
                g.name = "m" + str(k + 1)
        expected = newick(genes[0], lambda n: n.name)
        if printed_text != expected:
            fail("printed gene tree %s; expected %s" % (printed_text, expected))
        return genes
    printed = parse_newick(printed_text)
    if any(len(g.children) > 2 for g in printed):
        fail("printed gene tree is not binary: " + printed_text)
    names = [g.name for g in printed]
    if len(set(names)) != len(names) or not all(
            re.match(r"m\d+$", g.name) for g in printed if g.children):
        fail("printed gene tree names its inner nodes badly: " + printed_text)
    leaves = sorted(g.name for g in genes if not g.children)
    if sorted(g.name for g in printed if not g.children) != leaves or not clusters(
            genes) <= clusters(printed):
        fail("printed gene tree %s does not resolve %s" % (printed_text, gene_text))
    for k, g in enumerate(printed):
        g.index = k
    return printed


def check(species_text, gene_text, printed_species, printed_gene, report, costs, no_tx):
    byname, nodes, sroot = species_tree(species_text, printed_species, no_tx)
    genes = gene_tree(gene_text, printed_gene)
    label = {g.name: g for g in genes}
    place, events, extra = {}, [], 0
    lateral_of = {}
    counts = {"D": 0, "T": 0, "TL": 0, "TX": 0}

    def extra_cost(s, y):
        d = distance(s, y)
        if costs.type == 1:
            return costs.add if d >= costs.thr else 0
        if costs.type == 2:
            return (int(d / costs.thr)) * costs.add if d >= costs.thr else 0
        return 0

    def species(name, line):
        if name not in byname:
            fail("no species node %s: %s" % (name, line))
        return byname[name]

    def gene(name, line):
        if name not in label:
            fail("no gene node %s: %s" % (name, line))
        return label[name]

    def placed(g, line):
        if g.index not in place:
            fail("a child is printed after its parent: " + line)
        return lateral_of.get(g.index, place[g.index])

    def where(s, edge, parent, line):
        """The printed position of s: ", Edge" and the parent only on the added nodes."""
        if s.dummy:
            expected = (", Edge", s.parent.parent.name if s.parent.parent else "None")
        elif s.additional:
            expected = (None, s.parent.name if s.parent else "None")
        else:
            expected = (None, None)
        if (edge, parent) != expected:
            fail("wrong Edge or Parent part for %s: %s" % (s.name, line))

    def newly_placed(g, s, line):
        if g.index in place:
            fail("gene node printed twice: " + line)
        place[g.index] = s

    for line in report:
        if line.endswith(": Leaf Node"):
            name = line[: -len(": Leaf Node")]
            g = gene(name, line)
            if g.children:
                fail("leaf line for an inner gene node: " + line)
            newly_placed(g, species(name.split("_")[0], line), line)
            continue
        m = re.match(r"^(?:d(\d+) = Dummy Node\[m(\d+)\]|(\S+): Dummy Node), (TL|TX), Mapping --> "
                     r"(\S+?)(, Edge)?(?:, Parent = (\S+))?, Recipient --> (\S+)$", line)
        if m:
            if m.group(1) and m.group(1) != m.group(2):
                fail("dummy node named after another gene node: " + line)
            g = gene("m" + m.group(1) if m.group(1) else m.group(3), line)
            s, r = species(m.group(5), line), species(m.group(8), line)
            where(s, m.group(6), m.group(7), line)
            if (m.group(4) == "TX") != s.dummy or s.additional:
                fail("TL/TX kind does not match " + s.name)
            if m.group(4) == "TL" and costs.noTL:
                fail("TL event although TL events are off: " + line)
            if contains(s, r) or contains(r, s):
                fail("lateral recipient not unrelated: " + line)
            # The inner end of the chain was printed before: it must be where r leads.
            inner = placed(g, line)
            if inner is not r:
                fail("lateral chain broken at " + line)
            lateral_of[g.index] = s
            events.append(costs.tx if s.dummy else costs.tl)
            counts["TX" if s.dummy else "TL"] += 1
            extra += extra_cost(s, r)
            continue
        m = re.match(r"^m(\d+) = LCA\[(\S+), (\S+)\]: (Speciation|Duplication|Transfer), "
                     r"Mapping --> (\S+?)(, Edge)?(?:, Parent = (\S+))?(?:, Recipient --> (\S+))?$",
                     line)
        if not m:
            fail("unreadable line: " + line)
        g = gene("m" + m.group(1), line)
        if not g.children:
            fail("event line for a gene leaf: " + line)
        if (m.group(2), m.group(3)) != (leftmost(g).name, rightmost(g).name):
            fail("wrong LCA leaves: " + line)
        s = species(m.group(5), line)
        where(s, m.group(6), m.group(7), line)
        kind = m.group(4)
        if (kind == "Transfer") != (m.group(8) is not None):
            fail("a recipient goes with a transfer and only with it: " + line)
        xs = [placed(c, line) for c in g.children]
        newly_placed(g, s, line)
        losses = 0
        if kind == "Speciation":
            if len(s.children) != 2:
                fail("speciation on a leaf")
            sides = [next((i for i, c in enumerate(s.children) if contains(c, x)), None) for x in xs]
            if None in sides or sides[0] == sides[1]:
                fail("speciation does not split " + line)
            losses = sum(x.depth - s.children[i].depth for x, i in zip(xs, sides))
        elif kind == "Duplication":
            events.append(costs.d)
            counts["D"] += 1
            for x in xs:
                if x is s:
                    continue
                side = next((c for c in s.children if contains(c, x)), None)
                if side is None:
                    fail("duplication child outside " + line)
                losses += 1 + x.depth - side.depth
        else:
            events.append(costs.t)
            counts["T"] += 1
            r = species(m.group(8), line)
            if r not in xs or contains(s, r) or contains(r, s):
                fail("bad transfer " + line)
            kept = xs[1] if xs[0] is r else xs[0]
            if not contains(s, kept):
                fail("kept child outside " + line)
            losses = kept.depth - s.depth
            extra += extra_cost(s, r)
        events.append(costs.l * losses)
        g.losses = losses
    if len(place) != len(genes):
        fail("%d of %d gene nodes have no line" % (len(genes) - len(place), len(genes)))
    total = sum(events) + extra
    losses = sum(getattr(g, "losses", 0) for g in genes)
    return total, losses, counts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("input")
    ap.add_argument("report")
    ap.add_argument("--noTX", action="store_true")
    ap.add_argument("--noTL", action="store_true")
    for key, default in (("D", 2), ("T", 3), ("L", 1), ("TL", 4), ("TX", 4)):
        ap.add_argument("-" + key, type=int, default=default, dest=key.lower())
    ap.add_argument("--type", type=int, default=0)
    ap.add_argument("--thr", type=int, default=10)
    ap.add_argument("--add", type=int, default=None)
    costs = ap.parse_args()
    if costs.add is None:
        costs.add = int(costs.t / 2)
    trees = [t.strip() + ";" for t in open(costs.input).read().split(";") if t.strip()]
    lines = open(costs.report).read().split("\n")
    blocks, current, shown = [], None, {"Species Tree: ": [], "Gene Tree: ": []}
    for k, line in enumerate(lines):
        if line in shown and k + 1 < len(lines) and lines[k + 1].endswith(";"):
            shown[line].append(lines[k + 1][:-1])
        if line == "Reconciliation:":
            current = []
            blocks.append(current)
        elif current is not None:
            if line == "":
                current = None
            else:
                current.append(line)
    cost_lines = [l for l in lines if l.startswith("The minimum reconciliation cost is: ")]
    if len(blocks) != len(trees) - 1 or any(
            len(x) != len(blocks) for x in [cost_lines] + list(shown.values())):
        fail("expected one report per gene tree")
    global where_now
    for k, (block, cost_line) in enumerate(zip(blocks, cost_lines)):
        where_now = "gene tree %d: " % (k + 1)
        species_printed, gene_printed = shown["Species Tree: "][k], shown["Gene Tree: "][k]
        m = re.match(r"The minimum reconciliation cost is: (-?\d+) \(Duplications: (\d+), "
                     r"Transfers: (\d+), Losses: (-?\d+), TL events: (\d+), TX events: (\d+)\)$",
                     cost_line)
        if not m:
            fail("unreadable cost line: " + cost_line)
        total, losses, counts = check(trees[0][:-1], trees[k + 1][:-1], species_printed,
                                      gene_printed, block, costs, costs.noTX)
        if total != int(m.group(1)) or (costs.l != 0 and losses != int(m.group(4))):
            fail("events give cost %d with %d losses; printed %s" % (total, losses, cost_line))
        printed = {"D": int(m.group(2)), "T": int(m.group(3)), "TL": int(m.group(5)),
                   "TX": int(m.group(6))}
        if counts != printed:
            fail("the event lines count %s; printed %s" % (counts, cost_line))
    print("ok: %d reconciliations add up" % len(blocks))


if __name__ == "__main__":
    main()
