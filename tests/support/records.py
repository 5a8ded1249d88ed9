"""Verification records for the tests of certificate and history, made
from a few parameters as verify would write them (doc/verification-record.md),
so that a test states only what it is about. This is the one place that knows
a record's fields.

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


def decide(rule, error, limit, u):
    e = abs(error)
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


def verify_values(option):
    """The test values verify measures the option at: 8 for the 5 V ranges."""
    if option in RANGE_TOPS:
        return [0.0] + [v for v in VERIFY_VOLTS if v < RANGE_TOPS[option]]
    return list(VERIFY_VOLTS) if option in (8, 9) else QUANTITIES[option][4]


def quantity(option, error, rule, u_fraction=0.1, verify_points=False):
    """error: the error at every point, a number or a function of the test value."""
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
    item = {"identification": "Bench meter 34401-A" if kind == "meter" else "Bench thermometer T-9",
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
           ethernet=None, temperatures=(24.8, 25.1), verify_points=False, u_fraction=0.1):
    """A valid record; errors maps an option to its error (default 0.00002 V, 0.1 degrees C).
    verify_points: at verify's own test values, else at a few; u_fraction: each
    point's U as a fraction of its limit."""
    options = options or (APEX_OPTIONS if apex else STANDARD_OPTIONS)
    errors = errors or {}
    constants = constants if constants is not None else ideal_constants()
    day = date[:10]
    quantities = [quantity(o, errors.get(o, 0.1 if o == 10 else 2e-5), rule, u_fraction, verify_points)
                  for o in options]
    return {
        "format": "vantrel-device record", "format_version": 1, "kind": kind, "asset": asset,
        "technician": technician, "date": date, "finished": finished or later(date, 20 * 60),
        "tool_version": "0.92", "driver_version": 2.6,
        "connection": {"type": "Ethernet", "address": ethernet} if ethernet else {"type": "USB", "address": None},
        "edition_flag": 1.0 if apex else 0.0, "edition": "Vantrel Apex" if apex else "Vantrel",
        "constants": constants, "table_crc32": table_crc32(constants),
        "standards": {"traceable": traceable, "allow_overdue": allow_overdue,
                      "meter": standard("meter", meter_due, day) if traceable else None,
                      "thermometer": standard("thermometer", thermometer_due, day) if traceable else None},
        "temperature_start": temperatures[0], "temperature_end": temperatures[1],
        "decision_rule": {"name": rule, "guard_band": "U" if rule == "guarded" else "0", "statement": STATEMENTS[rule]},
        "coverage_factor": 2,
        "exclusions": ["-5V to +5V: the negative half of the range (-5 V to 0 V) is not verified: DAC0 cannot drive it"],
        "quantities": quantities,
        "verdict": worst(q["verdict"] for q in quantities),
    }


def text(value):
    """A record's bytes as verify writes them: JSON, one line end."""
    return json.dumps(value, ensure_ascii=False) + "\n"


def write(path, value):
    pathlib.Path(path).write_text(text(value), encoding="utf-8")


def schema_errors(value):
    """What python's jsonschema finds wrong with value against the schema ([] when valid)."""
    import jsonschema
    schema = json.loads(SCHEMA.read_text(encoding="utf-8"))
    validator = jsonschema.Draft202012Validator(schema)
    return [e.message for e in validator.iter_errors(value)]


def edited(value, change):
    """A deep copy of value with change(copy) applied: a hand edit."""
    other = copy.deepcopy(value)
    change(other)
    return other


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
    parser.add_argument("--meter-due", default="2027-01-31")
    parser.add_argument("--untraceable", action="store_true")
    parser.add_argument("--allow-overdue", action="store_true")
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
        changes = {int(k): float(v) for k, v in (s.split("=") for s in args.slot)}
        if any(o not in QUANTITIES for o in (options or []) + list(errors)):
            raise ValueError(f"options are 1 to {max(QUANTITIES)}")
    except ValueError as error:
        command.error(str(error))
    value = record(kind=args.kind, asset=args.asset, date=args.date, apex=args.apex, options=options,
                   errors=errors, meter_due=args.meter_due, traceable=not args.untraceable,
                   allow_overdue=args.allow_overdue, constants=ideal_constants(changes))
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
