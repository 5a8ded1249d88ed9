"""Certificates printed by a real browser: each certificate the test makes
from records shaped as verify writes them (its own test points, 8 a 5 V
range), and from records verify wrote reading vantrel-sim meter-server over
SCPI on a Vantrel and a Vantrel Apex, calibrated between by
vantrel-cal reading the same instruments, is printed to PDF by headless
chromium on A4 and on Letter, and pdftotext must find in it what differs
between certificates (the number, the customer, its address and contact,
the procedure, the serial, each quantity's verdict and statement as its
records give them, the values of a point with its k), the certificate
number and "Page N of M" on every page, "DRAFT: not authorised" on every
page of a certificate that no laboratory or no one authorises (and on no
page of one that is), n + 3 pages for n quantities, and no page with only a
few lines. The HTML must load nothing from anywhere and hold one plot per
quantity and record. The first page of the first certificate is kept as a
picture (--picture).

Exits 77, which CTest reads as skipped, when chromium or poppler-utils are
not installed, except under CI=true, where that is a failure.

    python3 -m tests.reports.browser_test --device build/vantrel-device --cal build/vantrel-cal \
        --sim build/vantrel-sim [--picture PNG]
"""
import argparse
import decimal
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

from tests.reports import instrument_bench_test
from tests.simulator.meter_fixture import MeterServer
from tests.support import harness, instrument_bench
from tests.support import records as R

SKIPPED = 77
ISSUED = "2026-06-09T08:00:00Z"
LAB = ("# the bench of the tests\n"
       "name: Morvane Test Laboratory & Bench <2>\n"
       "address: 12 Bench Street\n"
       "address: 1000 Example Town\n"
       "location: Bench 2, permanent laboratory\n"
       "authorised: A. Quality, head of the laboratory\n")
# The longest a lab file makes page 1 and the method page: four address
# lines, the customer's four and its contact, and the procedure.
LONG_LAB = LAB.replace("address: 1000 Example Town\n", "address: Building 4, Floor 2\naddress: 1000 Example Town\n"
                                                       "address: Example Country\n") + (
    "customer-address: Example Instruments & Co, Goods In\ncustomer-address: 7 Works Road, Unit 12\n"
    "customer-address: 2000 Other Town\ncustomer-address: Example Country\n"
    "customer-contact: D. Buyer, metrology officer, +99 123 456 789\n"
    "procedure: LP-VT-07 Recalibration of Morvane Vantrel data-acquisition devices with vantrel-cal\n"
    "procedure-revision: 3, 2026-11-02\n")
# A lab file that names every field: nothing on the certificate is "not stated".
FULL_LAB = LAB + ("customer-address: 1 Main Road\ncustomer-address: 3000 Third Town\ncustomer-contact: E. Contact\n"
                  "procedure: LP-1 Vantrel\nprocedure-revision: 2\n")
# The same with the e-mail addresses, which add a row to page 1.
MAIL_LAB = FULL_LAB + "email: calibration@morvane-test.example\ncustomer-email: e.contact@example-instruments.example\n"
# A lab file that names no one to authorise: its certificates are drafts.
UNSIGNED_LAB = "name: Morvane Test Laboratory\naddress: 12 Bench Street\nlocation: Bench 2\n"
DRAFT = "DRAFT: not authorised"
PLOT = '<svg class="plot"'
PAPERS = {"A4": (595, 842), "Letter": (612, 792)}  # points
# A page with fewer lines than this (the running head and foot among them)
# is a near-blank page: a line or two pushed off the page before.
FEWEST_LINES = 10


def find_browser():
    """chromium from VANTREL_CHROMIUM, else from PATH."""
    named = os.environ.get("VANTREL_CHROMIUM")
    if named:
        return named if os.access(named, os.X_OK) else None
    return shutil.which("chromium") or shutil.which("chromium-browser")


def print_to_pdf(browser, html, pdf, scratch):
    """Prints html (a path) to pdf with a profile and HOME of its own."""
    profile = tempfile.mkdtemp(prefix="profile-", dir=scratch)
    home = tempfile.mkdtemp(prefix="home-", dir=scratch)
    command = [browser, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--no-pdf-header-footer",
               f"--user-data-dir={profile}", f"--print-to-pdf={pdf}"]
    if os.geteuid() == 0:  # chromium refuses to run as root inside its sandbox
        command.append("--no-sandbox")
    command.append("file://" + os.path.abspath(html))
    env = dict(os.environ, HOME=home)
    done = subprocess.run(command, capture_output=True, env=env, timeout=120)
    if done.returncode != 0 or not os.path.exists(pdf):
        raise RuntimeError(f"chromium did not print {html}: {done.stderr.decode(errors='replace')[-500:]}")


def pdf_text_pages(pdf, layout):
    command = ["pdftotext", *(["-layout"] if layout else []), pdf, "-"]
    pages = subprocess.run(command, capture_output=True, check=True).stdout.decode("utf-8").split("\f")
    if pages and not pages[-1].strip():
        pages.pop()
    return pages


def pdf_pages(pdf):
    """Each page's text, its words joined by single spaces."""
    return [" ".join(page.split()) for page in pdf_text_pages(pdf, layout=False)]


def unwrapped(text):
    """text without its spaces and hyphens: as pdftotext gives a sentence
    however the page broke its lines (a hyphen that ends a line is dropped
    as if it split a word, "2026-11-02" becoming "202611-02")."""
    return re.sub(r"[\s-]", "", text)


def pdf_page_lines(pdf):
    """Each page's lines as laid out (a table's row on one line), the empty ones left out."""
    return [[line for line in page.split("\n") if line.strip()] for page in pdf_text_pages(pdf, layout=True)]


def two_digits(value):
    """The decimals that give value two significant digits, as U is stated."""
    if not value > 0:
        return 0
    decimals = 1 - math.floor(math.log10(value))
    if decimals >= 0 and float(f"{value:.{decimals}f}") >= 100 * 10.0 ** -decimals:
        decimals -= 1  # 0.0996 is 0.10
    return max(decimals, 0)


def fixed(value, decimals):
    text = f"{value:.{decimals}f}"
    return text[1:] if text.startswith("-") and not text.strip("-0.") else text


def tur_text(tur):
    """A TUR as the pages show it, on the side of its thresholds it lies
    on: below 1 two significant digits rounded down (0.968 is 0.96, not
    1.0); from 1 on one decimal, but never up to the 4 simple acceptance
    needs (3.96 is 3.9)."""
    if tur < 1:
        digits = decimal.Decimal(repr(tur))
        return str(digits.quantize(decimal.Decimal(1).scaleb(digits.adjusted() - 1), rounding=decimal.ROUND_FLOOR))
    text = f"{tur:.1f}"
    return "3.9" if tur < 4 and text == "4.0" else text


def table_row(quantity, point, rule="guarded"):
    """A point's row as the table shows it, from the record's own figures:
    values to 6 decimals (2 in degrees C), the reference to the digit typed
    when one was, error, U and limit in mV (or degrees C) to the decimal
    place of the table's smallest U; in a record of simple acceptance, the
    rule that decided the point (guarded below a TUR of 4)."""
    scale = 1 if quantity["unit"] == "degrees C" else 1000
    decimals = max(two_digits(p["uncertainty"] * scale) for p in quantity["points"])
    values = 2 if quantity["unit"] == "degrees C" else 6
    typed = point.get("budget", {}).get("typed", 0)
    reference = round(-math.log10(typed)) if typed else values
    # A point no rule can pass (TUR below 1) is marked, the mark explained under its table.
    verdict = point["verdict"][0].upper() + point["verdict"][1:] + ("" if point["decidable"] else "\u2020")
    note = []
    # Each U with its k, a record of format 2 or 3's own for the point (format 1's is the header's k = 2).
    k = [fixed(point["coverage_factor"], 2)] if "coverage_factor" in point else []
    return " ".join([fixed(point["nominal"], values), fixed(point["reference"], reference), fixed(point["device"], values)]
                    + [fixed(point[k] * scale, decimals) for k in ("error", "uncertainty")] + k
                    + [fixed(point["limit"] * scale, decimals)]
                    + [tur_text(point["tur"])] + ([point["rule"]] if rule == "simple" else []) + [verdict] + note)


def check_pages(name, pages, lines, quantities, number, draft, failures):
    """n + 3 pages, each numbered, marked a draft when it is one (and only
    then), and with more than a few lines."""
    if len(pages) != quantities + 3:
        failures.append(f"{name}: {len(pages)} pages for {quantities} quantities, not {quantities + 3}")
    for n, text in enumerate(pages, 1):
        if f"Page {n} of {len(pages)}" not in text:
            failures.append(f"{name}: page {n} lacks 'Page {n} of {len(pages)}'")
        if f"Certificate {number}" not in text:
            failures.append(f"{name}: page {n} lacks the number {number}")
        if (DRAFT in text) != draft:
            failures.append(f"{name}: page {n} {'lacks' if draft else 'holds'} {DRAFT!r}")
    for n, page in enumerate(lines, 1):
        if len(page) < FEWEST_LINES:
            failures.append(f"{name}: page {n} holds only {len(page)} lines: {page}")


def word(verdict):
    return verdict[0].upper() + verdict[1:]


def quantity_pages(pages):
    """The page of each option, by its heading."""
    found = {}
    for text in pages:
        match = re.search(r"Option (\d+): ", text)
        if match and "As left:" in text:
            found[int(match.group(1))] = text
    return found


def check_verdicts(name, pages, as_found, as_left, failures):
    """Each quantity's page states its verdicts as its records give them."""
    by_option = quantity_pages(pages)
    found = {q["option"]: q for q in as_found["quantities"]} if as_found else {}
    for q in as_left["quantities"]:
        text = by_option.get(q["option"])
        if text is None:
            failures.append(f"{name}: no page for option {q['option']}: {q['name']}")
            continue
        wanted = [f"Option {q['option']}: {q['name']}", f"As left: {word(q['verdict'])}."]
        if q["option"] in found:
            wanted.append(f"As found: {word(found[q['option']]['verdict'])}.")
        for text_wanted in wanted:
            if text_wanted not in text:
                failures.append(f"{name}: option {q['option']}'s page lacks {text_wanted!r}")


def pdf_size(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, check=True).stdout.decode()
    match = re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", info)
    return round(float(match.group(1))), round(float(match.group(2)))


def outside_loads(html):
    """What in the page would make a browser fetch something."""
    found = []
    for pattern in (r"\bsrc\s*=", r"\bhref\s*=", r"@import", r"url\(", r"<script", r"<link", r"<img", r"<iframe",
                    r"<object", r"<embed", r"@font-face"):
        if re.search(pattern, html, re.IGNORECASE):
            found.append(pattern)
    return found


def find_tools():
    """chromium, and what of it and poppler-utils is missing."""
    browser = find_browser()
    missing = [n for n, found in (("chromium", browser), ("pdftotext", shutil.which("pdftotext")),
                                  ("pdftoppm", shutil.which("pdftoppm")), ("pdfinfo", shutil.which("pdfinfo")))
               if not found]
    return browser, missing


def skip_or_fail(missing):
    """A skip for CTest without the tools; under CI=true, a failure."""
    reason = f"not installed: {', '.join(missing)} (Debian: chromium poppler-utils)"
    if os.environ.get("CI") == "true":
        print(f"FAIL: {reason}; CI must print the certificates")
        return 1
    print(f"certificate browser test skipped: {reason}")
    return SKIPPED


# In a case's rows: every point of the option, as found and as left, as
# table_row makes its row from the record's own figures.
B_ROW = ("every point", "from the record")


# What no certificate holds: the model is named by its name alone (the
# edition flag stays in the record).
NEVER = ["edition flag"]


class Case:
    def __init__(self, name, as_found, as_left, args, expect, absent=(), first=(), rows=(), draft=False):
        self.name = name
        self.as_found = as_found
        self.as_left = as_left
        self.args = args
        self.expect = expect  # texts the PDF must hold, anywhere
        self.absent = absent  # texts it must not hold
        self.first = first    # texts page 1 must hold
        self.rows = rows      # (option, row): a table row of that option's page, its cells in order, or B_ROW
        self.draft = draft    # no laboratory, or no one to authorise: every page says so, and exit 1


def conditional_fail(option):
    """An error within the limit plus U below 1 V and well within above
    (U = L / 10): a conditional fail at the points below 1 V."""
    name, fraction, fixed, unit, values = R.QUANTITIES[option]
    if option == 10:
        return 0.52  # the limit 0.5 degrees C, U 0.05
    return lambda v: (fraction * v + fixed) * (1.05 if v < 1.0 else 0.5)


# The bench of the instrument-read records: the instrument bench's meter
# and thermometer (vantrel-sim meter-server's own) and its standards file,
# at its longest: the meter's accuracy on two ranges.
BENCH_STANDARDS = instrument_bench_test.STANDARDS.replace(
    "meter range 10 V", "meter range 1 V: 0.004 % of reading + 0.0007 % of range, specification\nmeter range 10 V")
METER_SERIAL, THERMOMETER_SERIAL = instrument_bench_test.METER_SERIAL, instrument_bench_test.THERMOMETER_SERIAL
# When the instrument-read verifications are dated (VANTREL_DEVICE_NOW),
# before the certificates' issue.
FOUND_AT, LEFT_AT = "2026-06-08T09:00:00Z", "2026-06-08T11:00:00Z"


class StatingTechnician(harness.Technician):
    """A technician who types every reading, and the room's conditions as
    stated: 23.4 degrees C and 40 %."""

    def __init__(self, programs):
        super().__init__(programs)
        self.conditions = iter(("23.4", "40"))

    def reply(self, kind, output, settings, choices, answers, last):
        if kind == "ambient":
            return next(self.conditions, "").encode() + b"\n"
        return super().reply(kind, output, settings, choices, answers, last)


def read_over_scpi(cal, sim, device, folder):
    """Records that verify wrote reading vantrel-sim meter-server, as the
    instrument bench does: per edition (0, 1) an as found and, after
    vantrel-cal's option 11 answered from the same instruments, an as left,
    both read over SCPI; and on the Apex, once more as left, typed and
    without a standards file under simple acceptance. {name: record}."""
    programs = harness.Programs(cal, sim, others={"vantrel-device": device})
    made = {}
    for edition in (0, 1):
        bench = os.path.join(folder, f"bench-{edition}")
        os.makedirs(bench)
        with open(os.path.join(bench, "bench.txt"), "w", encoding="utf-8") as f:
            f.write(BENCH_STANDARDS)
        outputs = os.path.join(bench, "outputs")
        settings = {"VANTREL_SIM_PROFILE": "factory", "VANTREL_SIM_EDITION": str(edition),
                    "VANTREL_SIM_STATE": os.path.join(bench, "state"), "VANTREL_SIM_OUTPUTS": outputs}
        servers = [MeterServer(sim, outputs, ["--serial", serial, "--seed", str(seed)])
                   for serial, seed in ((METER_SERIAL, 17), (THERMOMETER_SERIAL, 18))]
        try:
            meter, thermometer = (server.address for server in servers)
            read = ["--standards", "bench.txt", "--meter", meter, "--thermometer", thermometer]
            steps = [("found", "--as-found", FOUND_AT, read + ["--received", "2026-06-05", "--condition",
                                                                 "as received: the case scratched, the connectors clean"]),
                     ("calibrate", None, None, None), ("left", "--as-left", LEFT_AT, read)]
            if edition == 1:
                steps.append(("typed", "--as-left", LEFT_AT, ["--decision", "simple"]))
            for step, kind, at, options in steps:
                if kind is None:
                    hands = instrument_bench.HandsOff(programs, ("11", "12"))
                    run = hands.converse(dict(settings, VANTREL_METER=meter, VANTREL_THERMOMETER=thermometer),
                                         program="vantrel-cal", cwd=bench)
                    if run.problem or harness.DONE_TEXT not in run.output or hands.waited:
                        raise RuntimeError(f"vantrel-cal did not calibrate: {run.problem} {hands.waited}")
                    continue
                args = ["verify", kind, "--record", step + ".json", "--asset", "BENCH-7", "--by", "A. Tech", *options]
                timed = dict(settings, VANTREL_DEVICE_NOW=at)
                if step == "typed":
                    run = StatingTechnician(programs).record(timed, program="vantrel-device", args=args, cwd=bench).run
                else:
                    hands = instrument_bench.HandsOff(programs)
                    run = hands.converse(timed, program="vantrel-device", args=args, cwd=bench)
                path = os.path.join(bench, step + ".json")
                if run.problem or not os.path.exists(path):
                    raise RuntimeError(f"verify {kind} on edition {edition} made no record: {run.problem}")
                with open(path, encoding="utf-8") as f:
                    made[f"{step}-{edition}"] = json.load(f)
        finally:
            for server in servers:
                server.stop()
    for name in ("found-0", "left-0", "found-1", "left-1"):
        if not made[name]["standards"]["meter"].get("instrument"):
            raise RuntimeError(f"the record {name} holds no meter read over SCPI")
    return made


class FiveAndAHalfDigits(harness.Technician):
    """Types every meter reading as a 5 1/2-digit meter on its 10 V range
    shows it, to 0.0001 V, so that verify takes that meter's stated default."""

    def reply(self, kind, output, settings, choices, answers, last):
        line = super().reply(kind, output, settings, choices, answers, last)
        return f"{float(line):.4f}\n".encode() if kind == "meter" else line


def typed_five_and_a_half(cal, sim, device, folder):
    """An Apex verified as found and as left with its readings typed to
    0.0001 V and no standards file, calibrated between by option 11:
    verify's records under the 5 1/2-digit meter's default, most input
    points below a TUR of 1. {"found-5": ..., "left-5": ...}."""
    programs = harness.Programs(cal, sim, others={"vantrel-device": device})
    bench = os.path.join(folder, "bench-5")
    os.makedirs(bench)
    settings = {"VANTREL_SIM_PROFILE": "factory", "VANTREL_SIM_EDITION": "1",
                "VANTREL_SIM_STATE": os.path.join(bench, "state")}
    made = {}
    for step, kind, at in (("found", "--as-found", FOUND_AT), ("calibrate", None, None), ("left", "--as-left", LEFT_AT)):
        if kind is None:
            run = harness.Technician(programs, choices=("11", "12"), answers=("y",)).record(settings).run
            if run.problem or harness.DONE_TEXT not in run.output:
                raise RuntimeError(f"vantrel-cal did not calibrate: {run.problem}")
            continue
        args = ["verify", kind, "--record", step + ".json", "--asset", "BENCH-7", "--by", "A. Tech"]
        FiveAndAHalfDigits(programs).record(dict(settings, VANTREL_DEVICE_NOW=at), program="vantrel-device",
                                            args=args, cwd=bench)
        with open(os.path.join(bench, step + ".json"), encoding="utf-8") as f:
            made[f"{step}-5"] = json.load(f)
        if "5 1/2-digit" not in made[f"{step}-5"]["standards"]["meter"]["identification"]:
            raise RuntimeError(f"verify {kind} did not take the 5 1/2-digit default")
    return made


def cases(scpi):
    # Records of format 1, each U a tenth of its limit, for the rows and
    # statements worked out by hand below; the cases of format 2 after them
    # are what verify writes now, with its longer pages.
    found = R.record(version=1, kind="as found", date="2026-03-02T09:00:00Z", verify_points=True,
                     errors={3: 0.0009, 8: 0.012, 10: 0.7}, constants=R.ideal_constants({0: 3.8e-05}),
                     temperatures=(23.4, 23.9), technician="J. <Found> & Sons")
    left = R.record(version=1, kind="as left", date="2026-03-02T11:30:00Z", verify_points=True, technician="K. Left",
                    temperatures=(24.25, 24.75))
    # Every constant vantrel-cal calibrates changed: the closing page at its longest.
    every_slot = [16, 17, 64, 65, 0, 1, 48, 49, 2, 3, 4, 5, 6, 7, 32, 33, 34, 35, 36]
    apex_found = R.record(version=1, kind="as found", date="2026-05-04T08:00:00Z", apex=True, verify_points=True,
                          errors={4: 0.0001}, ethernet="192.168.1.50",
                          constants=R.ideal_constants({slot: 1e-3 * (n + 1) for n, slot in enumerate(every_slot)}))
    apex_left = R.record(version=1, kind="as left", date="2026-05-04T10:00:00Z", apex=True, verify_points=True,
                         ethernet="192.168.1.50", technician=None)
    worst_found = R.record(version=1, kind="as found", date="2026-05-04T08:00:00Z", apex=True, verify_points=True,
                           errors={o: conditional_fail(o) for o in R.APEX_OPTIONS})
    untraceable = R.record(version=1, kind="as left", asset="APEX <&> 12", apex=True, date="2026-05-04T10:00:00Z",
                           verify_points=True, traceable=False, ethernet="192.168.1.50", technician=None)
    same_found = R.record(version=1, kind="as found", date="2026-03-02T09:00:00Z", verify_points=True, errors={3: 0.0001})
    found_two = R.record(kind="as found", date="2026-03-02T09:00:00Z", verify_points=True,
                         errors={3: 0.0009, 8: 0.012, 10: 0.7}, constants=R.ideal_constants({0: 3.8e-05}),
                         serial="VN-20417", received="2026-03-01", condition="as received: no damage", ambient=23.1,
                         humidity=41.0, technician="J. Found")
    # U near 0.3 of the limit: TUR about 3, below the 4 simple acceptance needs.
    left_two = R.record(kind="as left", date="2026-03-02T11:30:00Z", verify_points=True, rule="simple", u_fraction=0.3,
                        serial="VN-20417", ambient=23.4, technician="K. Left")
    apex_found_two = R.record(kind="as found", date="2026-05-04T08:00:00Z", apex=True, verify_points=True,
                              errors={o: conditional_fail(o) for o in R.APEX_OPTIONS}, traceable=False)
    apex_left_two = R.record(kind="as left", date="2026-05-04T10:00:00Z", apex=True, verify_points=True,
                             traceable=False, ethernet="192.168.1.50")
    # The method page at its longest: a long lab file, the as-found record's
    # meter named on two ranges, the as-left one's the stated defaults,
    # conditions stated, and a record of each rule.
    mixed_found = R.record(kind="as found", date="2026-05-04T08:00:00Z", apex=True, verify_points=True,
                           errors={o: conditional_fail(o) for o in R.APEX_OPTIONS}, ambient=23.1, humidity=41.0,
                           received="2026-05-01", condition="as received: the case scratched, the connectors clean",
                           meter_accuracy=[dict(R.METER, range=1.0, reading_fraction=1.5e-05), R.METER])
    mixed_left = R.record(kind="as left", date="2026-05-04T10:00:00Z", apex=True, verify_points=True, rule="simple",
                          u_fraction=0.3, traceable=False, ambient=23.4, humidity=40.0)
    return [
        # First: its page 1 is the picture in doc/certificate.md.
        Case("eight quantities, format 2", found_two, left_two,
             ["--lab", "full-lab.txt", "--number", "CAL-0002/26", "--customer", "Example Instruments & Co", "--interval",
              "12"],
             ["The item was received 2026-03-01; its condition: as received: no damage.", "23.10 °C", "41.0 %", "U, 95 %", "Rule",
              "Decided with the error widened by half a code, 0.593 mV",
              "simple acceptance (guarded where the TUR is below 4)"],
             first=["VN-20417", "Example Instruments & Co"],
             rows=[(o, B_ROW) for o in (3, 8, 10)]),
        Case("eight quantities", found, left,
             ["--lab", "mail-lab.txt", "--number", "CAL-0001/26", "--customer", "Example Instruments & Co", "--serial",
              "VT-0042-7", "--interval", "12"],
             ["Morvane Test Laboratory & Bench <2>", "Bench 2, permanent laboratory", "2026-03-02 09:00 UTC",
              "2026-03-02 11:30 UTC", "23.40 °C", "23.90 °C", "24.25 °C", "24.75 °C", "3.8000000000000002e-05",
              "J. <Found> & Sons", "K. Left", "Signature of A. Quality", "head of the laboratory", "2027-03-02",
              "Procedure: LP-1 Vantrel; revision 2.",
              "End of certificate CAL-0001/26",
              # 0.9 mV against 0.25 to 0.70 mV with U a tenth of it; 12 mV against 2.15 to 4.25 mV
              "It does not conform to its specification under guarded acceptance: the error is beyond the limit "
              "by more than U at all 8 test points.",
              "the error is beyond the limit by more than U at all 7 test points."],
             absent=["not traceable", "not stated"],
             first=["CAL-0001/26", "Example Instruments & Co", "VT-0042-7", "Model Vantrel Calibrated",
                    "Bench meter BM-17 (certificate CAL-2026-0042, due 2027-01-31)",
                    "Customer's address 1 Main Road 3000 Third Town", "Contact E. Contact",
                    "E-mail calibration@morvane-test.example Customer's e-mail e.contact@example-instruments.example"],
             rows=[(3, ["4.500000", "4.500010", "4.500910", "0.900", "0.070", "0.700", "10.0", "Fail"]),
                   (3, ["2.400000", "2.400010", "2.400030", "0.020", "0.049", "0.490", "10.0", "Pass"]),
                   # DAC0: L = 2.156 to 4.256 mV, U a tenth of it: two decimals, the smallest U's
                   (8, ["0.300000", "0.300010", "0.312010", "12.00", "0.22", "2.16", "10.0", "Fail"])]),
        # Apex 0V to +5V, 0.1 mV against L = 0.050 to 0.080 mV below 1 V (beyond L + U), 0.110 mV at 1.2 V.
        Case("ten quantities", apex_found, apex_left, ["--customer", "Apex Owner Ltd", "--lab", "lab.txt"],
             ["Ethernet, IP address 192.168.1.50", "not named in the record", "vantrel-cal changed 19 of the 128",
              "the error is beyond the limit by more than U at 4 of 8 test points."],
             first=["Apex Owner Ltd", "Model Vantrel Apex Calibrated", "not stated (the MorvaneIO driver reports none)",
                    "Does not conform: beyond the limit by more than U at 4 of 8 test points."],
             # its U at 0 V is 0.0050 mV: four decimals in every row
             rows=[(4, ["1.200000", "1.200010", "1.200110", "0.1000", "0.0110", "0.1100", "10.0", "Conditional pass"])]),
        # Every as-found statement at its longest still on page 1.
        Case("ten conditional fails", worst_found, apex_left, ["--lab", "long-lab.txt", "--customer",
                                                                "Example Instruments & Co, Calibration Department"],
             ["Procedure: LP-VT-07 Recalibration of Morvane Vantrel data-acquisition devices with vantrel-cal; "
              "revision 3, 2026-11-02."],
             first=["Customer's address Example Instruments & Co, Goods In 7 Works Road, Unit 12 2000 Other Town "
                    "Example Country", "Contact D. Buyer, metrology officer, +99 123 456 789",
                    "Does not conform, conditionally: beyond the limit by less than U at 4 of 8 test points.",
                        "Does not conform, conditionally: beyond the limit by less than U at 3 of 7 test points.",
                        "Does not conform, conditionally: beyond the limit by less than U at its one test point."]),
        Case("as left alone, not traceable", None, untraceable, [],
             ["APEX <&> 12-20260504T100000Z", "No as-found results", "-5V to +5V (Vantrel Apex)",
              "The results relate only to the item calibrated.", "Not stated: without an as-found record"],
             absent=["Next calibration due"],
             first=["The as-left results are not traceable. No reference standards were named",
                    "not named: no lab file was given", "not stated", "No as-found record.",
                    "DRAFT: not authorised: no laboratory is named (--lab FILE).",
                    "Customer's address not stated", "Contact not stated"],
             draft=True),
        Case("no adjustment", same_found, R.record(version=1, kind="as left", date="2026-03-02T11:00:00Z", verify_points=True),
             ["--lab", "unsigned-lab.txt"], ["No adjustment was made", "BENCH-7-20260302T110000Z",
                                             "Procedure: not stated; revision not stated."],
             absent=["Next calibration due"],
             first=["DRAFT: not authorised: the lab file names no one who authorises it (authorised:)."], draft=True),
        Case("ten quantities, format 2, the method page at its longest", mixed_found, mixed_left,
             ["--lab", "long-lab.txt", "--customer", "Example Instruments & Co, Calibration Department"],
             ["1 V range ±(0.0015 % of reading", "no certificate: not traceable"],
             first=["The as-left results are not traceable.", "The as-found results are traceable"]),
        Case("ten quantities, format 2, not traceable", apex_found_two, apex_left_two, ["--customer", "Apex Owner Ltd"],
             ["not named: taken as a typical 6 1/2-digit bench meter on its 10 V DC range", "no certificate: not traceable",
              "0.0035 % of reading", "±0.2 °C, a specification"],
             first=["The as-found and as-left results are not traceable. The reference standards were not named"],
             rows=[(o, B_ROW) for o in (2, 4, 9)], draft=True),
        # Read over SCPI, as verify and vantrel-cal read the instruments on a bench.
        Case("eight quantities, read over SCPI", scpi["found-0"], scpi["left-0"],
             ["--lab", "lab.txt", "--number", "CAL-0003/26", "--serial", "VT-5521-08"],
             ["Readings (both records): the reference meter read over SCPI by vantrel-device, each reference the mean "
              "of 10 readings, the thermometer read over SCPI, the mean of 5 readings.",
              f"Read over SCPI: Simulated BM-17, serial {METER_SERIAL}", "U, 95 %"],
             first=["Model Vantrel Calibrated"], rows=[(o, B_ROW) for o in (1, 3, 8, 9, 10)]),
        Case("ten quantities, read over SCPI", scpi["found-1"], scpi["left-1"],
             ["--lab", "lab.txt", "--number", "CAL-0004/26", "--interval", "12"],
             [f"Read over SCPI: Simulated BM-17, serial {THERMOMETER_SERIAL}", "Next calibration due"],
             first=["Model Vantrel Apex Calibrated"], rows=[(o, B_ROW) for o in (2, 4, 7)]),
        # The method page at its longest for records as verify writes them:
        # as found read over SCPI with a meter named on two ranges, its
        # receipt and condition, as left typed with the stated defaults under
        # the other rule, the room's conditions stated, the longest lab file.
        # Typed to 0.0001 V without a standards file: the 5 1/2-digit default, most points undecidable.
        Case("ten quantities, a 5 1/2-digit meter's default", scpi["found-5"], scpi["left-5"],
             ["--lab", "lab.txt", "--number", "CAL-0005/26"],
             ["not named: taken as a typical 5 1/2-digit bench meter on its 10 V DC range, one year, as the readings' "
              "last digit of 0.0001 V shows", "10 V range ±(0.015 % of reading + 0.003 % of range), a specification",
              "\u2020 TUR below 1: U is larger than the limit there, and no rule can pass the point."],
             rows=[(o, B_ROW) for o in (2, 3, 4, 8)]),
        Case("ten quantities, read over SCPI as found, typed as left", scpi["found-1"], scpi["typed-1"],
             ["--lab", "long-lab.txt", "--customer", "Example Instruments & Co, Calibration Department"],
             ["Readings (as found): the reference meter read over SCPI", "Readings (as left): the reference meter's "
              "readings typed by the technician", "1 V range ±(0.004 % of reading + 0.0007 % of range)",
              "not named: taken as a typical 6 1/2-digit bench meter", "23.40 °C", "40.0 %",
              "the case scratched, the connectors clean"],
             rows=[(o, B_ROW) for o in (2, 8)]),
    ]


def check_case(case, device, browser, folder, picture, failures):
    files = []
    slug = re.sub(r"\W+", "-", case.name)
    for kind, value in (("found", case.as_found), ("left", case.as_left)):
        if value is not None:
            path = os.path.join(folder, f"{slug}-{kind}.json")
            R.write(path, value)
            files += [f"--as-{kind}", path]
    quantities = len(case.as_left["quantities"])
    for paper, size in PAPERS.items():
        name = f"{case.name} {paper}"
        html = os.path.join(folder, f"{slug}-{paper}.html")
        done = subprocess.run([device, "certificate", *files, *case.args, "--paper", paper, "--out", html],
                              capture_output=True, cwd=folder, env=dict(os.environ, VANTREL_DEVICE_NOW=ISSUED),
                              timeout=60)
        # A draft is written, and says so: exit 1, as for a result that is not good.
        if done.returncode != (1 if case.draft else 0) or not os.path.exists(html):
            failures.append(f"{name}: certificate exited {done.returncode}: {done.stderr.decode(errors='replace')}")
            return picture
        console = done.stdout.decode("utf-8")
        if (f"\n{DRAFT}: " in console) != case.draft:
            failures.append(f"{name}: the console {'does not say' if case.draft else 'says'} it is a draft: {console!r}")
        number = re.search(r"^Certificate (.*?): ", console, re.MULTILINE).group(1)
        page = open(html, encoding="utf-8").read()
        loads = outside_loads(page)
        if loads:
            failures.append(f"{name}: the page would load from outside: {loads}")
        plots = page.count(PLOT)
        found = len(case.as_found["quantities"]) if case.as_found else 0
        if plots != quantities + found:
            failures.append(f"{name}: {plots} plots for {quantities} quantities as left and {found} as found")
        pdf = html[:-5] + ".pdf"
        print_to_pdf(browser, html, pdf, folder)
        if pdf_size(pdf) != size:
            failures.append(f"{name}: pages of {pdf_size(pdf)} points, not {size}")
        pages = pdf_pages(pdf)
        lines = pdf_page_lines(pdf)
        check_pages(name, pages, lines, quantities, number, case.draft, failures)
        check_verdicts(name, pages, case.as_found, case.as_left, failures)
        whole = unwrapped(" ".join(pages))
        for text in case.expect:
            if unwrapped(text) not in whole:
                failures.append(f"{name}: the PDF lacks {text!r}")
        for text in [*case.absent, *NEVER]:
            if unwrapped(text) in whole:
                failures.append(f"{name}: the PDF holds {text!r}")
        for text in case.first:
            if not pages or unwrapped(text) not in unwrapped(pages[0]):
                failures.append(f"{name}: page 1 lacks {text!r}")
        by_option = {}
        for n, text in enumerate(pages):
            match = re.search(r"Option (\d+): ", text)
            if match and "As left:" in text:
                by_option[int(match.group(1))] = lines[n]
        for option, cells in case.rows:
            shown = [" ".join(line.split()) for line in by_option.get(option, [])]
            wanted = [" ".join(cells)] if cells is not B_ROW else [
                table_row(q, p, record["decision_rule"]["name"])
                for record in (case.as_found, case.as_left) if record is not None
                for q in record["quantities"] if q["option"] == option for p in q["points"]]
            for row in wanted:
                if row not in shown:
                    failures.append(f"{name}: option {option}'s page has no row {row!r}")
        if picture and paper == "A4":
            subprocess.run(["pdftoppm", "-png", "-r", "75", "-f", "1", "-l", "1", "-singlefile", pdf,
                            picture[:-4]], check=True)
            picture = None
    return picture


def check_history(device, browser, folder, failures):
    """history --html: one plot per quantity, nothing from outside, every
    page's head naming the asset and the page."""
    history = [R.record(kind="as found", date="2026-01-10T09:00:00Z", errors={3: 0.0009}),
               R.record(kind="as left", date="2026-01-10T11:00:00Z"),
               R.record(kind="as found", date="2026-07-10T09:00:00Z", errors={3: 0.00015})]
    paths = []
    for n, value in enumerate(history):
        paths.append(os.path.join(folder, f"history{n}.json"))
        R.write(paths[-1], value)
    html = os.path.join(folder, "history.html")
    done = subprocess.run([device, "history", "--html", html, *paths], capture_output=True, timeout=60)
    if done.returncode != 0:
        failures.append(f"history failed: {done.stderr.decode(errors='replace')}")
        return
    page = open(html, encoding="utf-8").read()
    quantities = len(history[0]["quantities"])
    if outside_loads(page):
        failures.append(f"history: the page would load from outside: {outside_loads(page)}")
    plots = page.count(PLOT)
    if plots != quantities:
        failures.append(f"history: {plots} plots for {quantities} quantities")
    pdf = os.path.join(folder, "history.pdf")
    print_to_pdf(browser, html, pdf, folder)
    pages = pdf_pages(pdf)
    # Each page's head names the asset and the page, on its first line.
    for n, lines in enumerate(pdf_page_lines(pdf), 1):
        head = " ".join(lines[0].split()) if lines else ""
        if not (head.startswith("History of asset BENCH-7") and head.endswith(f"Page {n} of {len(pages)}")):
            failures.append(f"history: page {n}'s head is {head!r}, not the asset and 'Page {n} of {len(pages)}'")
    whole = " ".join(pages)
    for text in ("History of asset BENCH-7", "Option 3: 0V to +5V", "drift per year at each test point",
                 "reaches the limit first: 20"):
        if text not in whole:
            failures.append(f"history: the PDF lacks {text!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--device", required=True)
    parser.add_argument("--cal", required=True, help="vantrel-cal, which calibrates between the records read over SCPI")
    parser.add_argument("--sim", required=True, help="vantrel-sim, whose meter-server verify reads")
    parser.add_argument("--picture", help="where to keep the first page of the first certificate, as PNG")
    args = parser.parse_args()
    browser, missing = find_tools()
    if missing:
        return skip_or_fail(missing)
    failures = []
    picture = os.path.abspath(args.picture) if args.picture else None
    with tempfile.TemporaryDirectory(prefix="vantrel-certificate-") as folder:
        for name, text in (("lab.txt", LAB), ("long-lab.txt", LONG_LAB), ("full-lab.txt", FULL_LAB), ("mail-lab.txt", MAIL_LAB),
                           ("unsigned-lab.txt", UNSIGNED_LAB)):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        programs = [os.path.abspath(p) for p in (args.cal, args.sim, args.device)]
        scpi = read_over_scpi(*programs, folder)
        scpi.update(typed_five_and_a_half(*programs, folder))
        made = cases(scpi)
        for case in made:
            picture = check_case(case, os.path.abspath(args.device), browser, folder, picture, failures)
        check_history(os.path.abspath(args.device), browser, folder, failures)
    return harness.report(failures, f"{len(made)} certificates on {len(PAPERS)} papers and a history, {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())
