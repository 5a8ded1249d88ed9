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

Abuse: a FIFO as the state file or the trace, a trace on /dev/full,
vantrel-sim's output full or closed, a reset or another calibration while
a calibration waits for its acceptance, a newline in the state file's
path: each is refused at once and reported in the program's three lines.
"""
import collections
import os
import pathlib
import re
import shutil
import subprocess
import sys

from tests.reliability import common
from tests.support import harness

ROOT = pathlib.Path(__file__).resolve().parents[2]
BAD_STATE_FILE = harness.header_constant(ROOT, r"\w*ERR_BAD_STATE_FILE")
BAD_SETTING = harness.header_constant(ROOT, r"\w*ERR_BAD_SETTING")
STATE_CHANGED = harness.header_constant(ROOT, r"\w*ERR_STATE_CHANGED")
REPORT = re.compile(rb"Error number = (\d+)\nError string = ([^\n]*)\nSource line number = \d+\n\nVantrel calibration")
# A refusal comes at once; a hang is stopped well before the sweep's limit.
ABUSE_SECONDS = 30


class Sweep:
    def __init__(self, programs, workspace):
        self.programs = programs
        self.workspace = workspace

    def settings(self, folder, traced=False):
        settings = {"VANTREL_SIM_STATE": os.path.join(folder, "state")}
        return common.traced(settings) if traced else settings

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
        run = self.programs.run(self.settings(folder, traced=True), self.typed, wrapper=common.file_call_tracer(log))
        if run.faults():
            raise SystemExit(f"the calibration under strace failed: {run.faults()}")
        return common.file_call_points(log)

    def start(self, with_file):
        folder = self.workspace.folder()
        if with_file:
            with open(os.path.join(folder, "state"), "wb") as f:
                f.write(self.old_state)
        return folder

    def crash(self, case):
        with_file, (call, n) = case
        folder, problems = common.crashed(
            lambda: self.start(with_file),
            lambda folder, wrapper: self.programs.run(self.settings(folder, traced=True), self.typed,
                                                      wrapper=wrapper, keep_errors=True), call, n)
        try:
            table = self.programs.constants(self.settings(folder))
            if table not in (self.old, self.new):
                problems.append("the state file holds neither the old table nor the new")
        except RuntimeError as error:
            problems.append(f"the state file is unusable: {error}")
            table = None
        # The next open removes what the killed save left behind.
        left = sorted(set(os.listdir(folder)) - {"state"})
        if left:
            problems.append(f"the next open left {left} beside the state file")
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


class Abuse:
    """Each case returns its problems; settings name files in a folder of its own."""

    def __init__(self, sweep):
        self.sweep = sweep
        self.programs = sweep.programs
        self.workspace = sweep.workspace

    def reported(self, run, code, named=b""):
        """The run's three-line report of code, naming named, then the menu."""
        problems = run.faults()
        report = REPORT.search(run.output)
        if report is None or int(report.group(1)) != code:
            found = report.group(0)[:300] if report else run.output[-300:]
            problems.append(f"no three-line report of error {code}: {found!r}")
        elif named not in report.group(2):
            problems.append(f"the report does not say {named!r}: {report.group(2)!r}")
        return problems

    def tool(self, settings, *args, stdout=subprocess.PIPE):
        return subprocess.run([self.programs.sim, *args], env=self.programs.environment(settings), stdout=stdout,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=ABUSE_SECONDS)

    def tool_refuses(self, settings, named):
        done = self.tool(settings, "constants")
        message = done.stderr.decode(errors="replace")
        if done.returncode != 1 or named not in message:
            return [f"vantrel-sim exited {done.returncode} without saying {named!r}: {message.strip()!r}"]
        return []

    def fifo_state(self):
        folder = self.workspace.folder()
        settings = {"VANTREL_SIM_STATE": os.path.join(folder, "fifo")}
        os.mkfifo(settings["VANTREL_SIM_STATE"])
        run = self.programs.run(settings, self.sweep.typed, seconds=ABUSE_SECONDS)
        return (self.reported(run, BAD_STATE_FILE, b"is not a regular file but a FIFO") +
                self.tool_refuses(settings, "is not a regular file but a FIFO"))

    def unwritable_trace(self, kind):
        folder = self.workspace.folder()
        settings = self.sweep.settings(folder)
        if kind == "FIFO":
            settings["VANTREL_SIM_TRACE"] = os.path.join(folder, "trace")
            os.mkfifo(settings["VANTREL_SIM_TRACE"])
        else:
            settings["VANTREL_SIM_TRACE"] = "/dev/full"
        named = f"VANTREL_SIM_TRACE '{settings['VANTREL_SIM_TRACE']}' is not a regular file"
        run = self.programs.run(settings, self.sweep.typed, seconds=ABUSE_SECONDS)
        return self.reported(run, BAD_SETTING, named.encode()) + self.tool_refuses(settings, named)

    def tool_output(self, where):
        settings = self.sweep.settings(self.workspace.folder())
        if where == "full":
            with open("/dev/full", "wb") as full:
                done = self.tool(settings, "constants", stdout=full)
        else:
            done = subprocess.run(["sh", "-c", '"$0" constants >&-', self.programs.sim],
                                  env=self.programs.environment(settings), capture_output=True,
                                  stdin=subprocess.DEVNULL, timeout=ABUSE_SECONDS)
        message = done.stderr.decode(errors="replace")
        if done.returncode != 1 or "vantrel-sim: its output cannot be written" not in message:
            return [f"vantrel-sim constants with its output {where} exited {done.returncode}: {message.strip()!r}"]
        return []

    def interrupted(self, settings, action):
        """Option 3, accepted, with action() done while the acceptance question waits."""
        technician = harness.Technician(self.programs, choices=("3", "12"), answers=("y",))
        choices, answers, last = iter(technician.choices), iter(technician.answers), ["y"]
        seen = {"end": -1, "acted": False}

        def answer(output):
            kind = harness.prompt_at_end(output)
            if kind is None or seen["end"] == len(output):
                return None
            seen["end"] = len(output)
            if kind == "accept" and not seen["acted"]:
                seen["acted"] = True
                action()
            return technician.reply(kind, output, settings, choices, answers, last)

        return self.programs.converse(settings, answer, seconds=ABUSE_SECONDS)

    def meanwhile(self, what):
        """While one calibration waits, vantrel-sim resets the device or a
        second calibration (option 5) writes its table: the waiting one's
        write would undo that, and is refused."""
        settings = self.sweep.settings(self.workspace.folder())
        path = settings["VANTREL_SIM_STATE"]
        problems = []
        # A reset of a device that holds the profile's table changes no
        # byte, and overwriting it loses nothing: start from another table.
        with open(path, "wb") as f:
            f.write(self.sweep.new_state)

        def act():
            if what == "reset":
                if self.tool(settings, "reset").returncode != 0:
                    problems.append("vantrel-sim reset failed")
            else:
                other = harness.Technician(self.programs, choices=("5", "12"), answers=("y",)).record(settings)
                if harness.DONE_TEXT not in other.output:
                    problems.append("the second calibration wrote nothing")
            with open(path, "rb") as f:
                seen["left"] = f.read()

        seen = {"left": None}
        run = self.interrupted(settings, act)
        problems += self.reported(run, STATE_CHANGED, b"was changed by another program")
        if harness.DONE_TEXT in run.output:
            problems.append("the waiting calibration said its constants were written")
        if seen["left"] is None or harness.read_bytes(path) != seen["left"]:
            problems.append(f"the waiting calibration undid the {what}")
        return [f"{what} while a calibration waits: {p}" for p in problems]

    def newline_in_path(self):
        folder = os.path.join(self.workspace.folder(), "two\nlines")
        os.mkdir(folder)
        settings = self.sweep.settings(folder)
        with open(settings["VANTREL_SIM_STATE"], "wb") as f:
            f.write(b"junk\n")
        run = self.programs.run(settings, self.sweep.typed, seconds=ABUSE_SECONDS)
        return self.reported(run, BAD_STATE_FILE, b"two\\nlines/state")

    def cases(self):
        return [
            ("a FIFO as the state file", self.fifo_state),
            ("a FIFO as the trace", lambda: self.unwritable_trace("FIFO")),
            ("/dev/full as the trace", lambda: self.unwritable_trace("full")),
            ("vantrel-sim's output on /dev/full", lambda: self.tool_output("full")),
            ("vantrel-sim's output closed", lambda: self.tool_output("closed")),
            ("a reset meanwhile", lambda: self.meanwhile("reset")),
            ("another calibration meanwhile", lambda: self.meanwhile("calibration")),
            ("a newline in the state file's path", self.newline_in_path),
        ]

    def run(self, case):
        name, check = case
        try:
            return [f"{name}: {p}" for p in check()]
        except subprocess.TimeoutExpired:
            return [f"{name}: still running after {ABUSE_SECONDS} s"]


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
    problems += common.missing_outcomes(seen, ("old", "new"))
    print(f"{len(crashes)} crash points: {seen['old']} left the old table, {seen['new']} the new")

    damaged = sweep.damaged()
    # The program's own report is checked on a sample: every cut at a line end and every 50th case.
    good = sweep.new_state
    checks = [(case, i % 50 == 0 or (i < len(good) and good[i - 1:i] in (b"", b"\n")))
              for i, case in enumerate(damaged)]
    cases += common.parallel(sweep.refuse, checks)
    print(f"{len(damaged)} damaged state files")

    abuse = Abuse(sweep)
    abused = abuse.cases()
    cases += common.parallel(abuse.run, abused)
    print(f"{len(abused)} abuses of the files and the output")


if __name__ == "__main__":
    sys.exit(common.main("state file", __doc__, sweep))
