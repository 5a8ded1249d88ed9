#!/usr/bin/env python3
"""vantrel-device with its standard output on /dev/full, for every verb:
one line that says the output is lost, with what a save or a restore did
all the same; exit 1 when it did that (the work done, its report lost),
else 3 (nothing shown, so nothing done).
"""
import os
import shutil
import sys

from tests.reliability import device_bench
from tests.reliability.device_bench import BACKUP, CHANGES, altered_file, names, table_of, valid_file
from tests.support import device_exit, harness


LOST_OUTPUT = "vantrel-device: its output cannot be written"


class LostOutput:
    """Each verb with its standard output on /dev/full."""

    VERBS = (
        ("--help", ("--help",), b""),
        ("check", ("check",), b""),
        ("show", ("show",), b""),
        ("show FILE", ("show", "saved.txt"), b""),
        ("compare, equal", ("compare", "saved.txt"), b""),
        ("compare, differing", ("compare", "altered.txt"), b""),
        ("save", ("save", "new.txt"), b""),
        ("restore --yes", ("restore", "--yes", "altered.txt"), b""),
        ("restore, answered y", ("restore", "altered.txt"), b"y\n"),
        ("restore, unchanged", ("restore", "--yes", "saved.txt"), b""),
    )

    def __init__(self, bench, saved):
        self.bench = bench
        self.files = {"saved.txt": saved, "altered.txt": altered_file(saved, CHANGES)}
        self.old = table_of(saved)
        self.new = table_of(self.files["altered.txt"])
        self.state = bench.state(bench.folder())

    def cases(self):
        return list(self.VERBS)

    def check(self, case):
        name, args, typed = case
        folder = self.bench.folder(self.files, state=self.state)
        with open("/dev/full", "wb") as full:
            done = self.bench.run_to(folder, args, full, typed)
        errors = done.stderr.decode(errors="replace").splitlines()
        lost = [line for line in errors if line.startswith(LOST_OUTPUT)]
        problems = []
        expected = device_exit.NOT_ALL_GOOD if name in ("save", "restore --yes") else device_exit.NOTHING_DONE
        if done.returncode != expected:
            problems.append(f"exit status {done.returncode}, not {expected}")
        if len(lost) != 1 or errors[-1] != lost[0]:
            problems.append(f"not one last line that says the output is lost: {errors!r}")
        table = self.bench.table(folder)
        backups = [n for n in names(folder) if BACKUP.search(n)]
        # What was done all the same must be said, and be true.
        said = lost[0] if lost else ""
        if name == "save":
            if not valid_file(harness.read_bytes(os.path.join(folder, "new.txt"))) or "saved" not in said:
                problems.append(f"the save is not whole, or not said: {errors!r}")
        elif name == "restore --yes":
            if table != self.new or len(backups) != 1 or "holds the constants of the file" not in said \
                    or backups[0] not in said:
                problems.append(f"not written whole with its copy, or not said: {said!r}, {backups}")
        elif name == "restore, answered y":
            if table != self.old or backups or "nothing written" not in said:
                problems.append(f"written after a question that could not be shown: {errors!r}")
        elif self.bench.state(folder) != self.state:
            problems.append("the device's state file changed")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"{name} with its output on /dev/full: {p}" for p in problems]


if __name__ == "__main__":
    sys.exit(device_bench.main("vantrel-device output sweep", __doc__, {"output": LostOutput}))
