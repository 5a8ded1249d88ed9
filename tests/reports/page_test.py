"""The certificate's page as written, read as HTML without a browser: every
text from a record, a lab file or the command line escaped (hostile texts
in all of them), each fact where it comes from, the statements of
conformity and a table's decimals worked out by hand from the records'
figures, and the as-left errors on a plot at their own scale.

    python3 -m tests.reports.page_test --device build/vantrel-device
"""
import argparse
import html
import os
import re
import subprocess
import sys
import tempfile

from tests.support import device_exit, harness
from tests.support import records as R

NOW = "2026-03-09T08:00:00Z"
FOUND_DATE = "2026-03-02T09:00:00Z"
LEFT_DATE = "2026-03-02T11:00:00Z"
NOT_STATED_SERIAL = "not stated (the MorvaneIO driver reports none)"
# A lab file that names who authorises: its certificates are no drafts.
SIGNED_LAB = "name: Lab\naddress: 1 Street\nlocation: Bench 2\nauthorised: A. Quality\n"
DRAFT = "DRAFT: not authorised"


class Folder:
    def __init__(self, device, path):
        self.device = device
        self.path = path
        self.count = 0

    def certificate(self, found, left, args=(), lab=None):
        """(status, standard error, page or None) of certificate on the records."""
        self.count += 1
        files = []
        for kind, value in (("found", found), ("left", left)):
            if value is not None:
                name = f"{self.count}-{kind}.json"
                R.write(os.path.join(self.path, name), value)
                files += [f"--as-{kind}", name]
        if lab is not None:
            with open(os.path.join(self.path, f"{self.count}-lab.txt"), "w", encoding="utf-8") as f:
                f.write(lab)
            files += ["--lab", f"{self.count}-lab.txt"]
        out = f"{self.count}.html"
        done = subprocess.run([self.device, "certificate", *files, *args, "--out", out], cwd=self.path,
                              capture_output=True, timeout=60, env=dict(os.environ, VANTREL_DEVICE_NOW=NOW))
        path = os.path.join(self.path, out)
        page = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        return done.returncode, done.stderr.decode("utf-8"), page


def plain(fragment):
    """The text a reader sees in a piece of the page: a block's end parts
    words, an inline element does not."""
    spaced = re.sub(r"<(br|/p|/td|/th|/li|/h\d|/text|/title)\b[^>]*>", " ", fragment)
    return " ".join(html.unescape(re.sub(r"<[^>]+>", "", spaced)).split())


def fact(page, name):
    """The text of the cell after the header cell name."""
    match = re.search(r"<th>" + re.escape(name) + r"</th><td>(.*?)</td>", page)
    return plain(match.group(1)) if match else None


def quantity_section(page, option):
    match = re.search(r'<section class="page quantity">\n<h2>Option %d: .*?</section>' % option, page, re.S)
    return match.group(0) if match else ""


def summary_row(page, option):
    match = re.search(r"<tr><td>%d: [^<]*</td>(.*?)</tr>" % option, page)
    return [plain(cell) for cell in re.findall(r"<td>(.*?)</td>", match.group(1))] if match else None


def table_rows(section, caption):
    """The rows of the table under <h3>caption</h3>, as lists of cell texts."""
    match = re.search(r"<h3>%s</h3>\n<table.*?</table>" % caption, section, re.S)
    if not match:
        return []
    return [[plain(c) for c in re.findall(r"<td[^>]*>(.*?)</td>", row)]
            for row in re.findall(r"<tr>(.*?)</tr>", match.group(0)) if "<td" in row]


def check_escaping(folder, failures):
    """A hostile text in every text the page shows: none reaches it as markup."""
    def hostile(field):
        return f'<img src=x onerror=alert("{field}")>'
    found = R.record(kind="as found", date=FOUND_DATE, technician=hostile("technician as found"),
                     asset=hostile("asset"), ethernet="<b>&</b>")
    left = R.record(kind="as left", date=LEFT_DATE, technician=hostile("technician as left"),
                    asset=hostile("asset"), ethernet="<b>&</b>")
    for record in (found, left):
        kind = record["kind"]
        for standard in ("meter", "thermometer"):
            record["standards"][standard]["identification"] = hostile(f"{standard} {kind}")
            record["standards"][standard]["certificate"] = hostile(f"{standard} certificate {kind}")
        record["decision_rule"]["statement"] = hostile(f"rule {kind}")
        record["exclusions"] = [hostile(f"exclusion {kind}")]
        for q in record["quantities"]:
            q["traceability"] = hostile(f"traceability {q['option']}")
    lab = (f"name: {hostile('lab name')}\naddress: {hostile('address 1')}\naddress: {hostile('address 2')}\n"
           f"location: {hostile('location')}\ncustomer: {hostile('customer')}\n"
           f"customer-address: {hostile('customer address')}\ncustomer-contact: {hostile('contact')}\n"
           f"customer-email: o'brien&co@customer.example\n"
           f"procedure: {hostile('procedure')}\nprocedure-revision: {hostile('revision')}\n"
           f"authorised: {hostile('authoriser')}, {hostile('function')}\n")
    status, errors, page = folder.certificate(found, left, ["--number", hostile("number"),
                                                            "--serial", hostile("serial")], lab)
    if status != 0:
        failures.append(f"escaping: certificate failed: {errors}")
        return
    fields = (["technician as found", "technician as left", "asset", "lab name", "address 1", "address 2", "location",
               "customer", "customer address", "contact", "procedure", "revision", "authoriser", "function", "number",
               "serial"]
              + [f"{s} {k}" for s in ("meter", "thermometer", "meter certificate", "thermometer certificate")
                 for k in ("as found", "as left")]
              + ["rule as found", "rule as left", "exclusion as left"]
              + [f"traceability {q['option']}" for q in left["quantities"]])
    for field in fields:
        if html.escape(hostile(field), quote=True) not in page:
            failures.append(f"escaping: the page does not show {field!r} escaped")
    if "<td>o&#39;brien&amp;co@customer.example</td>" not in page:
        failures.append("escaping: the page does not show the customer's e-mail address escaped")
    if "&lt;b&gt;&amp;&lt;/b&gt;" not in page:
        failures.append("escaping: the page does not show the Ethernet address escaped")
    for raw in ("<img", "<b>&"):
        if raw in page:
            failures.append(f"escaping: {raw!r} reached the page as markup")


def check_facts(folder, failures):
    """Each fact where the option, the lab file or nothing gives it."""
    lab = "name: Lab\naddress: 1 Street\nlocation: Bench 2\n"
    left = R.record(kind="as left", date=LEFT_DATE, options=[3])
    # (what, options, lab file, facts, the draft's reason or None)
    cases = [
        ("neither lab file nor options", [], None,
         {"Laboratory": "not named: no lab file was given", "Customer": "not stated", "Manufacturer": "Morvane",
          "Model": "Vantrel", "Serial number": NOT_STATED_SERIAL, "Address": "not stated", "Location": "not stated",
          "Customer&#39;s address": "not stated", "Contact": "not stated",
          "Authorised by": "not named: no lab file names who authorises", "Function": "not stated",
          "Date of authorisation": "2026-03-09"}, "no laboratory is named (--lab FILE)"),
        ("the lab file's", [], lab + "customer: Lab Customer\nserial: VT-11\n"
                                     "customer-address: 5 Road\ncustomer-address: 7000 Town\ncustomer-contact: D. Buyer\n"
                                     "email: calibration@lab.example\ncustomer-email: o'brien&co@customer.example\n"
                                     "authorised: A. Quality, head of the laboratory, Bench 2\nauthorised-on: 2026-03-05\n",
         {"Laboratory": "Lab", "Customer": "Lab Customer", "Serial number": "VT-11", "Authorised by": "A. Quality",
          "Customer&#39;s address": "5 Road 7000 Town", "Contact": "D. Buyer", "E-mail": "calibration@lab.example",
          "Customer&#39;s e-mail": "o'brien&co@customer.example",
          "Function": "head of the laboratory, Bench 2", "Date of authorisation": "2026-03-05"}, None),
        # One address stated: the row is there, the other "not stated".
        ("a lab file with the customer's e-mail alone", [], lab + "customer-email: buyer@customer.example\n",
         {"E-mail": "not stated", "Customer&#39;s e-mail": "buyer@customer.example",
          "Authorised by": "not named: no lab file names who authorises"},
         "the lab file names no one who authorises it (authorised:)"),
        ("a lab file that names no one to authorise", [], lab,
         {"Laboratory": "Lab", "Authorised by": "not named: no lab file names who authorises"},
         "the lab file names no one who authorises it (authorised:)"),
        ("the options over the lab file's",
         ["--customer", "Option Customer", "--serial", "VT-22", "--authorised-on", "2026-03-02"],
         lab + "customer: Lab Customer\nserial: VT-11\nauthorised: A. Quality\nauthorised-on: 2026-03-05\n",
         {"Customer": "Option Customer", "Serial number": "VT-22", "Authorised by": "A. Quality",
          "Function": "not stated", "Date of authorisation": "2026-03-02"}, None),
    ]
    for name, args, lab_text, expected, draft in cases:
        status, errors, page = folder.certificate(None, left, args, lab_text)
        # A draft is written all the same, and exits 1.
        if status != (1 if draft else 0) or page is None:
            failures.append(f"facts, {name}: certificate exited {status}: {errors}")
            continue
        marks = [f'@top-left {{ content: "{DRAFT}"; font: bold 9pt sans-serif; }}',
                 f'<p class="draft"><strong>{DRAFT}:</strong> {html.escape(draft or "", quote=True)}.</p>']
        for mark in marks:
            if (mark in page) != (draft is not None):
                failures.append(f"facts, {name}: the page {'lacks' if draft else 'holds'} the draft's mark {mark!r}")
        for key, value in expected.items():
            if fact(page, key) != value:
                failures.append(f"facts, {name}: {key} is {fact(page, key)!r}, not {value!r}")
        # Without an e-mail address in the lab file page 1 has no row for one.
        if "E-mail" not in expected and ("<th>E-mail</th>" in page or "e-mail</th>" in page):
            failures.append(f"facts, {name}: the page has an e-mail row though no address is given")
        authoriser = expected.get("Authorised by", "")
        signature = f"Signature of {authoriser}" if not authoriser.startswith("not named") else "Signature"
        if f'<p class="signature"><span>{signature}</span></p>' not in page:
            failures.append(f"facts, {name}: no signature line {signature!r}")
    status, errors, page = folder.certificate(None, R.record(kind="as left", date=LEFT_DATE, options=[3], apex=True),
                                              lab=SIGNED_LAB)
    if status != 0 or fact(page, "Model") != "Vantrel Apex":
        failures.append(f"facts: an Apex's model is {fact(page or '', 'Model')!r} {errors}")
    # An authorisation before the calibration ended or after the issue is refused, nothing written.
    refused = [
        (["--authorised-on", "2026-03-01"], None, device_exit.NOTHING_DONE,
         "refused: the date of authorisation 2026-03-01 lies before the as-left verification ended"),
        (["--authorised-on", "2026-03-10"], None, device_exit.NOTHING_DONE,
         "refused: the date of authorisation 2026-03-10 lies after the date of issue 2026-03-09"),
        ([], lab + "authorised-on: 2026-03-10\n", device_exit.NOTHING_DONE, "lies after the date of issue 2026-03-09"),
        (["--authorised-on", "2026-02-30"], None, device_exit.USAGE, "--authorised-on takes a day of the calendar"),
        ([], lab + "authorised-on: 2026-02-30\n", device_exit.NOTHING_DONE, "line 4: the date of authorisation is not a day"),
    ]
    for args, lab_text, expected_status, message in refused:
        status, errors, page = folder.certificate(None, left, args, lab_text)
        if status != expected_status or message not in errors or page is not None:
            failures.append(f"refusal {args} {lab_text!r}: status {status}, {errors!r}, page written: {page is not None}")


def check_results(folder, failures):
    """The statements of conformity, as the records' figures give them by
    hand (limit L = fraction * |device| + fixed, U = L / 10 as found and
    L / 25 as left; guarded: pass within L - U, conditional pass within L,
    conditional fail within L + U), a table's decimals, and the as-left
    errors at their own scale."""
    # Records of format 1, whose U is exactly the fraction of the limit asked.
    found = R.record(version=1, kind="as found", date=FOUND_DATE, verify_points=True,
                     errors={1: 0.0005, 3: 0.0003, 5: 0.010, 8: 0.0022, 10: 0.7})
    left = R.record(version=1, kind="as left", date=LEFT_DATE, verify_points=True, rule="simple", u_fraction=0.04,
                    errors={3: 0.0003})
    status, errors, page = folder.certificate(found, left, lab=SIGNED_LAB)
    if status != 0:
        failures.append(f"results: certificate failed: {errors}")
        return
    expected = {
        # 0.5 mV against L = 0.500, 0.530, 0.545 mV at 0, 0.3, 0.45 V: within L, not L - U; 0.504 at 0.6 V passes.
        1: ("Conditional pass", "Conforms conditionally: within the limit, but by less than U, at 3 of 8 test points.",
            "It conforms to its specification only conditionally under guarded acceptance: the error is within the "
            "limit, but by less than U, at 3 of 8 test points."),
        # 0.3 mV: beyond L + U = 0.275 mV at 0 V; 0.280 and 0.295 mV within L + U; 0.310 at 0.6 V within L.
        3: ("Fail", "Does not conform: beyond the limit by more than U at 1 of 8 test points.",
            "It does not conform to its specification under guarded acceptance: the error is beyond the limit by "
            "more than U at 1 of 8 test points."),
        5: ("Fail", "Does not conform: beyond the limit by more than U at all 6 test points.", None),
        # 2.2 mV against L = 2.151 mV at 0.3 V (within L + U), 2.226 and 2.301 mV (within L, not L - U).
        8: ("Conditional fail", "Does not conform, conditionally: beyond the limit by less than U at 1 of 7 test points.",
            "It does not conform to its specification, conditionally, under guarded acceptance: the error is beyond "
            "the limit by less than U at 1 of 7 test points."),
        9: ("Pass", "Conforms at every test point.",
            "It conforms to its specification under guarded acceptance at every test point."),
        10: ("Fail", "Does not conform: beyond the limit by more than U at its one test point.", None),
    }
    for option, (word, brief, full) in expected.items():
        row = summary_row(page, option)
        if row is None or row[0] != brief:
            failures.append(f"results: option {option}'s summary as found is {row and row[0]!r}, not {brief!r}")
        section = plain(quantity_section(page, option))
        if f"As found: {word}." not in section or (full and full not in section):
            failures.append(f"results: option {option}'s page lacks 'As found: {word}.' or {full!r}")
    # As left under simple acceptance, 0.3 mV beyond L = 0.250, 0.280, 0.295 mV at 0, 0.3 and 0.45 V.
    simple = "Does not conform: beyond the limit at 3 of 8 test points."
    if summary_row(page, 3) is None or summary_row(page, 3)[1] != simple:
        failures.append(f"results: option 3's summary as left is {summary_row(page, 3)!r}, not {simple!r}")
    if "<th>As found, guarded acceptance</th><th>As left, simple acceptance</th>" not in page:
        failures.append("results: the summary does not name each record's rule")
    # DAC0 as left: U = L / 25 is 0.086 mV at 0.3 V (L 2.150 mV) and 0.170 mV at 4.5 V (L 4.250 mV): the
    # column keeps the smaller one's three decimals.
    rows = table_rows(quantity_section(page, 8), "As left")
    wanted = {"0.300000": ["0.300000", "0.300010", "0.300030", "0.020", "0.086", "2.150", "25.0", "Pass"],
              "4.500000": ["4.500000", "4.500010", "4.500030", "0.020", "0.170", "4.250", "25.0", "Pass"]}
    for row in rows:
        if row[0] in wanted and row != wanted[row[0]]:
            failures.append(f"results: DAC0's as-left row at {row[0]} V is {row}, not {wanted[row[0]]}")
        if any(len(cell.partition(".")[2]) != 3 for cell in row[3:6]):
            failures.append(f"results: DAC0's as-left row {row} has an error, U or limit not to 3 decimals")
    if len(rows) != 7:
        failures.append(f"results: DAC0's as-left table has {len(rows)} rows, not 7")
    check_own_scale(quantity_section(page, 5), failures)


def check_tur_marks(folder, failures):
    """Each TUR on the side of its thresholds it lies on (records of format
    1, whose every point has U = limit / TUR): below 1 two digits rounded
    down and the point marked, the mark and the statement in true words (no
    rule can pass such a point; one beyond the limit by more than U still
    fails); from 1 on one decimal, but never 4.0 below 4."""
    footnote = "\u2020 TUR below 1: U is larger than the limit there, and no rule can pass the point."
    # (the TUR of every point, its cell, option 3's error in V)
    cases = [(0.996, "0.99", 2e-5), (0.9684, "0.96", 2e-5), (0.5, "0.50", 0.003), (0.04, "0.040", 2e-5),
             (1.04, "1.0", 2e-5), (3.96, "3.9", 2e-5), (12.37, "12.4", 2e-5)]
    for tur, text, error in cases:
        left = R.record(version=1, kind="as left", date=LEFT_DATE, verify_points=True, options=[3],
                        u_fraction=1 / tur, errors={3: error})
        status, errors, page = folder.certificate(None, left, lab=SIGNED_LAB)
        if status not in (0, 1) or page is None:
            failures.append(f"TUR {tur}: certificate failed: {errors}")
            continue
        section = quantity_section(page, 3)
        rows = table_rows(section, "As left")
        marked = tur < 1
        for row in rows:
            if row[6] != text or row[7].endswith("\u2020") != marked:
                failures.append(f"TUR {tur}: the row {row} does not show TUR {text}{' marked' if marked else ''}")
        if (footnote in plain(section)) != marked:
            failures.append(f"TUR {tur}: the mark's line is {'missing' if marked else 'there'}")
    # 3 mV against L = 0.25 to 0.70 mV and U = 2 L: beyond L + U at every point, a fail decided all the same.
    statement = ("Does not conform: beyond the limit by more than U at all 8 test points; no rule can pass 8 of the 8 "
                 "(TUR below 1).")
    left = R.record(version=1, kind="as left", date=LEFT_DATE, verify_points=True, options=[3], u_fraction=2,
                    errors={3: 0.003})
    status, errors, page = folder.certificate(None, left, lab=SIGNED_LAB)
    row = summary_row(page or "", 3)
    if row is None or statement not in row:
        failures.append(f"TUR 0.5: option 3's summary is {row!r}, without {statement!r}")


def check_own_scale(section, failures):
    """Option 5 (limit 0.01 % of reading + 0.15 mV): as found 10 mV off at
    every point, as left 0.020 mV with U from 0.006 mV (at 0 V) to 0.016 mV
    (2.4 V). The as-left plot's axis must reach about the band (0.40 mV at
    2.5 V), not the as-found 10 mV, and hold every point and bar where its
    own tick labels put them."""
    plots = re.findall(r"<svg .*?</svg>", section, re.S)
    if len(plots) != 2:
        failures.append(f"own scale: {len(plots)} plots for option 5, not 2")
        return
    svg = plots[1]
    frame = re.search(r'<rect x="([\d.]+)" y="([\d.]+)" width="([\d.]+)" height="([\d.]+)" fill="none"', svg)
    top, bottom = float(frame.group(2)), float(frame.group(2)) + float(frame.group(4))
    ticks = [(float(v), float(y) - 4) for y, v in re.findall(r'<text x="[\d.]+" y="([\d.]+)" text-anchor="end">'
                                                               r'([-\d.]+)</text>', svg)]
    if not (0.3 <= ticks[-1][0] < 1.0) or any(b[1] >= a[1] for a, b in zip(ticks, ticks[1:])):
        failures.append(f"own scale: the as-left axis runs {ticks}: not upright, or not at the as-left scale")
        return
    (low, low_y), (high, high_y) = ticks[0], ticks[-1]
    def height(value):
        return low_y + (value - low) / (high - low) * (high_y - low_y)
    markers = [(float(x) + 4, float(y) + 4) for x, y in
               re.findall(r'<rect x="([\d.]+)" y="([\d.]+)" width="8" height="8"', svg)]
    markers = [m for m in markers if top <= m[1] <= bottom]
    bars = [tuple(map(float, b)) for b in re.findall(r'<path d="M([\d.]+) ([\d.]+)V([\d.]+)', svg)]
    if len(markers) != 6 or len(bars) != 6:
        failures.append(f"own scale: {len(markers)} as-left points and {len(bars)} bars inside the plot, not 6")
        return
    for (x, y), (_, bar_top, bar_bottom) in zip(markers, bars):
        if abs(y - height(0.020)) > 0.05 or not (top <= bar_top < y < bar_bottom <= bottom):
            failures.append(f"own scale: an as-left point at {y} (0.020 mV is at {height(0.020):.2f}) or its bar "
                            f"{bar_top}..{bar_bottom} is not where its value puts it")
        if bar_bottom - bar_top < 2:
            failures.append(f"own scale: an as-left U bar is {bar_bottom - bar_top:.2f} units long: not readable")


def check_traceability(folder, failures):
    """Not traceable is said on page 1, with why: in a record of format 2 its
    U holds the stated defaults, in one of format 1 nothing for the standards."""
    for version, why in ((2, "The as-left results are not traceable. The reference standards were not named: U "
                             "takes the stated defaults of page 2, not calibrated instruments."),
                         (1, "The as-left results are not traceable. No reference standards were named for that "
                             "verification (verify was run without a standards file), so its uncertainties hold "
                             "nothing for the reference meter's and the thermometer's own errors")):
        found = R.record(version=version, kind="as found", date=FOUND_DATE, options=[3, 10])
        left = R.record(version=version, kind="as left", date=LEFT_DATE, options=[3, 10], traceable=False)
        status, errors, page = folder.certificate(found, left)
        first = plain(page.split('<section class="page', 1)[0]) if page else ""
        wanted = [why,
                  "The as-found results are traceable to the International System of Units (SI) through the "
                  "reference meter Bench meter BM-17 (certificate CAL-2026-0042, due 2027-01-31) and the "
                  "thermometer Bench thermometer T-9 (certificate CAL-2026-0043, due 2027-01-31) and their "
                  "calibration certificates"]
        for text in wanted:
            if text not in first:
                failures.append(f"traceability, format {version}: page 1 lacks {text!r} {errors}")
        section = plain(quantity_section(page or "", 3))
        if "Traceability: as found, the reference meter; as left, not traceable" not in section:
            failures.append(f"traceability, format {version}: option 3's page does not say its as-left results are "
                            "not traceable")


def check_format_two(folder, failures):
    """What a record of format 2 adds: the records' serial number before an
    option's or a lab file's (a different one refused), each point's rule
    under simple acceptance as its record gives it, and a record of format 1
    beside it shown without a budget."""
    found = R.record(kind="as found", date=FOUND_DATE, options=[3, 8], serial="VN-20417")
    # U near 0.3 of the limit: a TUR of about 3, where simple acceptance gives way.
    left = R.record(kind="as left", date=LEFT_DATE, options=[3, 8], serial="VN-20417", rule="simple",
                    u_fraction=0.3)
    status, errors, page = folder.certificate(found, left, ["--serial", "VN-20417"], SIGNED_LAB)
    if status != 0 or fact(page, "Serial number") != "VN-20417":
        failures.append(f"format 2: the serial number is {fact(page or '', 'Serial number')!r} {errors}")
        return
    for q in left["quantities"]:
        rows = table_rows(quantity_section(page, q["option"]), "As left")
        rules = [row[-2] for row in rows]
        if rules != [p["rule"] for p in q["points"]]:
            failures.append(f"format 2: option {q['option']}'s as-left rules are {rules}, not the record's "
                            f"{[p['rule'] for p in q['points']]}")
    if {p["rule"] for q in left["quantities"] for p in q["points"]} != {"simple", "guarded"}:
        failures.append("format 2: the as-left record's points are not decided by both rules: the case shows nothing")
    status, errors, page = folder.certificate(found, left, ["--serial", "VN-99999"])
    if status != device_exit.NOTHING_DONE or "the serial number VN-99999 is not the records' own, VN-20417" not in errors or page:
        failures.append(f"format 2: a different --serial gave status {status}, {errors!r}")
    other = R.record(kind="as left", date=LEFT_DATE, options=[3, 8], serial="VN-30000")
    status, errors, page = folder.certificate(found, other)
    if status != device_exit.NOTHING_DONE or "the records are of two serial numbers, 'VN-20417' as found and 'VN-30000' as left" not in errors:
        failures.append(f"format 2: records of two serial numbers gave status {status}, {errors!r}")
    old = R.record(version=1, kind="as found", date=FOUND_DATE, options=[3, 8])
    status, errors, page = folder.certificate(old, left)
    text = plain(page or "")
    for wanted in ("Uncertainty (as-found, of format 1): U is stated with a coverage factor k = 2 (about 95 %); its "
                   "budget was not recorded.", "As found not recorded (a record of format 1)",
                   "Accuracy: not recorded (a record of format 1)."):
        if wanted not in text:
            failures.append(f"format 2 beside format 1: the page lacks {wanted!r} {errors}")


def check_json(folder, failures):
    """The JSON copy states what the lab file alone names (the customer's
    address, contact and e-mail, the laboratory's e-mail, the procedure and
    its revision, null or empty when not named) and whether the certificate
    is a draft."""
    import json
    left = R.record(kind="as left", date=LEFT_DATE, options=[3])
    named = (SIGNED_LAB + "customer-address: 5 Road\ncustomer-address: 7000 Town\ncustomer-contact: D. Buyer\n"
             "procedure: LP-VT-07\nprocedure-revision: 3\nemail: lab@lab.example\ncustomer-email: d.buyer@c.example\n")
    cases = [("named", named, {"customer_address": ["5 Road", "7000 Town"], "customer_contact": "D. Buyer",
                               "customer_email": "d.buyer@c.example", "laboratory email": "lab@lab.example",
                               "method": {"procedure": "LP-VT-07", "revision": "3"}, "draft": False}),
             ("a lab file without e-mail addresses", SIGNED_LAB, {"customer_email": None, "laboratory email": None}),
             ("no lab file", None, {"customer_address": [], "customer_contact": None, "customer_email": None,
                                    "laboratory": None, "method": {"procedure": None, "revision": None},
                                    "draft": True})]
    for name, lab, wanted in cases:
        copy = f"{folder.count + 1}.json"
        status, errors, page = folder.certificate(None, left, ["--json", copy], lab)
        path = os.path.join(folder.path, copy)
        stated = json.load(open(path, encoding="utf-8")) if os.path.exists(path) else {}
        for key, value in wanted.items():
            # "laboratory email": the laboratory object's email.
            got = (stated.get("laboratory") or {}).get("email", "absent") if key == "laboratory email" \
                else stated.get(key, "absent")
            if got != value:
                failures.append(f"JSON copy, {name}: {key} is {got!r}, not {value!r} {errors}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--device", required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory(prefix="vantrel-page-") as path:
        folder = Folder(os.path.abspath(args.device), path)
        for check in (check_escaping, check_facts, check_results, check_tur_marks, check_traceability,
                      check_format_two, check_json):
            check(folder, failures)
    return harness.report(failures, f"certificate pages: {folder.count} written, {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())
