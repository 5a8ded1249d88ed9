"""What the vantrel-device sweeps share: the bench (a folder per run with
the simulated device's state file, and the tool run there), the saved file
they start from, the file format as a test reads it, and their command
line. Each device_*_sweep module sweeps one kind of trouble (see
doc/reliability.md).
"""
import os
import re
import subprocess
import zlib

from tests.reliability import common
from tests.support import harness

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


def main(name, description, parts):
    """The command line of a vantrel-device sweep, and its run: parts maps
    each part's name to a function of (bench, saved) that makes the part,
    saved being a file that save wrote of the device. A part has cases()
    and check(case), which returns the case's problems, and may have
    problems(), those of no single case, asked once all are checked.
    Prints the number of cases of each part, then the closing count."""

    def sweep(programs, workspace, cases, problems, chosen):
        bench = Bench(programs, workspace)
        folder = bench.folder()
        run = bench.run(folder, ("save", "saved.txt"))
        if run.status != 0:
            raise SystemExit(f"save failed: {run.errors!r}")
        saved = harness.read_bytes(os.path.join(folder, "saved.txt"))
        counts = []
        for part_name in chosen:
            part = parts[part_name](bench, saved)
            items = part.cases()
            cases += common.parallel(part.check, items)
            problems += getattr(part, "problems", list)()
            counts.append(f"{part_name} {len(items)}")
        print("cases: " + ", ".join(counts))

    return common.main(name, description, sweep,
                       others=(("device", "vantrel-device", "the vantrel-device tool"),), parts=tuple(parts))
