"""What history states from a table of small histories, each made by
records.py from a few parameters, with the expected statements worked out
by hand from the records' figures (the arithmetic in each case's comment):
the point and the quantity that reach the limit first, a limit already
reached as left, method A3 keeping an interval, a test value without a
drift, and a history whose drift is not known (never "never"); the records
are of format 1 (each U a tenth of its limit), which history still reads.
Each history
is also written as a page, which must hold every statement the console
makes.

    python3 -m tests.reports.history_statements_test --device build/vantrel-device
"""
import argparse
import html
import os
import re
import shlex
import subprocess
import sys
import tempfile

from tests.support import records as R

# A year less the two hours from an as left at 11:00 to an as found at 09:00:
# 364.9167 days, 0.999108 years (of 365.2425 days).
CASES = [
    {
        "what": "the quantity whose point reaches first is named, not the first listed",
        "records": ['--date 2025-03-02T11:00:00Z --options 3,8 --error 3=0 --error 8=0',
                    '--kind "as found" --date 2026-03-02T09:00:00Z --options 3,8 --error 3=5e-05 --error 8=0.001'],
        # Option 8 at 0.25 V: 1 mV in 0.999108 years is +1.0009 mV per year; its limit
        # 0.5 mV per V x 0.25101 V + 2 mV = 2.1255 mV, U 0.21255 mV as found and 0.2125 mV
        # as left, so U of the rate 2 x sqrt(0.21255^2 + 0.2125^2) / 2 / 0.999108 = 0.3008,
        # up to 0.31. From the as found's +1 mV: 1 + 1.0009 t + sqrt(0.21255^2 + (0.3008 t)^2)
        # = 2.1255 at t = 0.8030 years, 293.3 days after 2026-03-02T09:00: 2026-12-20.
        # Option 3 at 0 V: +0.05 mV per year, U 0.0354: t = 2.297 years, 2028-06-18.
        # Due: the one interval, 364.9 days, gives 2027-03-02; nine tenths of 293.3 days,
        # 263.96, give 2026-11-21, the earlier.
        "expect": [
            "    0.250000             +1.00 mV           0.31 mV   2.00  records  2026-12-20",
            "  reaches the limit first: 2028-06-18, at 0.000000 V (limit 0.250 mV), from the as found of "
            "2026-03-02; from one interval, its U without the scatter between intervals",
            "  reaches the limit first: 2026-12-20, at 0.250000 V (limit 2.13 mV), from the as found of "
            "2026-03-02; from one interval, its U without the scatter between intervals",
            "Limit first reached: 2026-12-20, option 8 (DAC0) at 0.250000 V: its error as found on 2026-03-02, "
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
        "what": "a test value that the interval's records lack has no drift",
        "records": ['--date 2025-03-02T11:00:00Z --options 3',
                    '--kind "as found" --date 2026-03-02T09:00:00Z --options 3 --error 3=8e-05 '
                    '--set /quantities/0/points/1/nominal=1.5'],
        "expect": [
            re.compile(r"^    1\.500000 +not known +- +- +- +not known$", re.M),
            re.compile(r"^  reaches the limit first: .*; not known at 1 test value without a drift$", re.M),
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
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(CASES)} histories, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
