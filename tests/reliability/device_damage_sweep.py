#!/usr/bin/env python3
"""vantrel-device given damaged files: a saved file cut at every length and
with every byte altered, given to compare and to restore, is refused with
one line before the device is even opened (no driver call), the state
file untouched.
"""
import os
import shutil
import sys

from tests.reliability import device_bench
from tests.reliability.device_bench import names
from tests.support import device_exit, harness


class DamagedFiles:
    """A saved file cut at every length and with every byte altered."""

    def __init__(self, bench, saved):
        self.bench = bench
        self.saved = saved
        self.folder = bench.folder()
        self.state = bench.state(self.folder)

    def cases(self):
        good = self.saved
        damaged = [(f"cut to {n} of {len(good)} bytes", good[:n]) for n in range(len(good))]
        damaged += [(f"byte {i} ({good[i:i + 1]!r}) altered", good[:i] + bytes([good[i] ^ 1]) + good[i + 1:])
                    for i in range(len(good))]
        return [(verb, name, data) for name, data in damaged for verb in ("compare", "restore")]

    def check(self, case):
        verb, name, data = case
        folder = self.bench.folder(state=self.state, files={"damaged.txt": data})
        trace = os.path.join(folder, "trace")
        args = ("restore", "--yes", "damaged.txt") if verb == "restore" else ("compare", "damaged.txt")
        run = self.bench.run(folder, args, {"VANTREL_SIM_TRACE": trace})
        problems = []
        errors = run.errors.decode(errors="replace").splitlines()
        if run.status != device_exit.NOTHING_DONE:
            problems.append(f"exit status {run.status}, not {device_exit.NOTHING_DONE}")
        if len(errors) != 1 or not errors[0].startswith("vantrel-device: damaged.txt: refused: "):
            problems.append(f"not one line that refuses the file: {errors!r}")
        if run.output:
            problems.append(f"printed {run.output[:200]!r}")
        if harness.read_bytes(trace):
            problems.append("the device was opened")
        if self.bench.state(folder) != self.state:
            problems.append("the device's state file changed")
        if names(folder) != ["damaged.txt"]:
            problems.append(f"files written: {names(folder)}")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"{verb} of a file {name}: {p}" for p in problems]


if __name__ == "__main__":
    sys.exit(device_bench.main("vantrel-device damage sweep", __doc__, {"damage": DamagedFiles}))
