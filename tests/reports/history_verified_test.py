"""history on the records verify itself writes, as a technician makes
them: on the simulated factory device, verify as found, vantrel-cal's
option 11, verify as left, and a year on (VANTREL_DEVICE_NOW) the same
again. Each calibration moves the voltage DAC0 and DAC1 are set to at each
test value (the code nearest it through the new constants), so that only
a match by test value finds a point in the other records: right after the
second calibration, every point of every quantity, DAC0's and DAC1's and
the sensor's among them, has its drift from the one interval, each row as
tests.reports.history_statements_test works it out from the records' own
figures, and nothing is "not known".

    python3 -m tests.reports.history_verified_test --cal build/vantrel-cal --sim build/vantrel-sim \\
        --device build/vantrel-device
"""
import argparse
import json
import os
import sys
import tempfile

from tests.reports.end_to_end_test import STANDARDS
from tests.reports.history_statements_test import drift_rows, found
from tests.support import harness

# (the record, verify's kind or a calibration, the tool's clock, the
# device's noise): a year on, the readings' noise is another, as it would
# be, so that the second calibration gives other constants.
STEPS = [("found1", "--as-found", "2026-01-12T09:00:00Z", "1"), (None, None, None, "1"),
         ("left1", "--as-left", "2026-01-12T11:00:00Z", "1"),
         ("found2", "--as-found", "2027-01-11T09:00:00Z", "2"), (None, None, None, "2"),
         ("left2", "--as-left", "2027-01-11T11:00:00Z", "2")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cal", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--device", required=True)
    args = parser.parse_args()
    device = os.path.abspath(args.device)
    programs = harness.tool_programs(args)
    failures = []
    with tempfile.TemporaryDirectory(prefix="vantrel-history-verified-") as folder:
        settings = {"VANTREL_SIM_PROFILE": "factory", "VANTREL_SIM_STATE": os.path.join(folder, "device.state")}
        with open(os.path.join(folder, "bench.txt"), "w", encoding="utf-8") as f:
            f.write(STANDARDS)
        records, paths = [], []
        for name, kind, now, noise in STEPS:
            if kind is None:
                run = harness.Technician(programs, choices=("11", "12"), answers=("y",)).record(
                    dict(settings, VANTREL_SIM_NOISE_SEED=noise)).run
                if run.problem or harness.DONE_TEXT not in run.output:
                    failures.append(f"vantrel-cal did not calibrate: {run.problem}")
                    break
                continue
            path = os.path.join(folder, name + ".json")
            run = harness.Technician(programs).record(
                dict(settings, VANTREL_DEVICE_NOW=now, VANTREL_SIM_NOISE_SEED=noise), program="vantrel-device",
                cwd=folder,
                args=["verify", kind, "--record", path, "--asset", "BENCH-7", "--standards", "bench.txt"]).run
            if run.problem or not os.path.exists(path):
                failures.append(f"verify {kind} made no record: {run.problem} {run.output[-300:]!r}")
                break
            with open(path, encoding="utf-8") as f:
                records.append(json.load(f))
            paths.append(path)
        if len(records) == 4:
            moved = {(q["option"], p["test_value"]): p["nominal"] for q in records[1]["quantities"]
                     for p in q["points"] if q["option"] == 8}
            after = {(q["option"], p["test_value"]): p["nominal"] for q in records[3]["quantities"]
                     for p in q["points"] if q["option"] == 8}
            if moved == after:
                failures.append("the second calibration moved no voltage DAC0 is set to: the test proves nothing")
            done = harness.run_command([device, "history", *paths], harness.environment(settings), cwd=folder)
            output = done.output.decode()
            if done.status != 0:
                failures.append(f"history: exit {done.status}: {output[-300:]!r}")
            options = [q["option"] for q in records[3]["quantities"]]
            heading = "  drift per year at each test point, from 1 interval (as found less the as left before it):"
            if output.count(heading) != len(options):
                failures.append(f"not every quantity has its drift from 1 interval:\n{output}")
            for option in options:
                for row in drift_rows(records, option).values():
                    if not found(row, output):
                        failures.append(f"option {option}: no line {row!r} in\n{output}")
            if "not known" in output or "Test values:" in output:
                failures.append(f"a point not matched, or records taken for an earlier format's:\n{output}")
    return harness.report(failures, f"history on verify's records: {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())
