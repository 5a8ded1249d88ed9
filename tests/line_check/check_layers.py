#!/usr/bin/env python3
"""No folder includes one above it or beside it. cmake/layers.txt lists the
layers of the code from the bottom up, what each holds and what it stands
on; the build gives each library exactly that as its include path. This
test reads every include of every source and fails when:

- the table is not a layering: a layer stands on one listed after it (or
  not at all), a layer or a path is given twice, or a path names nothing;
- a source lies in no layer;
- an include reaches a layer that the including file's layer does not stand
  on, directly or through others (an arrow up or across), names no file of
  the tree, climbs with "..", or writes one of our headers with <>;
- whatever the table says, vantrel-device includes anything of vantrel-cal's
  but the driver layer and the console, or the simulator anything of
  either program."""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_ENDINGS = (".cpp", ".h", ".c", ".cc", ".hpp")
LINE = re.compile(r"^([a-z0-9_-]+)\s+(.*?)\s*->\s*(.*)$")

# What the project never lets a folder include, whatever the table says:
# the tool shares with vantrel-cal only the one driver layer and the one
# console, and the simulated Vantrel stands on nothing of either program.
CONSOLE = ("frontend/console_input.h", "frontend/console_setup.h")
NEVER = (
    ("vantrel-device/", ("calibration/", "frontend/"), CONSOLE),
    ("simulator/", ("calibration/", "frontend/", "measure/", "vantrel-device/"), ()),
)


def read_table(path):
    """[(name, holds, stands_on, line number)] in the table's order."""
    layers = []
    for number, line in enumerate(path.read_text().splitlines(), start=1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        match = LINE.match(line)
        if match is None:
            raise SystemExit(f"{path}:{number}: not a layer's line: {line}")
        layers.append((match.group(1), match.group(2).split(), match.group(3).split(), number))
    return layers


def check_table(root, layers):
    """The table's problems, and each layer's reach (itself and every layer
    it stands on, directly or not)."""
    problems = []
    reach = {}
    held = {}
    for name, holds, on, number in layers:
        where = f"cmake/layers.txt:{number}"
        if name in reach:
            problems.append(f"{where}: layer {name} is listed twice")
        mine = {name}
        for lower in on:
            if lower not in reach:
                problems.append(f"{where}: {name} stands on {lower}, which is not a layer listed above it")
                continue
            mine |= reach[lower]
        reach[name] = mine
        for path in holds:
            if path in held:
                problems.append(f"{where}: {path} is held by {held[path]} already")
            held[path] = name
            exists = (root / path).is_dir() if path.endswith("/") else (root / (path + ".h")).is_file()
            if not exists:
                problems.append(f"{where}: {name} holds {path}, which is no folder or header of the tree")
    return problems, reach


def owner(layers, path):
    """The layer that holds path (from the root): a file named in the table
    before the folder around it, else the innermost folder; None when none."""
    stem = path.rsplit(".", 1)[0]
    best = None
    for name, holds, _, _ in layers:
        for held in holds:
            if not held.endswith("/") and held == stem:
                return name
            if held.endswith("/") and path.startswith(held) and (best is None or len(held) > len(best[1])):
                best = (name, held)
    return best[0] if best else None


def sources(root):
    """Every source of ours from the root: all but tests/ and the build and
    hidden folders."""
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        top = relative.parts[0]
        if top == "tests" or top.startswith("build") or top.startswith("."):
            continue
        if path.is_file() and path.suffix in SOURCE_ENDINGS:
            yield relative.as_posix()


def never_problem(source, included):
    for folder, forbidden, allowed in NEVER:
        if source.startswith(folder) and included.startswith(forbidden) and included not in allowed:
            return f"{folder} never includes {included}"
    return None


def include_problems(root, layers, reach):
    """Every include of every source against its layer's reach; the
    problems, how many includes and how many sources were read."""
    problems = []
    ours = {path.name for path in root.iterdir() if path.is_dir()}
    checked = 0
    files = 0
    for source in sources(root):
        files += 1
        mine = owner(layers, source)
        if mine is None:
            problems.append(f"{source}: in no layer of cmake/layers.txt")
            continue
        lines = (root / source).read_text(errors="replace").splitlines()
        for number, line in enumerate(lines, start=1):
            match = INCLUDE.match(line)
            if match is None:
                continue
            quote, included = match.groups()
            where = f"{source}:{number}"
            if quote == "<":
                if included.split("/")[0] in ours and "/" in included:
                    problems.append(f"{where}: writes {included} of ours with <>")
                continue
            checked += 1
            if ".." in included.split("/") or "" in included.split("/"):
                problems.append(f"{where}: includes {included}: includes are written from the source root")
                continue
            if "/" not in included:
                included = source.rsplit("/", 1)[0] + "/" + included
            if not (root / included).is_file():
                problems.append(f"{where}: includes {included}, which is no file of the tree")
                continue
            theirs = owner(layers, included)
            if theirs is None or theirs not in reach.get(mine, {mine}):
                problems.append(f"{where}: {mine} includes {included} of layer {theirs}, "
                                f"which {mine} does not stand on: no folder includes one above it or beside it")
            never = never_problem(source, included)
            if never:
                problems.append(f"{where}: {never}")
    return problems, checked, files


def table_never_problems(layers, reach):
    """A layer that stands on one the project never lets it include: the
    table may not allow it either, before any code does."""
    holds = {name: paths for name, paths, _, _ in layers}
    problems = []
    for name, paths, _, number in layers:
        for held in paths:
            for lower in sorted(reach.get(name, ())):
                for path in holds[lower]:
                    never = never_problem(held, path if path.endswith("/") else path + ".h")
                    if never:
                        problems.append(f"cmake/layers.txt:{number}: {name} stands on {lower}, but {never}")
    return problems


def main():
    root = pathlib.Path(sys.argv[1])
    layers = read_table(root / "cmake" / "layers.txt")
    problems, reach = check_table(root, layers)
    problems += table_never_problems(layers, reach)
    found, checked, files = include_problems(root, layers, reach)
    problems += found
    if files == 0 or checked == 0:
        problems.append("no sources or no includes found")
    summary = f"{checked} includes of {files} sources in {len(layers)} layers, {len(problems)} problems"
    print("\n".join(problems + [summary]))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
