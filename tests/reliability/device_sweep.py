#!/usr/bin/env python3
"""vantrel-device under faults, damaged files, crashes and awkward answers.

- Every driver call of check, save, compare and restore failed in turn
  (counted from a trace of the same run without a fault): one report
  naming the operation, the code and its text, exit 1; after a failed
  restore the device holds the old table or the new one, whole, as the
  read-back says; after a failed save there is no file, or the old one.
- A saved file cut at every length and with every byte altered, given to
  compare and to restore: refused with one line, before the device is
  even opened (no driver call), the state file untouched.
- save killed at every file system call it makes (strace's fault
  injection), with no file yet and over an old one with --force: no file
  or the old one, or the whole new one.
- The restore question answered in many ways and ended early: written
  whole with the replaced table saved beside, or nothing written.
- An existing file, a link and a dangling link without and with --force; a
  folder that cannot be written: a path under a regular file, and a file
  whose backup name is too long for the file system (both hold as root,
  who may write into a folder of mode 000).
- check with each jumper setting, and with a table that holds an
  implausible and a non-finite slot (a crafted state file).
- Standard output on /dev/full for every verb: exit 1 and one line that
  says the output is lost, with what a save or a restore did all the same.
- restore on a device that holds constants that are not finite (a
  crafted state file): said and listed, no copy of the replaced table,
  and the file's constants written whole once accepted.
- The disk sync of a save's file and of its folder failed (strace's fault
  injection): no file, or the file in place with a message that it may
  not survive a crash; a restore whose copy of the replaced table cannot
  be synced writes nothing.
- A FIFO, a device and a folder given as the file to read: refused
  without ever being opened.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import zlib

from tests.reliability import common
from tests.support import harness

ROOT = pathlib.Path(__file__).resolve().parents[2]
INJECTED_CODE = harness.header_constant(ROOT, r"\w*ERR_DEVICE_FAULT")
WRITE_CALL = f"ePut {harness.header_constant(ROOT, 'REQ_CAL_WRITE')} "
DRIVER_REPORT = re.compile(r"^vantrel-device: \w+(?: [\w ]+)? failed: driver error (-?\d+): (.+)$")
QUESTION = b"Write these constants into the device? (y or n) : "
TEMPORARY = re.compile(r"^\.vantrel-device-[0-9a-f]{16}\.tmp$")
LOST_OUTPUT = "vantrel-device: its output cannot be written"
BACKUP = re.compile(r"\.replaced-\d{8}T\d{6}Z(?:-\d+)?$")
# Slots that the tests change: a temperature slope, a subnormal and a -0.
CHANGES = {36: "0.0101", 10: "4.9406564584124654e-324", 9: "-0"}


def with_checksum(lines):
    body = "".join(line + "\n" for line in lines)
    return (body + "crc32 %08x\n" % zlib.crc32(body.encode())).encode()


def altered_file(saved, changes):
    """A copy of a saved file with some slots changed and a right checksum."""
    lines = saved.decode().split("\n")[:-2]
    for slot, value in changes.items():
        lines[3 + slot] = f"slot {slot} {value}"
    return with_checksum(lines)


def valid_file(data):
    """A file the tool wrote, whole: its checksum matches its contents."""
    if not data.endswith(b"\n") or b"crc32 " not in data:
        return False
    body, _, last = data[:-1].rpartition(b"\n")
    return last == b"crc32 %08x" % zlib.crc32(body + b"\n")


def table_of(data):
    """The 128 values of a saved file, as text."""
    return [line.split(" ", 2)[2] for line in data.decode().split("\n") if line.startswith("slot ")]


def fnv1a64(data):
    value = 0xCBF29CE484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


class Bench:
    """A folder of the sweep's own per run, with the device's state file in
    it, and the device tool run there."""

    def __init__(self, programs, workspace):
        self.programs = programs
        self.workspace = workspace

    def folder(self, files=None, state=None, settings=None):
        folder = self.workspace.folder()
        for name, data in (files or {}).items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        if state is not None:
            with open(os.path.join(folder, "state"), "wb") as f:
                f.write(state)
        else:
            self.programs.tool(self.settings(folder, settings), "constants")  # the state file, made once
        return folder

    @staticmethod
    def settings(folder, extra=None):
        settings = {"VANTREL_SIM_STATE": os.path.join(folder, "state")}
        settings.update(extra or {})
        return settings

    def run(self, folder, args, extra=None, typed=b"", wrapper=()):
        return self.programs.run(self.settings(folder, extra), typed, program="vantrel-device", args=args,
                                 keep_errors=True, cwd=folder, wrapper=wrapper)

    def table(self, folder, extra=None):
        return self.programs.constants(self.settings(folder, extra))

    def state(self, folder):
        return harness.read_bytes(os.path.join(folder, "state"))

    def craft(self, folder, slots):
        """Replaces some slots of the folder's state file, its hash made right."""
        lines = self.state(folder).decode().split("\n")[:-2]
        for slot, value in slots.items():
            lines[1 + slot] = value
        body = "".join(line + "\n" for line in lines)
        with open(os.path.join(folder, "state"), "wb") as f:
            f.write((body + "end fnv1a64 %016x\n" % fnv1a64(body.encode())).encode())

    def run_to(self, folder, args, stdout, typed=b""):
        """The tool with its standard output on stdout (an open file)."""
        command = self.programs.command(self.programs.program("vantrel-device"), *args)
        return subprocess.run(command, env=harness.environment(self.settings(folder)), cwd=folder, input=typed,
                              stdout=stdout, stderr=subprocess.PIPE, timeout=60)


def names(folder):
    return sorted(n for n in os.listdir(folder) if n not in ("state", "trace"))


class DriverFaults:
    """Every driver call of each verb failed in turn."""

    VERBS = (
        ("check", ("check",)),
        ("save", ("save", "new.txt")),
        ("save --force", ("save", "--force", "old.txt")),
        ("compare", ("compare", "altered.txt")),
        ("restore --yes", ("restore", "--yes", "altered.txt")),
        ("restore, answered y", ("restore", "altered.txt")),
    )

    def __init__(self, bench, saved):
        self.bench = bench
        self.files = {"altered.txt": altered_file(saved, CHANGES), "old.txt": saved}
        self.old = table_of(saved)
        self.new = table_of(self.files["altered.txt"])

    def cases(self):
        cases = []
        for name, args in self.VERBS:
            folder = self.bench.folder(self.files)
            trace = os.path.join(folder, "trace")
            run = self.bench.run(folder, args, {"VANTREL_SIM_TRACE": trace}, typed=b"y\n")
            calls = harness.trace_calls(harness.read_bytes(trace))
            expected = 1 if name in ("compare",) else 0
            if run.status != expected or not calls:
                raise SystemExit(f"{name} without a fault: exit {run.status}, {len(calls)} calls; "
                                 f"{run.errors.decode(errors='replace')}")
            cases += [(name, args, n, calls) for n in range(1, len(calls) + 1)]
        return cases

    def check(self, case):
        name, args, n, calls = case
        folder = self.bench.folder(self.files)
        state = self.bench.state(folder)
        run = self.bench.run(folder, args, {"VANTREL_SIM_FAIL": str(n)}, typed=b"y\n")
        where = f"{name}, call {n} ({calls[n - 1]}) failed"
        problems = list(run.faults()) if run.problem else []
        if run.status != 1:
            problems.append(f"exit status {run.status}, not 1")
        errors = run.errors.decode(errors="replace").splitlines()
        reports = [m for m in map(DRIVER_REPORT.match, errors) if m]
        if len(reports) != 1 or int(reports[0].group(1)) != INJECTED_CODE:
            problems.append(f"not one report of driver error {INJECTED_CODE}: {errors!r}")
        elif errors[0].split()[1] != calls[n - 1].split()[0]:
            problems.append(f"the report names another operation than {calls[n - 1]!r}: {errors[0]!r}")
        if len(errors) != 1 and not (name.startswith("restore") and n == len(calls)):
            # Only a failed read-back adds its own line: what the device holds is not known.
            problems.append(f"standard error holds more than the report: {errors!r}")
        table = self.bench.table(folder)
        output = run.output.decode(errors="replace")
        if name.startswith("restore"):
            problems += self.restored(folder, table, output, calls, n)
        elif self.bench.state(folder) != state:
            problems.append("the device's state file changed")
        if name == "save" and names(folder) != ["altered.txt", "old.txt"]:
            problems.append(f"files left after a failed save: {names(folder)}")
        if name == "save --force" and harness.read_bytes(os.path.join(folder, "old.txt")) != self.files["old.txt"]:
            problems.append("the old file was changed by a failed save")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"{where}: {p}" for p in problems]

    def restored(self, folder, table, output, calls, n):
        problems = []
        wrote = any(c.startswith(WRITE_CALL) for c in calls[:n - 1])  # the write ran, and did not fail
        if table not in (self.old, self.new):
            problems.append("the device holds neither the old table nor the new")
        elif table != (self.new if wrote else self.old):
            problems.append("the device holds the " + ("old" if wrote else "new") + " table")
        if calls[n - 1].startswith(WRITE_CALL) and "shows the old constants" not in output:
            problems.append(f"the read-back does not say that the device holds the old table: {output[-200:]!r}")
        backups = [name for name in names(folder) if BACKUP.search(name)]
        for backup in backups:
            data = harness.read_bytes(os.path.join(folder, backup))
            if not valid_file(data) or table_of(data) != self.old:
                problems.append(f"{backup} is not the replaced table, whole")
        if wrote and not backups:
            problems.append("written without a saved copy of the replaced table")
        return problems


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
        if run.status != 1:
            problems.append(f"exit status {run.status}, not 1")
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


class SaveCrashes:
    """save killed at every file system call it makes."""

    def __init__(self, bench, saved):
        self.bench = bench
        self.old = saved
        self.folder = bench.folder()
        self.state = bench.state(self.folder)
        self.table = table_of(saved)

    def args(self, over_old):
        return ("save", "--force", "saved.txt") if over_old else ("save", "saved.txt")

    def cases(self):
        cases = []
        for over_old in (False, True):
            folder = self.bench.folder(state=self.state, files={"saved.txt": self.old} if over_old else {})
            log = os.path.join(folder, "strace.log")
            run = self.bench.run(folder, self.args(over_old), self.traced(), wrapper=common.file_call_tracer(log))
            if run.status != 0:
                raise SystemExit(f"save under strace failed: {run.errors!r}")
            cases += [(over_old, call, n) for call, n in common.file_call_points(log)]
        return cases

    @staticmethod
    def traced():
        # LeakSanitizer cannot work under ptrace; the rest of the sanitizers can.
        return {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}

    def check(self, case):
        over_old, call, n = case
        folder = self.bench.folder(state=self.state, files={"saved.txt": self.old} if over_old else {})
        wrapper = (common.strace(), "-qq", "-o", "/dev/null", "-e", f"trace={call}", "-e",
                   f"inject={call}:signal=KILL:when={n}")
        self.bench.run(folder, self.args(over_old), self.traced(), wrapper=wrapper)
        path = os.path.join(folder, "saved.txt")
        problems = []
        if os.path.lexists(path):
            data = harness.read_bytes(path)
            if not (valid_file(data) and table_of(data) == self.table):
                problems.append(f"saved.txt is not whole: {len(data)} bytes")
        elif over_old:
            problems.append("the old saved.txt is gone")
        if self.bench.state(folder) != self.state:
            problems.append("the device's state file changed")
        # A crash may leave a temporary of ours behind (.vantrel-device-RANDOM.tmp); nothing else.
        strays = [name for name in names(folder) if name != "saved.txt" and not TEMPORARY.match(name)]
        if strays:
            problems.append(f"files left that are not ours: {strays}")
        shutil.rmtree(folder, ignore_errors=True)
        where = "over an old file with --force" if over_old else "with no file yet"
        return [f"save killed at {call} number {n}, {where}: {p}" for p in problems]


# Answers to the restore question: written or not.
ANSWERS = (
    (b"", False), (b"\n", False), (b"y\n", True), (b"n\n", False), (b"yes\n", True), (b"no\n", False),
    (b"Y\n", False), (b"N\n", False), (b"x\ny\n", True), (b"\n\n\nn\n", False), (b" y\n", False),
    (b"y", True), (b"n", False), (b"1\n2\n", False), (b"y" * 5000 + b"\n", True), (b"\x00y\n", False),
    (b"y\r\n", True), (b"q\n" * 50 + b"y\n", True),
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
        elif run.status != 1 or table != self.old or backups or b"Nothing written\n" not in run.output:
            problems.append(f"written, or not said: exit {run.status}, {len(backups)} saved copies")
        if run.output.count(b"Invalid answer.\n") != asked - 1:
            problems.append(f"asked {asked} times but not after each invalid answer")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"restore answered {typed[:40]!r}: {p}" for p in problems]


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
        if force:
            if run.status != 0 or os.path.islink(saved) or not valid_file(data):
                problems.append(f"saved.txt not replaced by a whole regular file: exit {run.status}")
        elif case == "backup name too long":
            if run.status != 1 or self.bench.state(folder) != self.state or b"nothing written" not in run.errors:
                problems.append(f"written without a saved copy: exit {run.status}, {run.errors!r}")
            if os.strerror(36).encode() not in run.errors:  # ENAMETOOLONG
                problems.append(f"the reason is not given: {run.errors!r}")
        elif case == "longest name":
            if run.status != 0 or not valid_file(data) or table_of(data) != table_of(self.saved):
                problems.append(f"not saved whole: exit {run.status}, {run.errors!r}")
        else:
            if run.status != 1 or len(run.errors.splitlines()) != 1:
                problems.append(f"not refused in one line: exit {run.status}, {run.errors!r}")
            if case.startswith("exists") and data != b"not a table\n":
                problems.append("the existing file was changed")
            if "link" in case and not os.path.islink(saved):
                problems.append("the link was replaced")
        left = [n for n in names(folder) if n not in ("target.txt", "saved.txt", "c" * 240, "n" * 255)]
        if left:
            problems.append(f"files left: {left}")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"{case}: {p}" for p in problems]


class Checks:
    """check with each jumper setting, and with crafted tables."""

    JUMPERS = {"both": (True, True), "dac0": (True, False), "dac1": (False, True), "none": (False, False)}

    def __init__(self, bench):
        self.bench = bench

    def cases(self):
        cases = [("jumpers", profile, jumpers) for profile in ("ideal", "factory") for jumpers in self.JUMPERS]
        cases += [("table", "factory", slots) for slots in
                  ({32: "nan"}, {36: "inf", 34: "-5"}, {1: "-inf"}, {17: "nan", 33: "250"})]
        return cases

    def check(self, case):
        kind, profile, detail = case
        extra = {"VANTREL_SIM_PROFILE": profile}
        folder = self.bench.folder(settings=extra)
        problems = []
        if kind == "jumpers":
            extra["VANTREL_SIM_JUMPERS"] = detail
        else:
            self.bench.craft(folder, detail)
        state = self.bench.state(folder)
        trace = os.path.join(folder, "trace")
        run = self.bench.run(folder, ("check",), dict(extra, VANTREL_SIM_TRACE=trace))
        lines = run.output.decode(errors="replace").splitlines()
        if kind == "jumpers":
            fitted = self.JUMPERS[detail]
            for output in (0, 1):
                line = next((l for l in lines if l.startswith(f"jumper DAC{output} to AIN{output}: ")), "")
                ok = line.endswith(": ok")
                if ok != fitted[output] or (not ok and not line.endswith(f"fit the jumper from DAC{output} to AIN{output}")):
                    problems.append(f"jumper DAC{output}: {line!r}")
            if run.status != (0 if all(fitted) else 1):
                problems.append(f"exit status {run.status}")
        else:
            for slot, value in detail.items():
                named = [l for l in lines if l.startswith(f"stored constants: slot {slot} (")]
                if len(named) != 1 or value not in named[0]:
                    problems.append(f"slot {slot} ({value}) not named once: {lines!r}")
            if run.status != 1:
                problems.append(f"exit status {run.status}")
        if len(lines) < 6 or any(not l.split(": ", 1)[0] for l in lines):
            problems.append(f"not one line per item: {lines!r}")
        if run.errors:
            problems.append(f"standard error: {run.errors!r}")
        calls = harness.trace_calls(harness.read_bytes(trace))
        if calls[-4:] != ["ePut 20 0 0 -> 0", "ePut 20 1 0 -> 0", "ePut 1000 3000 0 -> 0", "ePut 1000 2002 0 -> 0"] \
                and any(c.startswith("ePut 20 ") for c in calls):
            problems.append(f"the outputs and raw modes not set back at the end: {calls[-4:]!r}")
        if self.bench.state(folder) != state:
            problems.append("check changed the stored constants")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"check, {profile}, {kind} {detail}: {p}" for p in problems]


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
        if done.returncode != 1:
            problems.append(f"exit status {done.returncode}, not 1")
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
            if run.status != 1 or self.bench.state(folder) != state:
                problems.append(f"written although declined: exit {run.status}")
        elif run.status != 0 or self.bench.table(folder) != self.table or run.errors:
            problems.append(f"not restored: exit {run.status}, {run.errors!r}")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"restore {how} on a device holding {slots}: {p}" for p in problems]


class Syncs:
    """The disk sync of a save's file (the first fsync) and of its folder
    (the second) failed."""

    def __init__(self, bench, saved):
        self.bench = bench
        self.saved = saved
        self.files = {"altered.txt": altered_file(saved, CHANGES)}
        self.state = bench.state(bench.folder())

    def cases(self):
        return [(verb, n) for verb in ("save", "save --force", "restore --yes") for n in (1, 2)]

    def check(self, case):
        verb, n = case
        files = dict(self.files, **({"saved.txt": b"old\n"} if verb == "save --force" else {}))
        folder = self.bench.folder(files, state=self.state)
        args = {"save": ("save", "saved.txt"), "save --force": ("save", "--force", "saved.txt"),
                "restore --yes": ("restore", "--yes", "altered.txt")}[verb]
        wrapper = (common.strace(), "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                   f"inject=fsync:error=EIO:when={n}")
        run = self.bench.run(folder, args, SaveCrashes.traced(), wrapper=wrapper)
        errors = run.errors.decode(errors="replace")
        problems = []
        if run.status != 1:
            problems.append(f"exit status {run.status}, not 1")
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
            if n == 1 and (data != files.get("saved.txt", b"") or os.path.lexists(path) != ("saved.txt" in files)):
                problems.append("a file whose contents did not reach the disk is in place")
            if n == 2 and (not valid_file(data) or "a crash may still undo it" not in errors):
                problems.append(f"the file is not in place, or not said that it may not last: {errors!r}")
            strays = [name for name in names(folder) if name not in files and name != "saved.txt"]
            if strays:
                problems.append(f"files left: {strays}")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"{verb} with fsync {n} failed: {p}" for p in problems]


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
        run = self.bench.run(folder, (verb, path), SaveCrashes.traced(), wrapper=wrapper)
        errors = run.errors.decode(errors="replace").splitlines()
        problems = []
        if run.status != 1 or errors != [f"vantrel-device: {path}: refused: {path} is not a regular file"]:
            problems.append(f"not refused in one line: exit {run.status}, {errors!r}")
        with open(log) as f:
            opened = [line.strip() for line in f if f'"{path}"' in line or '"/dev/null"' in line]
        if opened:
            problems.append(f"opened: {opened}")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"{verb} of a {what}: {p}" for p in problems]


PARTS = ("faults", "damage", "crashes", "questions", "files", "checks", "output", "nonfinite", "syncs", "reads",
         "option-faults", "option-nonfinite")


def sweep(programs, workspace, cases, problems, chosen):
    bench = Bench(programs, workspace)
    folder = bench.folder()
    run = bench.run(folder, ("save", "saved.txt"))
    if run.status != 0:
        raise SystemExit(f"save failed: {run.errors!r}")
    saved = harness.read_bytes(os.path.join(folder, "saved.txt"))
    parts = {"faults": lambda: DriverFaults(bench, saved), "damage": lambda: DamagedFiles(bench, saved),
             "crashes": lambda: SaveCrashes(bench, saved), "questions": lambda: Questions(bench, saved),
             "files": lambda: Files(bench, saved), "checks": lambda: Checks(bench),
             "output": lambda: LostOutput(bench, saved), "nonfinite": lambda: NonFinite(bench, saved),
             "syncs": lambda: Syncs(bench, saved), "reads": lambda: Reads(bench)}
    # A restore by option: its parts build on this module's helpers.
    from tests.reliability import restore_option_cases
    parts["option-faults"] = lambda: restore_option_cases.OptionFaults(bench, saved)
    parts["option-nonfinite"] = lambda: restore_option_cases.OptionNonFinite(bench, saved)
    counts = []
    for name in chosen:
        part = parts[name]()
        items = part.cases()
        cases += common.parallel(part.check, items)
        counts.append(f"{name} {len(items)}")
    print("cases: " + ", ".join(counts))


def main():
    return common.main("vantrel-device sweep", __doc__, sweep,
                       others=(("device", "vantrel-device", "the vantrel-device tool"),), parts=PARTS)


if __name__ == "__main__":
    sys.exit(main())
