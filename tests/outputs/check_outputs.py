#!/usr/bin/env python3
"""Runs the real program with every file output and reads each file back with a real parser: the
XML with xml.etree, the tables with the csv module, the NHX lines with ete3 where it is installed
(else with a small reader of our own). Per gene tree the files must tell the same reconciliation as
the text report of the same run: the same events at the same species, the printed loss count, and
the summary totals over the per-branch and transfer tables. The files must also be the same with
-s, and adding the options must not change a byte of the report, standard output or standard error.

Usage: check_outputs.py BINARY [--grid N] [--input FILE --options '...' ...]
Without --input, runs a seeded grid of generated inputs over the option sets (N seeds per set).
Exits with status 1 and a message naming the seed, options and input on the first difference.
"""
import argparse
import csv
import io
import os
import random
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from random_newick import join  # noqa: E402

try:
    from ete3 import Tree as EteTree  # python3-ete3
except Exception:  # pragma: no cover - the reader below stands in
    EteTree = None

OUTPUTS = ["--recphyloxml", "--nhx", "--events", "--branches", "--transfers"]
FILES = {"--recphyloxml": "r.xml", "--nhx": "t.nhx", "--events": "e.tsv", "--branches": "b.tsv",
         "--transfers": "x.tsv"}

OPTION_SETS = [
    [],
    ["--noTX"],
    ["--noTL", "--noTX"],
    ["--type", "1", "--thr", "2"],
    ["--type", "2", "--thr", "1", "--add", "1"],
    ["-D", "1", "-T", "1", "-L", "1", "-TL", "1", "-TX", "1"],
    ["-T=0", "-TL=1", "-TX=0"],
    ["-D=0", "-L=2", "--noTL", "--noTX", "--type", "1", "--thr", "1"],
]


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


# --- The species tree as the program builds it (names of unlabelled and added nodes) -------------

class SNode:
    def __init__(self, name=""):
        self.name, self.children, self.parent = name, [], None
        self.additional = self.dummy = False


def parse_species(text):
    pos, records = 0, []

    def node(parent):
        nonlocal pos
        n = SNode()
        n.parent = parent
        records.append(n)
        if text[pos] == "(":
            while True:
                pos += 1
                n.children.append(node(n))
                if text[pos] == ")":
                    pos += 1
                    break
        m = re.match(r"'([^']*)'|\"([^\"]*)\"|([A-Za-z0-9_]*)", text[pos:])
        n.name = next(g for g in m.groups() if g is not None)
        pos += len(m.group(0))
        m = re.match(r":[0-9.eE+-]*", text[pos:])
        pos += len(m.group(0)) if m else 0
        return n

    node(None)
    return records


def species_locations(text, no_tx):
    """Maps every name the report can print to (parsed location name, on_branch)."""
    parsed = parse_species(text)
    counter = 1
    for n in parsed:
        if not n.name:
            n.name = "n" + str(counter)
            counter += 1
    where = {n.name: (n.name, False) for n in parsed}
    if not no_tx:
        k = len(parsed)
        for j, v in enumerate(parsed):
            where["e" + str(j + 1)] = (v.name, True)
            where["e" + str(k + j + 1)] = (v.name, True)
    preorder = [n.name for n in parsed]
    parent = {n.name: (n.parent.name if n.parent else "") for n in parsed}
    return where, preorder, parent


# --- The text report ---------------------------------------------------------------------------

# Names may hold spaces and punctuation (quoted labels), so names are matched lazily up to the
# separators the report puts between fields.
LINE = re.compile(r"^(?P<who>m\d+) = LCA\[.*?\]: (?P<what>(?:Speciation|Duplication|Transfer), .*)$")
EVENT = re.compile(r"^(?P<kind>Speciation|Duplication|Transfer), Mapping --> (?P<s>.+?)"
                   r"(?:, Edge)?(?:, Parent = .+?)?(?:, Recipient --> (?P<r>.+))?$")
LATERAL = re.compile(r"^(?:d(?P<k>\d+) = Dummy Node\[m\d+\]|(?P<leaf>.+?): Dummy Node), "
                     r"(?P<kind>TL|TX), Mapping --> (?P<s>.+?)(?:, Edge)?(?:, Parent = .+?)?, "
                     r"Recipient --> (?P<r>.+)$")
COST = re.compile(r"^The minimum reconciliation cost is: (-?\d+) \(Duplications: (\d+), "
                  r"Transfers: (\d+), Losses: (-?\d+), TL events: (\d+), TX events: (\d+)\)$")
TOTAL = re.compile(r"^Total reconciliation cost: (-?\d+) \(Duplications: (\d+), Transfers: (\d+), "
                   r"Losses: (-?\d+), TL events: (\d+), TX events: (\d+)\)$")


def report_trees(report, where):
    """Per gene tree: the event rows the report's lines give, and the printed counts."""
    trees, rows = [], None
    for line in report.split("\n"):
        if line == "Reconciliation:":
            rows = []
            continue
        m = COST.match(line)
        if m:
            trees.append((rows, [int(x) for x in m.groups()]))
            rows = None
            continue
        if rows is None or line == "":
            continue
        m = LATERAL.match(line)
        if m:
            who = "m" + m.group("k") if m.group("k") else m.group("leaf")
            s, on = where[m.group("s")]
            rows.append((who, m.group("kind"), s, "yes" if on else "no", where[m.group("r")][0]))
            continue
        if line.endswith(": Leaf Node"):
            name = line[: -len(": Leaf Node")]
            rows.append((name, "leaf", name.split("_")[0], "no", ""))
            continue
        m = LINE.match(line)
        e = EVENT.match(m.group("what")) if m else None
        expect(e is not None, "unreadable report line: " + line)
        s, on = where[e.group("s")]
        r = where[e.group("r")][0] if e.group("r") else ""
        rows.append((m.group("who"), e.group("kind").lower(), s, "yes" if on else "no", r))
    return trees


# --- Readers of the files ----------------------------------------------------------------------

def unescape_tsv(field):
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "r": "\r"}.get(m.group(1), m.group(1)),
                  field)


def read_tsv(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    return rows[0], [[unescape_tsv(x) for x in row] for row in rows[1:]]


def nhx_nodes(line):
    """(name, features) of every node of one NHX line, in postorder."""
    if EteTree is not None:
        tree = EteTree(line, format=1, quoted_node_names=True)
        out = []
        for n in tree.traverse("postorder"):
            features = {k: getattr(n, k) for k in n.features - {"name", "dist", "support"}}
            out.append((n.name, features))
        return out
    out = []
    for m in re.finditer(r"('[^']*'|[^(),;\[\]]*)\[&&NHX:([^\]]*)\]", line):
        name = m.group(1).strip("'")
        features = dict(kv.split("=", 1) for kv in m.group(2).split(":"))
        out.append((name, features))
    return out


def unescape_nhx(value):
    return re.sub(r"%([0-9A-F]{2})", lambda m: chr(int(m.group(1), 16)), value)


# --- The checks ----------------------------------------------------------------------------------

def check_files(d, report_text, where, preorder, parent, summary_text):
    trees = report_trees(report_text, where)
    header, events = read_tsv(os.path.join(d, FILES["--events"]))
    expect(header == ["tree", "gene_node", "event", "species", "on_branch", "recipient"],
           "events header")
    by_tree = {}
    for row in events:
        expect(len(row) == 6, "events row of %d fields" % len(row))
        by_tree.setdefault(int(row[0]), []).append(tuple(row[1:]))
    xml = ET.parse(os.path.join(d, FILES["--recphyloxml"])).getroot()
    expect(xml.tag == "recPhylo", "root element")
    gene_trees = xml.findall("recGeneTree")
    expect(len(gene_trees) == len(trees), "one recGeneTree per gene tree")
    sp = [c.findtext("name") for c in xml.find("spTree").iter("clade")]
    expect(sp == preorder, "species clades %s, report names %s" % (sp, preorder))
    nhx_lines = open(os.path.join(d, FILES["--nhx"])).read().split("\n")
    expect(nhx_lines[-1] == "" and len(nhx_lines) == len(trees) + 1, "one NHX line per gene tree")

    for k, (rows, counts) in enumerate(trees, 1):
        cost, dups, transfers, losses, tl, tx = counts
        table = by_tree.get(k, [])
        own = [r for r in table if r[1] != "loss"]
        expect(own == rows, "tree %d: events table\n%s\nreport\n%s" % (k, own, rows))
        lost = [r for r in table if r[1] == "loss"]
        expect(len(lost) == losses, "tree %d: %d loss rows, %d printed" % (k, len(lost), losses))
        tags = [e.tag for e in gene_trees[k - 1].iter() if e.get("speciesLocation") or
                e.get("destinationSpecies")]
        expect(tags.count("duplication") == dups, "tree %d: duplications in XML" % k)
        expect(tags.count("branchingOut") == transfers, "tree %d: transfers in XML" % k)
        expect(tags.count("branchingOutLoss") == tl + tx, "tree %d: TL/TX in XML" % k)
        expect(tags.count("loss") == losses, "tree %d: losses in XML" % k)
        check_xml_clades(k, gene_trees[k - 1], table)
        check_nhx(k, nhx_lines[k - 1], table)
    check_totals(d, events, where, preorder, parent, summary_text)


def check_xml_clades(k, tree, table):
    """Every gene clade's own event (its last event) is the table's row for that gene node."""
    own = {}
    for r in table:
        if r[1] not in ("loss", "TL", "TX"):
            own[r[0]] = r
    tag_of = {"leaf": "leaf", "speciation": "speciation", "duplication": "duplication",
              "transfer": "branchingOut"}
    seen = 0
    for clade in tree.iter("clade"):
        name = clade.findtext("name")
        if name not in own:
            continue
        last = list(clade.find("eventsRec"))[-1]
        row = own[name]
        expect(last.tag == tag_of[row[1]] and last.get("speciesLocation") == row[2],
               "tree %d: XML clade %s ends in %s at %s, table %s" %
               (k, name, last.tag, last.get("speciesLocation"), row))
        lateral = [(e.tag, e.get("speciesLocation") or e.get("destinationSpecies"))
                   for e in clade.find("eventsRec")][:-1]
        steps = [(r[2], r[4]) for r in table if r[0] == name and r[1] in ("TL", "TX")][::-1]
        got = [(lateral[i][1], lateral[i + 1][1]) for i in range(len(lateral) - 1)
               if lateral[i][0] == "branchingOutLoss"]
        expect(got == steps, "tree %d: TL/TX of %s in XML %s, table %s" % (k, name, got, steps))
        seen += 1
    expect(seen == len(own), "tree %d: %d gene clades for %d gene nodes" % (k, seen, len(own)))


def check_nhx(k, line, table):
    own = {r[0]: r for r in table if r[1] not in ("loss", "TL", "TX")}
    losses = {}
    for r in table:
        if r[1] == "loss":
            losses[r[0]] = losses.get(r[0], 0) + 1
    nodes = nhx_nodes(line)
    expect(len(nodes) == len(own), "tree %d: %d NHX nodes for %d gene nodes" %
           (k, len(nodes), len(own)))
    for name, f in nodes:
        row = own.get(name)
        expect(row is not None, "tree %d: NHX node %r not in the table" % (k, name))
        expect(unescape_nhx(str(f["S"])) == row[2] and f["E"] == row[1] and
               f["D"] == ("Y" if row[1] == "duplication" else "N") and
               unescape_nhx(str(f.get("R", ""))) == row[4] and
               int(f["L"]) == losses.get(name, 0),
               "tree %d: NHX node %s %s, table %s" % (k, name, f, row))


def check_totals(d, events, where, preorder, parent, summary_text):
    m = None
    for line in summary_text.split("\n"):
        m = TOTAL.match(line) or m
    expect(m is not None, "no totals line in the summary run")
    cost, dups, transfers, losses, tl, tx = [int(x) for x in m.groups()]
    header, rows = read_tsv(os.path.join(d, FILES["--branches"]))
    expect(header[0] == "species" and len(header) == 12, "branches header")
    expect([r[0] for r in rows] == preorder, "branches rows in preorder")
    expect(all(r[1] == parent[r[0]] for r in rows), "branches parents")
    col = {name: [int(r[i]) for r in rows] for i, name in enumerate(header) if i >= 2}
    expect(sum(col["duplications"]) == dups, "branches: duplications total")
    expect(sum(col["transfers_out"]) == transfers == sum(col["transfers_in"]),
           "branches: transfers total")
    expect(sum(col["TL_out"]) == tl == sum(col["TL_in"]), "branches: TL total")
    expect(sum(col["TX_out"]) == tx == sum(col["TX_in"]), "branches: TX total")
    expect(sum(col["losses"]) == losses, "branches: losses total %d, summary %d" %
           (sum(col["losses"]), losses))
    # Per branch, the table's sums are those of the event rows.
    expected = {name: {c: 0 for c in col} for name in preorder}
    key = {"speciation": "speciations", "duplication": "duplications", "leaf": "gene_leaves",
           "loss": "losses"}
    pairs = {}
    for r in events:
        kind, s, rec = r[2], r[3], r[5]
        if kind in key:
            expected[s][key[kind]] += 1
        else:
            prefix = "transfers" if kind == "transfer" else kind
            expected[s][prefix + "_out"] += 1
            expected[rec][prefix + "_in"] += 1
            pairs[(s, rec, kind)] = pairs.get((s, rec, kind), 0) + 1
    for i, name in enumerate(preorder):
        got = {c: col[c][i] for c in col}
        expect(got == expected[name], "branches row %s: %s, events give %s" %
               (name, got, expected[name]))
    header, rows = read_tsv(os.path.join(d, FILES["--transfers"]))
    expect(header == ["donor", "recipient", "kind", "count"], "transfers header")
    got = {(r[0], r[1], r[2]): int(r[3]) for r in rows}
    expect(got == pairs, "transfers table %s, events give %s" % (got, pairs))
    kinds = {"transfer": 0, "TL": 1, "TX": 2}
    order = [(-int(r[3]), r[0], r[1], kinds[r[2]]) for r in rows]
    expect(order == sorted(order), "transfers not most frequent first, ties by names")


def mask_time(text):
    return re.sub(r"time: [0-9.e+-]+s", "time: Xs", text)


def run(binary, args, cwd):
    p = subprocess.run([binary] + args, cwd=cwd, capture_output=True, text=True)
    return p.returncode, mask_time(p.stdout), p.stderr


def check_case(binary, input_text, options, seed):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "in.nwk")
        with open(path, "w") as f:
            f.write(input_text)
        base = ["-i", "in.nwk", "--seed", str(seed)] + options
        files = sum(([k, FILES[k]] for k in OUTPUTS), [])
        plain = run(binary, base + ["-o", "plain.txt"], d)
        full = run(binary, base + ["-o", "full.txt"] + files, d)
        expect(plain[0] == 0, "run failed: " + plain[2])
        expect(full[0] == plain[0] and full[2] == plain[2], "exit status or stderr changed")
        expect(full[1].replace("full.txt", "plain.txt") == plain[1], "stdout changed")
        report = open(os.path.join(d, "full.txt")).read()
        expect(report == open(os.path.join(d, "plain.txt")).read(), "report changed")
        kept = {k: open(os.path.join(d, FILES[k]), "rb").read() for k in OUTPUTS}
        summary = run(binary, base + ["-s", "-q"] + files, d)
        expect(summary[0] == 0, "summary run failed: " + summary[2])
        summary_plain = run(binary, base + ["-s", "-q"], d)
        expect(summary == summary_plain, "summary output changed by the file options")
        for k in OUTPUTS:
            expect(open(os.path.join(d, FILES[k]), "rb").read() == kept[k],
                   "%s differs between the full and the summary run" % k)
        species = input_text.split(";")[0].strip()
        species = re.sub(r"^\[[^\]]*\]\s*", "", species)
        where, preorder, parent = species_locations(species, "--noTX" in options)
        check_files(d, report, where, preorder, parent, summary[1])


# --- Generated inputs --------------------------------------------------------------------------

def generated(seed):
    rng = random.Random(seed)
    n = rng.randint(2, 9)
    species = ["S" + str(k + 1) for k in range(n)]
    named = [s for s in species]
    text = join(rng, named) + ";\n"
    for _ in range(rng.randint(1, 4)):
        size = rng.randint(2, 12)
        labels = [rng.choice(species) + "_" + str(k + 1) for k in range(size)]
        text += join(rng, labels) + ";\n"
    return text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--grid", type=int, default=6)
    ap.add_argument("--input", action="append", default=[])
    ap.add_argument("--options", action="append", default=[])
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    cases = []
    for path, opts in zip(args.input, args.options or [""] * len(args.input)):
        cases.append((open(path).read(), opts.split(), 1, path))
    if not args.input:
        for k, options in enumerate(OPTION_SETS):
            for seed in range(1, args.grid + 1):
                cases.append((generated(100 * k + seed), options, seed, "generated"))
    for text, options, seed, origin in cases:
        try:
            check_case(binary, text, options, seed)
        except Failure as e:
            print("FAILED (seed %d, options %s, input %s):\n%s\n%s" %
                  (seed, " ".join(options), origin, text, e))
            return 1
    print("ok: %d runs, every file agrees with the report" % len(cases))
    return 0


if __name__ == "__main__":
    sys.exit(main())
