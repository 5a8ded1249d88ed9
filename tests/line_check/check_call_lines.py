#!/usr/bin/env python3
"""Every driver call in the program reports its own source line when it
fails, so that a report names exactly one place. Fails when a driver call
does not pass __LINE__ on its own line, or when two call sites, in one file
or in two, would report the same number."""
import pathlib
import re
import sys

DRIVER_CALL = re.compile(r"\b(OpenMorvane|AddRequest|GoOne|ePut|eGet)\s*\(")
PROGRAM_FOLDERS = ("frontend", "measure", "calibration")


def program_lines(root):
    """(path, line number, text) of every line of the program's sources."""
    for folder in PROGRAM_FOLDERS:
        for path in sorted((root / folder).glob("*.cpp")):
            for number, line in enumerate(path.read_text().splitlines(), start=1):
                yield path, number, line


def call_sites(root):
    """Every driver call in the program's sources by line number: a list of
    (path from root, text of the line)."""
    sites = {}
    for path, number, line in program_lines(root):
        if DRIVER_CALL.search(line):
            sites.setdefault(number, []).append((path.relative_to(root), line))
    return sites


def main():
    root = pathlib.Path(sys.argv[1])
    sites = {}
    problems = []
    for path, number, line in program_lines(root):
        calls = DRIVER_CALL.findall(line)
        if not calls:
            if "__LINE__" in line:
                problems.append(f"{path}:{number}: reports a line without a driver call on it")
            continue
        checked = "ReportIfError(" in line or "CheckDriverCall(" in line
        if len(calls) > 1 or not checked or "__LINE__" not in line:
            problems.append(f"{path}:{number}: driver call not checked with its own __LINE__")
            continue
        sites.setdefault(number, []).append(f"{path.relative_to(root)}:{number} ({calls[0]})")
    for number, places in sorted(sites.items()):
        if len(places) > 1:
            problems.append(f"line {number} would be reported by: " + ", ".join(places))
    if not sites:
        problems.append("no driver call sites found")
    for problem in problems:
        print(problem)
    print(f"{len(sites)} driver call sites, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
