#!/usr/bin/env python3
"""vantrel-device check with each jumper setting, and with a table that
holds an implausible, a non-finite slot or one no calibration gives (a
crafted state file): one line per item, the six items in order.
"""
import os
import shutil
import sys

from tests.reliability import device_bench
from tests.support import harness


class Checks:
    """check with each jumper setting, and with crafted tables."""

    JUMPERS = {"both": (True, True), "dac0": (True, False), "dac1": (False, True), "none": (False, False)}

    # The items, in the order check takes them; only the stored constants
    # have a line for each slot at fault.
    ITEMS = ("driver", "device", "stored constants", "jumper DAC0 to AIN0", "jumper DAC1 to AIN1", "temperature")

    def __init__(self, bench):
        self.bench = bench

    @classmethod
    def items_problems(cls, lines):
        """The problem, unless each line is an item's and the items come
        once each, in order."""
        items = [next((item for item in cls.ITEMS if line.startswith(item + ": ")), None) for line in lines]
        groups = [item for i, item in enumerate(items) if i == 0 or item != items[i - 1]]
        repeated = [item for i, item in enumerate(items) if i and item == items[i - 1] and item != "stored constants"]
        if groups != list(cls.ITEMS) or repeated:
            return [f"not one line per item, the six in order: {lines!r}"]
        return []

    def cases(self):
        cases = [("jumpers", profile, jumpers) for profile in ("ideal", "factory") for jumpers in self.JUMPERS]
        cases += [("table", "factory", slots) for slots in
                  ({32: "nan"}, {36: "inf", 34: "-5"}, {1: "-inf"}, {17: "nan", 33: "250"},
                   # constants no calibration gives, as %.17g writes them
                   {16: "2.0000000000000001e+300"}, {17: "-1000", 36: "0.5"})]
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
        problems += self.items_problems(lines)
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


if __name__ == "__main__":
    sys.exit(device_bench.main("vantrel-device check sweep", __doc__, {"checks": lambda bench, saved: Checks(bench)}))
