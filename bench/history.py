#!/usr/bin/env python3
"""How far vantrel-device history can be trusted, against synthetic device
histories whose true drift is known: each test point of each quantity
drifts at a true mean rate (offset-like: the same at every test value;
gain-like: in proportion to the test value; or both), each interval's rate
varies about it by a share drawn for the history, each calibration leaves
a small true error, and every record's errors are the true ones plus a
measurement error of the standard deviation that the record's own U (k = 2)
states. The records are written by tests/support/records.py and read by
`vantrel-device history`; the benchmark parses what it prints.

Measured, each with its 95 % confidence interval (bench/proportions.py,
the points of one history counted as one cluster):

- the coverage of the stated drift U: abs(stated drift - true mean rate)
  <= stated U, per test point, as printed (the drift rounded, U rounded up);
- the stated first limit date of each quantity against the true one (the
  first date at which a point's true error, from the true as-left error of
  the last calibration and at the true mean rate, meets its limit): the
  share earlier than the true date, later by more than 30 % of the time
  from the calibration, and earlier by more than 30 % (the price of the
  safe side).

    python3 -m bench.history                   # 6000 histories, 8 at once
    python3 -m bench.history --quick           # 120
    python3 -m bench.history --histories 18000 # more

(from the source root)
"""
import argparse
import concurrent.futures
import datetime
import math
import os
import pathlib
import random
import re
import statistics
import subprocess
import sys
import tempfile

from bench.proportions import Share
from bench.vantrel_run import REPO, BenchError, run_main
from tests.support import records

# The intervals of a history, in turn: one, where no scatter can be
# estimated, and more.
INTERVAL_COUNTS = (1, 2, 3, 4, 6, 8)
OPTIONS = (3, 8, 10)
DRIFT_KINDS = ("offset", "gain", "both")
# The years from a calibration to the next as found.
INTERVAL_YEARS = (0.5, 1.5)
# The true years to the limit from zero error, log-uniform, before the
# as-left error is added: faster than the intervals and slower.
YEARS_TO_LIMIT = (0.6, 6.0)
# The rate's standard deviation between intervals, a share of the rate.
RATE_SPREADS = (0.0, 0.6)
SPREAD_BANDS = ((0.0, 0.2), (0.2, 0.4), (0.4, 0.6))
# A calibration's own true error, a share of the limit at each point.
AS_LEFT_SHARE = 0.15
# records.py states U as this share of the limit in records of format 1,
# which history reads as it reads today's: the measured errors below are
# drawn with that U, so the records state it exactly.
U_SHARE = 0.1
DAYS_PER_YEAR = 365.2425
GOAL_COVERAGE = (0.93, 0.99)
LATE = 1.3
EARLY = 0.7
START = datetime.datetime(2020, 1, 6, 11, 0, 0)


def limit(option, value):
    _, fraction, fixed, _, _ = records.QUANTITIES[option]
    return fraction * abs(value) + fixed


def test_values(option):
    # verify's own test values, which history matches a record's points by
    # (a format 1 record's nominal values are taken at the nearest of them).
    return records.verify_values(option)


def true_drift(option, kind, rng):
    """(offset per year, gain per year per unit of test value): a drift
    that takes the point it is fastest at from zero to its limit in a drawn
    number of years, in a drawn direction."""
    values = test_values(option)
    top = max(abs(v) for v in values)
    years = math.exp(rng.uniform(math.log(YEARS_TO_LIMIT[0]), math.log(YEARS_TO_LIMIT[1])))
    if option == 10 or kind == "offset":
        offset_share = 1.0
    elif kind == "gain":
        offset_share = 0.0
    else:
        offset_share = rng.uniform(0.2, 0.8)
    sign_offset = rng.choice((-1, 1))
    sign_gain = rng.choice((-1, 1)) if kind == "both" else sign_offset
    offset = sign_offset * offset_share
    gain = sign_gain * (1 - offset_share) / top
    fastest = max(abs(offset + gain * v) / limit(option, v) for v in values)
    return offset / (fastest * years), gain / (fastest * years)


def one_history(build, seed, index):
    rng = random.Random(f"bench.history {seed} {index}")
    intervals = INTERVAL_COUNTS[index % len(INTERVAL_COUNTS)]
    kind = DRIFT_KINDS[(index // len(INTERVAL_COUNTS)) % len(DRIFT_KINDS)]
    spread = rng.uniform(*RATE_SPREADS)
    drifts = {o: true_drift(o, kind, rng) for o in OPTIONS}

    def as_left_error(option):
        return {v: rng.gauss(0, AS_LEFT_SHARE * limit(option, v)) for v in test_values(option)}

    def measured(option, truth):
        return {v: e + rng.gauss(0, U_SHARE * limit(option, v) / 2) for v, e in truth.items()}

    made = []
    moment = START
    truth = {o: as_left_error(o) for o in OPTIONS}
    made.append(("as left", moment, {o: measured(o, truth[o]) for o in OPTIONS}))
    for _ in range(intervals):
        years = rng.uniform(*INTERVAL_YEARS)
        found = moment + datetime.timedelta(days=years * DAYS_PER_YEAR)
        found = found.replace(hour=9, minute=0, second=0, microsecond=0)
        years = (found - moment).total_seconds() / (DAYS_PER_YEAR * 86400)
        ended = {}
        for o in OPTIONS:
            offset, gain = drifts[o]
            rate_offset = offset * (1 + spread * rng.gauss(0, 1))
            rate_gain = gain * (1 + spread * rng.gauss(0, 1))
            ended[o] = {v: e + (rate_offset + rate_gain * v) * years for v, e in truth[o].items()}
        made.append(("as found", found, {o: measured(o, ended[o]) for o in OPTIONS}))
        moment = found.replace(hour=11)
        truth = {o: as_left_error(o) for o in OPTIONS}
        made.append(("as left", moment, {o: measured(o, truth[o]) for o in OPTIONS}))

    with tempfile.TemporaryDirectory(prefix="history-bench-") as folder:
        paths = []
        for n, (record_kind, when, errors) in enumerate(made):
            path = os.path.join(folder, f"r{n:02d}.json")
            callables = {o: (lambda table: (lambda v: table[v]))(errors[o]) for o in OPTIONS}
            records.write(path, records.record(kind=record_kind, date=when.strftime("%Y-%m-%dT%H:%M:%SZ"),
                                               options=list(OPTIONS), errors=callables, version=1,
                                               verify_points=True))
            paths.append(path)
        done = subprocess.run([device_path(build), "history", *paths], capture_output=True, timeout=60)
    if done.returncode != 0:
        raise BenchError(f"history {seed} {index}: {done.stderr.decode(errors='replace')}")
    stated = parse(done.stdout.decode())
    return judge(stated, drifts, truth, moment, intervals, kind, spread)


def device_path(build):
    device = pathlib.Path(build) / ("vantrel-device" + (".exe" if os.name == "nt" else ""))
    if not device.is_file():
        raise BenchError(f"{device} is missing: build first")
    return str(device)


OPTION_LINE = re.compile(r"^Option (\d+): ")
FIRST_LINE = re.compile(r"^  reaches the limit first: (\d{4}-\d\d-\d\d|already), at (\S+) ")


def number(text):
    return float(text.split()[0])


def parse(output):
    """{option: {"points": {test value: (drift, U)}, "first": (day or "already", test value)}},
    in the record's units (mV, degrees C) as printed."""
    stated = {}
    option = None
    in_table = False
    for line in output.splitlines():
        match = OPTION_LINE.match(line)
        if match:
            option = int(match.group(1))
            stated[option] = {"points": {}, "first": None}
            in_table = False
            continue
        if option is None:
            continue
        if line.startswith("    at ("):
            in_table = True
            continue
        if in_table and line.startswith("    "):
            cells = re.split(r"\s{2,}", line.strip())
            if cells[1] != "not known":
                stated[option]["points"][float(cells[0])] = (number(cells[1]), number(cells[2]))
            continue
        in_table = False
        match = FIRST_LINE.match(line)
        if match:
            stated[option]["first"] = (match.group(1), float(match.group(2)))
    return stated


def true_first(option, drift, truth):
    """(years from the calibration, test value) at which the first point's
    true error, at the true mean rate, meets its limit."""
    offset, gain = drift
    best = None
    for v, e in truth.items():
        rate = offset + gain * v
        tl = limit(option, v)
        if abs(e) >= tl:
            years = 0.0
        elif rate == 0:
            continue
        else:
            years = ((tl if rate > 0 else -tl) - e) / rate
        if best is None or years < best[0]:
            best = (years, v)
    return best


def judge(stated, drifts, truth, start, intervals, kind, spread):
    scale = {o: 1.0 if o == 10 else 1000.0 for o in OPTIONS}
    covered = []
    dates = []
    for o in OPTIONS:
        offset, gain = drifts[o]
        mine = stated.get(o)
        if mine is None or not mine["points"]:
            raise BenchError(f"option {o}: history stated no drift")
        for v, (drift, u) in mine["points"].items():
            rate = (offset + gain * v) * scale[o]
            covered.append(abs(drift - rate) <= u)
        years, value = true_first(o, drifts[o], truth[o])
        true_moment = start + datetime.timedelta(days=years * DAYS_PER_YEAR)
        if mine["first"] is None:
            raise BenchError(f"option {o}: history stated no date for the limit")
        day, named = mine["first"]
        stated_moment = start if day == "already" else datetime.datetime.fromisoformat(day)
        ratio = (stated_moment - start).total_seconds() / max((true_moment - start).total_seconds(), 1.0)
        dates.append({"earlier": stated_moment.date() < true_moment.date(), "late": ratio > LATE,
                      "early": ratio < EARLY, "ratio": ratio, "point": abs(named - value) < 1e-9,
                      "true years": years})
    return {"intervals": intervals, "kind": kind, "spread": spread, "covered": covered, "dates": dates}


def group_rows(results, groups):
    print("| histories | points | coverage of U | quantities | limit date earlier | later by > 30 % "
          "| earlier by > 30 % | median stated / true time | the true first point named |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name, belongs in groups:
        mine = [r for r in results if belongs(r)]
        coverage, earlier, late, early, named = Share(), Share(), Share(), Share(), Share()
        ratios = []
        for r in mine:
            coverage.add(r["covered"])
            earlier.add(d["earlier"] for d in r["dates"])
            late.add(d["late"] for d in r["dates"])
            early.add(d["early"] for d in r["dates"])
            named.add(d["point"] for d in r["dates"])
            ratios.extend(d["ratio"] for d in r["dates"])
        goal = ""
        if mine and min(r["intervals"] for r in mine) >= 2:
            goal = " (meets)" if GOAL_COVERAGE[0] <= coverage.value() <= GOAL_COVERAGE[1] else " (misses)"
        cells = [f"{name}: {len(mine)}", str(coverage.points), coverage.text(counts=False) + goal,
                 str(earlier.points), earlier.text(counts=False), late.text(), early.text(counts=False),
                 f"{statistics.median(ratios):.2f}" if ratios else "-", named.text(counts=False)]
        print("| " + " | ".join(cells) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(REPO / "build"), help="the build folder (default: build)")
    parser.add_argument("--histories", type=int, default=None, help="synthetic histories (default 6000)")
    parser.add_argument("--quick", action="store_true", help="120 histories")
    parser.add_argument("--seed", type=int, default=1, help="the histories' seed (default 1)")
    parser.add_argument("--jobs", type=int, default=min(8, len(os.sched_getaffinity(0))),
                        help="histories at once (default: 8 or the cores, the fewer)")
    args = parser.parse_args()
    histories = 120 if args.quick and args.histories is None else (args.histories or 6000)
    if histories < 1:
        parser.error("--histories must be at least 1")
    device_path(args.build)
    print(f"python3 -m bench.history --histories {histories} --seed {args.seed} --jobs {args.jobs}", flush=True)
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        jobs = [pool.submit(one_history, args.build, args.seed, i) for i in range(histories)]
        results = [job.result() for job in jobs]
    print(f"\n{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d}: {histories} histories of options "
          f"{', '.join(map(str, OPTIONS))}; intervals {', '.join(map(str, INTERVAL_COUNTS))} in turn, drifts "
          f"{', '.join(DRIFT_KINDS)} in turn; the rate's spread between intervals {RATE_SPREADS[0]:g} to "
          f"{RATE_SPREADS[1]:g} of itself.\n")
    print("By the number of intervals:\n")
    group_rows(results, [(f"{n} interval{'s' if n > 1 else ''}", lambda r, n=n: r["intervals"] == n)
                         for n in INTERVAL_COUNTS] + [("2 or more", lambda r: r["intervals"] >= 2),
                                                     ("all", lambda r: True)])
    print("\nWith 2 intervals or more, by the drift's kind and by the rate's spread between intervals:\n")
    group_rows(results, [(kind, lambda r, kind=kind: r["kind"] == kind and r["intervals"] >= 2)
                         for kind in DRIFT_KINDS] +
               [(f"spread {low:g}-{high:g}", lambda r, low=low, high=high: low <= r["spread"] < high
                 and r["intervals"] >= 2) for low, high in SPREAD_BANDS])
    return 0


if __name__ == "__main__":
    run_main("bench.history", main)
