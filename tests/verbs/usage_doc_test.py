#!/usr/bin/env python3
"""The guide's usage is the tool's: doc/vantrel-device.md shows the usage
exactly as `vantrel-device --help` prints it from the table of verbs, and
its table of verbs names each verb with the synopsis the usage gives it.

    python3 -m tests.verbs.usage_doc_test --device build/vantrel-device
"""
import argparse
import pathlib
import re
import subprocess
import sys

GUIDE = pathlib.Path(__file__).resolve().parents[2] / "doc" / "vantrel-device.md"


def printed_usage(device):
    """The usage part of --help: all before the lines naming the guide."""
    text = subprocess.run([device, "--help"], capture_output=True, text=True, timeout=60, check=True).stdout
    return text[:text.index("\nThe full guide")]


def guide_usage(guide):
    """The guide's indented block that starts with "usage:", unindented."""
    lines = guide.split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("    usage: vantrel-device"))
    block = []
    for line in lines[start:]:
        if line and not line.startswith("    "):
            break
        block.append(line[4:])
    return "\n".join(block).rstrip("\n") + "\n"


def synopses(usage):
    """Each verb's synopsis as the usage prints it: the text of a line that
    starts with two spaces and a verb, up to the column or the line end."""
    found = []
    for line in usage.split("\n"):
        match = re.match(r"  ([a-z]\S*(?: \S+)*?)(?:  +|$)", line)
        if match:
            found.append(match.group(1))
    return found


def table_synopses(guide):
    """The first column of the guide's table of verbs."""
    return re.findall(r"^\| `([a-z][^`]*)` \| ", guide, flags=re.M)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--device", required=True)
    args = parser.parse_args()
    guide = GUIDE.read_text(encoding="utf-8")
    usage = printed_usage(args.device)
    failures = []
    if guide_usage(guide) != usage.rstrip("\n") + "\n":
        failures.append("doc/vantrel-device.md's usage is not what --help prints:\n--- guide\n" + guide_usage(guide)
                        + "--- printed\n" + usage)
    printed = synopses(usage)
    if len(printed) < 8:
        failures.append(f"the usage names only {printed}")
    table = table_synopses(guide)
    if table != printed:
        failures.append(f"the guide's table of verbs names {table}, the usage {printed}")
    for failure in failures:
        print(failure)
    print(f"{len(printed)} verbs; {'OK' if not failures else 'FAILED'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
