"""A whole calibration to its certificate, as the README tells a technician:
verify as found, calibrate with vantrel-cal (option 11, every constant
accepted), verify as left, make the certificate, print it with chromium on
A4 and Letter and read it back with pdftotext. On the factory profile's
drifted device the as-found results fail and the as-left ones pass; every
quantity's page states its verdicts as the records give them and shows a
point's figures as the record holds them; page 1 names the serial, the
customer and the number given; n + 3 pages, none near blank; the
certificate lists the constants vantrel-cal changed; history shows both
records.

Exits 77 (skipped) without chromium or poppler-utils, except under CI=true.

    python3 -m tests.reports.end_to_end_test --cal build/vantrel-cal --sim build/vantrel-sim \\
        --device build/vantrel-device
"""
import argparse
import json
import os
import sys
import tempfile

from tests.reports import browser_test as B
from tests.support import harness

STANDARDS = """vantrel-device standards 2
# the simulated bench
meter identification Bench multimeter DM-6, serial 21-0417
meter certificate C-2026-1183
meter due 2099-06-30
meter range 10 V: 0.0035 % of reading + 0.0005 % of range, specification
thermometer identification Probe thermometer PT-100, serial 88-12
thermometer certificate C-2026-1184
thermometer due 2099-03-31
thermometer accuracy 0.1 degrees C, specification
"""
LAB = "name: Morvane Test Laboratory\naddress: 12 Bench Street\nlocation: Bench 2\nauthorised: A. Quality\n"
SERIAL, CUSTOMER, NUMBER = "VT-5521-08", "Example Instruments Ltd", "CAL-2026-0317"


def check_certificate(browser, html, paper, records, failures):
    pdf = html[:-5] + ".pdf"
    B.print_to_pdf(browser, html, pdf, os.path.dirname(html))
    pages = B.pdf_pages(pdf)
    lines = B.pdf_page_lines(pdf)
    found, left = records["found"], records["left"]
    B.check_pages(paper, pages, lines, len(left["quantities"]), NUMBER, False, failures)
    B.check_verdicts(paper, pages, found, left, failures)
    for text in (SERIAL, CUSTOMER, NUMBER, "Bench multimeter DM-6, serial 21-0417", "C-2026-1183"):
        if not pages or text not in pages[0]:
            failures.append(f"{paper}: page 1 lacks {text!r}")
    by_option = {}
    for n, text in enumerate(pages):
        for q in left["quantities"]:
            if f"Option {q['option']}: {q['name']}" in text:
                by_option[q["option"]] = [" ".join(line.split()) for line in lines[n]]
    # The as-left point of each quantity nearest 2.4 V (the sensor's one point), and the as-found one.
    for kind in ("found", "left"):
        for q in records[kind]["quantities"]:
            point = min(q["points"], key=lambda p: abs(p["nominal"] - 2.4))
            row = B.table_row(q, point, records[kind]["decision_rule"]["name"])
            if row not in by_option.get(q["option"], []):
                failures.append(f"{paper}: option {q['option']}'s page has no {kind} row {row!r}")
    whole = " ".join(pages)
    expected = ["Morvane Test Laboratory", "2099-06-30", "A. Tech", "vantrel-cal changed",
                "The results relate only to the item calibrated."]
    for text in expected:
        if text not in whole:
            failures.append(f"{paper}: the PDF lacks {text!r}")
    # Each exclusion ("NAME: what") on its quantity's page, beside its results.
    for exclusion in left["exclusions"]:
        q = next((q for q in left["quantities"] if exclusion.startswith(q["name"] + ": ")), None)
        page = next((text for text in pages if q and f"Option {q['option']}: {q['name']}" in text), "")
        if q is None or B.unwrapped(f"Not verified: {exclusion[len(q['name']) + 2:]}.") not in B.unwrapped(page):
            failures.append(f"{paper}: no quantity's page says {exclusion!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cal", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--device", required=True)
    args = parser.parse_args()
    browser, missing = B.find_tools()
    if missing:
        return B.skip_or_fail(missing)
    device = os.path.abspath(args.device)
    programs = harness.tool_programs(args)
    failures = []
    with tempfile.TemporaryDirectory(prefix="vantrel-end-to-end-") as folder:
        settings = {"VANTREL_SIM_PROFILE": "factory", "VANTREL_SIM_STATE": os.path.join(folder, "device.state")}
        for name, text in (("bench.txt", STANDARDS), ("lab.txt", LAB)):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        records = {}
        for step, kind in (("found", "--as-found"), ("calibrate", None), ("left", "--as-left")):
            if kind is None:
                run = harness.Technician(programs, choices=("11", "12"), answers=("y",)).record(settings).run
                if run.problem or harness.DONE_TEXT not in run.output:
                    failures.append(f"vantrel-cal did not calibrate: {run.problem}")
                continue
            path = os.path.join(folder, step + ".json")
            run = harness.Technician(programs).record(
                settings, program="vantrel-device", cwd=folder,
                args=["verify", kind, "--record", path, "--asset", "BENCH-7", "--by", "A. Tech",
                      "--standards", "bench.txt"]).run
            if run.problem or not os.path.exists(path):
                failures.append(f"verify {kind} made no record: {run.problem} {run.output[-300:]!r}")
                break
            with open(path, encoding="utf-8") as f:
                records[step] = json.load(f)
        if len(records) == 2:
            if records["found"]["verdict"] != "fail" or records["left"]["verdict"] != "pass":
                failures.append(f"verdicts {records['found']['verdict']} as found, {records['left']['verdict']} "
                                "as left; wanted fail and pass")
            for paper in ("A4", "Letter"):
                html = os.path.join(folder, f"certificate-{paper}.html")
                done = harness.run_command([device, "certificate", "--as-found", "found.json", "--as-left",
                                            "left.json", "--lab", "lab.txt", "--serial", SERIAL, "--customer",
                                            CUSTOMER, "--number", NUMBER, "--paper", paper, "--out", html],
                                           harness.environment(settings), cwd=folder)
                if done.status != 0:
                    failures.append(f"certificate failed: {done.output!r}")
                else:
                    check_certificate(browser, html, paper, records, failures)
            done = harness.run_command([device, "history", "found.json", "left.json"], harness.environment(settings),
                                       cwd=folder)
            if done.status != 0 or b"as found" not in done.output or b"as left" not in done.output:
                failures.append(f"history failed: {done.output[-300:]!r}")
    return harness.report(failures, f"end to end: {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())
