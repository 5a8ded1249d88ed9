#!/usr/bin/env python3
"""vantrel-device's paths:

- An existing file, a link and a dangling link without and with --force
  (which keeps what it replaces, the bytes of the link's target, beside it); a
  folder that cannot be written: a path under a regular file, and a file
  whose backup name is too long for the file system (both hold as root,
  who may write into a folder of mode 000); the longest name.
- A FIFO, a device and a folder given as the file to read: refused
  without ever being opened.
"""
import os
import shutil
import sys

from tests.reliability import common, device_bench
from tests.reliability.device_bench import CHANGES, altered_file, names, table_of, valid_file
from tests.support import device_exit, harness


class Files:
    """Existing files, links, and folders that cannot be written."""

    def __init__(self, bench, saved):
        self.bench = bench
        self.saved = saved
        self.state = bench.state(bench.folder())

    def cases(self):
        return ["exists", "exists --force", "link", "link --force", "dangling link", "under a regular file",
                "backup name too long", "longest name"]

    def check(self, case):
        folder = self.bench.folder(state=self.state, files={"target.txt": b"not a table\n"})
        target = os.path.join(folder, "target.txt")
        saved = os.path.join(folder, "saved.txt")
        problems = []
        force = case.endswith("--force")
        args = ("save", "--force", "saved.txt") if force else ("save", "saved.txt")
        if case.startswith("exists"):
            shutil.copy(target, saved)
        elif case.startswith("link"):
            os.symlink("target.txt", saved)
        elif case == "dangling link":
            os.symlink("nowhere.txt", saved)
        elif case == "under a regular file":
            args = ("save", "target.txt/saved.txt")
        elif case == "backup name too long":
            long_name = "c" * 240  # a name the file system takes; with ".replaced-" and the time it is too long
            with open(os.path.join(folder, long_name), "wb") as f:
                f.write(altered_file(self.saved, CHANGES))
            args = ("restore", "--yes", long_name)
        elif case == "longest name":
            saved = os.path.join(folder, "n" * 255)  # the longest name the file system takes
            args = ("save", "n" * 255)
        run = self.bench.run(folder, args)
        data = harness.read_bytes(saved)
        if harness.read_bytes(target) != b"not a table\n":
            problems.append("target.txt was changed")
        kept = [n for n in names(folder) if n.startswith("saved.txt.replaced-")]
        if force:
            if run.status != device_exit.DONE or os.path.islink(saved) or not valid_file(data):
                problems.append(f"saved.txt not replaced by a whole regular file: exit {run.status}")
            if len(kept) != 1 or harness.read_bytes(os.path.join(folder, kept[0])) != b"not a table\n" or \
                    kept[0].encode() not in run.output:
                problems.append(f"what it replaced is not kept whole, and named: {kept}, {run.output!r}")
        elif case == "backup name too long":
            if run.status != device_exit.NOTHING_DONE or self.bench.state(folder) != self.state or b"nothing written" not in run.errors:
                problems.append(f"written without a saved copy: exit {run.status}, {run.errors!r}")
            if os.strerror(36).encode() not in run.errors:  # ENAMETOOLONG
                problems.append(f"the reason is not given: {run.errors!r}")
        elif case == "longest name":
            if run.status != 0 or not valid_file(data) or table_of(data) != table_of(self.saved):
                problems.append(f"not saved whole: exit {run.status}, {run.errors!r}")
        else:
            if run.status != device_exit.NOTHING_DONE or len(run.errors.splitlines()) != 1:
                problems.append(f"not refused in one line: exit {run.status}, {run.errors!r}")
            if case.startswith("exists") and data != b"not a table\n":
                problems.append("the existing file was changed")
            if "link" in case and not os.path.islink(saved):
                problems.append("the link was replaced")
        left = [n for n in names(folder) if n not in ["target.txt", "saved.txt", "c" * 240, "n" * 255] + kept[:force]]
        if left:
            problems.append(f"files left: {left}")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"{case}: {p}" for p in problems]


class Reads:
    """What is not a regular file is refused before it is opened."""

    def __init__(self, bench):
        self.bench = bench

    def cases(self):
        return [(what, verb) for what in ("FIFO", "/dev/zero", "link to /dev/null", "folder")
                for verb in ("show", "compare", "restore")]

    def check(self, case):
        what, verb = case
        folder = self.bench.folder()
        path = os.path.join(folder, "given")
        if what == "FIFO":
            os.mkfifo(path)
        elif what == "folder":
            os.mkdir(path)
        elif what.startswith("link"):
            os.symlink("/dev/null", path)
        else:
            path = what
        log = os.path.join(folder, "strace.log")
        wrapper = (common.strace(), "-qq", "-o", log, "-e", "trace=open,openat,openat2")
        run = self.bench.run(folder, (verb, path), common.traced(), wrapper=wrapper)
        errors = run.errors.decode(errors="replace").splitlines()
        problems = []
        if run.status != device_exit.NOTHING_DONE or errors != [f"vantrel-device: {path}: refused: {path} is not a regular file"]:
            problems.append(f"not refused in one line: exit {run.status}, {errors!r}")
        with open(log) as f:
            opened = [line.strip() for line in f if f'"{path}"' in line or '"/dev/null"' in line]
        if opened:
            problems.append(f"opened: {opened}")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"{verb} of a {what}: {p}" for p in problems]


if __name__ == "__main__":
    sys.exit(device_bench.main("vantrel-device path sweep", __doc__, {"files": Files, "reads": lambda bench, saved: Reads(bench)}))
