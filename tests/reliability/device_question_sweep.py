#!/usr/bin/env python3
"""vantrel-device's restore question:

- Answered in many ways and ended early: written whole with the replaced
  table saved beside, or nothing written.
- Asked on a device that holds constants that are not finite (a crafted
  state file): said and listed, no copy of the replaced table, and the
  file's constants written whole once accepted.
"""
import re
import shutil
import sys

from tests.reliability import device_bench
from tests.reliability.device_bench import BACKUP, CHANGES, altered_file, names, table_of
from tests.support import device_exit


QUESTION = b"Write these constants into the device? (y or n) : "
# Answers to the restore question: written or not. An answer that the end
# of input cuts off before its line end is none, and neither is a line of
# 64 KiB with no line end.
ANSWERS = (
    (b"", False), (b"\n", False), (b"y\n", True), (b"n\n", False), (b"yes\n", True), (b"no\n", False),
    (b"Y\n", False), (b"N\n", False), (b"x\ny\n", True), (b"\n\n\nn\n", False), (b" y\n", False),
    (b"y", False), (b"n", False), (b"x\ny", False), (b"1\n2\n", False), (b"y" * 5000 + b"\n", True),
    (b"y" * 65536 + b"\n", False), (b"\x00y\n", False), (b"y\r\n", True), (b"q\n" * 50 + b"y\n", True),
)


class Questions:
    def __init__(self, bench, saved):
        self.bench = bench
        self.files = {"altered.txt": altered_file(saved, CHANGES)}
        self.old = table_of(saved)
        self.new = table_of(self.files["altered.txt"])
        self.state = bench.state(bench.folder())

    def cases(self):
        return list(ANSWERS)

    def check(self, case):
        typed, writes = case
        folder = self.bench.folder(self.files, state=self.state)
        run = self.bench.run(folder, ("restore", "altered.txt"), typed=typed)
        problems = []
        asked = run.output.count(QUESTION)
        backups = [name for name in names(folder) if BACKUP.search(name)]
        table = self.bench.table(folder)
        if run.problem:
            problems.append(run.problem)
        if asked < 1:
            problems.append("the question was not asked")
        if writes:
            if run.status != 0 or table != self.new or len(backups) != 1:
                problems.append(f"not written whole: exit {run.status}, {len(backups)} saved copies")
        elif run.status != device_exit.NOTHING_DONE or table != self.old or backups or b"Nothing written\n" not in run.output:
            problems.append(f"written, or not said: exit {run.status}, {len(backups)} saved copies")
        if run.output.count(b"Invalid answer.\n") != asked - 1:
            problems.append(f"asked {asked} times but not after each invalid answer")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"restore answered {typed[:40]!r}: {p}" for p in problems]


class NonFinite:
    """restore on a device whose table no file can keep."""

    TABLES = ({32: "nan"}, {36: "inf", 10: "-inf"}, {0: "nan", 1: "nan", 127: "-nan"})

    def __init__(self, bench, saved):
        self.bench = bench
        self.files = {"saved.txt": saved}
        self.table = table_of(saved)

    def cases(self):
        return [(slots, how) for slots in self.TABLES for how in ("--yes", "y", "n")]

    def check(self, case):
        slots, how = case
        folder = self.bench.folder(self.files)
        self.bench.craft(folder, slots)
        state = self.bench.state(folder)
        args = ("restore", "--yes", "saved.txt") if how == "--yes" else ("restore", "saved.txt")
        run = self.bench.run(folder, args, typed=b"" if how == "--yes" else how.encode() + b"\n")
        output = run.output.decode(errors="replace")
        problems = list(run.faults()) if run.problem else []
        said = "The device holds constants that are not finite numbers, which no file can keep"
        if output.count(said) != 1:
            problems.append(f"not said once that the table cannot be saved: {output[-400:]!r}")
        for slot in slots:
            if not re.search(rf"^slot {slot}(?: \([^)]*\))?: device -?(nan|inf)$", output.split(said)[-1], re.M):
                problems.append(f"slot {slot} not listed after it")
        if names(folder) != ["saved.txt"]:
            problems.append(f"files written: {names(folder)}")
        if how == "n":
            if run.status != device_exit.NOTHING_DONE or self.bench.state(folder) != state:
                problems.append(f"written although declined: exit {run.status}")
        elif run.status != 0 or self.bench.table(folder) != self.table or run.errors:
            problems.append(f"not restored: exit {run.status}, {run.errors!r}")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"restore {how} on a device holding {slots}: {p}" for p in problems]


if __name__ == "__main__":
    sys.exit(device_bench.main("vantrel-device question sweep", __doc__, {"questions": Questions, "nonfinite": NonFinite}))
