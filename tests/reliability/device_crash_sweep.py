#!/usr/bin/env python3
"""vantrel-device's files when the system fails it:

- save killed at every file system call it makes (strace's fault
  injection), with no file yet and over an old one with --force: no file
  or the old one, or the whole new one; both outcomes must occur.
- The disk sync of a save's file and of its folder failed (strace's fault
  injection): no file, or the file in place with a message that it may
  not survive a crash (exit 1: saved, not surely); a save --force whose
  copy of the file it replaces cannot be synced, and a restore whose copy
  of the replaced table cannot be synced, write nothing (exit 3).
"""
import collections
import os
import re
import shutil
import sys
import threading

from tests.reliability import common, device_bench
from tests.reliability.device_bench import BACKUP, CHANGES, altered_file, names, table_of, valid_file
from tests.support import device_exit, harness


TEMPORARY = re.compile(r"^\.vantrel-device-[0-9a-f]{16}\.tmp$")


class SaveCrashes:
    """save killed at every file system call it makes. The old file over
    which --force saves holds another table than the device, so that what
    a crash left is told apart: no file or the old one, or the new one."""

    WHERE = {False: "with no file yet", True: "over an old file with --force"}
    BEFORE = {False: "no file", True: "the old file"}

    def __init__(self, bench, saved):
        self.bench = bench
        self.old = altered_file(saved, CHANGES)
        self.folder = bench.folder()
        self.state = bench.state(self.folder)
        self.table = table_of(saved)
        self.seen = {over_old: collections.Counter() for over_old in (False, True)}
        self.lock = threading.Lock()

    def args(self, over_old):
        return ("save", "--force", "saved.txt") if over_old else ("save", "saved.txt")

    def start(self, over_old):
        return self.bench.folder(state=self.state, files={"saved.txt": self.old} if over_old else {})

    def cases(self):
        cases = []
        for over_old in (False, True):
            folder = self.start(over_old)
            log = os.path.join(folder, "strace.log")
            run = self.bench.run(folder, self.args(over_old), common.traced(), wrapper=common.file_call_tracer(log))
            if run.status != 0:
                raise SystemExit(f"save under strace failed: {run.errors!r}")
            cases += [(over_old, call, n) for call, n in common.file_call_points(log)]
        return cases

    def check(self, case):
        over_old, call, n = case
        folder, problems = common.crashed(
            lambda: self.start(over_old),
            lambda folder, wrapper: self.bench.run(folder, self.args(over_old), common.traced(), wrapper=wrapper),
            call, n)
        path = os.path.join(folder, "saved.txt")
        left = None
        if os.path.lexists(path):
            data = harness.read_bytes(path)
            if valid_file(data) and table_of(data) == self.table:
                left = "the new file"
            elif over_old and data == self.old:
                left = "the old file"
            else:
                problems.append(f"saved.txt is neither the old file nor the new one, whole: {len(data)} bytes")
        elif over_old:
            problems.append("the old saved.txt is gone")
        else:
            left = "no file"
        if left:
            with self.lock:
                self.seen[over_old][left] += 1
        if self.bench.state(folder) != self.state:
            problems.append("the device's state file changed")
        # --force keeps the file it replaces before it replaces it: the copy whole or none.
        copies = [name for name in names(folder) if name.startswith("saved.txt.replaced-")]
        if len(copies) > 1 or any(harness.read_bytes(os.path.join(folder, c)) != self.old for c in copies):
            problems.append(f"copies that are not the old file, whole: {copies}")
        if over_old and left == "the new file" and not copies:
            problems.append("the old file was replaced without a copy kept")
        # A crash may leave a temporary of ours behind (.vantrel-device-RANDOM.tmp); nothing else.
        strays = [name for name in names(folder) if name != "saved.txt" and name not in copies and
                  not TEMPORARY.match(name)]
        if strays:
            problems.append(f"files left that are not ours: {strays}")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"save killed at {call} number {n}, {self.WHERE[over_old]}: {p}" for p in problems]

    def problems(self):
        return [f"save killed {self.WHERE[over_old]}: {p}" for over_old in (False, True)
                for p in common.missing_outcomes(self.seen[over_old], (self.BEFORE[over_old], "the new file"))]


class Syncs:
    """The disk sync of a save's file (the first fsync) and of its folder
    (the second) failed."""

    def __init__(self, bench, saved):
        self.bench = bench
        self.saved = saved
        self.files = {"altered.txt": altered_file(saved, CHANGES)}
        self.state = bench.state(bench.folder())

    def cases(self):
        # save --force syncs its copy of the old file (file, folder) before the new file (file, folder).
        return [(verb, n) for verb, syncs in (("save", 2), ("save --force", 4), ("restore --yes", 2))
                for n in range(1, syncs + 1)]

    def check(self, case):
        verb, n = case
        files = dict(self.files, **({"saved.txt": b"old\n"} if verb == "save --force" else {}))
        folder = self.bench.folder(files, state=self.state)
        args = {"save": ("save", "saved.txt"), "save --force": ("save", "--force", "saved.txt"),
                "restore --yes": ("restore", "--yes", "altered.txt")}[verb]
        run = self.bench.run(folder, args, common.traced(), wrapper=common.injection("fsync", n, "error=EIO"))
        errors = run.errors.decode(errors="replace")
        problems = []
        # The new file's own syncs: 1 its file, 2 its folder; 0 and below, the copy's.
        own = n - 2 if verb == "save --force" else n
        in_place = verb != "restore --yes" and own == 2
        expected = device_exit.NOT_ALL_GOOD if in_place else device_exit.NOTHING_DONE
        if run.status != expected:
            problems.append(f"exit status {run.status}, not {expected}")
        if os.strerror(5) not in errors:  # EIO
            problems.append(f"the reason is not given: {errors!r}")
        if verb == "restore --yes":
            backups = [name for name in names(folder) if BACKUP.search(name)]
            if self.bench.state(folder) != self.state or "nothing written" not in errors:
                problems.append(f"written with a copy that may not last: {errors!r}")
            if len(backups) != (n - 1):
                problems.append(f"copies of the replaced table: {backups}")
            if n == 2 and "not known to be on the disk" not in errors:
                problems.append(f"not said that the copy may not last: {errors!r}")
        else:
            path = os.path.join(folder, "saved.txt")
            data = harness.read_bytes(path)
            if not in_place and (data != files.get("saved.txt", b"") or os.path.lexists(path) != ("saved.txt" in files)):
                problems.append("a file whose contents did not reach the disk is in place")
            if in_place and (not valid_file(data) or "a crash may still undo it" not in errors):
                problems.append(f"the file is not in place, or not said that it may not last: {errors!r}")
            # The old file's copy stays only beside the new file in place.
            copies = [name for name in names(folder) if name.startswith("saved.txt.replaced-")]
            wanted = 1 if in_place and verb == "save --force" else 0
            if len(copies) != wanted or any(harness.read_bytes(os.path.join(folder, c)) != b"old\n" for c in copies):
                problems.append(f"copies of the old file: {copies}, wanted {wanted}, whole")
            strays = [name for name in names(folder) if name not in files and name != "saved.txt" and
                      name not in copies]
            if strays:
                problems.append(f"files left: {strays}")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"{verb} with fsync {n} failed: {p}" for p in problems]


if __name__ == "__main__":
    sys.exit(device_bench.main("vantrel-device crash sweep", __doc__, {"crashes": SaveCrashes, "syncs": Syncs}))
