"""Verification records for the tests of certificate and history, made
from a few parameters as verify would write them (doc/verification-record.md),
so that a test states only what it is about: of format 4 (each point's
test value stated, at verify's own test values), 2 (as verify wrote typed
readings before) or 1. This is the one place that makes a record's fields
for the tests; tests/record/record_description_test.py holds them to the
record's one description.

    record(kind="as found", date="2026-03-02T09:00:00Z", errors={3: 0.0008})

    python3 -m tests.support.records [--kind K] [--date D] ... > RECORD.json

The command line's words are also what a session's `@file NAME record
WORDS` section header gives (tests/sessions/run_sessions.py), through
made(); --set and --cut then spoil the valid record as a hand edit or a
lost write would.
"""
import argparse
import copy
import datetime
import json
import math
import pathlib
import sys
import zlib

SCHEMA = pathlib.Path(__file__).resolve().parents[2] / "vantrel-device" / "record" / "record.schema.json"
SCHEMA_ONE = SCHEMA.with_name("record-1.schema.json")
SCHEMA_TWO = SCHEMA.with_name("record-2.schema.json")
SCHEMA_THREE = SCHEMA.with_name("record-3.schema.json")

# option: (name, limit fraction, limit fixed, unit, test values), from the
# accuracy table and the option table.
QUANTITIES = {
    1: ("-5V to +5V", 1e-4, 5e-4, "V", [0.0, 1.0, 2.5, 4.5]),
    2: ("-5V to +5V (Vantrel Apex)", 5e-5, 1e-4, "V", [0.0, 1.0, 2.5, 4.5]),
    3: ("0V to +5V", 1e-4, 2.5e-4, "V", [0.0, 1.0, 2.5, 4.5]),
    4: ("0V to +5V (Vantrel Apex)", 5e-5, 5e-5, "V", [0.0, 1.0, 2.5, 4.5]),
    5: ("0V to +2.5V", 1e-4, 1.5e-4, "V", [0.0, 0.5, 1.0, 2.4]),
    6: ("0V to +1.25V", 1e-4, 8e-5, "V", [0.0, 0.5, 1.0, 1.2]),
    7: ("0V to +0.625V", 1e-4, 5e-5, "V", [0.0, 0.25, 0.5, 0.6]),
    8: ("DAC0", 5e-4, 2e-3, "V", [0.25, 1.0, 2.5, 4.5]),
    9: ("DAC1", 5e-4, 2e-3, "V", [0.25, 1.0, 2.5, 4.5]),
    10: ("Temperature", 0.0, 0.5, "degrees C", [24.5]),
}
# The voltages verify sets DAC0 to (verification/verify_points.h); an input
# range gets its zero reference and those below its top, DAC0 and DAC1 all.
VERIFY_VOLTS = [0.3, 0.45, 0.6, 1.2, 2.4, 3.6, 4.5]
RANGE_TOPS = {1: 5.0, 2: 5.0, 3: 5.0, 4: 5.0, 5: 2.5, 6: 1.25, 7: 0.625}
STANDARD_OPTIONS = [1, 3, 5, 6, 7, 8, 9, 10]
APEX_OPTIONS = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]
VERDICTS = ["pass", "conditional pass", "conditional fail", "fail"]

# The ideal table, as the simulator's ideal profile holds it.
IDEAL_SLOTS = {0: 3.814697265625e-05, 2: 1.9073486328125e-05, 4: 9.5367431640625e-06, 6: 4.76837158203125e-06,
               16: 7.62939453125e-05, 32: 842.5, 34: 842.79835390946494, 36: 0.01, 48: 3.814697265625e-05,
               64: 7.62939453125e-05}

STATEMENTS = {
    "guarded": "non-binary guarded acceptance (ILAC-G8:09/2019), guard band w = U: pass, conditional pass, "
               "conditional fail, fail",
    "simple": "simple acceptance (ILAC-G8:09/2019), guard band w = 0: pass when |error| <= limit",
}
# As verify states its rule in a record of format 2.
STATEMENTS_TWO = {
    "guarded": "non-binary guarded acceptance, guard band w = U (ILAC-G8:09/2019): pass when |error| <= limit - U, "
               "conditional pass when <= limit, conditional fail when <= limit + U, fail beyond",
    "simple": "simple acceptance, guard band w = 0 (ILAC-G8:09/2019), at points whose TUR is 4 or more: pass when "
              "|error| <= limit, fail otherwise; every other point by non-binary guarded acceptance, w = U",
}


def later(utc, seconds):
    """The UTC time seconds after utc."""
    moment = datetime.datetime.strptime(utc, "%Y-%m-%dT%H:%M:%SZ") + datetime.timedelta(seconds=seconds)
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def ideal_constants(changes=None):
    constants = [0.0] * 128
    for slot, value in IDEAL_SLOTS.items():
        constants[slot] = value
    for slot, value in (changes or {}).items():
        constants[slot] = value
    return constants


def table_crc32(constants):
    """The CRC-32 of the lines a saved constants file writes (%.17g)."""
    text = "".join("slot %d %s\n" % (slot, "%.17g" % value) for slot, value in enumerate(constants))
    return "%08x" % zlib.crc32(text.encode())


def decide(rule, error, limit, u, half_code=0.0):
    e = abs(error) + half_code
    if rule == "simple":
        return "pass" if e <= limit else "fail"
    if e <= limit - u:
        return "pass"
    if e <= limit:
        return "conditional pass"
    if e <= limit + u:
        return "conditional fail"
    return "fail"


def worst(verdicts):
    return max(verdicts, key=VERDICTS.index)


# --- what a format 2 record's budget gives, worked out here apart from the tool

SIMPLE_TUR_AT_LEAST = 4
COVERAGE_PROBABILITY = 0.95
LIMIT_SOURCE = "the Vantrel's published accuracy, as vantrel-device's accuracy table holds it"
# A bench meter and thermometer as a calibration certificate states them (an
# expanded uncertainty, k = 2), and the defaults verify takes without them.
METER = {"range": 10.0, "reading_fraction": 1.2e-05, "range_fraction": 2e-06, "fixed": 0.0,
         "kind": "expanded uncertainty", "coverage_factor": 2.0}
THERMOMETER = {"range": None, "reading_fraction": 0.0, "range_fraction": 0.0, "fixed": 0.05,
               "kind": "expanded uncertainty", "coverage_factor": 2.0}
DEFAULT_METER = ("not named: taken as a typical 6 1/2-digit bench meter on its 10 V DC range, one year",
                 {"range": 10.0, "reading_fraction": 3.5e-05, "range_fraction": 5e-06, "fixed": 0.0,
                  "kind": "specification", "coverage_factor": None})
DEFAULT_THERMOMETER = ("not named: taken as a laboratory probe thermometer, a Pt100 of class A at 25 degrees C",
                       {"range": None, "reading_fraction": 0.0, "range_fraction": 0.0, "fixed": 0.2,
                        "kind": "specification", "coverage_factor": None})
SAMPLES = 32


def round_up_two_digits(value):
    """value rounded up to two significant digits; one on two digits stays."""
    if not value > 0:
        return value
    n = 0
    while (value * 10 ** n if n >= 0 else value / 10 ** -n) < 10:
        n += 1
    while (value * 10 ** n if n >= 0 else value / 10 ** -n) >= 100:
        n -= 1
    steps = value * 10 ** n if n >= 0 else value / 10 ** -n
    nearest = math.floor(steps + 0.5)
    rounded = nearest if abs(steps - nearest) < 1e-9 * steps else math.ceil(steps)
    return rounded / 10 ** n if n >= 0 else rounded * 10 ** -n


def phi(x):
    return 0.5 * math.erfc(-x / math.sqrt(2.0))


def density(x):
    return math.exp(-0.5 * x * x) / math.sqrt(2.0 * math.pi)


def below(w, a, b, s):
    """P(R1 + R2 + N <= w), R1 and R2 rectangular of half-widths a >= b, N
    normal of deviation s: the trapezoid's, or the normal's integrated twice
    over it."""
    if s <= 1e-4 * b or (b == 0 and s <= 1e-4 * a):
        if a == 0:
            return 1.0
        if b == 0 or w <= a - b:
            return min(1.0, 0.5 + w / (2 * a))
        return 1.0 if w >= a + b else 1.0 - (a + b - w) ** 2 / (8 * a * b)
    if a == 0:
        return phi(w / s)
    once = lambda u: u * phi(u) + density(u)
    if b == 0:
        return s / (2 * a) * (once((w + a) / s) - once((w - a) / s))
    twice = lambda u: 0.5 * ((u * u + 1) * phi(u) + u * density(u))
    return s * s / (4 * a * b) * (twice((w + a + b) / s) - twice((w + a - b) / s) - twice((w - a + b) / s)
                                  + twice((w - a - b) / s))


def former_half_width(rectangles, normal):
    """The 95 % half-width of the sum as verify worked it out before it
    convolved every rectangle (what records written then hold): the two
    widest rectangles exactly, the rest folded into the normal by their
    variance."""
    widths = sorted((r for r in rectangles if r > 0), reverse=True)
    a = widths[0] if widths else 0.0
    b = widths[1] if len(widths) > 1 else 0.0
    variance = normal ** 2 + sum(r * r / 3 for r in widths[2:])
    s = math.sqrt(variance)
    if b < 1e-4 * s:
        s, b = math.sqrt(s * s + b * b / 3), 0.0
    if a < 1e-4 * s:
        s, a = math.sqrt(s * s + a * a / 3), 0.0
    if a == 0 and s == 0:
        return 0.0
    low, high = 0.0, a + b + 10 * s
    for _ in range(80):
        middle = 0.5 * (low + high)
        if 2 * below(middle, a, b, s) - 1 < COVERAGE_PROBABILITY:
            low = middle
        else:
            high = middle
    return high


def corners_below(x, widths, s):
    """P(R1 + ... + Rn + N <= x), n >= 1: the alternating sum over the corners
    of the rectangles' box, sum of ±E[(x + sum ±a_i - N)+^n] / (n! prod 2 a_i),
    where E[(y - N)+^n] / n! = s^n I_n(y / s), the normal's distribution
    function integrated n times (I_k = (u I_k-1 + I_k-2) / k, I_-1 the
    density, I_0 the distribution function); (y)+^n / n! without a normal."""
    n = len(widths)

    def integrated(y):
        if s == 0:
            return max(y, 0.0) ** n / math.factorial(n)
        u = y / s
        before, now = density(u), phi(u)
        for k in range(1, n + 1):
            before, now = now, (u * now + before) / k
        return s ** n * now

    total = 0.0
    for corner in range(1 << n):
        shift, sign = 0.0, 1
        for i, a in enumerate(widths):
            if corner >> i & 1:
                shift, sign = shift - a, -sign
            else:
                shift += a
        total += sign * integrated(x + shift)
    return total / math.prod(2 * a for a in widths)


def half_width(rectangles, normal):
    """The 95 % half-width of the sum of the rectangles and the normal, as
    verify works it out: up to two rectangles as before (their closed form),
    from three on over the whole convolution, here by the sum over the
    corners (exact but for rounding, which the corners' differences widen by
    about the box's span over its narrowest side; the records made here keep
    that below a millionth)."""
    widths = sorted((r for r in rectangles if r > 0), reverse=True)
    if len(widths) <= 2:
        return former_half_width(rectangles, normal)
    span = sum(widths) + 3 * normal
    if span ** len(widths) / math.prod(2 * a for a in widths) / math.factorial(len(widths)) > 1e8:
        raise ValueError(f"rectangles {widths} too unlike for the sum over their corners")
    low, high = 0.0, sum(widths) + 10 * normal
    for _ in range(80):
        middle = 0.5 * (low + high)
        inside = corners_below(middle, widths, normal) - corners_below(-middle, widths, normal)
        if inside < COVERAGE_PROBABILITY:
            low = middle
        else:
            high = middle
    return high


def accuracy_at(accuracy_list, reading):
    """The range a reading was taken on and the standard's two parts there:
    the lowest range that holds it, or a range below whose 120 % over-range
    holds it, when that one's accuracy is the wider (either may have read it)."""
    size = abs(reading)

    def total(entry):
        return entry["reading_fraction"] * size + entry["range_fraction"] * (entry["range"] or 0.0) + entry["fixed"]

    chosen = next(i for i, e in enumerate(accuracy_list) if e["range"] is None or size <= e["range"])
    for i in range(chosen):
        lower = accuracy_list[i]
        if lower["range"] and size <= 1.2 * lower["range"] and total(lower) > total(accuracy_list[chosen]):
            chosen = i
    entry = accuracy_list[chosen]
    full = entry["range"] or 0.0
    return entry, entry["reading_fraction"] * size, entry["range_fraction"] * full + entry["fixed"]


def budget(source, reference, standard=None, spread=0.0, samples=SAMPLES, count=0.0, typed=0.0,
           input_uncertainty=None, former=False):
    """(the budget, U, k) of a point as verify computes it, from its inputs;
    former: U and k as verify gave them before it convolved every rectangle."""
    components, rectangles, normal = [], [], 0.0
    terms = {"source": source, "range": None, "reading_part": None, "range_part": None, "kind": None,
             "coverage_factor": None, "input_uncertainty": None}
    if samples > 0:
        u = spread / math.sqrt(samples)
        if u > 0:
            components.append(("samples", "normal", u))
            normal += u * u
        if count > 0 and spread < count / 2:
            components.append(("device count", "rectangular", count / (2 * math.sqrt(3))))
            rectangles.append(count / 2)
    if typed > 0:
        components.append(("typed digit", "rectangular", typed / (2 * math.sqrt(3))))
        rectangles.append(typed / 2)
    if source in ("meter", "thermometer"):
        entry, reading_part, range_part = accuracy_at(standard["accuracy"], reference)
        terms.update(range=entry["range"], reading_part=reading_part, range_part=range_part, kind=entry["kind"])
        if entry["kind"] == "expanded uncertainty":
            terms["coverage_factor"] = entry["coverage_factor"]
            u = (reading_part + range_part) / entry["coverage_factor"]
            components.append((f"{source}, its certificate", "normal", u))
            normal += u * u
        else:
            for name, part in (("of reading", reading_part), ("of range" if entry["range"] else "fixed", range_part)):
                if part > 0:
                    components.append((f"{source}, {name}", "rectangular", part / math.sqrt(3)))
            rectangles += [reading_part, range_part]
    elif source == "input":
        terms.update(coverage_factor=2.0, input_uncertainty=input_uncertainty)
        u = input_uncertainty / 2.0
        components.append(("the input it is read through", "normal", u))
        normal += u * u
    combined = math.sqrt(sum(u * u for _, _, u in components))
    width = (former_half_width if former else half_width)(rectangles, math.sqrt(normal))
    value = {"samples": samples, "spread": spread, "count": count, "typed": typed, "reference": terms,
             "components": [{"source": s, "distribution": d, "standard_uncertainty": u} for s, d, u in components],
             "combined": combined}
    return value, round_up_two_digits(width), (width / combined if combined > 0 else 0.0)


def standard_two(kind, due, day, named=True, accuracy=None):
    if not named:
        identification, accuracy = DEFAULT_METER if kind == "meter" else DEFAULT_THERMOMETER
        return {"named": False, "identification": identification, "certificate": None, "due": None,
                "overdue": False, "accuracy": [dict(accuracy)]}
    one = standard(kind, due, day)
    return {"named": True, "identification": one["identification"], "certificate": one["certificate"],
            "due": due, "overdue": due < day,
            "accuracy": [dict(a) for a in accuracy] if accuracy else [dict(METER if kind == "meter" else THERMOMETER)]}


def verify_values(option):
    """The test values verify measures the option at: 8 for the 5 V ranges."""
    if option in RANGE_TOPS:
        return [0.0] + [v for v in VERIFY_VOLTS if v < RANGE_TOPS[option]]
    return list(VERIFY_VOLTS) if option in (8, 9) else QUANTITIES[option][4]


def quantity_two(option, error, rule, standards, constants, u_fraction=0.1, verify_points=False, typed=0.0,
                 former=False, version=2, set_offset=0.0, temperature=None):
    """error: the error at every point, a number or a function of the test
    value. Each point's samples are spread so that U comes near u_fraction of
    its limit (never below what its standard alone gives). verify_points: at
    verify's own test values, else at a few; format 4 states each point's
    test value. typed: the last digit typed of each meter reading (0: none
    in the budget). former: U and k as verify gave them before it convolved
    every rectangle. set_offset: the voltage set at each test value but the
    zero reference lies that far from it, as DAC0's nearest code does;
    temperature: the thermometer's reading, the sensor's one point."""
    name, fraction, fixed, unit, values = QUANTITIES[option]
    values = verify_values(option) if verify_points else values
    if option == 10 and temperature is not None:
        values = [temperature]
    half_code = 0.5 / constants[32 if option == 8 else 34] if option in (8, 9) else 0.0
    points = []
    for test in values:
        e = error(test) if callable(error) else error
        nominal = test + (0.0 if option == 10 or test == 0 else set_offset)
        reference = nominal + (0.0 if option == 10 or nominal == 0 else 1e-5)
        device = reference + e
        limit = fraction * abs(device) + fixed
        target = limit * u_fraction / 1.96
        if option == 10:
            source, standard = "thermometer", standards["thermometer"]
        elif option == 9:
            source, standard = "input", None
        elif nominal == 0:
            source, standard = "none", None
        else:
            source, standard = "meter", standards["meter"]
        digit = typed if source == "meter" else 0.0
        if option == 8:
            point_budget, u, k = budget(source, reference, standard, samples=0, typed=digit, former=former)
        else:
            fixed_part = budget(source, reference, standard, samples=0, typed=digit,
                                input_uncertainty=target if source == "input" else None)[0]["combined"]
            spread = math.sqrt(max(target ** 2 - fixed_part ** 2, (0.3 * target) ** 2)) * math.sqrt(SAMPLES)
            point_budget, u, k = budget(source, reference, standard, spread=spread, typed=digit,
                                        input_uncertainty=target if source == "input" else None, former=former)
        tur = limit / u
        point_rule = "simple" if rule == "simple" and tur >= SIMPLE_TUR_AT_LEAST else "guarded"
        point = {"test_value": None if option == 10 else test} if version >= 4 else {}
        if version >= 3:
            point_budget = dict(point_budget)
            point_budget = {key: point_budget[key] for key in ("samples", "spread", "count", "typed")} | \
                {"reference_readings": None} | {key: point_budget[key] for key in ("reference", "components", "combined")}
        point.update({"nominal": nominal, "reference": reference, "device": device, "error": device - reference,
                      "limit": limit, "uncertainty": u, "coverage_factor": k, "tur": tur, "decidable": tur >= 1,
                      "rule": point_rule, "half_code": half_code,
                      "verdict": decide(point_rule, device - reference, limit, u, half_code),
                      "budget": point_budget})
        points.append(point)
    trace = ("AIN1 on the 0V to +5V range, itself verified against the reference meter" if option == 9
             else "the thermometer" if option == 10 else "the reference meter")
    return {"option": option, "name": name, "unit": unit, "limit_fraction": fraction, "limit_fixed": fixed,
            "limit_source": LIMIT_SOURCE, "traceability": trace,
            "tested": {"low": min(p["nominal"] for p in points), "high": max(p["nominal"] for p in points)},
            "verdict": worst(p["verdict"] for p in points), "points": points}


def quantity(option, error, rule, u_fraction=0.1, verify_points=False):
    """A format 1 quantity. error: the error at every point, a number or a
    function of the test value."""
    name, fraction, fixed, unit, values = QUANTITIES[option]
    values = verify_values(option) if verify_points else values
    points = []
    for nominal in values:
        e = error(nominal) if callable(error) else error
        reference = nominal + (0.0 if option == 10 or nominal == 0 else 1e-5)
        device = reference + e
        limit = fraction * abs(device) + fixed
        u = limit * u_fraction
        tur = limit / u
        points.append({"nominal": nominal, "reference": reference, "device": device, "error": device - reference,
                       "limit": limit, "uncertainty": u, "tur": tur, "decidable": tur >= 1,
                       "verdict": decide(rule, device - reference, limit, u)})
    trace = ("AIN1 on the 0V to +5V range, itself verified against the reference meter" if option == 9
             else "the thermometer" if option == 10 else "the reference meter")
    return {"option": option, "name": name, "unit": unit, "limit_fraction": fraction, "limit_fixed": fixed,
            "traceability": trace, "verdict": worst(p["verdict"] for p in points), "points": points}


def standard(kind, due, day):
    item = {"identification": "Bench meter BM-17" if kind == "meter" else "Bench thermometer T-9",
            "certificate": "CAL-2026-0042" if kind == "meter" else "CAL-2026-0043",
            "due": due, "overdue": due < day}
    if kind == "meter":
        item.update(accuracy_fraction=3.5e-5, accuracy_fixed=5e-6)
    else:
        item.update(accuracy=0.1)
    return item


def record(kind="as left", asset="BENCH-7", date="2026-03-02T10:00:00Z", finished=None, apex=False,
           options=None, errors=None, rule="guarded", technician="J. Doe", traceable=True,
           meter_due="2027-01-31", thermometer_due="2027-01-31", allow_overdue=False, constants=None,
           ethernet=None, temperatures=(24.8, 25.1), version=2, serial=None, ambient=None, humidity=None,
           received=None, condition=None, u_fraction=0.1, gains=None, verify_points=False, meter_accuracy=None,
           typed=0.0, former=False, set_offset=0.0, temperature=None):
    """A valid record, of format version 4 (as verify writes it, each point
    with its test value, always at verify's own test values), 2 (as verify
    wrote it with every reading typed) or 1;
    errors maps an option to its error (default 0.00002 V, 0.1 degrees C),
    a number or a function of the test value; gains maps an option to an
    error per unit of test value added to it; each point's U comes near
    u_fraction of its limit; verify_points: at verify's own test values,
    else at a few; meter_accuracy: the named meter's accuracies, lowest
    range first (default: one, on its 10 V range); typed: the last digit
    typed of each meter reading, a rectangle of its budget (0: none);
    former: each U and k as verify gave them before it convolved every
    rectangle (a record written then); set_offset: how far from each test
    value (but 0) the voltage set lies, as on DAC0's nearest code;
    temperature: the thermometer's reading, the sensor's one point (default
    24.5 degrees C)."""
    options = options or (APEX_OPTIONS if apex else STANDARD_OPTIONS)
    errors = errors or {}
    gains = gains or {}
    constants = constants if constants is not None else ideal_constants()
    day = date[:10]

    def error_of(option):
        offset = errors.get(option, 0.1 if option == 10 else 2e-5)
        if option not in gains:
            return offset
        return lambda nominal: (offset(nominal) if callable(offset) else offset) + gains[option] * nominal

    head = {
        "format": "vantrel-device record", "format_version": version, "kind": kind, "asset": asset,
        "technician": technician, "date": date, "finished": finished or later(date, 20 * 60),
        "tool_version": "0.92", "driver_version": 2.6,
        "connection": {"type": "Ethernet", "address": ethernet} if ethernet else {"type": "USB", "address": None},
        "edition_flag": 1.0 if apex else 0.0, "edition": "Vantrel Apex" if apex else "Vantrel",
    }
    if version == 1:
        quantities = [quantity(o, error_of(o), rule, u_fraction, verify_points) for o in options]
        return dict(head, **{
            "constants": constants, "table_crc32": table_crc32(constants),
            "standards": {"traceable": traceable, "allow_overdue": allow_overdue,
                          "meter": standard("meter", meter_due, day) if traceable else None,
                          "thermometer": standard("thermometer", thermometer_due, day) if traceable else None},
            "temperature_start": temperatures[0], "temperature_end": temperatures[1],
            "decision_rule": {"name": rule, "guard_band": "U" if rule == "guarded" else "0",
                              "statement": STATEMENTS[rule]},
            "coverage_factor": 2,
            "exclusions": ["-5V to +5V: the negative half of the range (-5 V to 0 V) is not verified: "
                           "DAC0 cannot drive it"],
            "quantities": quantities,
            "verdict": worst(q["verdict"] for q in quantities),
        })
    standards = {"traceable": traceable, "allow_overdue": allow_overdue,
                 "meter": standard_two("meter", meter_due, day, traceable, meter_accuracy),
                 "thermometer": standard_two("thermometer", thermometer_due, day, traceable)}
    if version >= 3:
        for which in ("meter", "thermometer"):
            entry = standards[which]
            standards[which] = {key: entry[key] for key in ("named", "identification", "certificate", "due", "overdue")} \
                | {"instrument": None, "accuracy": entry["accuracy"]}
    quantities = [quantity_two(o, error_of(o), rule, standards, constants, u_fraction, verify_points or version >= 4,
                               typed, former, version, set_offset, temperature)
                  for o in options]
    thermometer = next((q["points"][0]["reference"] for q in quantities if q["option"] == 10), 24.5)
    return dict(head, **{
        "item": {"manufacturer": "Morvane", "model": head["edition"], "serial": serial},
        "received": received, "condition": condition,
        "constants": constants, "table_crc32": table_crc32(constants),
        "standards": standards,
        "conditions": {"temperature": thermometer, "device_temperature_start": temperatures[0],
                       "device_temperature_end": temperatures[1], "ambient_temperature": ambient,
                       "relative_humidity": humidity},
        "decision_rule": {"name": rule, "guard_band": "U" if rule == "guarded" else "0",
                          "simple_tur_at_least": SIMPLE_TUR_AT_LEAST, "statement": STATEMENTS_TWO[rule]},
        "coverage_probability": COVERAGE_PROBABILITY,
        "exclusions": ["-5V to +5V: the negative half, -5 V to 0 V, and from 4.500 V to 5 V not tested: DAC0 gives "
                       "no negative voltage, and no test point lies higher"],
        "quantities": quantities,
        "verdict": worst(q["verdict"] for q in quantities),
    })


def text(value):
    """A record's bytes as verify writes them: JSON, one line end."""
    return json.dumps(value, ensure_ascii=False) + "\n"


def write(path, value):
    pathlib.Path(path).write_text(text(value), encoding="utf-8")


def schema_errors(value):
    """What python's jsonschema finds wrong with value against the schema
    of its format version ([] when valid)."""
    import jsonschema
    version = value.get("format_version") if isinstance(value, dict) else None
    path = {1: SCHEMA_ONE, 2: SCHEMA_TWO, 3: SCHEMA_THREE}.get(version, SCHEMA)
    schema = json.loads(path.read_text(encoding="utf-8"))
    validator = jsonschema.Draft202012Validator(schema)
    return [e.message for e in validator.iter_errors(value)]


def edited(value, change):
    """A deep copy of value with change(copy) applied: a hand edit."""
    other = copy.deepcopy(value)
    change(other)
    return other


def refigured(value):
    """value (edited in place, and returned) with every figure that follows
    from others worked out again, as a careful hand edit would leave it:
    each point's error, limit (from its quantity's own limit figures), TUR,
    rule and verdict, each quantity's verdict and the record's. U and the
    budget stay as they are."""
    rule = value["decision_rule"]["name"]
    for q in value["quantities"]:
        for p in q["points"]:
            p["error"] = p["device"] - p["reference"]
            p["limit"] = q["limit_fraction"] * abs(p["device"]) + q["limit_fixed"]
            p["tur"] = p["limit"] / p["uncertainty"]
            p["decidable"] = p["tur"] >= 1
            point_rule = rule
            if "rule" in p:
                point_rule = p["rule"] = "simple" if rule == "simple" and p["tur"] >= SIMPLE_TUR_AT_LEAST else "guarded"
            p["verdict"] = decide(point_rule, p["error"], p["limit"], p["uncertainty"], p.get("half_code", 0.0))
        q["verdict"] = worst(p["verdict"] for p in q["points"])
    value["verdict"] = worst(q["verdict"] for q in value["quantities"])
    return value


def set_field(value, pointer, new):
    """Sets the field of value that the JSON pointer (RFC 6901, such as
    /constants/0 or /standards/meter/due) names to new; the field must be
    one the record has, so that a mistyped pointer is an error."""
    if not pointer.startswith("/"):
        raise ValueError(f"{pointer!r}: a JSON pointer starts with /")
    keys = [key.replace("~1", "/").replace("~0", "~") for key in pointer[1:].split("/")]
    node = value
    for depth, key in enumerate(keys):
        if isinstance(node, list) and key.isdigit() and int(key) < len(node):
            key = int(key)
        elif not isinstance(node, dict) or key not in node:
            raise ValueError(f"{pointer!r}: the record has no field /{'/'.join(keys[:depth + 1])}")
        if depth == len(keys) - 1:
            node[key] = new
        node = node[key]


def parser():
    parser = argparse.ArgumentParser(prog="python3 -m tests.support.records",
                                     description="Writes a verification record for tests on standard output.")
    parser.add_argument("--kind", default="as left")
    parser.add_argument("--asset", default="BENCH-7")
    parser.add_argument("--date", default="2026-03-02T10:00:00Z")
    parser.add_argument("--apex", action="store_true")
    parser.add_argument("--options", metavar="OPTION,...",
                        help="the options verified, in order (default: all of the edition's)")
    parser.add_argument("--error", action="append", default=[], metavar="OPTION=ERROR",
                        help="the option's error at every point, in volts or degrees C")
    parser.add_argument("--gain", action="append", default=[], metavar="OPTION=GAIN",
                        help="added to the option's error: GAIN times each test value (V per V, degrees C per "
                             "degree C), an error that grows with the value as a gain error does")
    parser.add_argument("--version", type=int, choices=(1, 2, 4), default=2,
                        help="the record's format version: 4 as verify writes it (each point's test value, at "
                             "verify's own test values), 2 as it wrote typed readings before, 1 as it wrote before "
                             "the budget was kept (each U a tenth of its limit)")
    parser.add_argument("--verify-points", action="store_true",
                        help="at verify's own test values (0.3 to 4.5 V), as format 4 always is")
    parser.add_argument("--set-offset", type=float, default=0.0, metavar="VOLTS",
                        help="the voltage set lies this far from each test value but 0, as on DAC0's nearest code")
    parser.add_argument("--temperature", type=float, metavar="CELSIUS",
                        help="the thermometer's reading, the sensor's one point (default 24.5)")
    parser.add_argument("--rule", choices=("guarded", "simple"), default="guarded")
    parser.add_argument("--serial", help="the item's serial number, as verify --serial records it")
    parser.add_argument("--received", metavar="DAY", help="the day the item was received")
    parser.add_argument("--condition", metavar="TEXT", help="the item's condition on receipt")
    parser.add_argument("--ambient", type=float, metavar="CELSIUS", help="the ambient temperature stated")
    parser.add_argument("--humidity", type=float, metavar="PERCENT", help="the relative humidity stated")
    parser.add_argument("--meter-due", default="2027-01-31")
    parser.add_argument("--untraceable", action="store_true")
    parser.add_argument("--allow-overdue", action="store_true")
    parser.add_argument("--typed", type=float, default=0.0, metavar="VOLTS",
                        help="the last digit typed of each meter reading, a rectangle of its budget (default: none)")
    parser.add_argument("--former-u", action="store_true",
                        help="each U and k as verify gave them before it convolved every rectangle of a budget, "
                             "as in a record written then")
    parser.add_argument("--slot", action="append", default=[], metavar="SLOT=VALUE",
                        help="a constant of the table other than the ideal one")
    parser.add_argument("--set", action="append", default=[], metavar="POINTER=JSON",
                        help="then a hand edit: the field the JSON pointer names set to the JSON value "
                             "(/constants/0=3.9e-05), the checksum and verdicts left as they were")
    parser.add_argument("--cut", type=int, metavar="CHARACTERS",
                        help="then only the text's first CHARACTERS, as a write cut short")
    return parser


def made(words):
    """(the valid record the command line's words make, the text written
    with their edits applied); argparse's exit on words it refuses."""
    command = parser()
    args = command.parse_args(words)
    try:
        options = [int(o) for o in args.options.split(",")] if args.options else None
        errors = {int(k): float(v) for k, v in (e.split("=") for e in args.error)}
        gains = {int(k): float(v) for k, v in (g.split("=") for g in args.gain)}
        changes = {int(k): float(v) for k, v in (s.split("=") for s in args.slot)}
        if any(o not in QUANTITIES for o in (options or []) + list(errors) + list(gains)):
            raise ValueError(f"options are 1 to {max(QUANTITIES)}")
    except ValueError as error:
        command.error(str(error))
    value = record(kind=args.kind, asset=args.asset, date=args.date, apex=args.apex, options=options,
                   errors=errors, gains=gains, meter_due=args.meter_due, traceable=not args.untraceable,
                   allow_overdue=args.allow_overdue, constants=ideal_constants(changes), version=args.version,
                   rule=args.rule, serial=args.serial, received=args.received, condition=args.condition,
                   ambient=args.ambient, humidity=args.humidity, typed=args.typed, former=args.former_u,
                   verify_points=args.verify_points, set_offset=args.set_offset, temperature=args.temperature)
    written = copy.deepcopy(value)
    for edit in args.set:
        pointer, equals, new = edit.partition("=")
        try:
            if not equals:
                raise ValueError(f"--set {edit!r}: expected POINTER=JSON")
            try:
                new = json.loads(new)
            except ValueError:
                raise ValueError(f"--set {edit!r}: {new!r} is not JSON (a text is written in quotes)")
            set_field(written, pointer, new)
        except ValueError as error:
            command.error(str(error))
    result = text(written)
    return value, result[:args.cut] if args.cut is not None else result


def main():
    value, result = made(sys.argv[1:])
    problems = schema_errors(value)
    if problems:
        raise SystemExit("not valid against the schema: " + "; ".join(problems))
    print(result, end="")


if __name__ == "__main__":
    main()
