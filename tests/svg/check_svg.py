#!/usr/bin/env python3
"""Runs the real program with --svg and checks the pictures by their own elements, read with
xml.etree: every gene leaf lies inside its species leaf's tube, every lineage stays inside the
tubes and junctions, every transfer or TL/TX arrow starts in the donor's tube and ends in the
recipient's, every mark lies in the tube of the species it names, no two text boxes overlap (text
widths from the monospaced font: 0.6 em a character), no text is smaller than 9 px, and the title's
numbers are those of the report's cost line. The summary picture's totals must be those of the
summary run, its branches those of --branches and its arcs the first rows of --transfers. Adding
--svg must not change the report, the other output files, standard output or standard error, and
the pictures must be the same with -s.

Usage: check_svg.py BINARY [--grid N] [--large] [--cut] [--input FILE --options '...' ...]
Without --input, --large or --cut, runs a seeded grid of generated inputs (N seeds per option set).
--large: generated inputs with up to 200 species leaves and 500 gene leaves.
--cut: a run over more than 100 gene trees writes 100 tree pictures and says so, or all of them
with --svg-all.
Exits with status 1 and a message naming the seed, options and input on the first failure.
"""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from random_newick import join  # noqa: E402

NS = "{http://www.w3.org/2000/svg}"
GLYPH = 0.6  # advance width of one character of the monospaced font, in em
EPS = 0.06   # coordinates are written with one decimal

OPTION_SETS = [
    [],
    ["--noTX"],
    ["--noTL", "--noTX"],
    ["--type", "1", "--thr", "2"],
    ["-D", "1", "-T", "1", "-L", "1", "-TL", "1", "-TX", "1"],
    ["-T=0", "-TL=1", "-TX=0"],
]

COST = re.compile(r"^The minimum reconciliation cost is: (-?\d+) \(Duplications: (\d+), "
                  r"Transfers: (\d+), Losses: (-?\d+), TL events: (\d+), TX events: (\d+)\)$")
TOTAL = re.compile(r"^Total reconciliation cost: (-?\d+) \(Duplications: (\d+), Transfers: (\d+), "
                   r"Losses: (-?\d+), TL events: (\d+), TX events: (\d+)\)$")
TITLE = re.compile(r"^Gene tree (\d+): cost (-?\d+) \(Duplications: (\d+), Transfers: (\d+), "
                   r"Losses: (-?\d+), TL events: (\d+), TX events: (\d+)\)$")
SUMMARY_TITLE = re.compile(r"^Summary of (\d+) gene trees? \(Duplications: (\d+), Transfers: (\d+), "
                           r"Losses: (-?\d+), TL events: (\d+), TX events: (\d+)\)$")
NOTICE = re.compile(r"^SVG pictures written for the first (\d+) of (\d+) gene trees "
                    r"\(--svg-all writes all\)$")


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


# --- Reading the pictures ------------------------------------------------------------------------

def elements(root):
    return [e for e in root.iter() if e.tag.startswith(NS)]


def tag(e):
    return e.tag[len(NS):]


def numbers(text):
    return [float(x) for x in re.findall(r"-?\d+(?:\.\d+)?", text)]


def path_segments(d):
    """The straight pieces of a path of M, H, V and L commands, as ((x0, y0), (x1, y1))."""
    segments, x, y = [], 0.0, 0.0
    for cmd, args in re.findall(r"([MHVLQZ])([^MHVLQZ]*)", d):
        v = numbers(args)
        if cmd == "M":
            x, y = v[0], v[1]
        elif cmd == "H":
            segments.append(((x, y), (v[0], y)))
            x = v[0]
        elif cmd == "V":
            segments.append(((x, y), (x, v[0])))
            y = v[0]
        elif cmd == "L":
            segments.append(((x, y), (v[0], v[1])))
            x, y = v[0], v[1]
        else:
            raise Failure("unexpected path command %s in %s" % (cmd, d))
    return segments


def curve_ends(d):
    m = re.match(r"^M(\S+) (\S+)Q\S+ \S+ (\S+) (\S+)$", d)
    expect(m is not None, "unreadable arrow path " + d)
    x1, y1, x2, y2 = map(float, m.groups())
    return (x1, y1), (x2, y2)


def centre(e):
    t = tag(e)
    if t == "circle":
        return float(e.get("cx")), float(e.get("cy"))
    if t == "rect":
        return (float(e.get("x")) + float(e.get("width")) / 2,
                float(e.get("y")) + float(e.get("height")) / 2)
    v = numbers(e.get("d"))
    xs, ys = v[0::2], v[1::2]
    return sum(xs) / len(xs), sum(ys) / len(ys)


def rect_of(e):
    x, y = float(e.get("x")), float(e.get("y"))
    return x, y, x + float(e.get("width")), y + float(e.get("height"))


def inside(point, box):
    x, y = point
    return box[0] - EPS <= x <= box[2] + EPS and box[1] - EPS <= y <= box[3] + EPS


def text_box(e):
    size = float(e.get("font-size"))
    content = "".join(e.itertext())
    width = GLYPH * size * len(content)
    x, y = float(e.get("x")), float(e.get("y"))
    anchor = e.get("text-anchor", "start")
    left = x - (width if anchor == "end" else width / 2 if anchor == "middle" else 0)
    return left, y - 0.8 * size, left + width, y + 0.25 * size, content


def check_texts(name, root):
    boxes = []
    for e in elements(root):
        if tag(e) != "text":
            continue
        size = float(e.get("font-size"))
        expect(size >= 9, "%s: text %r set at %s px" % (name, "".join(e.itertext()), size))
        boxes.append(text_box(e))
    width, height = float(root.get("width")), float(root.get("height"))
    boxes.sort()
    for i, a in enumerate(boxes):
        expect(a[0] >= -EPS and a[2] <= width + EPS and a[1] >= -EPS and a[3] <= height + EPS,
               "%s: text %r outside the picture" % (name, a[4]))
        for b in boxes[i + 1:]:
            if b[0] >= a[2] - 0.01:
                break
            overlap = min(a[3], b[3]) - max(a[1], b[1])
            expect(overlap <= 0.01, "%s: texts %r and %r overlap" % (name, a[4], b[4]))


class Tubes:
    """The tube and junction rectangles of a gene tree picture, by species name, with a grid of
    cells for finding the rectangles around a point quickly."""

    CELL = 64.0

    def __init__(self, root):
        self.tube, self.any, self.grid = {}, {}, {}
        for e in elements(root):
            kind = e.get("data-kind")
            if kind in ("tube", "junction"):
                box = rect_of(e)
                s = e.get("data-species")
                self.any.setdefault(s, []).append(box)
                if kind == "tube":
                    self.tube.setdefault(s, []).append(box)
                for i in range(int((box[0] - 1) // self.CELL), int((box[2] + 1) // self.CELL) + 1):
                    for j in range(int((box[1] - 1) // self.CELL),
                                   int((box[3] + 1) // self.CELL) + 1):
                        self.grid.setdefault((i, j), []).append(box)

    def in_tube(self, point, species):
        return any(inside(point, b) for b in self.tube.get(species, []))

    def in_tube_or_junction(self, point, species):
        return any(inside(point, b) for b in self.any.get(species, []))

    def covered(self, point):
        cell = (int(point[0] // self.CELL), int(point[1] // self.CELL))
        return any(inside(point, b) for b in self.grid.get(cell, []))


def check_tree_picture(path, counts, leaves):
    """One tree-K.svg against the report's cost line and the gene leaves of the tree."""
    name = os.path.basename(path)
    root = ET.parse(path).getroot()
    expect(root.tag == NS + "svg", name + ": not an SVG document")
    check_texts(name, root)
    tubes = Tubes(root)
    found = {"leaf": [], "duplication": 0, "loss": 0, "transfer": 0, "TL": 0, "TX": 0}
    title = None
    for e in elements(root):
        kind = e.get("data-kind")
        if kind == "title":
            title = "".join(e.itertext())
        elif kind == "lineage":
            for a, b in path_segments(e.get("d")):
                for k in range(11):
                    p = (a[0] + (b[0] - a[0]) * k / 10, a[1] + (b[1] - a[1]) * k / 10)
                    expect(tubes.covered(p), "%s: lineage of %s leaves the tubes at %s" %
                           (name, e.get("data-gene"), p))
        elif kind == "arrow":
            start, end = curve_ends(e.get("d"))
            event = e.get("data-event")
            expect(tubes.in_tube(start, e.get("data-donor")),
                   "%s: %s arrow of %s starts at %s, outside the tube of %s" %
                   (name, event, e.get("data-gene"), start, e.get("data-donor")))
            expect(tubes.in_tube(end, e.get("data-recipient")),
                   "%s: %s arrow of %s ends at %s, outside the tube of %s" %
                   (name, event, e.get("data-gene"), end, e.get("data-recipient")))
            found[event] += 1
        elif kind in ("leaf", "duplication", "loss", "speciation", "root", "transfer"):
            p = centre(e)
            where = e.get("data-species")
            ok = tubes.in_tube(p, where) if kind == "leaf" else tubes.in_tube_or_junction(p, where)
            expect(ok, "%s: %s mark of %s at %s is not in the tube of %s" %
                   (name, kind, e.get("data-gene"), p, where))
            if kind == "leaf":
                found["leaf"].append(e.get("data-gene"))
            elif kind in ("duplication", "loss"):
                found[kind] += 1
    expect(title is not None, name + ": no title")
    m = TITLE.match(title)
    expect(m is not None, "%s: unreadable title %r" % (name, title))
    number, cost, dups, transfers, losses, tl, tx = [int(x) for x in m.groups()]
    expect(name == "tree-%d.svg" % number, "%s: title names tree %d" % (name, number))
    expect([cost, dups, transfers, losses, tl, tx] == counts,
           "%s: title %r, report %s" % (name, title, counts))
    expect(found["duplication"] == dups, "%s: %d duplication marks" % (name, found["duplication"]))
    expect(found["transfer"] == transfers, "%s: %d transfer arrows" % (name, found["transfer"]))
    expect(found["TL"] == tl and found["TX"] == tx, "%s: TL/TX arrows" % name)
    expect(found["loss"] == losses, "%s: %d loss marks, %d losses" % (name, found["loss"], losses))
    expect(sorted(found["leaf"]) == sorted(leaves), "%s: gene leaves %s, report %s" %
           (name, sorted(found["leaf"]), sorted(leaves)))
    for e in elements(root):
        if e.get("data-kind") == "leaf":
            species = e.get("data-gene").split("_")[0]
            expect(tubes.in_tube(centre(e), species), "%s: leaf %s not in the tube of %s" %
                   (name, e.get("data-gene"), species))


def read_tsv(path):
    rows = [line.split("\t") for line in open(path).read().split("\n") if line]
    return rows[0], rows[1:]


def check_summary_picture(path, totals, trees, branches, transfers):
    name = os.path.basename(path)
    root = ET.parse(path).getroot()
    check_texts(name, root)
    title = next("".join(e.itertext()) for e in elements(root) if e.get("data-kind") == "title")
    m = SUMMARY_TITLE.match(title)
    expect(m is not None, "summary: unreadable title %r" % title)
    got = [int(x) for x in m.groups()]
    expect(got == [trees] + totals[1:], "summary: title %r, summary run %s" % (title, totals))
    header, rows = branches
    column = {h: i for i, h in enumerate(header)}
    table = {r[0]: r for r in rows}
    attrs = {"data-duplications": "duplications", "data-losses": "losses",
             "data-transfers-out": "transfers_out", "data-transfers-in": "transfers_in",
             "data-tl-out": "TL_out", "data-tl-in": "TL_in", "data-tx-out": "TX_out",
             "data-tx-in": "TX_in"}
    drawn = {}
    for e in elements(root):
        if e.get("data-kind") != "branch":
            continue
        s = e.get("data-species")
        row = table.get(s)
        expect(row is not None, "summary: branch %s not in the branches table" % s)
        for a, c in attrs.items():
            expect(int(e.get(a)) == int(row[column[c]]), "summary: branch %s %s" % (s, a))
        drawn[s] = path_segments(e.get("d"))[0]
    expect(sorted(drawn) == sorted(table), "summary: branches drawn %d, table %d" %
           (len(drawn), len(table)))
    arcs = [e for e in elements(root) if e.get("data-kind") == "arc"]
    _, pairs = transfers
    expect(len(arcs) == min(20, len(pairs)), "summary: %d arcs for %d pairs" % (len(arcs), len(pairs)))
    got = sorted((e.get("data-donor"), e.get("data-recipient"), e.get("data-event"),
                  int(e.get("data-count"))) for e in arcs)
    want = sorted((r[0], r[1], r[2], int(r[3])) for r in pairs[:20])
    expect(got == want, "summary: arcs %s, transfers table %s" % (got, want))
    for e in arcs:
        start, end = curve_ends(e.get("d"))
        for point, s in ((start, e.get("data-donor")), (end, e.get("data-recipient"))):
            (x0, y0), (x1, _) = drawn[s]
            expect(abs(point[1] - y0) <= EPS and x0 - EPS <= point[0] <= x1 + EPS,
                   "summary: arc end %s not on the branch of %s" % (point, s))


# --- Runs --------------------------------------------------------------------------------------

def mask_time(text):
    return re.sub(r"time: [0-9.e+-]+s", "time: Xs", text)


def run(binary, args, cwd):
    p = subprocess.run([binary] + args, cwd=cwd, capture_output=True, text=True)
    return p.returncode, mask_time(p.stdout), p.stderr


def report_trees(report):
    """Per gene tree: the numbers of the cost line and the names of the gene leaves."""
    trees, leaves = [], []
    for line in report.split("\n"):
        if line == "Reconciliation:":
            leaves = []
        elif line.endswith(": Leaf Node"):
            leaves.append(line[: -len(": Leaf Node")])
        m = COST.match(line)
        if m:
            trees.append(([int(x) for x in m.groups()], sorted(set(leaves))))
    return trees


def pictures_of(d):
    return {f: open(os.path.join(d, f), "rb").read() for f in os.listdir(d)}


def check_case(binary, input_text, options, seed):
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "in.nwk"), "w") as f:
            f.write(input_text)
        base = ["-i", "in.nwk", "--seed", str(seed)] + options
        tables = ["--branches", "b.tsv", "--transfers", "x.tsv"]
        plain = run(binary, base + ["-o", "plain.txt", "--branches", "pb.tsv", "--transfers", "px.tsv"],
                    d)
        expect(plain[0] == 0, "run failed: " + plain[2])
        full = run(binary, base + ["-o", "full.txt", "--svg", "pics/new"] + tables, d)
        for a, b in (("pb.tsv", "b.tsv"), ("px.tsv", "x.tsv")):
            expect(open(os.path.join(d, a), "rb").read() == open(os.path.join(d, b), "rb").read(),
                   "--svg changed " + b)
        expect(full[0] == 0 and full[2] == plain[2], "exit status or stderr changed: " + full[2])
        expect(full[1].replace("full.txt", "plain.txt").replace("b.tsv", "pb.tsv")
               .replace("x.tsv", "px.tsv") == plain[1], "stdout changed")
        report = open(os.path.join(d, "full.txt")).read()
        expect(report == open(os.path.join(d, "plain.txt")).read(), "report changed")
        pictures = pictures_of(os.path.join(d, "pics/new"))
        summary = run(binary, base + ["-s", "-q", "--svg", "again"], d)
        expect(summary[0] == 0, "summary run failed: " + summary[2])
        expect(summary == run(binary, base + ["-s", "-q"], d), "summary output changed by --svg")
        expect(pictures_of(os.path.join(d, "again")) == pictures,
               "pictures differ between the full and the summary run")
        trees = report_trees(report)
        expect(len(pictures) == min(100, len(trees)) + 1, "%d pictures for %d trees" %
               (len(pictures), len(trees)))
        for k, (counts, leaves) in enumerate(trees[:100], 1):
            check_tree_picture(os.path.join(d, "pics/new", "tree-%d.svg" % k), counts, leaves)
        m = None
        for line in summary[1].split("\n"):
            m = TOTAL.match(line) or m
        expect(m is not None, "no totals line in the summary run")
        check_summary_picture(os.path.join(d, "pics/new", "summary.svg"),
                              [int(x) for x in m.groups()], len(trees),
                              read_tsv(os.path.join(d, "b.tsv")), read_tsv(os.path.join(d, "x.tsv")))


def check_cut(binary, seed):
    """More than 100 gene trees: 100 tree pictures and one line saying so, unless --svg-all."""
    rng = random.Random(seed)
    text = generated_species(rng, 5) + "".join(
        generated_gene(rng, ["S%d" % (k + 1) for k in range(5)], 4) for _ in range(103))
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "in.nwk"), "w") as f:
            f.write(text)
        base = ["-i", "in.nwk", "--seed", str(seed), "-s"]
        plain = run(binary, base, d)
        cut = run(binary, base + ["--svg", "cut"], d)
        lines = cut[1].split("\n")
        notices = [i for i, line in enumerate(lines) if NOTICE.match(line)]
        expect(len(notices) == 1, "no single notice line in:\n" + cut[1])
        expect(NOTICE.match(lines[notices[0]]).groups() == ("100", "103"), "notice numbers")
        expect("\n".join(lines[: notices[0]] + lines[notices[0] + 1:]) == plain[1],
               "stdout changed beyond the notice line")
        names = sorted(os.listdir(os.path.join(d, "cut")))
        expect(names == sorted(["summary.svg"] + ["tree-%d.svg" % k for k in range(1, 101)]),
               "pictures written: %s" % names)
        quiet = run(binary, base + ["-q", "--svg", "quiet"], d)
        expect(quiet == run(binary, base + ["-q"], d), "-q run with --svg printed something")
        every = run(binary, base + ["--svg", "all", "--svg-all"], d)
        expect(every == plain, "--svg-all changed the output")
        expect(len(os.listdir(os.path.join(d, "all"))) == 104, "--svg-all wrote %d files" %
               len(os.listdir(os.path.join(d, "all"))))


# --- Generated inputs --------------------------------------------------------------------------

def generated_species(rng, n):
    return join(rng, ["S%d" % (k + 1) for k in range(n)]) + ";\n"


def generated_gene(rng, species, size):
    return join(rng, [rng.choice(species) + "_" + str(k + 1) for k in range(size)]) + ";\n"


def evolved_gene(rng, tree, size):
    """A gene tree grown along the species tree by duplications, transfers and losses, with at
    most `size` leaves; it reconciles with far fewer events than one with random labels."""
    counter = [0]

    def pair(a, b):
        if a is None or b is None:
            return a or b
        return "(" + a + "," + b + ")"

    def grow(sub, depth, rate):
        if counter[0] > size:  # too big already: this attempt is dropped
            return None
        r = rng.random()
        if r < rate and depth < 60:
            return pair(grow(sub, depth + 1, rate), grow(sub, depth + 1, rate))
        if r < rate + 0.06:
            return None
        if r < rate + 0.09:
            sub = rng.choice(subtrees)
        if isinstance(sub, str):
            counter[0] += 1
            return sub + "_" + str(counter[0])
        return pair(grow(sub[0], depth + 1, rate), grow(sub[1], depth + 1, rate))

    def parse(text, pos=0):
        if text[pos] == "(":
            a, pos = parse(text, pos + 1)
            b, pos = parse(text, pos + 1)
            return (a, b), pos + 1
        m = re.match(r"[A-Za-z0-9_]+", text[pos:])
        return m.group(0), pos + len(m.group(0))

    root, _ = parse(tree.strip().rstrip(";"))
    subtrees = []
    stack = [root]
    while stack:
        t = stack.pop()
        subtrees.append(t)
        if not isinstance(t, str):
            stack.extend(t)
    leaf = next(t for t in subtrees if isinstance(t, str))
    best = "(" + leaf + "_1," + leaf + "_2)"
    for attempt in range(30):
        counter[0] = 0
        g = grow(root, 0, 0.05 + 0.01 * attempt)
        if counter[0] <= size and g is not None and g.count(",") > best.count(","):
            best = g
    return best + ";\n"


def generated(seed):
    rng = random.Random(seed)
    n = rng.randint(2, 9)
    species = ["S%d" % (k + 1) for k in range(n)]
    text = generated_species(rng, n)
    for _ in range(rng.randint(1, 4)):
        text += generated_gene(rng, species, rng.randint(2, 14))
    return text


def large(seed):
    """Species trees up to 200 leaves, gene trees up to 500 leaves: one random, one evolved."""
    rng = random.Random(seed)
    n = 200 if seed % 2 else rng.randint(60, 200)
    species = ["S%d" % (k + 1) for k in range(n)]
    tree = generated_species(rng, n)
    return tree + evolved_gene(rng, tree, 500) + generated_gene(rng, species, rng.randint(200, 500))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--grid", type=int, default=4)
    ap.add_argument("--large", type=int, default=0, help="number of large generated inputs")
    ap.add_argument("--cut", action="store_true")
    ap.add_argument("--input", action="append", default=[])
    ap.add_argument("--options", action="append", default=[])
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    cases = []
    for path, opts in zip(args.input, args.options or [""] * len(args.input)):
        cases.append((open(path).read(), opts.split(), 1, path))
    for seed in range(1, args.large + 1):
        cases.append((large(seed), [], seed, "large generated"))
    if not args.input and not args.large and not args.cut:
        for k, options in enumerate(OPTION_SETS):
            for seed in range(1, args.grid + 1):
                cases.append((generated(100 * k + seed), options, seed, "generated"))
    try:
        for text, options, seed, origin in cases:
            try:
                check_case(binary, text, options, seed)
            except Failure as e:
                print("FAILED (seed %d, options %s, input %s):\n%s\n%s" %
                      (seed, " ".join(options), origin, text[:4000], e))
                return 1
        if args.cut:
            check_cut(binary, 7)
    except Failure as e:
        print("FAILED (more than 100 gene trees):\n%s" % e)
        return 1
    print("ok: %d runs%s, every picture agrees with the report" %
          (len(cases), " and the cut at 100 trees" if args.cut else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
