#!/usr/bin/env python3
"""How far vantrel-device verify can be trusted, against the truth that
only the simulator knows (`vantrel-sim truth`). Two parts:

- populations (the default): devices placed near their limits (each
  quantity's worst true error at verify's points 0.5 to 1.5 times its limit
  of error), their noise scaled 0.2 to 3 times with a noise seed of each
  verification's own, verified on benches of real meters (6½- and
  5½-digit, on their 10 V range or autoranging, each instrument with its
  own error within its stated accuracy, read to the digits it shows) and a
  real thermometer, with and without a standards file; and on the 10 V
  benches with a standards file, a meter at its data sheet's limit, one
  with its gain and offset at their edges, and one known by its
  calibration certificate (the file stating it). Per population:
  the coverage of U, false accepts as a share of the truly-out points
  under guarded acceptance, under simple acceptance, and under simple
  acceptance at the points where TUR >= 4 (where it is defensible), and
  false rejects, each with its 95 % confidence interval
  (bench/proportions.py);
- calibrations (--calibrations): seeded factory devices of both editions,
  verified as found and after option-11 calibrations of every quality
  (good; one meter reading off by a small and by a large amount; one
  typed with a comma; the DAC0 jumper missing) by a technician who types
  what the simulated meter gives to 1 µV; and what a verification costs
  against an option-11 calibration.

    python3 -m bench.verification                  # 1000 devices, 14 populations
    python3 -m bench.verification --quick          # 40 devices
    python3 -m bench.verification --devices 3000   # more
    python3 -m bench.verification --calibrations   # 250 devices of each edition

(from the source root)
"""
import argparse
import collections
import concurrent.futures
import datetime
import json
import math
import os
import random
import statistics
import sys
import tempfile

from bench import real_bench
from bench.proportions import Share
from bench.vantrel_run import REPO, BenchError, device_programs, device_settings, run_main
from tests.support import harness, records

QUALITIES = ("as found", "good", "small slip", "large slip", "comma", "no DAC0 jumper")
INPUT_OPTIONS = (1, 2, 3, 4, 5, 6, 7)
# Three times the fixed part of each input range's limit
# (device_facts/accuracy.cpp): the fit spreads a slip over its five points,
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


def verify(programs, settings, folder, kind, technician=None, options=()):
    """One verification with a record, answered by technician (by default
    one who types what vantrel-sim dac0 shows), with more options; the
    record, or None when verify could not make one (a driver call refused
    what the constants asked)."""
    record = os.path.join(folder, "record.json")
    if os.path.exists(record):
        os.remove(record)
    transcript = (technician or harness.Technician(programs)).record(
        settings, program="vantrel-device",
        args=["verify", "--as-found" if kind == "as found" else "--as-left", "--record", record, "--asset", "bench",
              *options],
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
            # Simple acceptance as verify decides it: an output's error widened by half a code.
            mine.append((quantity["option"], e, u, tl, t, point["verdict"] == "pass", abs(e) + point["half_code"] <= tl))
        points.extend(mine)
        quantities.append((quantity["option"], all(abs(p[4]) <= p[3] for p in mine), all(p[5] for p in mine),
                           all(p[6] for p in mine)))
    return points, quantities


# The meter of these verifications is the simulator's, exact to the 1 µV
# it shows (the typed digit's term holds that), and so is its thermometer
# to its 0.01 degrees C: the standards file names them as such, so that U
# holds the device's doubt alone and not a bench meter's default.
EXACT_STANDARDS = """vantrel-device standards 2
meter identification vantrel-sim dac0, exact to its last digit
meter certificate none
meter due 2099-12-31
""" + real_bench.meter_range_line(10, "0", "0 V") + """\
thermometer identification vantrel-sim temperature, exact to its last digit
thermometer certificate none
thermometer due 2099-12-31
""" + real_bench.thermometer_line(0)


def one_device(build, edition, seed, index):
    programs = device_programs(build)
    results = []
    with tempfile.TemporaryDirectory(prefix="verification-bench-") as folder:
        standards = os.path.join(folder, "exact.standards")
        with open(standards, "w") as f:
            f.write(EXACT_STANDARDS)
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
            record = verify(programs, settings, folder, quality, options=("--standards", standards))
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


# The populations: every device is verified once on each bench (meter
# class) with and without a standards file.
NOISE_LOWEST, NOISE_HIGHEST = 0.2, 3.0
NOISE_BANDS = ((0.2, 0.5), (0.5, 1.0), (1.0, 2.0), (2.0, 3.0))
SEED_STEP = 100000  # device seeds: SEED_STEP x --seed + 1, + 2, ...
# The zero reference is read without the meter: a kind of its own.
KINDS = (("inputs, 17 bits", lambda p: p.option in (1, 3, 5, 6, 7) and not p.zero),
         ("inputs, 18 bits (Apex)", lambda p: p.option in (2, 4) and not p.zero),
         ("zero reference (inputs)", lambda p: p.zero), ("DAC0", lambda p: p.option == 8),
         ("DAC1", lambda p: p.option == 9), ("temperature", lambda p: p.option == 10))
# Simple acceptance is defensible at a test uncertainty ratio of 4 or more.
SIMPLE_TUR = 4.0
GOAL_COVERAGE = (0.93, 0.99)
GOAL_FALSE_ACCEPTS = 0.02

# One point as measured and as it truly is: e, U and the limit from the
# record, the true error and the limit at the true value, whether verify
# passed it, its TUR, whether it is an input's zero reference, and the half
# code an output's decision adds.
Point = collections.namedtuple("Point", "option error u limit truth true_limit guarded tur zero half_code former_u")
# One quantity: truly within, accepted by guarded and by simple acceptance,
# and whether every point has TUR >= 4.
Quantity = collections.namedtuple("Quantity", "option within guarded simple simple_allowed")


def former_u(point):
    """U as verify gave it before it convolved every rectangle of the budget
    (the two widest exactly, the rest folded into the normal), from the
    record's own components; None without a budget."""
    budget = point.get("budget")
    if not budget:
        return None
    rectangles = [c["standard_uncertainty"] * math.sqrt(3) for c in budget["components"]
                  if c["distribution"] == "rectangular"]
    normal = math.sqrt(sum(c["standard_uncertainty"] ** 2 for c in budget["components"]
                           if c["distribution"] == "normal"))
    return records.round_up_two_digits(records.former_half_width(rectangles, normal))


def covered(p):
    return abs(p.truth - p.error) <= p.u


def truly_within(p):
    return abs(p.truth) <= p.true_limit


class BenchTechnician(harness.Technician):
    """Types what the bench's meter shows for what DAC0 truly gives, and
    what its thermometer shows for the device's true temperature."""

    def __init__(self, programs, device, meter, thermometer):
        super().__init__(programs)
        self.device = device
        self.meter = meter
        self.thermometer = thermometer

    def reply(self, kind, output, settings, choices, answers, last):
        if kind == "meter":
            volts, through_constants = harness.last_volts(output)
            if through_constants:
                return self.meter.shows(self.device.meter_input(volts)).encode() + b"\n"
        if kind == "temperature":
            return self.thermometer.shows(self.device.celsius).encode() + b"\n"
        return super().reply(kind, output, settings, choices, answers, last)


# The populations: (meter class, with a standards file, how its meter errs:
# real_bench.METER_ERRORS). Every device is verified once in each: on each
# bench without and with its standards file, its meter one of its data
# sheet's; then, on the two 10 V benches with a standards file, a meter
# exactly at its data sheet's limit and one known by its calibration
# certificate, the file stating that certificate.
POPULATIONS = ([(m.key, w, "drawn") for w in (False, True) for m in real_bench.METER_CLASSES]
               + [(key, True, errors) for errors in ("at limit", "at edges", "certificate")
                  for key in ("6.5-10V", "5.5-10V")])
ERRORS_NAMES = {"drawn": "", "at limit": ", the meter at its data sheet's limit",
                "at edges": ", the meter's gain and offset at their edges, signs apart",
                "certificate": ", the meter by its calibration certificate (k = 2)"}


def population_name(meter_key, standards, errors="drawn"):
    meter = next(m for m in real_bench.METER_CLASSES if m.key == meter_key)
    return meter.name + (", standards file" if standards else ", no standards file") + ERRORS_NAMES[errors]


def judge_bench(record, device):
    """Its Points, its Quantities and each quantity's worst abs(true error)
    / limit."""
    points, quantities, worst = [], [], {}
    for quantity in record["quantities"]:
        option = quantity["option"]
        fraction, fixed = real_bench.LIMITS[option]
        if not (math.isclose(quantity["limit_fraction"], fraction, rel_tol=1e-9, abs_tol=1e-15)
                and math.isclose(quantity["limit_fixed"], fixed, rel_tol=1e-9)):
            raise BenchError(f"option {option}'s limit is ±({quantity['limit_fraction']!r} of reading + "
                             f"{quantity['limit_fixed']!r}), not bench/real_bench.py's LIMITS: update them")
        mine = quantity["points"]
        if option in real_bench.INPUT_OPTIONS:
            # An input errs at the voltage it truly sees: what DAC0 gives (the zero reference: 0).
            at = [0.0 if p["nominal"] == 0 else device.meter_input(f"{p['nominal']:.6f}") for p in mine]
        elif option == 10:
            at = [device.celsius] * len(mine)
        else:
            at = [p["nominal"] for p in mine]
        true_errors = device.truth(option, at)
        judged = []
        for p, x, t in zip(mine, at, true_errors):
            # The limit at the true value: the noise-free reading of an input, an output's setting.
            true_limit = real_bench.limit(option, x + t if option in real_bench.INPUT_OPTIONS else x)
            u = p["uncertainty"]
            tur = p["limit"] / u if u > 0 else math.inf
            zero = option in real_bench.INPUT_OPTIONS and p["nominal"] == 0
            judged.append(Point(option, p["error"], u, p["limit"], t, true_limit, p["verdict"] == "pass", tur, zero,
                                p["half_code"], former_u(p)))
        points.extend(judged)
        # A quantity is truly within when it is so everywhere in the span
        # its points test: an input's error is a line in the volts, so its
        # points show its worst; an output's is worst between codes.
        worst[option] = max(abs(j.truth) / j.true_limit for j in judged)
        if option in real_bench.OUTPUT_SLOTS:
            worst[option] = max(worst[option], device.output_worst(option, quantity["tested"]["low"],
                                                                   quantity["tested"]["high"]))
        within = all(truly_within(j) for j in judged) and worst[option] <= 1.0
        quantities.append(Quantity(option, within, all(j.guarded for j in judged),
                                   all(simple_accepts(j) for j in judged), all(simple_allowed(j) for j in judged)))
    return points, quantities, worst


def simple_accepts(point):
    """Simple acceptance as verify decides it: the error, widened by half a
    code for an output, within the limit."""
    return abs(point.error) + point.half_code <= point.limit


def simple_allowed(point):
    return point.tur >= SIMPLE_TUR


def decision_simple(point):
    """verify --decision simple: simple acceptance where TUR ≥ 4, the
    guarded rule's pass elsewhere."""
    return simple_accepts(point) if simple_allowed(point) else point.guarded


def bench_device(build, seed, index):
    """One device near its limits, verified on every bench, with and
    without a standards file; its verifications' results."""
    programs = device_programs(build)
    rng = random.Random(f"bench.verification {seed} {index}")
    edition = index % 2
    device_seed = SEED_STEP * seed + index + 1
    results = []
    with tempfile.TemporaryDirectory(prefix="verification-bench-") as folder:
        settings = device_settings(device_seed, edition, os.path.join(folder, "device.state"))
        device = real_bench.NearLimitDevice(programs, settings, edition, rng)
        # The data sheets' meters first, drawn in the same order as ever, so
        # that those populations keep their devices, meters and noise.
        benches = [(c, e, (False, True)) for c in real_bench.METER_CLASSES for e in ("drawn",)]
        benches += [(next(c for c in real_bench.METER_CLASSES if c.key == key), errors, (True,))
                    for key, with_standards, errors in POPULATIONS if errors != "drawn"]
        for meter_class, errors, standards_or_not in benches:
            meter = real_bench.Meter(meter_class, rng, errors)
            thermometer = real_bench.Thermometer(rng)
            standards = os.path.join(folder, f"{meter_class.key}-{errors}.standards")
            with open(standards, "w") as f:
                f.write(real_bench.standards_text(meter_class, f"{device_seed}-{meter_class.key}", errors))
            for with_standards in standards_or_not:
                noise = round(math.exp(rng.uniform(math.log(NOISE_LOWEST), math.log(NOISE_HIGHEST))), 4)
                noisy = dict(settings, VANTREL_SIM_NOISE_SCALE=f"{noise:.4f}",
                             VANTREL_SIM_NOISE_SEED=str(rng.getrandbits(64)))
                technician = BenchTechnician(programs, device, meter, thermometer)
                record = verify(programs, noisy, folder, "as found", technician,
                                ("--standards", standards) if with_standards else ())
                if record is None:
                    raise BenchError(f"verify wrote no record for seed {device_seed} on {meter_class.name}")
                points, quantities, worst = judge_bench(record, device)
                results.append({"population": (meter_class.key, with_standards, errors), "edition": edition,
                                "seed": device_seed, "noise": noise, "points": points, "quantities": quantities,
                                "worst": worst, "aimed": device.ratios,
                                "meter": record["standards"]["meter"]["identification"],
                                "meter_named": record["standards"]["meter"]["named"]})
    return results


def population_report(verifications, out):
    """The tables of the populations, as Markdown."""
    populations = POPULATIONS
    by_population = {key: [v for v in verifications if v["population"] == key] for key in populations}
    points = sum(len(v["points"]) for v in verifications)
    realised = [r for v in verifications for r in v["worst"].values()]
    print(f"\n{len(verifications)} verifications, {points} points; each quantity's worst abs(true error) / limit "
          f"in the span its points test (an output's between codes too): {min(realised):.3f} to {max(realised):.3f} "
          f"(median {statistics.median(realised):.3f}).", file=out)

    print("\nPoints: coverage of U (95 %); false accepts (FA) as a share of the truly-out points and false "
          "rejects (FR) of the truly-within ones, under guarded acceptance (only pass accepts, as verify decides "
          "by default), simple acceptance at every point (abs(e), an output's widened by half a code, ≤ TL), "
          "simple acceptance at the points where TUR ≥ 4 (of those points alone), and `--decision simple` as "
          "verify decides it (simple at TUR ≥ 4, guarded below); PFA: the false accepts as a share of all the "
          "points (unconditional); 95 % intervals:\n", file=out)
    print("| population | verifications | points | coverage | guarded FA | simple FA, every point "
          "| simple FA, TUR ≥ 4 | --decision simple FA | guarded PFA | --decision simple PFA | guarded FR "
          "| --decision simple FR | goals |", file=out)
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|", file=out)
    # (the points it applies to, whether it accepts one)
    rules = ((lambda p: True, lambda p: p.guarded), (lambda p: True, simple_accepts),
             (simple_allowed, simple_accepts), (lambda p: True, decision_simple))
    for key in populations:
        mine = by_population[key]
        coverage, fa, fr = Share(), [Share() for _ in rules], [Share() for _ in rules]
        pfa = [Share() for _ in rules]
        for v in mine:
            coverage.add(covered(p) for p in v["points"])
            for (applies, accepts), accepted, rejected, unconditional in zip(rules, fa, fr, pfa):
                accepted.add(accepts(p) for p in v["points"] if applies(p) and not truly_within(p))
                rejected.add(not accepts(p) for p in v["points"] if applies(p) and truly_within(p))
                unconditional.add(accepts(p) and not truly_within(p) for p in v["points"] if applies(p))
        misses = []
        if not GOAL_COVERAGE[0] <= coverage.value() <= GOAL_COVERAGE[1]:
            misses.append("coverage " + ("low" if coverage.value() < GOAL_COVERAGE[0] else "high"))
        if fa[0].value() > GOAL_FALSE_ACCEPTS:
            misses.append("guarded FA")
        if fa[2].value() > GOAL_FALSE_ACCEPTS:
            misses.append("simple FA at TUR ≥ 4")
        cells = [population_name(*key), str(len(mine)), str(coverage.points), coverage.text(counts=False)]
        cells += [share.text() for share in fa] + [pfa[0].text(), pfa[3].text(), fr[0].text(), fr[3].text()]
        cells.append("misses: " + ", ".join(misses) if misses else "meets")
        print("| " + " | ".join(cells) + " |", file=out)

    print("\nThe meter each population's verifications took (a stated default without a standards file, from the "
          "digits its readings show):\n", file=out)
    print("| population | the meter taken | verifications |", file=out)
    print("|---|---|---|", file=out)
    for key in populations:
        taken = collections.Counter("named by its standards file" if v["meter_named"] else v["meter"]
                                    for v in by_population[key])
        for meter, count in sorted(taken.items()):
            print(f"| {population_name(*key)} | {meter} | {count} of {len(by_population[key])} |", file=out)

    print("\nQuantities (accepted when every point is, truly out when any point is; simple acceptance at TUR ≥ 4: "
          "the quantities whose every point has TUR ≥ 4):\n", file=out)
    print("| population | quantities | truly out | guarded FA | simple FA | simple FA, TUR ≥ 4 | guarded FR "
          "| simple FR | simple FR, TUR ≥ 4 |", file=out)
    print("|---|---|---|---|---|---|---|---|---|", file=out)
    rules = ((lambda q: True, lambda q: q.guarded), (lambda q: True, lambda q: q.simple),
             (lambda q: q.simple_allowed, lambda q: q.simple))
    for key in populations:
        fa, fr = [Share() for _ in rules], [Share() for _ in rules]
        count = out_count = 0
        for v in by_population[key]:
            qs = v["quantities"]
            count += len(qs)
            out_count += sum(1 for q in qs if not q.within)
            for (applies, accepts), accepted, rejected in zip(rules, fa, fr):
                accepted.add(accepts(q) for q in qs if applies(q) and not q.within)
                rejected.add(not accepts(q) for q in qs if applies(q) and q.within)
        cells = [population_name(*key), str(count), str(out_count)] + [s.text() for s in fa] + [s.text() for s in fr]
        print("| " + " | ".join(cells) + " |", file=out)

    print("\nCoverage by quantity kind, and the median abs(e − t) / U:\n", file=out)
    print("| population | " + " | ".join(name for name, _ in KINDS) + " |", file=out)
    print("|---|" + "---|" * len(KINDS), file=out)
    for key in populations:
        cells = [population_name(*key)]
        for _, belongs in KINDS:
            share, ratios = Share(), []
            for v in by_population[key]:
                mine = [p for p in v["points"] if belongs(p)]
                share.add(covered(p) for p in mine)
                ratios.extend(abs(p.truth - p.error) / p.u for p in mine)
            cells.append(f"{share.text(counts=False)}; {statistics.median(ratios):.2f}" if ratios else "-")
        print("| " + " | ".join(cells) + " |", file=out)

    print("\nU of the whole convolution against U as verify gave it before (the two widest rectangles exactly, "
          "the rest folded into the normal), at the same points; a step: one step of U's second digit:\n", file=out)
    print("| population | points | U the same | U one step higher now | U one step lower now | other |", file=out)
    print("|---|---|---|---|---|---|", file=out)
    for key in populations:
        same = higher = lower = other = total = 0
        for v in by_population[key]:
            for p in v["points"]:
                if p.former_u is None:
                    continue
                total += 1
                if math.isclose(p.u, p.former_u, rel_tol=1e-12):
                    same += 1
                    continue
                step = records.round_up_two_digits(p.former_u * 1.0000001) - p.former_u
                if math.isclose(p.u, p.former_u + step, rel_tol=1e-9):
                    higher += 1
                elif math.isclose(p.u + (records.round_up_two_digits(p.u * 1.0000001) - p.u), p.former_u,
                                  rel_tol=1e-9):
                    lower += 1
                else:
                    other += 1
        print(f"| {population_name(*key)} | {total} | {same} | {higher} | {lower} | {other} |", file=out)

    print("\nCoverage by noise scale:\n", file=out)
    print("| population | " + " | ".join(f"noise {low:g}–{high:g}" for low, high in NOISE_BANDS) + " |", file=out)
    print("|---|" + "---|" * len(NOISE_BANDS), file=out)
    for key in populations:
        cells = [population_name(*key)]
        for low, high in NOISE_BANDS:
            share = Share()
            for v in by_population[key]:
                if low <= v["noise"] < high or (high == NOISE_HIGHEST and v["noise"] == high):
                    share.add(covered(p) for p in v["points"])
            cells.append(share.text(counts=False))
        print("| " + " | ".join(cells) + " |", file=out)


def populations(args):
    devices = 40 if args.quick and args.devices is None else (args.devices or 1000)
    command = f"python3 -m bench.verification --devices {devices} --seed {args.seed} --jobs {args.jobs}"
    print(command, flush=True)
    print(f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d}: {devices} devices (seeds "
          f"{SEED_STEP * args.seed + 1} to {SEED_STEP * args.seed + devices}, editions in turn), each verified on "
          f"{len(real_bench.METER_CLASSES)} benches with and without a standards file, and on the two 10 V "
          f"benches with a meter at its data sheet's limit and one by its certificate: {devices} verifications per "
          f"population", flush=True)
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        jobs = [pool.submit(bench_device, args.build, args.seed, i) for i in range(devices)]
        verifications = [v for job in jobs for v in job.result()]
    population_report(verifications, sys.stdout)
    return 0


def calibrations(args):
    devices = 20 if args.quick and args.devices is None else (args.devices or 250)
    print(f"python3 -m bench.verification --calibrations --devices {devices} --jobs {args.jobs}", flush=True)
    jobs = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        for edition in (0, 1):
            for i in range(devices):
                seed = i + 1 + edition * devices
                jobs.append(pool.submit(one_device, args.build, edition, seed, i))
        results = [job.result() for job in jobs]
    report(results, sys.stdout)
    cost(args.build, sys.stdout)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(REPO / "build"), help="the build folder (default: build)")
    parser.add_argument("--calibrations", action="store_true",
                        help="verify after calibrations of every quality instead of the populations")
    parser.add_argument("--devices", type=int, default=None,
                        help="devices, each verified once in every population (default 1000); with "
                             "--calibrations, devices of each edition (default 250)")
    parser.add_argument("--quick", action="store_true", help="40 devices (20 of each edition with --calibrations)")
    parser.add_argument("--seed", type=int, default=1, help="the populations' seed (default 1)")
    parser.add_argument("--jobs", type=int, default=min(8, len(os.sched_getaffinity(0))),
                        help="devices at once (default: 8 or the cores, the fewer)")
    args = parser.parse_args()
    if args.devices is not None and args.devices < 1:
        parser.error("--devices must be at least 1")
    if args.seed < 0:
        parser.error("--seed must not be negative")
    return calibrations(args) if args.calibrations else populations(args)


if __name__ == "__main__":
    run_main("bench.verification", main)
