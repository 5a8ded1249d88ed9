#!/usr/bin/env python3
"""How far vantrel-device history can be trusted over a device's life, on
the records that verify writes of simulated Vantrels that age
(simulator/README.md, "Ageing"): each device is verified as found,
calibrated (vantrel-cal, option 11), verified as left, and seen again on
the next due date that history itself states from all its records so far,
over several years; the readings are typed as a laboratory's reference
meter and thermometer show what the device truly gives, and the truth comes
from the simulator.

Measured, each share with its 95 % confidence interval (bench/proportions.py,
a device's points counted as one cluster), with and without the devices'
shocks:

- the drift's U against the device's true drift (its trend, `vantrel-sim
  drift`), per test point, by kind of point and by quantity: covered when
  abs(stated drift - true drift) <= stated U, both as printed;
- the date at which each point, and each quantity's first point, reaches
  its limit, against the true date (the first day the true error of the
  device left as it was meets the limit, `vantrel-sim ahead`): the share
  later than the truth, and how much earlier the median date is;
- the in-tolerance rate as found at the end of the intervals that history
  recommended, truly and as recorded, against history's reliability target.

    python3 -m bench.history                        # 200 devices a population, 6 years
    python3 -m bench.history --quick                # 6 devices, 3 years: the harness works
    python3 -m bench.history --devices 400 --years 8

(from the source root)
"""
import argparse
import collections
import concurrent.futures
import datetime
import json
import math
import os
import re
import random
import shutil
import statistics
import sys
import tempfile
import time

from bench import real_bench
from bench.proportions import Share
from bench.vantrel_run import REPO, BenchError, check_accepted, device_programs, device_settings, run_main, tool
from bench.verification import verify
from tests.support import harness

# The devices' calendar: age 0 is the first visit's day; the as found is
# verified in the morning, the as left after the calibration.
START = datetime.date(2027, 1, 4)
FOUND_TIME, LEFT_TIME = "09:00:00", "11:00:00"
# A laboratory's first interval, before any history: a year.
INITIAL_INTERVAL_DAYS = 365
# A due date on or before the visit ("at once") is taken as this many days.
LEAST_INTERVAL_DAYS = 30
# history reads at most 64 records: 32 visits.
RECORD_LIMIT = 64
SEED_STEP = 100000
# The true limit dates: the truth scanned a week at a time, 20 years ahead.
AHEAD_STEP_DAYS = 7
AHEAD_WEEKS = 1044
POPULATIONS = (("without shocks", "0"), ("with shocks", "1"))
GOAL_COVERAGE = (0.93, 0.99)
GOAL_LATE = 0.05
RELIABILITY_TARGET = 0.95  # history's own (vantrel-device/reports/history_reliability.h)
INPUT_OPTIONS = real_bench.INPUT_OPTIONS
POINT_KINDS = ("zero reference", "input, DAC0-set", "output", "sensor")

# The laboratory's reference meter, calibrated, its certificate stating its
# expanded uncertainty (k = 2) on each range; it shows 8 decimals on its
# 1 V range and 7 on its 10 V range (8½ digits) and autoranges. Its error
# is drawn anew at each visit (it is calibrated between visits) as its
# certificate states it (real_bench's "certificate" meter); the
# thermometer is a probe of ±0.1 degrees C, its offset drawn within it.
REFERENCE_METER = real_bench.MeterClass(
    "8.5-ref", "8½-digit reference", "Reference multimeter, 8.5 digits, calibrated",
    (real_bench.MeterRange(1.0, 5e-6, 0.5e-6, 8), real_bench.MeterRange(10.0, 4e-6, 0.2e-6, 7)), True)


class BenchTechnician(harness.Technician):
    """Types what the reference meter shows of what DAC0 truly gives, and
    what the thermometer shows of the device's temperature, the device at
    its age (vantrel-sim under the device's whole settings, state file
    included: the age lives there)."""

    def __init__(self, programs, meter, thermometer, choices=("3", "12")):
        super().__init__(programs, choices=choices, answers=("y",))
        self.meter = meter
        self.thermometer = thermometer

    def reply(self, kind, output, settings, choices, answers, last):
        if kind == "meter":
            volts, through_constants = harness.last_volts(output)
            given = float(tool(self.programs, settings, "dac0" if through_constants else "meter", volts))
            return self.meter.shows(given).encode() + b"\n"
        if kind == "temperature":
            return self.thermometer.shows(float(tool(self.programs, settings, "temperature"))).encode() + b"\n"
        return super().reply(kind, output, settings, choices, answers, last)


def numbers(text):
    return [float(word) for word in text.split()]


def point_kind(option, point):
    if option == 10:
        return "sensor"
    if option in INPUT_OPTIONS:
        return "zero reference" if point["nominal"] == 0 else "input, DAC0-set"
    return "output"


def truth_values(option, points):
    """Where each point's true error is taken: an input at the voltage it
    saw (the meter's reading of DAC0; the zero reference 0 V), an output at
    its setting (the record's device value: what it was set to, whatever
    the test asked for); the sensor has none."""
    if option == 10:
        return []
    if option in INPUT_OPTIONS:
        return [0.0 if p["nominal"] == 0 else p["reference"] for p in points]
    return [p["device"] for p in points]


def true_errors(programs, settings, option, points):
    text = tool(programs, settings, "truth", str(option), *[repr(v) for v in truth_values(option, points)])
    return numbers(text) * (len(points) if option == 10 else 1)


def true_rates(programs, settings, option, points):
    text = tool(programs, settings, "drift", str(option), *[repr(v) for v in truth_values(option, points)])
    return numbers(text) * (len(points) if option == 10 else 1)


def true_limit_days(programs, settings, option, points):
    """Per point, the days from now at which the true error of the device
    left as it is first meets the point's limit (linear between the weekly
    samples), or None beyond the scan."""
    text = tool(programs, settings, "ahead", str(AHEAD_STEP_DAYS), str(AHEAD_WEEKS), str(option),
                *[repr(v) for v in truth_values(option, points)])
    rows = [numbers(line) for line in text.splitlines()]
    days = []
    for i, p in enumerate(points):
        column = 1 if option == 10 else i + 1
        reached = None
        previous = None
        for row in rows:
            e = abs(row[column])
            if e >= p["limit"]:
                if previous is None:
                    reached = 0.0
                else:
                    reached = row[0] - AHEAD_STEP_DAYS * (e - p["limit"]) / (e - previous)
                break
            previous = e
        days.append(reached)
    return days


HEADER_CELLS = re.compile(r"\s{2,}")
OPTION_LINE = re.compile(r"^Option (\d+): ")
DRIFT_HEADING = "drift per year at each test point"
DUE_LINE = re.compile(r"^Next due: (\d{4}-\d\d-\d\d)( \(at once\))?")


def parse_history(output):
    """{"rows": {option: [{"drift", "u", "reaches"} or None]}, "due": day or None, "at_once": bool},
    the drift rows in the order of the latest as left's points, in the units printed."""
    rows = {}
    tabled = set()  # the options whose drift heading promises a table
    option = None
    header = None
    due, at_once = None, False
    for line in output.splitlines():
        if option is not None and DRIFT_HEADING in line:
            tabled.add(option)
        match = OPTION_LINE.match(line)
        if match:
            option = int(match.group(1))
            rows[option] = []
            header = None
            continue
        match = DUE_LINE.match(line)
        if match:
            due = datetime.date.fromisoformat(match.group(1))
            at_once = match.group(2) is not None
            continue
        if option is None:
            continue
        if line.startswith("    at ("):
            header = HEADER_CELLS.split(line.strip())
            continue
        if header is not None and line.startswith("    "):
            cells = dict(zip(header, HEADER_CELLS.split(line.strip())))
            if cells["drift"] == "not known":
                rows[option].append(None)
            else:
                rows[option].append({"drift": float(cells["drift"].split()[0]), "u": float(cells["U"].split()[0]),
                                     "reaches": cells["reaches the limit"]})
            continue
        header = None
    unread = sorted(o for o in tabled if not rows[o])
    if unread:
        raise BenchError(f"history printed a drift table for option {unread[0]} that this benchmark cannot read: "
                         "has its layout changed?")
    return {"rows": rows, "due": due, "at_once": at_once}


def stated_days(reaches, visit_day):
    """A stated limit date as days from the visit's day: 0 for "already",
    infinity for never or past the calendar."""
    if reaches == "already":
        return 0.0
    if reaches in ("never", "after 9999", "not known"):
        return math.inf
    return float((datetime.date.fromisoformat(reaches) - visit_day).days)


DatePair = collections.namedtuple("DatePair", "stated true")


def judge_dates(pair):
    """(judged, late, earliness in days or None, stated / true time or None):
    judged when either date falls within the scan."""
    stated, true = pair
    horizon = AHEAD_STEP_DAYS * AHEAD_WEEKS
    if true is None and stated > horizon:
        return False, False, None, None
    true_days = horizon + AHEAD_STEP_DAYS if true is None else true
    late = stated > math.floor(true_days)
    if true is None or math.isinf(stated):
        return True, late, None, None
    return True, late, true_days - stated, stated / true_days if true_days > 0 else None


def judge_drifts(programs, settings, record, stated, read):
    """Each drift row history printed for the points of record, the
    history's latest, against the device's true drift there."""
    points = []
    for q in record["quantities"]:
        option = q["option"]
        rows = stated["rows"].get(option, [])
        if len(rows) not in (0, len(q["points"])):
            raise BenchError(f"history gave {len(rows)} drift rows for option {option}'s {len(q['points'])} points")
        rates = true_rates(programs, settings, option, q["points"])
        scale = 1.0 if option == 10 else 1000.0  # history prints mV and degrees C
        for i, p in enumerate(q["points"]):
            row = rows[i] if rows else None
            points.append({"read": read, "option": option, "kind": point_kind(option, p), "known": row is not None,
                           "covered": row is not None and abs(row["drift"] - rates[i] * scale) <= row["u"],
                           "reaches": row["reaches"] if row else None, "date": None})
    return points


def run_history(programs, settings, paths):
    run = programs.run(settings, b"", program="vantrel-device", args=["history", *paths])
    if run.problem or run.status not in (0, 1):
        raise BenchError(f"history: {run.problem or 'exit status ' + str(run.status)}")
    return parse_history(run.output.decode())


def visit(programs, settings, folder, rng, number, day, records):
    """One visit on the device's day: as found, calibrated, as left, then
    history over every record so far, judged against the truth."""
    date = START + datetime.timedelta(days=day)
    meter, thermometer = real_bench.Meter(REFERENCE_METER, rng, "certificate"), real_bench.Thermometer(rng)
    standards = os.path.join(folder, "reference.standards")
    with open(standards, "w") as f:
        f.write(real_bench.standards_text(REFERENCE_METER, f"visit-{number}", "certificate"))

    def at(time_of_day):
        return dict(settings, VANTREL_DEVICE_NOW=f"{date.isoformat()}T{time_of_day}Z",
                    VANTREL_SIM_NOISE_SEED=str(rng.getrandbits(64)))

    def verified(kind, time_of_day):
        record = verify(programs, at(time_of_day), folder, kind, BenchTechnician(programs, meter, thermometer),
                        ("--standards", standards))
        if record is None:
            raise BenchError(f"verify {kind} wrote no record on day {day}")
        path = os.path.join(folder, f"r{len(records):02d}.json")
        shutil.move(os.path.join(folder, "record.json"), path)
        records.append(path)
        return record

    found = verified("as found", FOUND_TIME)
    found_truth = {q["option"]: true_errors(programs, settings, q["option"], q["points"]) for q in found["quantities"]}
    # history as it reads before the calibration too: its drift then starts from the as found.
    read_found = judge_drifts(programs, settings, found, run_history(programs, settings, records), "as found")
    calibration = BenchTechnician(programs, meter, thermometer, choices=("11", "12")).record(at("10:00:00"))
    check_accepted(calibration.run, f"the calibration on day {day}")
    left = verified("as left", LEFT_TIME)
    stated = run_history(programs, settings, records)
    points = read_found + judge_drifts(programs, settings, left, stated, "as left")

    quantities = []
    judged = iter(p for p in points if p["read"] == "as left")
    for q in left["quantities"]:
        option = q["option"]
        reached = true_limit_days(programs, settings, option, q["points"])
        pairs = []
        for p, true_days in zip(q["points"], reached):
            mine = next(judged)
            if mine["known"]:
                pair = DatePair(stated_days(mine["reaches"], date), true_days)
                mine["date"] = judge_dates(pair)
                pairs.append(pair)
        true_first = min((d for d in reached if d is not None), default=None)
        quantities.append({"option": option, "known": bool(pairs),
                           "date": judge_dates(DatePair(min(p.stated for p in pairs), true_first)) if pairs else None})
    found_state = {}
    for q in found["quantities"]:
        truly = all(abs(t) <= p["limit"] for t, p in zip(found_truth[q["option"]], q["points"]))
        recorded = all(abs(p["error"]) <= p["limit"] for p in q["points"])
        found_state[q["option"]] = (truly, recorded)
    return {"number": number, "day": day, "intervals": number, "points": points, "quantities": quantities,
            "found": found_state, "due": stated["due"], "at_once": stated["at_once"]}


def one_device(build, seed, population, index, years):
    """A device's life: visits from day 0 to the end of its years, each on
    the due date the visit before it was given."""
    programs = device_programs(build)
    shocks = dict(POPULATIONS)[population]
    rng = random.Random(f"bench.history {seed} {index}")
    device_seed = SEED_STEP * seed + index + 1
    edition = index % 2
    last_day = years * 365.2425
    visits = []
    with tempfile.TemporaryDirectory(prefix="history-bench-") as folder:
        settings = dict(device_settings(device_seed, edition, os.path.join(folder, "device.state")),
                        VANTREL_SIM_SHOCKS=shocks)
        records = []
        day = 0
        while day <= last_day and len(records) + 2 <= RECORD_LIMIT:
            moved = day - (visits[-1]["day"] if visits else 0)
            if moved:
                tool(programs, settings, "age", str(moved))
            v = visit(programs, settings, folder, rng, len(visits), day, records)
            visits.append(v)
            if v["due"] is None:
                interval = INITIAL_INTERVAL_DAYS
            else:
                interval = (v["due"] - (START + datetime.timedelta(days=day))).days
                v["recommended"] = interval
                if interval < LEAST_INTERVAL_DAYS:
                    interval = LEAST_INTERVAL_DAYS
            day += interval
        shock_days = numbers(tool(programs, settings, "shocks"))
    # Whether a shock struck in the interval each visit ended.
    for previous, v in zip(visits, visits[1:]):
        v["shaken"] = any(previous["day"] < d <= v["day"] for d in shock_days)
    return {"population": population, "seed": device_seed, "edition": edition, "visits": visits,
            "shocks": len(shock_days)}


READS = ("as found", "as left")
INTERVAL_GROUPS = (("1", lambda n: n == 1), ("2", lambda n: n == 2), ("3", lambda n: n == 3),
                   ("4 or more", lambda n: n >= 4), ("2 or more", lambda n: n >= 2))


def share_of(devices, flags_of):
    """A Share whose clusters are the devices: flags_of(device) their points' flags."""
    share = Share()
    for d in devices:
        share.add(flags_of(d))
    return share


def visit_points(device, group, belongs=lambda p: True):
    return [p for v in device["visits"] if group(v["intervals"]) for p in v["points"] if belongs(p)]


def coverage_report(devices, out):
    print("\nThe drift's U against the true drift, per test point (rows: the drift rows history printed at each "
          "visit; \"stated\": rows with a drift, the others \"not known\"; coverage of the stated ones by kind of "
          "point; goal 93 % to 99 % with 2 intervals or more):\n", file=out)
    print("| population | read after the | intervals | rows | drift stated | " + " | ".join(POINT_KINDS) +
          " | all | goal |", file=out)
    print("|---|---|---|---|---|" + "---|" * len(POINT_KINDS) + "---|---|", file=out)
    for name, _ in POPULATIONS:
        mine = [d for d in devices if d["population"] == name]
        for read in READS:
            for label, group in INTERVAL_GROUPS:
                def rows(d, belongs=lambda p: True):
                    return visit_points(d, group, lambda p: p["read"] == read and belongs(p))
                stated = share_of(mine, lambda d: (p["known"] for p in rows(d)))
                if not stated.points:
                    continue
                cells = [name, read, label, str(stated.points), stated.text(counts=False)]
                for kind in POINT_KINDS + (None,):
                    share = share_of(mine, lambda d: (p["covered"] for p in rows(
                        d, lambda p: p["known"] and kind in (None, p["kind"]))))
                    cells.append(share.text() if share.points else "-")
                every = share_of(mine, lambda d: (p["covered"] for p in rows(d, lambda p: p["known"])))
                goal = "-"
                if label == "2 or more" and every.points:
                    goal = "meets" if GOAL_COVERAGE[0] <= every.value() <= GOAL_COVERAGE[1] else "misses"
                cells.append(goal)
                print("| " + " | ".join(cells) + " |", file=out)

    print("\nBy quantity, with 2 intervals or more, history read after the as left (coverage of the stated "
          "drifts; in brackets the share of rows with a drift):\n", file=out)
    options = sorted({p["option"] for d in devices for v in d["visits"] for p in v["points"]})
    print("| population | " + " | ".join(f"option {o}" for o in options) + " |", file=out)
    print("|---|" + "---|" * len(options), file=out)
    group = INTERVAL_GROUPS[-1][1]
    for name, _ in POPULATIONS:
        mine = [d for d in devices if d["population"] == name]
        cells = [name]
        for o in options:
            covered = share_of(mine, lambda d: (p["covered"] for p in visit_points(
                d, group, lambda p: p["option"] == o and p["known"] and p["read"] == "as left")))
            stated = share_of(mine, lambda d: (p["known"] for p in visit_points(
                d, group, lambda p: p["option"] == o and p["read"] == "as left")))
            cells.append(f"{covered.text(counts=False)} ({100 * stated.value():.0f} %)" if covered.points else
                         f"- ({100 * stated.value():.0f} %)" if stated.points else "-")
        print("| " + " | ".join(cells) + " |", file=out)


def dates_report(devices, out):
    print("\nThe date the limit is reached, against the true date (the first day the true error of the device "
          "as left meets the limit; judged where either date falls within 20 years of the visit): later than the "
          "truth (goal: at most 5 %), the median earliness (true less stated, days) and the median stated / true "
          "time from the visit:\n", file=out)
    print("| population | of | intervals | with a stated date | judged | later than the truth "
          "| median earliness (days) | median stated / true | goal |", file=out)
    print("|---|---|---|---|---|---|---|---|---|", file=out)
    for name, _ in POPULATIONS:
        mine = [d for d in devices if d["population"] == name]
        for level in ("points", "quantities"):
            for label, group in (INTERVAL_GROUPS[0], INTERVAL_GROUPS[-1]):
                def judged(d):
                    return [x["date"] for v in d["visits"] if group(v["intervals"]) for x in v[level]
                            if x.get("read", "as left") == "as left" and x["date"] is not None and x["date"][0]]
                late = share_of(mine, lambda d: (j[1] for j in judged(d)))
                dated = share_of(mine, lambda d: (x["date"] is not None for v in d["visits"]
                                                  if group(v["intervals"]) for x in v[level]
                                                  if x.get("read", "as left") == "as left"))
                if not late.points:
                    continue
                early = [j[2] for d in mine for j in judged(d) if j[2] is not None]
                ratios = [j[3] for d in mine for j in judged(d) if j[3] is not None]
                goal = "meets" if late.value() <= GOAL_LATE else "misses"
                cells = [name, level, label, dated.text(), str(late.points), late.text(),
                         f"{statistics.median(early):.0f}" if early else "-",
                         f"{statistics.median(ratios):.2f}" if ratios else "-", goal]
                print("| " + " | ".join(cells) + " |", file=out)


def tolerance_report(devices, out):
    print("\nIn tolerance as found at the end of the intervals that history recommended (from the third visit on; "
          "truly: every point's true error within its limit; as recorded: every point's measured error, as history "
          "counts it), against history's reliability target of 95 % (meets when the target lies within the "
          "interval of the true rate):\n", file=out)
    print("| population | as founds | truly in tolerance | as recorded | goal |", file=out)
    print("|---|---|---|---|---|", file=out)

    def ended(d):
        return [v for v in d["visits"] if v["number"] >= 2]

    for name, _ in POPULATIONS:
        mine = [d for d in devices if d["population"] == name]
        truly = share_of(mine, lambda d: (all(t for t, _ in v["found"].values()) for v in ended(d)))
        recorded = share_of(mine, lambda d: (all(r for _, r in v["found"].values()) for v in ended(d)))
        if not truly.points:
            continue
        low, high = truly.interval()
        goal = "meets" if low <= RELIABILITY_TARGET <= high else (
            "misses: above" if low > RELIABILITY_TARGET else "misses: below")
        print(f"| {name} | {truly.points} | {truly.text()} | {recorded.text()} | {goal} |", file=out)
    options = sorted({o for d in devices for v in d["visits"] for o in v["found"]})
    print("\nBy quantity, truly in tolerance as found at the end of those intervals:\n", file=out)
    print("| population | " + " | ".join(f"option {o}" for o in options) + " |", file=out)
    print("|---|" + "---|" * len(options), file=out)
    for name, _ in POPULATIONS:
        mine = [d for d in devices if d["population"] == name]
        cells = [name]
        for o in options:
            share = share_of(mine, lambda d: (v["found"][o][0] for v in ended(d) if o in v["found"]))
            cells.append(share.text(counts=False) if share.points else "-")
        print("| " + " | ".join(cells) + " |", file=out)


def life_report(devices, out):
    print("\n| population | devices | visits | intervals history recommended: median days [range] | due at once "
          "| shocks | intervals holding a shock |", file=out)
    print("|---|---|---|---|---|---|---|", file=out)
    for name, _ in POPULATIONS:
        mine = [d for d in devices if d["population"] == name]
        visits = [v for d in mine for v in d["visits"]]
        recommended = [v["recommended"] for v in visits if "recommended" in v]
        spans = (f"{statistics.median(recommended):.0f} [{min(recommended)}, {max(recommended)}]"
                 if recommended else "-")
        shaken = sum(1 for v in visits if v.get("shaken"))
        print(f"| {name} | {len(mine)} | {len(visits)} | {spans} | {sum(1 for v in visits if v['at_once'])} "
              f"| {sum(d['shocks'] for d in mine)} | {shaken} |", file=out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(REPO / "build"), help="the build folder (default: build)")
    parser.add_argument("--devices", type=int, default=None, help="devices in each population (default 200)")
    parser.add_argument("--years", type=float, default=None, help="each device's life in years (default 6)")
    parser.add_argument("--quick", action="store_true", help="6 devices a population over 3 years")
    parser.add_argument("--seed", type=int, default=1, help="the devices' seed (default 1)")
    parser.add_argument("--jobs", type=int, default=min(6, len(os.sched_getaffinity(0))),
                        help="devices at once (default: 6 or the cores, the fewer)")
    args = parser.parse_args()
    devices = args.devices if args.devices is not None else (6 if args.quick else 200)
    years = args.years if args.years is not None else (3.0 if args.quick else 6.0)
    if devices < 1 or not years > 0 or args.jobs < 1 or args.seed < 0:
        parser.error("--devices, --years and --jobs must be above 0, --seed not below")
    device_programs(args.build)
    print(f"python3 -m bench.history --devices {devices} --years {years:g} --seed {args.seed} --jobs {args.jobs}",
          flush=True)
    began = time.monotonic()
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        jobs = [pool.submit(one_device, args.build, args.seed, name, i, years)
                for name, _ in POPULATIONS for i in range(devices)]
        results = [job.result() for job in jobs]
    seconds = time.monotonic() - began
    print(f"\n{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d}: {devices} devices in each population (seeds "
          f"{SEED_STEP * args.seed + 1} to {SEED_STEP * args.seed + devices}, Vantrel and Apex in turn, the same "
          f"devices in both), {years:g} years each from their first visit; {seconds:.0f} s with {args.jobs} at once.")
    life_report(results, sys.stdout)
    coverage_report(results, sys.stdout)
    dates_report(results, sys.stdout)
    tolerance_report(results, sys.stdout)
    return 0


if __name__ == "__main__":
    run_main("bench.history", main)
