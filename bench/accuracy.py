#!/usr/bin/env python3
"""Accuracy after a recalibration: whole option-11 runs, every result
accepted, on many seeded factory devices of both editions. Per quantity it
prints the worst error before (as found) and after (as left) the run, from
`vantrel-sim errors`, and the ratio of the as-left error to its noise floor
(bench/noise_floor.py, derived in bench/README.md).

    python3 -m bench.accuracy                 # 250 devices of each edition
    python3 -m bench.accuracy --devices 1000  # more

(from the source root)
"""
import argparse
import concurrent.futures
import os
import random
import sys
import tempfile

from bench import noise_floor
from bench.vantrel_run import (REPO, Answers, build_programs, check_accepted, device_settings, median, run_main,
                               run_program, sim_errors)

NAMES = {
    1: "-5..+5 V",
    2: "-5..+5 V, res 18 (Apex)",
    3: "0..5 V",
    4: "0..5 V, res 18 (Apex)",
    5: "0..2.5 V",
    6: "0..1.25 V",
    7: "0..0.625 V",
    8: "DAC0",
    9: "DAC1",
    10: "temperature",
}


class DeviceResult:
    def __init__(self, edition, seed, before, after, floors, faultless):
        self.edition = edition
        self.seed = seed
        self.before = before        # option -> worst error as found
        self.after = after          # option -> worst error as left
        self.floors = floors        # option -> noise_floor.Floor
        self.faultless = faultless  # option -> as-left errors of faultless calibrations


def calibrate_device(programs, model, edition, seed, folder, draws):
    settings = device_settings(seed, edition, os.path.join(folder, f"e{edition}-s{seed}.state"))
    before = sim_errors(programs, settings)
    answers = Answers(programs, settings, os.path.join(folder, f"e{edition}-s{seed}.rehearsal.state"))
    run = run_program(programs, settings, answers.text)
    check_accepted(run, f"edition {edition}, seed {seed}")
    after = sim_errors(programs, settings)

    options = answers.options
    positions = {}
    for option in noise_floor.INPUT_RANGES:
        if option in options:
            positions[option] = [0.0] + [float(reading) for _, reading in answers.readings[option]]
    dac0 = [answers.meter_volts(v) for v in noise_floor.DAC_TEST_VOLTS]
    meter_resolution = noise_floor.resolution_of(answers.read_meter(1.0))
    floors = noise_floor.DeviceFloors(model, positions, dac0, meter_resolution)
    rng = random.Random(seed * 2 + edition)
    return DeviceResult(edition, seed, before, after, {option: floors.floor(option) for option in options},
                        {option: [floors.draw_faultless(option, rng) for _ in range(draws)] for option in options})


def scaled(value, unit):
    """Volts in microvolts, degrees in millidegrees."""
    return value * 1e6 if unit == "V" else value * 1e3


def print_table(results, out):
    header = ("option", "quantity", "unit", "devices", "found med", "found worst", "left med", "left worst",
              "floor med", "ratio med", "ratio worst", "faultless med")
    rows = []
    for option in range(1, 11):
        mine = [r for r in results if option in r.floors]
        if not mine:
            continue
        unit = mine[0].floors[option].unit
        before = [scaled(r.before[option], unit) for r in mine]
        after = [scaled(r.after[option], unit) for r in mine]
        floors = [scaled(r.floors[option].value, unit) for r in mine]
        ratios = [r.after[option] / r.floors[option].value for r in mine]
        faultless = [e / r.floors[option].value for r in mine for e in r.faultless[option]]
        rows.append((str(option), NAMES[option], "uV" if unit == "V" else "mdegC", str(len(mine)),
                     f"{median(before):.1f}", f"{max(before):.1f}", f"{median(after):.2f}", f"{max(after):.2f}",
                     f"{median(floors):.2f}", f"{median(ratios):.3f}", f"{max(ratios):.3f}",
                     f"{median(faultless):.3f}"))
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
    left = {1}
    def line(cells):
        return "  ".join(c.ljust(w) if i in left else c.rjust(w) for i, (c, w) in enumerate(zip(cells, widths)))
    print(line(header), file=out)
    for row in rows:
        print(line(row), file=out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(REPO / "build"), help="the build folder (default: build)")
    parser.add_argument("--devices", type=int, default=250, help="devices of each edition (default 250)")
    parser.add_argument("--first-seed", type=int, default=1,
                        help="seed of the first device; edition 0 takes the first DEVICES seeds, "
                             "the Apex the next DEVICES (default 1)")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)),
                        help="devices calibrated at once (default: one a core)")
    parser.add_argument("--editions", default="0,1", help="which editions (default 0,1)")
    parser.add_argument("--faultless-draws", type=int, default=20,
                        help="faultless calibrations drawn from the noise model per device (default 20)")
    args = parser.parse_args()
    if args.devices < 1 or args.jobs < 1 or args.faultless_draws < 1:
        parser.error("--devices, --jobs and --faultless-draws take a whole number from 1")

    programs = build_programs(args.build)
    model = noise_floor.read_model()
    editions = [int(e) for e in args.editions.split(",")]
    work = [(e, args.first_seed + k * args.devices + i) for k, e in enumerate(editions) for i in range(args.devices)]
    with tempfile.TemporaryDirectory(prefix="vantrel-accuracy-") as folder:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = [pool.submit(calibrate_device, programs, model, e, s, folder, args.faultless_draws)
                       for e, s in work]
            results = [future.result() for future in futures]
    print(f"{len(results)} option-11 runs: seeds {work[0][1]}..{work[-1][1]}, editions {args.editions}")
    print_table(results, sys.stdout)
    return 0


if __name__ == "__main__":
    run_main("accuracy", main)
