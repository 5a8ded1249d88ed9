#!/usr/bin/env python3
"""How far vantrel-device verify can be trusted: on many seeded factory
devices of both editions, verified as found and then after option-11
calibrations of every quality (good; one meter reading off by a small and
by a large amount; one typed with a comma; the DAC0 jumper missing), each
point's measured error and uncertainty against the truth that only the
simulator knows (`vantrel-sim truth`):

- coverage: the share of points whose true error lies within the measured
  error ± U;
- false accepts and false rejects of guarded (only "pass" accepts) and of
  simple acceptance, by point and by quantity.

It also counts the typed readings and driver calls of a whole verification
against those of an option-11 calibration.

    python3 -m bench.verification                 # 250 devices of each edition
    python3 -m bench.verification --devices 20    # fewer

(from the source root)
"""
import argparse
import concurrent.futures
import json
import os
import pathlib
import sys
import tempfile

from bench.vantrel_run import REPO, BenchError, build_programs, device_settings, run_main
from tests.support import harness

QUALITIES = ("as found", "good", "small slip", "large slip", "comma", "no DAC0 jumper")
INPUT_OPTIONS = (1, 2, 3, 4, 5, 6, 7)
# Three times the fixed part of each input range's limit
# (calibration/accuracy.cpp): the fit spreads a slip over its five points,
# and one of this size leaves the range's errors about its limit.
SMALL_SLIP = {option: 3 * fixed for option, fixed in
              {1: 0.5e-3, 2: 0.1e-3, 3: 0.25e-3, 4: 0.05e-3, 5: 0.15e-3, 6: 0.08e-3, 7: 0.05e-3}.items()}


class SlippingTechnician(harness.Technician):
    """Answers as a technician does, but types the reading-th meter reading
    of the run wrong, as slip(text) makes it."""

    def __init__(self, programs, reading, slip):
        super().__init__(programs, choices=("11", "12"), answers=("y",))
        self.reading = reading
        self.slip = slip
        self.count = 0

    def reply(self, kind, output, settings, choices, answers, last):
        line = super().reply(kind, output, settings, choices, answers, last)
        if kind == "meter":
            self.count += 1
            if self.count == self.reading:
                return self.slip(line.decode().strip()).encode() + b"\n"
        return line


def decimal_slip(text):
    """0.980492 typed as 9.80492: the point one place to the right."""
    whole, _, fraction = text.partition(".")
    moved = (whole + fraction[:1]).lstrip("0") or "0"
    return moved + "." + fraction[1:] if fraction[1:] else moved


def verify(programs, settings, folder, kind):
    """One verification with a record; the record, or None when verify
    could not make one (a driver call refused what the constants asked)."""
    record = os.path.join(folder, "record.json")
    if os.path.exists(record):
        os.remove(record)
    transcript = harness.Technician(programs).record(
        settings, program="vantrel-device",
        args=["verify", "--as-found" if kind == "as found" else "--as-left", "--record", record, "--asset", "bench"],
        cwd=folder)
    if transcript.run.problem:
        raise BenchError(f"verify: {transcript.run.problem}")
    if not os.path.exists(record):
        return None
    with open(record) as f:
        return json.load(f)


def truths(programs, settings, record):
    """The true error at every point of the record, quantity by quantity."""
    result = []
    for quantity in record["quantities"]:
        option = quantity["option"]
        points = quantity["points"]
        if option == 10:
            values = [float(programs.tool(settings, "truth", "10"))] * len(points)
        else:
            # An input range errs at the voltage it truly sees, which the
            # meter gives (the zero reference: 0); an output at what it is set to.
            at = [p["reference"] if option in INPUT_OPTIONS else p["nominal"] for p in points]
            text = programs.tool(settings, "truth", str(option), *[repr(v) for v in at])
            values = [float(line) for line in text.split()]
        result.append(values)
    return result


def judge(record, true_errors):
    """Per point and per quantity: (option, measured error, U, limit, true
    error, guarded accepts, simple accepts)."""
    points = []
    quantities = []
    for quantity, truth in zip(record["quantities"], true_errors):
        mine = []
        for point, t in zip(quantity["points"], truth):
            e, u, tl = point["error"], point["uncertainty"], point["limit"]
            mine.append((quantity["option"], e, u, tl, t, point["verdict"] == "pass", abs(e) <= tl))
        points.extend(mine)
        quantities.append((quantity["option"], all(abs(p[4]) <= p[3] for p in mine), all(p[5] for p in mine),
                           all(p[6] for p in mine)))
    return points, quantities


def device_programs(build):
    """The built programs, vantrel-device beside vantrel-cal."""
    programs = build_programs(build)
    cal = pathlib.Path(programs.program("vantrel-cal"))
    device = cal.with_name("vantrel-device" + cal.suffix)
    if not device.is_file():
        raise BenchError(f"{device} is missing: build first")
    programs.others["vantrel-device"] = str(device)
    return programs


def one_device(build, edition, seed, index):
    programs = device_programs(build)
    results = []
    with tempfile.TemporaryDirectory(prefix="verification-bench-") as folder:
        for quality in QUALITIES:
            state = os.path.join(folder, f"{quality}.state")
            settings = device_settings(seed, edition, state)
            if quality != "as found":
                # The input ranges in the order option 11 asks for their four
                # meter readings; devices take the ranges and readings in turn.
                ranges = [o for o in INPUT_OPTIONS if edition == 1 or o not in (2, 4)]
                spoiled_option = ranges[index % len(ranges)]
                reading = ranges.index(spoiled_option) * 4 + 1 + (index // len(ranges)) % 4
                calibrating = dict(settings)
                if quality == "good":
                    technician = harness.Technician(programs, choices=("11", "12"), answers=("y",))
                elif quality == "small slip":
                    slip = SMALL_SLIP[spoiled_option]
                    technician = SlippingTechnician(programs, reading, lambda text: f"{float(text) + slip:.6f}")
                elif quality == "large slip":
                    technician = SlippingTechnician(programs, reading, decimal_slip)
                elif quality == "comma":
                    technician = SlippingTechnician(programs, reading, lambda text: text.replace(".", ","))
                else:
                    technician = harness.Technician(programs, choices=("11", "12"), answers=("y",))
                    calibrating["VANTREL_SIM_JUMPERS"] = "dac1"
                run = technician.record(calibrating).run
                if run.problem:
                    raise BenchError(f"vantrel-cal: {run.problem}")
                if harness.DONE_TEXT not in run.output:
                    results.append((quality, None, None))
                    continue
            record = verify(programs, settings, folder, quality)
            if record is None:
                results.append((quality, "no record", None))
                continue
            results.append((quality, judge(record, truths(programs, settings, record)), record["verdict"]))
    return edition, seed, results


def percent(part, whole):
    return f"{100.0 * part / whole:.2f} %" if whole else "-"


def report(all_results, out):
    print("| verification | devices | all pass | largest abs(e)/TL | points | coverage | guarded FA (points) | "
          "guarded FR (points) | simple FA (points) | simple FR (points) | quantities | guarded FA | guarded FR | "
          "simple FA | simple FR |", file=out)
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|", file=out)
    totals = {}
    for quality in QUALITIES + ("all",):
        points, quantities, devices, missing, passing = [], [], 0, 0, 0
        for _, _, results in all_results:
            for q, judged, verdict in results:
                if quality not in (q, "all"):
                    continue
                if judged is None or judged == "no record":
                    missing += 1
                    continue
                devices += 1
                passing += verdict == "pass"
                points.extend(judged[0])
                quantities.extend(judged[1])
        covered = sum(1 for p in points if abs(p[4] - p[1]) <= p[2])
        within = [p for p in points if abs(p[4]) <= p[3]]
        outside = [p for p in points if abs(p[4]) > p[3]]
        qin = [q for q in quantities if q[1]]
        qout = [q for q in quantities if not q[1]]
        largest = max((abs(p[1]) / p[3] for p in points), default=0.0)
        cells = [quality, f"{devices}" + (f" (+{missing} without a record)" if missing else ""),
                 f"{passing} ({percent(passing, devices)})", f"{largest:.3g}", str(len(points)),
                 percent(covered, len(points))]
        for accept in (5, 6):
            fa = sum(1 for p in outside if p[accept])
            fr = sum(1 for p in within if not p[accept])
            cells.append(f"{fa} ({percent(fa, len(points))}; {percent(fa, len(outside))} of {len(outside)} out)")
            cells.append(f"{fr} ({percent(fr, len(points))}; {percent(fr, len(within))} of {len(within)} in)")
        cells.append(str(len(quantities)))
        for accept in (2, 3):
            fa = sum(1 for q in qout if q[accept])
            fr = sum(1 for q in qin if not q[accept])
            cells.append(f"{fa} ({percent(fa, len(quantities))})")
            cells.append(f"{fr} ({percent(fr, len(quantities))})")
        print("| " + " | ".join(cells) + " |", file=out)
        totals[quality] = (points, quantities)
    print("\nCoverage by quantity (all verifications):\n", file=out)
    print("| option | points | coverage | median |e - t| / U |", file=out)
    print("|---|---|---|---|", file=out)
    points = totals["all"][0]
    for option in range(1, 11):
        mine = [p for p in points if p[0] == option]
        if not mine:
            continue
        ratios = sorted(abs(p[4] - p[1]) / p[2] for p in mine)
        covered = sum(1 for r in ratios if r <= 1.0)
        print(f"| {option} | {len(mine)} | {percent(covered, len(mine))} | {ratios[len(ratios) // 2]:.3f} |", file=out)


def cost(build, out):
    """Typed readings and driver calls: a verification against option 11."""
    programs = device_programs(build)
    print("\n| edition | verify: typed readings | verify: driver calls | option 11: typed readings | "
          "option 11: driver calls |", file=out)
    print("|---|---|---|---|---|", file=out)
    for edition in (0, 1):
        cells = [str(edition)]
        with tempfile.TemporaryDirectory(prefix="verification-cost-") as folder:
            for program in ("vantrel-device", "vantrel-cal"):
                trace = os.path.join(folder, program + ".trace")
                settings = device_settings(7, edition, os.path.join(folder, program + ".state"), trace=trace)
                if program == "vantrel-device":
                    t = harness.Technician(programs).record(settings, program=program, args=["verify"], cwd=folder)
                else:
                    t = harness.Technician(programs, choices=("11", "12"), answers=("y",)).record(settings)
                typed = sum(1 for p in t.prompts if p.kind in ("meter", "temperature"))
                calls = len(harness.trace_calls(harness.read_bytes(trace)))
                cells += [str(typed), str(calls)]
        print("| " + " | ".join(cells) + " |", file=out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(REPO / "build"), help="the build folder (default: build)")
    parser.add_argument("--devices", type=int, default=250, help="devices of each edition (default 250)")
    parser.add_argument("--jobs", type=int, default=min(8, len(os.sched_getaffinity(0))),
                        help="devices at once (default: 8 or the cores, the fewer)")
    args = parser.parse_args()
    print(f"python3 -m bench.verification --devices {args.devices} --jobs {args.jobs}", flush=True)
    jobs = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        for edition in (0, 1):
            for i in range(args.devices):
                seed = i + 1 + edition * args.devices
                jobs.append(pool.submit(one_device, args.build, edition, seed, i))
        results = [job.result() for job in jobs]
    report(results, sys.stdout)
    cost(args.build, sys.stdout)
    return 0


if __name__ == "__main__":
    run_main("bench.verification", main)
