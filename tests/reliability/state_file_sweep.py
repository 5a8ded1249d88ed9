#!/usr/bin/env python3
"""The simulated device's state file under crashes and damage.

Crashes: a calibration that writes new constants is killed at every
system call it makes that can touch a file (each opening, write, flush,
close, rename and removal, in turn, by strace's fault injection). After
each crash the state file must hold the old table or the new one, whole.

Damage: a state file cut at every length, with each byte altered in turn,
and otherwise mangled must be reported as truncated or corrupt by
vantrel-sim and by the driver (the program prints the driver's report),
and must be left exactly as it was.
"""
import collections
import os
import pathlib
import re
import shutil
import sys

from tests.reliability import common
from tests.support import harness

# Every system call through which a process can change a file's contents or name.
FILE_CALLS = ("open", "openat", "creat", "write", "pwrite64", "writev", "fsync", "fdatasync", "close",
              "rename", "renameat", "renameat2", "unlink", "unlinkat", "ftruncate", "truncate")
STRACE_LINE = re.compile(r"^(?:\d+ +)?(\w+)\(")
ROOT = pathlib.Path(__file__).resolve().parents[2]
BAD_STATE_FILE = harness.header_constant(ROOT, r"\w*ERR_BAD_STATE_FILE")


def strace():
    path = shutil.which("strace")
    if path is None:
        raise SystemExit("strace is needed for the crash sweep (apt-get install strace)")
    return path


class Sweep:
    def __init__(self, programs, workspace):
        self.programs = programs
        self.workspace = workspace

    def settings(self, folder, traced=False):
        settings = {"VANTREL_SIM_STATE": os.path.join(folder, "state")}
        if traced:
            # LeakSanitizer cannot work under ptrace; the rest of the sanitizers can.
            settings["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        return settings

    def prepare(self):
        """Option 3 accepted: its input, the table before and after, and
        the state file as the write leaves it."""
        folder = self.workspace.folder()
        settings = self.settings(folder)
        self.old = self.programs.constants(settings)
        self.old_state = harness.read_bytes(settings["VANTREL_SIM_STATE"])
        session = harness.Technician(self.programs, choices=("3", "12"), answers=("y",)).record(settings)
        self.typed = session.typed()
        self.new = self.programs.constants(settings)
        self.new_state = harness.read_bytes(settings["VANTREL_SIM_STATE"])
        problems = session.run.faults()
        if self.new == self.old:
            problems.append("the calibration wrote no new constants")
        return "; ".join(problems) or None

    def crash_points(self, with_file):
        """(system call, invocation) for every file call the run makes."""
        folder = self.start(with_file)
        log = os.path.join(folder, "strace.log")
        wrapper = (strace(), "-qq", "-o", log, "-e", "trace=" + ",".join(FILE_CALLS))
        run = self.programs.run(self.settings(folder, traced=True), self.typed, wrapper=wrapper)
        if run.faults():
            raise SystemExit(f"the calibration under strace failed: {run.faults()}")
        counts = collections.Counter()
        with open(log) as f:
            for line in f:
                match = STRACE_LINE.match(line)
                if match:
                    counts[match.group(1)] += 1
        return [(call, n) for call in FILE_CALLS for n in range(1, counts[call] + 1)]

    def start(self, with_file):
        folder = self.workspace.folder()
        if with_file:
            with open(os.path.join(folder, "state"), "wb") as f:
                f.write(self.old_state)
        return folder

    def crash(self, case):
        with_file, (call, n) = case
        folder = self.start(with_file)
        wrapper = (strace(), "-qq", "-o", "/dev/null", "-e", f"trace={call}", "-e", f"inject={call}:signal=KILL:when={n}")
        self.programs.run(self.settings(folder, traced=True), self.typed, wrapper=wrapper)
        problems = []
        try:
            table = self.programs.constants(self.settings(folder))
            if table not in (self.old, self.new):
                problems.append("the state file holds neither the old table nor the new")
        except RuntimeError as error:
            problems.append(f"the state file is unusable: {error}")
            table = None
        shutil.rmtree(folder, ignore_errors=True)
        where = "over the old state file" if with_file else "with no state file yet"
        return table, [f"killed at {call} number {n}, {where}: {p}" for p in problems]

    def damaged(self):
        """(description, bytes) of state files that must be refused."""
        good = self.new_state
        cases = [(f"cut to {length} of {len(good)} bytes", good[:length]) for length in range(len(good))]
        cases += [(f"byte {i} ({good[i:i + 1]!r}) altered", good[:i] + bytes([good[i] ^ 1]) + good[i + 1:])
                  for i in range(len(good))]
        lines = good.splitlines(keepends=True)
        cases += [
            ("a constant line dropped", b"".join(lines[:5] + lines[6:])),
            ("two constant lines swapped", b"".join(lines[:5] + [lines[6], lines[5]] + lines[7:])),
            ("a blank line added at the end", good + b"\n"),
            ("junk after the end line", good + b"junk\n"),
            ("Windows line ends", good.replace(b"\n", b"\r\n")),
            ("NUL bytes of the same length", bytes(len(good))),
            ("the old file with the new checksum", self.old_state[:self.old_state.rindex(b"end ")] +
             good[good.rindex(b"end "):]),
        ]
        return cases

    def refuse(self, case):
        (name, content), check_program = case
        folder = self.workspace.folder()
        path = os.path.join(folder, "state")
        with open(path, "wb") as f:
            f.write(content)
        settings = self.settings(folder)
        problems = []
        try:
            self.programs.tool(settings, "constants")
            problems.append("vantrel-sim took it for a device")
        except harness.ToolError as error:
            message = str(error)
            if path not in message or not re.search(r"truncated|corrupt", message):
                problems.append(f"vantrel-sim did not report it as a truncated or corrupt file: {message!r}")
        if check_program:
            run = self.programs.run(settings, self.typed)
            problems += run.faults()
            report = re.search(rb"Error number = (\d+)\nError string = ([^\n]*)\n", run.output)
            if report is None or int(report.group(1)) != BAD_STATE_FILE or path.encode() not in report.group(2):
                problems.append("the calibration did not stop at a report of the bad state file")
            if harness.DONE_TEXT in run.output:
                problems.append("the calibration wrote over it")
        if harness.read_bytes(path) != content:
            problems.append("the file was changed")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"state file {name}: {p}" for p in problems]


def sweep(programs, workspace, cases, problems):
    sweep = Sweep(programs, workspace)
    problem = sweep.prepare()
    if problem:
        problems.append(problem)
        return
    crashes = [(with_file, point) for with_file in (True, False) for point in sweep.crash_points(with_file)]
    seen = collections.Counter()
    for table, found in common.parallel(sweep.crash, crashes):
        cases.append(found)
        seen["old" if table == sweep.old else "new" if table == sweep.new else "other"] += 1
    # A sweep that never hit the save, or never got past it, proves nothing.
    if not seen["old"] or not seen["new"]:
        problems.append(f"the crashes left {seen['old']} old and {seen['new']} new tables; both must occur")
    print(f"{len(crashes)} crash points: {seen['old']} left the old table, {seen['new']} the new")

    damaged = sweep.damaged()
    # The program's own report is checked on a sample: every cut at a line end and every 50th case.
    good = sweep.new_state
    checks = [(case, i % 50 == 0 or (i < len(good) and good[i - 1:i] in (b"", b"\n")))
              for i, case in enumerate(damaged)]
    cases += common.parallel(sweep.refuse, checks)
    print(f"{len(damaged)} damaged state files")


if __name__ == "__main__":
    sys.exit(common.main("state file", __doc__, sweep))
