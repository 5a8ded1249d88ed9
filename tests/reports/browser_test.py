"""Certificates printed by a real browser: each certificate the test makes
is printed to PDF by headless chromium on A4 and on Letter, and pdftotext
must find in it every field a certificate states, the certificate number
and "Page N of M" on every page, and the expected number of pages (the
first page, one page per quantity, the closing page). The HTML must load
nothing from anywhere and hold one plot per quantity. The first page of
the first certificate is kept as a picture (--picture).

Exits 77, which CTest reads as skipped, when chromium or poppler-utils are
not installed, except under CI=true, where that is a failure.

    python3 -m tests.reports.browser_test --device build/vantrel-device [--picture PNG]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from tests.support import records as R

SKIPPED = 77
ISSUED = "2026-06-09T08:00:00Z"
LAB = ("# the bench of the tests\n"
       "name: Morvane Test Laboratory & Bench <2>\n"
       "address: 12 Bench Street\n"
       "address: 1000 Example Town\n"
       "location: Bench 2, permanent laboratory\n"
       "authorised: A. Quality, head of the laboratory\n")
PLOT = '<svg class="plot"'
PAPERS = {"A4": (595, 842), "Letter": (612, 792)}  # points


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


def pdf_pages(pdf):
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, check=True).stdout.decode("utf-8")
    pages = text.split("\f")
    if pages and not pages[-1].strip():
        pages.pop()
    return [" ".join(page.split()) for page in pages]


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


class Case:
    def __init__(self, name, as_found, as_left, args, expect, absent=()):
        self.name = name
        self.as_found = as_found
        self.as_left = as_left
        self.args = args
        self.expect = expect  # texts the PDF must hold, anywhere
        self.absent = absent  # texts it must not hold


def cases():
    found = R.record(kind="as found", date="2026-03-02T09:00:00Z", errors={3: 0.0009, 8: 0.012, 10: 0.7},
                     constants=R.ideal_constants({0: 3.8e-05}), temperatures=(23.4, 23.9), technician="J. Found")
    left = R.record(kind="as left", date="2026-03-02T11:30:00Z", technician="K. Left", temperatures=(24.25, 24.75))
    full_expect = [
        "Calibration certificate", "Morvane Test Laboratory & Bench <2>", "12 Bench Street", "1000 Example Town",
        "Bench 2, permanent laboratory", "Customer", "Example Instruments & Co", "Vantrel (edition flag 0)",
        "BENCH-7", "USB", "2026-03-02 09:00 UTC", "2026-03-02 11:30 UTC", "Date of issue", "2026-06-09",
        "vantrel-device 0.92 verify", "vantrel-cal 0.92", "MorvaneIO driver 2.6",
        "23.40 °C", "23.90 °C", "24.25 °C", "24.75 °C",
        "Bench meter 34401-A", "CAL-2026-0042", "Bench thermometer T-9", "CAL-2026-0043", "2027-01-31",
        "U, k = 2", "Limit of error ±(0.01 % of reading + 0.25 mV)", "±0.5 °C", "Fail", "Pass",
        "As found", "As left", "0V to +5V", "DAC0", "Temperature", "0.900", "4.500000",
        "3.8000000000000002e-05", "3.814697265625e-05", "0V to +5V slope",
        "the negative half of the range", "non-binary guarded acceptance", "J. Found", "K. Left",
        "A. Quality", "head of the laboratory", "The results relate only to the item calibrated.",
        "Next calibration due", "2027-03-02", "End of certificate CAL-0001/26"]
    apex_left = R.record(kind="as left", asset="APEX <&> 12", apex=True, date="2026-05-04T10:00:00Z",
                         traceable=False, ethernet="192.168.1.50", technician=None)
    same_found = R.record(kind="as found", date="2026-03-02T09:00:00Z", errors={3: 0.0001})
    return [
        Case("full", found, left,
             ["--lab", "lab.txt", "--number", "CAL-0001/26", "--customer", "Example Instruments & Co", "--interval", "12"],
             full_expect, absent=["not traceable", "laboratory is not named"]),
        Case("as_left_alone_apex", None, apex_left, [],
             ["Calibration certificate", "APEX <&> 12-20260504T100000Z", "Vantrel Apex (edition flag 1)",
              "Ethernet, IP address 192.168.1.50", "not named: no lab file was given", "No as-found results",
              "the results are not traceable", "-5V to +5V (Vantrel Apex)", "0V to +5V (Vantrel Apex)",
              "not named in the record", "The results relate only to the item calibrated.", "Not stated"],
             absent=["Next calibration due"]),
        Case("no_adjustment", same_found, R.record(kind="as left", date="2026-03-02T11:00:00Z"), [],
             ["No adjustment was made", "BENCH-7-20260302T110000Z"], absent=["Next calibration due"]),
    ]


def check_case(case, device, browser, folder, picture, failures):
    files = []
    for kind, value in (("found", case.as_found), ("left", case.as_left)):
        if value is not None:
            path = os.path.join(folder, f"{case.name}-{kind}.json")
            R.write(path, value)
            files += [f"--as-{kind}", path]
    quantities = len(case.as_left["quantities"])
    for paper, size in PAPERS.items():
        html = os.path.join(folder, f"{case.name}-{paper}.html")
        done = subprocess.run([device, "certificate", *files, *case.args, "--paper", paper, "--out", html],
                              capture_output=True, cwd=folder, env=dict(os.environ, VANTREL_DEVICE_NOW=ISSUED),
                              timeout=60)
        if done.returncode != 0:
            failures.append(f"{case.name}: certificate failed: {done.stderr.decode(errors='replace')}")
            return
        number = re.search(r"^Certificate (.*?): ", done.stdout.decode("utf-8"), re.MULTILINE).group(1)
        page = open(html, encoding="utf-8").read()
        loads = outside_loads(page)
        if loads:
            failures.append(f"{case.name}: the page would load from outside: {loads}")
        plots = page.count(PLOT)
        found = len(case.as_found["quantities"]) if case.as_found else 0
        if plots != quantities + found:
            failures.append(f"{case.name}: {plots} plots for {quantities} quantities as left and {found} as found")
        pdf = html[:-5] + ".pdf"
        print_to_pdf(browser, html, pdf, folder)
        if pdf_size(pdf) != size:
            failures.append(f"{case.name} {paper}: pages of {pdf_size(pdf)} points, not {size}")
        pages = pdf_pages(pdf)
        expected = quantities + 3
        if len(pages) != expected:
            failures.append(f"{case.name} {paper}: {len(pages)} pages, not {expected}")
        for n, text in enumerate(pages, 1):
            if f"Page {n} of {len(pages)}" not in text:
                failures.append(f"{case.name} {paper}: page {n} lacks 'Page {n} of {len(pages)}'")
            if f"Certificate {number}" not in text:
                failures.append(f"{case.name} {paper}: page {n} lacks the number {number}")
        whole = " ".join(pages)
        for item in case.as_left["quantities"]:
            if f"Option {item['option']}: {item['name']}" not in whole:
                failures.append(f"{case.name} {paper}: no page for option {item['option']}")
        for text in case.expect:
            if text not in whole:
                failures.append(f"{case.name} {paper}: the PDF lacks {text!r}")
        for text in case.absent:
            if text in whole:
                failures.append(f"{case.name} {paper}: the PDF holds {text!r}")
        if picture and paper == "A4":
            subprocess.run(["pdftoppm", "-png", "-r", "75", "-f", "1", "-l", "1", "-singlefile", pdf,
                            picture[:-4]], check=True)
            picture = None
    return picture


def check_history(device, browser, folder, failures):
    """history --html: one plot per quantity, nothing from outside, every page numbered."""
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
    for n, text in enumerate(pages, 1):
        if f"Page {n} of {len(pages)}" not in text:
            failures.append(f"history: page {n} lacks 'Page {n} of {len(pages)}'")
    whole = " ".join(pages)
    for text in ("History of asset BENCH-7", "Option 3: 0V to +5V", "drift: +", "reaches the limit: 20"):
        if text not in whole:
            failures.append(f"history: the PDF lacks {text!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--device", required=True)
    parser.add_argument("--picture", help="where to keep the first page of the first certificate, as PNG")
    args = parser.parse_args()
    browser, missing = find_tools()
    if missing:
        return skip_or_fail(missing)
    failures = []
    picture = os.path.abspath(args.picture) if args.picture else None
    with tempfile.TemporaryDirectory(prefix="vantrel-certificate-") as folder:
        with open(os.path.join(folder, "lab.txt"), "w", encoding="utf-8") as f:
            f.write(LAB)
        for case in cases():
            picture = check_case(case, os.path.abspath(args.device), browser, folder, picture, failures)
        check_history(os.path.abspath(args.device), browser, folder, failures)
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(cases())} certificates on {len(PAPERS)} papers and a history, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
