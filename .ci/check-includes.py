#!/usr/bin/env python3
"""Fails when a source file under src/ includes a header from a folder its layer may not see.

Data flows one way (text -> trees -> tree set -> engine -> sampled walk -> writers -> driver), and
the includes must point the same way. The table lists, for each folder, every folder it may
include; a file at the top of src/ is the program's main file.
"""
import pathlib
import re
import sys

ALLOWED = {
    "base": {"base"},
    "tree": {"base", "tree"},
    "treeio": {"base", "tree", "treeio"},
    "treeset": {"base", "tree", "treeio", "treeset"},
    "engine": {"base", "tree", "treeset", "engine"},
    "engine/fast": {"base", "tree", "treeset", "engine", "engine/fast"},
    "report": {"base", "tree", "treeset", "engine", "report"},
    "driver": {"base", "tree", "treeio", "treeset", "engine", "report", "driver"},
    "": {"base", "driver"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main():
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.parent.relative_to(src).as_posix()
        folder = "" if folder == "." else folder
        if folder not in ALLOWED:
            problems.append(f"{path.relative_to(src)}: folder '{folder}' is not in the layer table")
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1).rsplit("/", 1)
            target_folder = target[0] if len(target) == 2 else folder
            if target_folder not in ALLOWED[folder]:
                problems.append(f"src/{path.relative_to(src)}:{number}: "
                                f"'{folder or 'main'}' may not include '{match.group(1)}'")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
