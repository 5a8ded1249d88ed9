"""What history states from a table of small histories, each made by
records.py from a few parameters, with the expected statements worked out
by hand from the records' figures (the arithmetic in each case's comment):
the point and the quantity that reach the limit first, a limit already
reached as left, method A3 keeping an interval, a point near no test value
without a drift, and a history whose drift is not known (never "never");
those records are of format 1 (each U a tenth of its limit), which history
still reads. Then histories as verify writes them (format 4) and as it
wrote them before: points whose voltage moved between calibrations (DAC0's
nearest code), the sensor at differing room temperatures, records of an
earlier format matched to the nearest test value, and each point's own k
(1.70 to 1.96, not 2): every point's drift, its U, k and limit date worked
out here from the records' own figures, apart from the tool. Each history
is also written as a page, which must hold every statement the console
makes.

    python3 -m tests.reports.history_statements_test --device build/vantrel-device
"""
import argparse
import datetime
import html
import json
import math
import os
import re
import shlex
import subprocess
import sys
import tempfile

from tests.support import harness
from tests.support import records as R

# A year less the two hours from an as left at 11:00 to an as found at 09:00:
# 364.9167 days, 0.999108 years (of 365.2425 days).
CASES = [
    {
        "what": "the quantity whose point reaches first is named, not the first listed",
        "records": ['--date 2025-03-02T11:00:00Z --options 3,8 --error 3=0 --error 8=0',
                    '--kind "as found" --date 2026-03-02T09:00:00Z --options 3,8 --error 3=5e-05 --error 8=0.001'],
        # Option 8 at 0.25 V, which format 1 states as its only value, taken at
        # verify's test value 0.3 V, the nearest: 1 mV in 0.999108 years is +1.0009 mV per year; its limit
        # 0.5 mV per V x 0.25101 V + 2 mV = 2.1255 mV, U 0.21255 mV as found and 0.2125 mV
        # as left, so U of the rate 2 x sqrt(0.21255^2 + 0.2125^2) / 2 / 0.999108 = 0.3008,
        # up to 0.31. From the as found's +1 mV: 1 + 1.0009 t + sqrt(0.21255^2 + (0.3008 t)^2)
        # = 2.1255 at t = 0.8030 years, 293.3 days after 2026-03-02T09:00: 2026-12-20.
        # Option 3 at 0 V: +0.05 mV per year, U 0.0354: t = 2.297 years, 2028-06-18.
        # Due: the one interval, 364.9 days, gives 2027-03-02; nine tenths of 293.3 days,
        # 263.96, give 2026-11-21, the earlier.
        "expect": [
            "    0.300000             +1.00 mV           0.31 mV   2.00  records  2026-12-20",
            "  reaches the limit first: 2028-06-18, at 0.000000 V (limit 0.250 mV), from the as found of "
            "2026-03-02; from one interval, its U without the scatter between intervals",
            "  reaches the limit first: 2026-12-20, at 0.300000 V (limit 2.13 mV), from the as found of "
            "2026-03-02; from one interval, its U without the scatter between intervals",
            "Limit first reached: 2026-12-20, option 8 (DAC0) at 0.300000 V: its error as found on 2026-03-02, "
            "drifting as stated, widened by its U and the drift's",
            "Reliability (NCSL RP-1 method A3): insufficient data: 1 interval, it needs the as-found results of 3 "
            "or more",
            "Next due: 2026-11-21, from the as found of 2026-03-02",
            "  here: the one interval so far, 365 days, gives 2027-03-02; the first limit date less a tenth gives "
            "2026-11-21",
        ],
    },
    {
        "what": "an as left within its U of its limit has reached it already",
        "records": ['--date 2025-03-02T11:00:00Z --options 10',
                    '--kind "as found" --date 2026-03-02T09:00:00Z --options 10 --error 10=0.2',
                    '--date 2026-03-02T11:00:00Z --options 10 --error 10=0.46'],
        # 0.46 + U 0.05 = 0.51 degrees C, past the limit 0.5 at once.
        "expect": [
            "  reaches the limit first: already at 24.50 degrees C: its error as left on 2026-03-02 is within its U "
            "of its limit 0.500 degrees C",
            "Limit first reached: already, option 10 (Temperature) at 24.50 degrees C: its error as left on "
            "2026-03-02, drifting as stated, widened by its U and the drift's",
            "Next due: 2026-03-02 (at once), from the as left of 2026-03-02",
            "  here: the first limit date is already reached",
        ],
    },
    {
        "what": "three intervals in tolerance: A3 keeps the interval, the limit far beyond it",
        "records": ['--date 2023-01-10T11:00:00Z --options 10 --error 10=0',
                    '--kind "as found" --date 2024-01-10T09:00:00Z --options 10 --error 10=0.1',
                    '--date 2024-01-10T11:00:00Z --options 10 --error 10=0',
                    '--kind "as found" --date 2025-01-10T09:00:00Z --options 10 --error 10=0.12',
                    '--date 2025-01-10T11:00:00Z --options 10 --error 10=0',
                    '--kind "as found" --date 2026-01-10T09:00:00Z --options 10 --error 10=0.08',
                    '--date 2026-01-10T11:00:00Z --options 10 --error 10=0'],
        # Rates 0.1 / 0.999108, 0.12 / 1.001846 (a leap year), 0.08 / 0.999108 = 0.100089,
        # 0.119779, 0.080071: mean 0.099980, s = 0.019855, s / sqrt(3) = 0.011463, times
        # t(2) = 4.3027: 0.04932, up to 0.050 (the records' own: 0.0408). From 0 as left:
        # 0.09998 t + sqrt(0.05^2 + (0.04932 t)^2) = 0.5 at t = 3.2987 years: 2029-04-29.
        # A3: 3 of 3, limits 0.025^(1/3) = 29.2 % to 100 %; 95 % within: keep the mean
        # interval, 365.25 days, 2027-01-10; nine tenths of the way to the limit: 2028-12-29.
        "expect": [
            "    24.50          +0.100 degrees C   0.050 degrees C   4.30  scatter  2029-04-29",
            "Reliability (NCSL RP-1 method A3): 3 of 3 intervals ended in tolerance as found (100.0 %), 95 % "
            "confidence limits 29.2 % to 100.0 % (Clopper-Pearson); target 95 %, within the limits: keep the "
            "interval",
            "Next due: 2027-01-10, from the as left of 2026-01-10",
            "  here: A3 keeps the mean of the 3 intervals, 365 days, which gives 2027-01-10; the first limit date "
            "less a tenth gives 2028-12-29",
        ],
    },
    {
        # 6 V lies beyond 4.5 V, the top test value, by more than half the
        # distance down to 3.6 V: it is taken at no test value.
        "what": "a point near no test value has no drift",
        "records": ['--date 2025-03-02T11:00:00Z --options 3',
                    '--kind "as found" --date 2026-03-02T09:00:00Z --options 3 --error 3=8e-05 '
                    '--set /quantities/0/points/1/nominal=6.0'],
        "expect": [
            re.compile(r"^    6\.000000 +not known +- +- +- +not known$", re.M),
            re.compile(r"^  reaches the limit first: .*; not known at 1 test value without a drift$", re.M),
            re.compile(r"^Test values: the 2 records are of a format before 4, .*; 1 point near none of them has "
                       r"no drift$", re.M),
        ],
    },
    {
        "what": "no as found after an as left: nothing is known, nothing is never",
        "records": ['--kind "as found" --date 2026-03-02T09:00:00Z --options 3 --error 3=0.0009',
                    '--date 2026-03-02T11:00:00Z --options 3'],
        "expect": [
            "  drift: not known: it needs an as-found record after an as-left one",
            "  reaches the limit: not known: no drift is known",
            "Limit first reached: not known: no drift is known",
            "Reliability (NCSL RP-1 method A3): insufficient data: 0 intervals, it needs the as-found results of 3 "
            "or more",
            "Next due: not known: no interval and no drift in the history",
        ],
        "absent": ["never"],
    },
]

# Histories as verify writes them: each a list of records.py's words,
# options 3 (8 points), 8 and 9 (7 each) and 10 (one point), with the
# version given; their expected drift rows are worked out by drift_rows().
MOVED = [
    # DAC0's nearest code lies 93, 67, 67 and 79 uV above each test value,
    # the room at 24.81, 25.07, 25.07 and 23.96 degrees C.
    '--date 2024-03-04T11:00:00Z --set-offset 9.3e-05 --temperature 24.81 --error 3=1e-05 --error 8=2e-05 '
    '--error 9=1e-05 --error 10=0.05',
    '--kind "as found" --date 2025-03-03T09:00:00Z --set-offset 6.7e-05 --temperature 25.07 --error 3=6e-05 '
    '--gain 3=2e-05 --error 8=0.00031 --gain 8=4e-05 --error 9=0.00025 --error 10=0.12',
    '--date 2025-03-03T11:00:00Z --set-offset 6.7e-05 --temperature 25.07 --error 3=-1e-05 --error 8=0 '
    '--error 9=-2e-05 --error 10=0.02',
    '--kind "as found" --date 2026-03-02T09:00:00Z --set-offset 7.9e-05 --temperature 23.96 --error 3=4e-05 '
    '--gain 3=3e-05 --error 8=0.00042 --gain 8=2e-05 --error 9=0.0002 --error 10=0.15',
]
WORKED = [
    {"what": "format 4: points that moved between calibrations, DAC0 and DAC1 and the sensor at differing room "
             "temperatures, all with their drift from both intervals",
     "version": "4", "records": MOVED, "options": [3, 8, 9, 10], "intervals": 2, "matched": None},
    {"what": "format 2, as verify wrote it: the same points, matched to their nearest test values",
     "version": "2", "records": [w + " --verify-points" for w in MOVED], "options": [3, 8, 9, 10], "intervals": 2,
     "matched": "Test values: the 4 records are of a format before 4, which states none: each point is taken at the "
                "test value nearest to the value it was set or read at, within half the distance to the next one, "
                "and the sensor's one point wherever the room was"},
    {"what": "two earlier records and two of format 4, matched across the change",
     "version": ["2", "2", "4", "4"], "records": [w + " --verify-points" for w in MOVED], "options": [3, 8, 9, 10],
     "intervals": 2, "matched": "Test values: 2 of the 4 records are of a format before 4, which states none: each "
                                "point is taken at the test value nearest to the value it was set or read at, within "
                                "half the distance to the next one, and the sensor's one point wherever the room "
                                "was"},
    # The default meter, a specification: each U's k is 1.70 to 1.90. At
    # 0.3 V both U are 0.051 mV with k 1.7037: u = 0.029935 mV each, the
    # change's sqrt(2) times that, 0.042334 mV, over 0.999108 years and
    # twice: U 0.084744 mV a year, up to 0.085 (with k taken as 2 it would be
    # 0.073); the drift 0.4 mV / 0.999108 = +0.400 mV a year.
    {"what": "each point's U over its own k, not 2",
     "version": "4", "records": ['--date 2025-03-02T11:00:00Z --options 8 --untraceable --error 8=0',
                                 '--kind "as found" --date 2026-03-02T09:00:00Z --options 8 --untraceable '
                                 '--error 8=0.0004'],
     "options": [8], "intervals": 1, "matched": None,
     "expect": ["    0.300000             +0.400 mV          0.085 mV   2.00  records  " + "{reach 8 0.3}"]},
]

SECONDS_PER_YEAR = 365.2425 * 86400
# Two-sided 95 % points of Student's t, 1 to 3 degrees of freedom.
STUDENT_T95 = {1: 12.706204736174705, 2: 4.3026527297494639, 3: 3.1824463052837096}


def seconds(utc):
    return datetime.datetime.strptime(utc, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc).timestamp()


def nearest_test_value(option, value):
    """The test value a point of an earlier format is taken at, or None."""
    tops = R.RANGE_TOPS
    table = ([0.0] + [v for v in R.VERIFY_VOLTS if v < tops[option]]) if option in tops else list(R.VERIFY_VOLTS)
    at = min(range(len(table)), key=lambda i: abs(value - table[i]))
    side = at - 1 if value < table[at] else at + 1
    side = 1 if side < 0 else len(table) - 2 if side >= len(table) else side
    return table[at] if abs(value - table[at]) <= abs(table[side] - table[at]) / 2 else None


def test_value(record, option, point):
    if option == 10:
        return "one point"
    if record["format_version"] >= 4:
        return point["test_value"]
    return nearest_test_value(option, point["nominal"])


def k_of(record, point):
    return point.get("coverage_factor", 2.0) if record["format_version"] >= 2 else 2.0


def drift_rows(history, option):
    """Each test point's drift row as history must print it, worked out from
    the records' figures: each interval (an as left, the first as found after
    it) gives a rate, the change in error over the years; the mean rate's U
    is the larger of twice its standard uncertainty from the records' (each U
    over its own k) and Student's t times the rates' scatter over sqrt(n);
    the limit is reached where the start's error, drifting, widened by both
    U, meets it."""
    records = sorted(history, key=lambda r: (r["date"], ["as found", "as left", "verification"].index(r["kind"])))
    pairs, left = [], None
    for r in records:
        if r["kind"] == "as left":
            left = r
        elif r["kind"] == "as found" and left is not None:
            pairs.append((left, r))
            left = None
    start = [r for r in records if r["kind"] in ("as found", "as left")][-1]
    quantity = lambda r: next(q for q in r["quantities"] if q["option"] == option)

    def point_of(r, test):
        return next((p for p in quantity(r)["points"] if test_value(r, option, p) == test), None)

    scale, unit = (1.0, "degrees C") if option == 10 else (1000.0, "mV")
    rows = {}
    for p0 in quantity(start)["points"]:
        test = test_value(start, option, p0)
        rates, variances = [], []
        for a, b in pairs:
            pa, pb = point_of(a, test), point_of(b, test)
            years = (seconds(b["date"]) - seconds(a["date"])) / SECONDS_PER_YEAR
            rates.append((pb["error"] - pa["error"]) / years)
            u = math.hypot(pa["uncertainty"] / k_of(a, pa), pb["uncertainty"] / k_of(b, pb))
            variances.append((u / years) ** 2)
        n = len(rates)
        mean = sum(rates) / n
        expanded, k, source = 2 * math.sqrt(sum(variances)) / n, 2.0, "records"
        if n >= 2:
            s = math.sqrt(sum((x - mean) ** 2 for x in rates) / (n - 1))
            if STUDENT_T95[n - 1] * s / math.sqrt(n) > expanded:
                expanded, k, source = STUDENT_T95[n - 1] * s / math.sqrt(n), STUDENT_T95[n - 1], "scatter"
        e0, u0, limit = p0["error"], p0["uncertainty"], p0["limit"]
        reach = lambda t: abs(e0 + mean * t) + math.hypot(u0, expanded * t)
        if reach(0) >= limit:
            day = "already"
        else:
            low, high = 0.0, 1 / 64
            while reach(high) < limit:
                high *= 2
            for _ in range(80):
                low, high = (low, (low + high) / 2) if reach((low + high) / 2) >= limit else ((low + high) / 2, high)
            moment = seconds(start["date"]) + high * SECONDS_PER_YEAR
            day = datetime.datetime.fromtimestamp(math.floor(moment / 86400) * 86400, datetime.timezone.utc)
            day = day.strftime("%Y-%m-%d")
        shown = R.round_up_two_digits(expanded * scale)
        decimals = max(0, 1 - math.floor(math.log10(shown)))
        value = round(mean * scale, decimals)
        drift = "0." + "0" * decimals if value == 0 else f"{value:+.{decimals}f}"
        at = f"{p0['nominal']:.2f}" if option == 10 else f"{test:.6f}"
        rows[test] = f"    {at} {drift} {unit} {shown:.{decimals}f} {unit} {k:.2f} {source} {day}"
    return rows


def worked(case, folder, device):
    """The failures of one WORKED case."""
    versions = case["version"] if isinstance(case["version"], list) else [case["version"]] * len(case["records"])
    paths, history = [], []
    for n, (words, version) in enumerate(zip(case["records"], versions)):
        words = shlex.split(words)
        if "--options" not in words:
            words += ["--options", ",".join(str(o) for o in case["options"])]
        value, text = R.made(["--version", version, *words])
        paths.append(os.path.join(folder, f"w{n}.json"))
        with open(paths[-1], "w", encoding="utf-8") as f:
            f.write(text)
        history.append(json.loads(text))
    page = os.path.join(folder, "worked.html")
    done = subprocess.run([device, "history", "--html", page, *paths], capture_output=True, timeout=60)
    output = done.stdout.decode()
    if done.returncode != 0:
        return [f"{case['what']}: status {done.returncode}: {done.stderr.decode()}"], output, page
    failures = []
    n = case["intervals"]
    heading = f"  drift per year at each test point, from {n} interval{'s' if n > 1 else ''} (as found less the as " \
              "left before it):"
    if output.count(heading) != len(case["options"]):
        failures.append(f"{case['what']}: {heading!r} not once for each quantity in\n{output}")
    expected = [row for option in case["options"] for row in drift_rows(history, option).values()]
    # A row stated here by hand, its limit date as worked out above.
    expected += [e.replace("{reach 8 0.3}", drift_rows(history, 8)[0.3].split()[-1]) for e in case.get("expect", [])]
    for line in expected:
        if not found(line, output):
            failures.append(f"{case['what']}: no line {line!r} in\n{output}")
    matched = [line for line in output.splitlines() if line.startswith("Test values:")]
    if matched != ([case["matched"]] if case["matched"] else []):
        failures.append(f"{case['what']}: the test values' line is {matched!r}, wanted {case['matched']!r}")
    # Every point matched: nothing for want of a match, and the heading's
    # intervals those of every limit date.
    for word in ["not known"] + (["from one interval"] if n > 1 else []):
        if word in output:
            failures.append(f"{case['what']}: {word!r} in\n{output}")
    return failures, output, page


# The console's statements that the page must hold too.
STATEMENTS = re.compile(r"^ *((?:reaches the limit|drift|Limit first reached|Reliability|Next due|rule|here)\b.*)$",
                        re.M)


def found(expected, output):
    """A pattern, or a whole line, its columns' widths aside."""
    if isinstance(expected, re.Pattern):
        return expected.search(output) is not None
    return any(line.split() == expected.split() for line in output.splitlines())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--device", required=True)
    args = parser.parse_args()
    device = os.path.abspath(args.device)
    failures = []
    for case in CASES:
        with tempfile.TemporaryDirectory(prefix="vantrel-history-statements-") as folder:
            paths = []
            for n, words in enumerate(case["records"]):
                paths.append(os.path.join(folder, f"r{n}.json"))
                with open(paths[-1], "w", encoding="utf-8") as f:
                    # Records of format 1, whose every U is a tenth of its
                    # limit: figures a hand can work with.
                    f.write(R.made(["--version", "1", *shlex.split(words)])[1])
            page = os.path.join(folder, "history.html")
            done = subprocess.run([device, "history", "--html", page, *paths], capture_output=True, timeout=60)
            output = done.stdout.decode()
            if done.returncode != 0:
                failures.append(f"{case['what']}: status {done.returncode}: {done.stderr.decode()}")
                continue
            for expected in case["expect"]:
                if not found(expected, output):
                    shown = expected.pattern if isinstance(expected, re.Pattern) else expected
                    failures.append(f"{case['what']}: no line {shown!r} in\n{output}")
            for word in case.get("absent", []):
                if word in output:
                    failures.append(f"{case['what']}: {word!r} in\n{output}")
            with open(page, encoding="utf-8") as f:
                text = f.read()
            for statement in STATEMENTS.findall(output):
                if html.escape(statement, quote=True).replace("&#x27;", "&#39;") not in text:
                    failures.append(f"{case['what']}: the page lacks {statement!r}")
    for case in WORKED:
        with tempfile.TemporaryDirectory(prefix="vantrel-history-worked-") as folder:
            mine, output, page = worked(case, folder, device)
            failures += mine
            if os.path.exists(page):
                with open(page, encoding="utf-8") as f:
                    text = f.read()
                for statement in STATEMENTS.findall(output):
                    if html.escape(statement, quote=True).replace("&#x27;", "&#39;") not in text:
                        failures.append(f"{case['what']}: the page lacks {statement!r}")
    return harness.report(failures, f"{len(CASES) + len(WORKED)} histories, {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())
