#!/usr/bin/env python3
"""vantrel-device restore --option under faults, in two parts:

- Every driver call of `restore --option 1 --option 8`, with --yes and
  answered y, failed in turn: exit 1 and one report of the injected code;
  the device holds its old table or the old one with exactly the chosen
  options' slots from the file, whichever the calls that ran must have
  left; a failed write is read back as the old table; a copy of the
  replaced table is whole.
- A device holding constants that are not finite (a crafted state file):
  restored by an option that holds them, they are replaced and no copy
  is made; by an option that leaves them, nothing is written, since the
  write would carry them back.
"""
import re
import shutil
import sys

from tests.reliability import device_bench
from tests.reliability.device_bench import altered_file, names, table_of
from tests.reliability.device_fault_sweep import ROOT, DriverFaults
from tests.support import device_exit

OPTION_ROW = re.compile(r"\{QUANTITY_\w+, \"[^\"]*\", QUANTITY_\w+, (\d+), (\d+|NO_SLOT),")


def option_slots():
    """{option: its slots} from the rows of the Vantrel's quantities, which
    are in option order from 1."""
    rows = OPTION_ROW.findall((ROOT / "device_facts" / "device_facts.h").read_text())
    if len(rows) != 10:
        raise SystemExit(f"the quantities of device_facts/device_facts.h read as {len(rows)} rows, not 10")
    return {option: tuple(int(slot) for slot in row if slot.isdigit()) for option, row in enumerate(rows, 1)}


OPTION_SLOTS = option_slots()


def floats(table):
    """A table's texts as numbers: the file's and the device's print alike."""
    return [float(value) for value in table]


def restored_by_option(old, file, options):
    """old with the slots of options taken from file."""
    table = list(old)
    for option in options:
        for slot in OPTION_SLOTS[option]:
            table[slot] = file[slot]
    return table


class OptionFaults(DriverFaults):
    """Every driver call of a restore by option failed in turn, checked as
    the sweep checks a whole restore: the table the device must hold when
    the write has run is the old one with the chosen options' slots from
    the file, all others as they were."""

    OPTIONS = (1, 8)
    VERBS = (
        ("restore --yes --option 1 --option 8", ("restore", "--yes", "--option", "1", "--option", "8", "altered.txt")),
        ("restore --option 1 --option 8, answered y", ("restore", "--option", "1", "--option", "8", "altered.txt")),
    )

    def __init__(self, bench, saved):
        super().__init__(bench, saved)
        # The file differs from the device in the chosen options' slots and elsewhere.
        # Each a constant a calibration can give, as %.17g writes it: a restore
        # --yes writes no other.
        changes = {OPTION_SLOTS[option][1]: "0.125" for option in (*self.OPTIONS, 3)}
        changes.update({16: "0.0001220703125", 32: "850", 0: "3.0517578125e-05"})
        changes.update({36: "0.0101", 9: "-0", 64: "0.5"})
        self.files["altered.txt"] = altered_file(saved, changes)
        self.new = restored_by_option(self.old, table_of(self.files["altered.txt"]), self.OPTIONS)


class OptionNonFinite:
    """A restore by option on a device holding constants that are not finite."""

    # (slots crafted, option restored, whether it is written)
    CASES = (({32: "nan"}, 8, True), ({32: "nan", 33: "inf"}, 8, True), ({32: "nan"}, 3, False),
             ({36: "-inf"}, 1, False), ({16: "nan", 100: "inf"}, 1, False))

    def __init__(self, bench, saved):
        self.bench = bench
        self.files = {"saved.txt": saved}
        self.table = table_of(saved)

    def cases(self):
        return list(self.CASES)

    def check(self, case):
        slots, option, writes = case
        folder = self.bench.folder(self.files)
        self.bench.craft(folder, slots)
        state = self.bench.state(folder)
        before = self.bench.table(folder)
        run = self.bench.run(folder, ("restore", "--yes", "--option", str(option), "saved.txt"))
        problems = [run.problem] if run.problem else []
        if names(folder) != ["saved.txt"]:
            problems.append(f"files written: {names(folder)}")
        if writes:
            expected = floats(restored_by_option(before, self.table, (option,)))
            if run.status != 0 or floats(self.bench.table(folder)) != expected or run.errors:
                problems.append(f"the option not restored alone: exit {run.status}, {run.errors!r}")
        else:
            errors = run.errors.decode(errors="replace").splitlines()
            if run.status != device_exit.NOTHING_DONE or self.bench.state(folder) != state:
                problems.append(f"written with constants that are not finite: exit {run.status}")
            if len(errors) != 1 or "nothing written" not in errors[0]:
                problems.append(f"not refused in one line: {errors!r}")
            output = run.output.decode(errors="replace")
            # Those the write would carry back are listed; the option's own are not.
            for slot in slots:
                listed = re.search(rf"^slot {slot}(?: \([^)]*\))?: device -?(nan|inf)$", output, re.M) is not None
                if listed == (slot in OPTION_SLOTS[option]):
                    problems.append(f"slot {slot} " + ("listed" if listed else "not listed") + f": {output!r}")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"restore --option {option} on a device holding {slots}: {p}" for p in problems]


if __name__ == "__main__":
    sys.exit(device_bench.main("vantrel-device restore-by-option sweep", __doc__,
                               {"option-faults": OptionFaults, "option-nonfinite": OptionNonFinite}))
