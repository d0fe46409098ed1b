#!/usr/bin/env python3
"""Checks that every printed reconciliation adds up: re-derives each gene node's placement, its
events and its losses from the report lines alone, and compares the resulting cost and loss count
with the cost line.

Usage: check_report.py INPUT REPORT [--noTX] [--noTL] [-D d] [-T t] [-L l] [-TL tl] [-TX tx]
                       [--type k] [--thr h] [--add a]
REPORT is the reconciliation output of a full (non-summary) run on INPUT, with the same options.
Exits with status 1 and a message on the first inconsistency. Trees with a node of more than two
children are skipped (the program resolves them at random).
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


def species_tree(text, no_tx):
    parsed = parse_newick(text)
    counter = 1
    for n in parsed:
        if not n.name:
            n.name = "n" + str(counter)
            counter += 1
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


def fail(message):
    print("INCONSISTENT: " + message)
    sys.exit(1)


def check(species_text, gene_text, report, costs, no_tx, tree_no):
    if any(len(n.children) > 2 for n in parse_newick(species_text) + parse_newick(gene_text)):
        return None
    byname, nodes, sroot = species_tree(species_text, no_tx)
    genes = parse_newick(gene_text)
    for k, g in enumerate(genes):
        g.index = k
    label = {("m" + str(g.index + 1) if g.children else g.name): g for g in genes}
    place, arrive, events, extra = {}, {}, [], 0
    lateral_of = {}

    def extra_cost(s, y):
        d = distance(s, y)
        if costs.type == 1:
            return costs.add if d >= costs.thr else 0
        if costs.type == 2:
            return (int(d / costs.thr)) * costs.add if d >= costs.thr else 0
        return 0

    line_re = re.compile(r"^(\S+?)(?: = \S+)?: (.*)$")
    for line in report:
        if line.endswith("Leaf Node"):
            name = line[: -len(": Leaf Node")]
            g = label[name]
            place[g.index] = byname[name.split("_")[0]]
            continue
        m = re.match(r"^(?:d(\d+) = Dummy Node\[m\d+\]|(\S+): Dummy Node), (TL|TX), Mapping --> "
                     r"(\S+?)(?:, Edge)?(?:, Parent = \S+)?, Recipient --> (\S+)$", line)
        if m:
            g = label["m" + m.group(1)] if m.group(1) else label[m.group(2)]
            s, r = byname[m.group(4)], byname[m.group(5)]
            if (m.group(3) == "TX") != s.dummy or s.additional:
                fail("TL/TX kind does not match " + s.name)
            if contains(s, r) or contains(r, s):
                fail("lateral recipient not unrelated: " + line)
            # The inner end of the chain was printed before: it must be where r leads.
            inner = lateral_of.get(g.index, place.get(g.index))
            if inner is not r:
                fail("lateral chain broken at " + line)
            lateral_of[g.index] = s
            events.append(costs.tx if s.dummy else costs.tl)
            extra += extra_cost(s, r)
            continue
        m = re.match(r"^m(\d+) = LCA\[\S+, \S+\]: (Speciation|Duplication|Transfer), Mapping --> "
                     r"(\S+?)(?:, Edge)?(?:, Parent = \S+)?(?:, Recipient --> (\S+))?$", line)
        if not m:
            fail("unreadable line: " + line)
        g = label["m" + m.group(1)]
        s = byname[m.group(3)]
        place[g.index] = s
        kind = m.group(2)
        xs = [lateral_of.get(c.index, place[c.index]) for c in g.children]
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
            for x in xs:
                if x is s:
                    continue
                side = next((c for c in s.children if contains(c, x)), None)
                if side is None:
                    fail("duplication child outside " + line)
                losses += 1 + x.depth - side.depth
        else:
            events.append(costs.t)
            r = byname[m.group(4)]
            if r not in xs or contains(s, r) or contains(r, s):
                fail("bad transfer " + line)
            kept = xs[1] if xs[0] is r else xs[0]
            if not contains(s, kept):
                fail("kept child outside " + line)
            losses = kept.depth - s.depth
            extra += extra_cost(s, r)
        events.append(costs.l * losses)
        g.losses = losses
    total = sum(events) + extra
    losses = sum(getattr(g, "losses", 0) for g in genes)
    return total, losses


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("input")
    ap.add_argument("report")
    ap.add_argument("--noTX", action="store_true")
    ap.add_argument("--noTL", action="store_true")  # nothing to check differently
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
    blocks, current = [], None
    for line in lines:
        if line == "Reconciliation:":
            current = []
            blocks.append(current)
        elif current is not None:
            if line == "":
                current = None
            else:
                current.append(line)
    cost_lines = [l for l in lines if l.startswith("The minimum reconciliation cost is: ")]
    if len(blocks) != len(trees) - 1 or len(cost_lines) != len(blocks):
        fail("expected one report per gene tree")
    skipped = 0
    for k, (block, cost_line) in enumerate(zip(blocks, cost_lines)):
        m = re.match(r".*is: (-?\d+) \(.*Losses: (-?\d+),", cost_line)
        result = check(trees[0][:-1], trees[k + 1][:-1], block, costs, costs.noTX, k + 1)
        if result is None:
            skipped += 1
            continue
        total, losses = result
        if total != int(m.group(1)) or (costs.l != 0 and losses != int(m.group(2))):
            fail("gene tree %d: events give cost %d with %d losses; printed %s" %
                 (k + 1, total, losses, cost_line))
    print("ok: %d reconciliations add up" % (len(blocks) - skipped) +
          (", %d with multifurcations skipped" % skipped if skipped else ""))


if __name__ == "__main__":
    main()
