#!/usr/bin/env python3
"""vantrel-device under driver faults: every driver call of check, save,
compare and restore failed in turn (counted from a trace of the same run
without a fault): one report naming the operation, the code and its text,
exit 1; after a failed restore the device holds the old table or the new
one, whole, as the read-back says; after a failed save there is no file,
or the old one.
"""
import os
import pathlib
import re
import shutil
import sys

from tests.reliability import device_bench
from tests.reliability.device_bench import BACKUP, CHANGES, altered_file, names, table_of, valid_file
from tests.support import device_exit, harness


ROOT = pathlib.Path(__file__).resolve().parents[2]
INJECTED_CODE = harness.header_constant(ROOT, r"\w*ERR_DEVICE_FAULT")
WRITE_CALL = f"ePut {harness.header_constant(ROOT, 'REQ_CAL_WRITE')} "
DRIVER_REPORT = re.compile(r"^vantrel-device: \w+(?: [\w ]+)? failed: driver error (-?\d+): (.+)$")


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
            expected = device_exit.NOT_ALL_GOOD if name in ("compare",) else device_exit.DONE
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
        # Nothing done, but a restore's failed read-back after its write:
        # what the device holds is then not known.
        read_back = name.startswith("restore") and any(c.startswith(WRITE_CALL) for c in calls[:n - 1])
        expected = device_exit.NOT_ALL_GOOD if read_back else device_exit.NOTHING_DONE
        if run.status != expected:
            problems.append(f"exit status {run.status}, not {expected}")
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


if __name__ == "__main__":
    sys.exit(device_bench.main("vantrel-device fault sweep", __doc__, {"faults": DriverFaults}))
