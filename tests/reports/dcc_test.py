"""The certificate as PTB's Digital Calibration Certificate (certificate
--dcc): every DCC written here is valid against PTB's schema, dcc-3.1.2.xsd
with the D-SI schema it imports, by two validators apart from the tool
(xmllint --nonet through the schemas' XML catalog, and python3-xmlschema),
and is read back with xml.etree (not the tool's writer): every figure, U,
k, limit, verdict, date and text compared with the two records it came
from, to the digits the records hold, and with the lab file and the
options. The cases: a Vantrel and a Vantrel Apex; records of format 1 to
4, typed (tests/support/records.py) and read over SCPI (verify against two
vantrel-sim meter-servers, and the same records as format 3 wrote them);
with a lab file and without one (a draft,
nothing invented); a hostile text (<b>&amp;]]>) in every text field. The
page embedded as the DCC's document decodes to the very bytes --out wrote.
A text XML cannot carry (U+FFFF) refuses all the files.

PTB's schemas are not the project's: the test takes their folder from
VANTREL_DCC_SCHEMAS (.ci/run sets it). Where it is unset, or a validator is
missing, the read-back still runs and the validation is skipped (exit 77
when nothing failed), except under CI=true, where that is a failure.

    VANTREL_DCC_SCHEMAS=../shared/dcc python3 -m tests.reports.dcc_test \\
        --device build/vantrel-device --sim build/vantrel-sim --cal build/vantrel-cal
"""
import argparse
import base64
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from decimal import Decimal

from tests.simulator.meter_fixture import MeterServer
from tests.support import device_exit, harness, instrument_bench
from tests.support import records as R

SKIPPED = 77
SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NOW = "2026-03-09T08:00:00Z"
FOUND_DATE = "2026-03-02T09:00:00Z"
EARLIER_FOUND_DATE = "2026-03-01T15:00:00Z"
LEFT_DATE = "2026-03-02T11:00:00Z"
NS = {"dcc": "https://ptb.de/dcc", "si": "https://ptb.de/si"}
HOSTILE = "<b>&amp;]]>"
CONFORMITY = {"pass": "pass", "conditional pass": "conditionalPass", "conditional fail": "conditionalFail",
              "fail": "fail"}
STANDARDS = """vantrel-device standards 3
meter identification Bench meter BM-17 HOSTILE
meter serial BM17-20419
meter certificate C-2026-2201
meter due 2099-06-30
meter range 10 V: 0.0035 % of reading + 0.0005 % of range, specification
thermometer identification Probe thermometer PT-12
thermometer serial PT-0812
thermometer certificate C-2026-2202
thermometer due 2099-03-31
thermometer accuracy 0.1 degrees C, specification
""".replace("HOSTILE", HOSTILE)


def loaded(text):
    """A record as its text holds it: every number a Decimal of its digits."""
    return json.loads(text, parse_float=Decimal)


def digits(number):
    """The significant digits of a Decimal, trailing zeros not counted."""
    return len(number.normalize().as_tuple().digits) if number else 1


def decide(point, rule):
    """A point's verdict from its own figures, as the decision rule gives it."""
    return R.decide(point.get("rule") or rule, float(point["error"]), float(point["limit"]),
                    float(point["uncertainty"]), float(point.get("half_code", 0)))


def lab_facts(text):
    """The lab file's keys as the tool reads them (addresses in order)."""
    facts = {"address": [], "customer-address": []}
    for line in (text or "").splitlines():
        if line and not line.startswith("#"):
            key, _, value = line.partition(":")
            if key in ("address", "customer-address"):
                facts[key].append(value.strip())
            else:
                facts[key] = value.strip()
    return facts


def draft_reason(lab):
    """Why a certificate is a draft (None when it is not)."""
    if "name" not in lab:
        return "no laboratory is named (--lab FILE)"
    return None if lab.get("authorised") else "the lab file names no one who authorises it (authorised:)"


def add_months(day, months):
    year, month, date = int(day[:4]), int(day[5:7]), int(day[8:10])
    month += months
    year, month = year + (month - 1) // 12, (month - 1) % 12 + 1
    last = (datetime.date(year + month // 12, month % 12 + 1, 1) - datetime.timedelta(days=1)).day
    return f"{year:04d}-{month:02d}-{min(date, last):02d}"


class Reader:
    """A case's DCC as xml.etree parsed it, and the case's failures."""

    def __init__(self, name, root, failures):
        self.name = name
        self.root = root
        self.failures = failures

    def expect(self, what, got, wanted):
        if got != wanted:
            self.failures.append(f"{self.name}: {what} is {got!r}, not {wanted!r}")

    def one(self, element, path):
        found = element.findall(path, NS)
        if len(found) != 1:
            self.failures.append(f"{self.name}: {len(found)} elements at {path}, not 1")
            return ET.Element("missing")
        return found[0]

    def text(self, element, path):
        return self.one(element, path).text or ""

    def content(self, element, path):
        """The content of a text or rich content at path."""
        return self.text(element, path + "/dcc:content")

    def figures(self, what, element, values, shift):
        """A D-SI list against the record's values (Decimals of the record's
        own digits): with the point moved back by shift (millivolts to
        volts), each figure reads as the very double the record's text
        does, in no more digits than it has. verify's JSON writer may give a
        17th digit that the shortest text that reads back leaves off."""
        got = (element.text or "").split()
        if len(got) != len(values):
            self.failures.append(f"{self.name}: {what} has {len(got)} figures, not {len(values)}")
            return
        for text, value in zip(got, values):
            back = Decimal(text).scaleb(-shift)
            if float(back) != float(Decimal(value)) or digits(back) > digits(Decimal(value)):
                self.failures.append(f"{self.name}: {what}: {text} (10^{shift}) is not the record's {value}")
            if "e" not in text.lower() and not re.fullmatch(r"-?\d+(\.\d+)?", text):
                self.failures.append(f"{self.name}: {what}: {text!r} is not a plain decimal")

    def statement(self, parent, ref_type, element="dcc:statement"):
        found = [s for s in parent.findall(element, NS) if s.get("refType") == ref_type]
        return found


def expected_number(left, options):
    if "--number" in options:
        return options[options.index("--number") + 1]
    return left["asset"] + "-" + left["date"].replace("-", "").replace(":", "")


def check_administrative(r, case, found, left):
    root = r.root
    lab = lab_facts(case.get("lab"))
    options = case.get("options", [])
    first = found or left
    admin = r.one(root, "dcc:administrativeData")
    r.expect("schemaVersion", root.get("schemaVersion"), "3.1.2")
    software = r.one(admin, "dcc:dccSoftware/dcc:software")
    r.expect("dccSoftware", (r.content(software, "dcc:name"), r.text(software, "dcc:release")),
             ("vantrel-device", case["version"]))
    core = r.one(admin, "dcc:coreData")
    r.expect("country", r.text(core, "dcc:countryCodeISO3166_1"), lab.get("country", "ZZ"))
    r.expect("languages", (r.text(core, "dcc:usedLangCodeISO639_1"), r.text(core, "dcc:mandatoryLangCodeISO639_1")),
             ("en", "en"))
    r.expect("unique identifier", r.text(core, "dcc:uniqueIdentifier"), expected_number(left, options))
    receipt = core.findall("dcc:receiptDate", NS)
    r.expect("receipt date", [e.text for e in receipt], [first["received"]] if first.get("received") else [])
    r.expect("performance dates", (r.text(core, "dcc:beginPerformanceDate"), r.text(core, "dcc:endPerformanceDate")),
             (first["date"][:10], left["finished"][:10]))
    r.expect("performance location", r.text(core, "dcc:performanceLocation"), "laboratory" if lab.get("name") else "other")

    item = r.one(admin, "dcc:items/dcc:item")
    edition = left["edition"]
    r.expect("item", (r.content(item, "dcc:name"), r.content(item, "dcc:manufacturer/dcc:name"),
                      r.text(item, "dcc:model")), (edition, "Morvane", edition))
    serial = ((left.get("item") or {}).get("serial") or ((found or {}).get("item") or {}).get("serial")
              or (options[options.index("--serial") + 1] if "--serial" in options else None) or lab.get("serial"))
    identifications = [(r.text(i, "dcc:issuer"), r.text(i, "dcc:value"), r.content(i, "dcc:name"))
                       for i in item.findall("dcc:identifications/dcc:identification", NS)]
    r.expect("item identifications", identifications,
             ([("manufacturer", serial, "Serial number")] if serial else []) + [("owner", left["asset"], "Asset")])
    description = r.content(item, "dcc:description")
    if (serial is None) != ("Serial number: not stated (the MorvaneIO driver reports none)." in description):
        r.failures.append(f"{r.name}: the item's description {description!r} mistakes whether a serial is stated")
    if first.get("condition") and f"its condition: {first['condition']}." not in description:
        r.failures.append(f"{r.name}: the item's description {description!r} lacks its condition")
    connection = left["connection"]
    flag = re.search(r"\(edition flag (\S+)\)", description)
    r.expect("the item's edition flag", flag and float(Decimal(flag.group(1))), float(left["edition_flag"]))
    wanted = f"IP address {connection['address']}." if connection["type"] == "Ethernet" else "connected over USB."
    if wanted not in description:
        r.failures.append(f"{r.name}: the item's description {description!r} lacks {wanted!r}")

    contact = r.one(admin, "dcc:calibrationLaboratory/dcc:contact")
    r.expect("laboratory", r.content(contact, "dcc:name"), lab.get("name", "not named: no lab file was given"))
    further = [(r.content(f, "dcc:name"), r.text(f, "dcc:content")) for f in contact.findall("dcc:location/dcc:further", NS)]
    r.expect("laboratory's address and location", further,
             [("Address", a) for a in lab["address"] or ["not stated"]]
             + [("Location of the work", lab.get("location", "not stated"))])
    r.expect("laboratory's country", [e.text for e in contact.findall("dcc:location/dcc:countryCode", NS)],
             [lab["country"]] if "country" in lab else [])
    # The lab file's address, else empty (the schema wants the element) and a statement says so.
    r.expect("laboratory's e-mail", r.text(contact, "dcc:eMail"), lab.get("email", ""))

    authorised = lab.get("authorised", "")
    authoriser, _, function = (part.strip() for part in authorised.partition(","))
    people = [(r.content(p, "dcc:person/dcc:name"), r.text(p, "dcc:role"), r.text(p, "dcc:mainSigner"))
              for p in admin.findall("dcc:respPersons/dcc:respPerson", NS)]
    wanted = [(rec.get("technician") or "not named in the record", f"performed the verification {kind}", "false")
              for rec, kind in ((found, "as found"), (left, "as left")) if rec is not None]
    wanted.append((authoriser, "authorised the certificate", "true") if authoriser else
                  ("not named: no lab file names who authorises",
                   "authorises the certificate: not named, so it is a draft", "false"))
    r.expect("responsible persons", people, wanted)
    signer = admin.findall("dcc:respPersons/dcc:respPerson", NS)[-1]
    r.expect("the authoriser's function", r.content(signer, "dcc:description"), function or "not stated")

    customer = (options[options.index("--customer") + 1] if "--customer" in options else None) or lab.get("customer")
    r.expect("customer", r.content(admin, "dcc:customer/dcc:name"), customer or "not stated")
    r.expect("customer's e-mail", r.text(admin, "dcc:customer/dcc:eMail"), lab.get("customer-email", ""))
    further = [(r.content(f, "dcc:name"), r.text(f, "dcc:content"))
               for f in admin.findall("dcc:customer/dcc:location/dcc:further", NS)]
    r.expect("customer's address and contact", further,
             [("Address", a) for a in lab["customer-address"] or ["not stated"]]
             + [("Contact", lab.get("customer-contact", "not stated"))])

    statements = r.one(admin, "dcc:statements")
    draft = r.statement(statements, "vantrel_draft")
    reason = draft_reason(lab)
    r.expect("draft statement", [(r.text(s, "dcc:valid"), r.content(s, "dcc:declaration")) for s in draft],
             [("false", f"DRAFT: not authorised: {reason}.")] if reason else [])
    for kind, rec in (("as-found", found), ("as-left", left)):
        if rec is None:
            continue
        trace = [s for s in r.statement(statements, "vantrel_traceability")
                 if r.content(s, "dcc:declaration/dcc:name").endswith(kind.replace("-", " "))]
        if len(trace) != 1:
            r.failures.append(f"{r.name}: {len(trace)} traceability statements {kind}")
            continue
        standards = rec["standards"]
        r.expect(f"traceable {kind}", r.text(trace[0], "dcc:traceable"), "true" if standards["traceable"] else "false")
        words = r.content(trace[0], "dcc:declaration")
        if standards["traceable"]:
            for standard in ("meter", "thermometer"):
                s = standards[standard]
                if f"{s['identification']} (certificate {s['certificate']}, due {s['due']}" not in words:
                    r.failures.append(f"{r.name}: the traceability {kind} {words!r} does not name the {standard}")
        elif not words.startswith(f"The {kind} results are not traceable."):
            r.failures.append(f"{r.name}: the traceability {kind} says {words!r}")
        rule = [s for s in r.statement(statements, "vantrel_decisionRule")
                if r.content(s, "dcc:declaration/dcc:name") == f"Decision rule, {kind.replace('-', ' ')}"]
        if len(rule) != 1 or not r.content(rule[0], "dcc:declaration").startswith(rec["decision_rule"]["statement"]):
            r.failures.append(f"{r.name}: the decision rule {kind} is not the record's statement")
    issued = r.statement(statements, "vantrel_issued")
    now = case.get("now", NOW)
    r.expect("date of issue", [r.text(s, "dcc:date") for s in issued], [now[:10]])
    authorised_on = ((options[options.index("--authorised-on") + 1] if "--authorised-on" in options else None)
                     or lab.get("authorised-on") or now[:10])
    authorisation = r.statement(statements, "vantrel_authorisation")
    r.expect("date of authorisation", [(r.text(s, "dcc:date"), r.text(s, "dcc:valid")) for s in authorisation],
             [(authorised_on, "true" if authoriser else "false")])
    due = r.statement(statements, "vantrel_nextDue")
    interval = int(options[options.index("--interval") + 1]) if "--interval" in options else 0
    r.expect("next due", [(r.text(s, "dcc:date"), r.text(s, "dcc:period")) for s in due],
             [(add_months(left["date"][:10], interval), f"P{interval}M")] if interval else [])
    check_adjustment(r, statements, found, left)
    for text in ("The results relate only to the item calibrated.", "This certificate may be reproduced in full only."):
        if not any(r.content(s, "dcc:declaration") == text for s in statements.findall("dcc:statement", NS)):
            r.failures.append(f"{r.name}: no statement {text!r}")
    for ref_type, key, owner in (("vantrel_laboratoryEmailNotStated", "email", "laboratory"),
                                 ("vantrel_customerEmailNotStated", "customer-email", "customer")):
        why = "no lab file was given" if "name" not in lab else f"the lab file has no {key}: line"
        r.expect(f"statements {ref_type}", [r.content(s, "dcc:declaration") for s in r.statement(statements, ref_type)],
                 [] if key in lab else [f"The {owner}'s e-mail address is not stated ({why}): the eMail of its "
                                        f"contact, which the schema requires, is empty."])
    for ref_type, stated in (("vantrel_countryNotStated", "country" not in lab),
                             ("vantrel_locationNotStated", "name" not in lab), ("vantrel_noAsFound", found is None)):
        r.expect(f"statements {ref_type}", len(r.statement(statements, ref_type)), 1 if stated else 0)


def check_adjustment(r, statements, found, left):
    adjustment = r.statement(statements, "vantrel_adjustment")
    if len(adjustment) != 1:
        r.failures.append(f"{r.name}: {len(adjustment)} adjustment statements")
        return
    words = r.content(adjustment[0], "dcc:declaration")
    if found is None:
        r.expect("adjustment", words.startswith("Not stated:") and left["table_crc32"] in words, True)
        return
    changed = [(slot, before, after) for slot, (before, after) in enumerate(zip(found["constants"], left["constants"]))
               if Decimal(before) != Decimal(after)]
    # Each constant with the digits that read back as the record's own double.
    stated = [(int(slot), float(Decimal(before)), float(Decimal(after)))
              for slot, before, after in re.findall(r"slot (\d+) \([^)]*\) from (\S+) to ([^;.\s]+(?:\.\d+)?)", words)]
    r.expect("adjustment's changes", stated, [(s, float(b), float(a)) for s, b, a in changed])
    if not changed and "No adjustment was made" not in words:
        r.failures.append(f"{r.name}: the adjustment says {words!r}")


def check_results(r, case, found, left, page_text):
    results = r.root.findall("dcc:measurementResults/dcc:measurementResult", NS)
    records = [(rec, kind) for rec, kind in ((found, "As found"), (left, "As left")) if rec is not None]
    r.expect("measurement results", [r.content(m, "dcc:name") for m in results], [kind for _, kind in records])
    for element, (rec, kind) in zip(results, records):
        check_record(r, case, element, rec, kind, page_text)


def check_record(r, case, element, rec, kind, page_text):
    name = f"{kind}:"
    fmt = rec["format_version"]
    status = "beforeAdjustment" if kind == "As found" else "afterAdjustment"
    conditions = {c.get("refType"): c for c in element.findall("dcc:influenceConditions/dcc:influenceCondition", NS)}
    r.expect(f"{name} condition statuses", {r.text(c, "dcc:status") for c in conditions.values()}, {status})
    k = rec.get("conditions") or {}

    def condition(ref_type, index=0):
        quantities = conditions[ref_type].findall("dcc:data/dcc:quantity", NS) if ref_type in conditions else []
        if len(quantities) <= index:
            return None
        q = quantities[index]
        value = q.find("si:real/si:value", NS)
        return ("value", Decimal(value.text), q.find("si:real/si:unit", NS).text) if value is not None else \
            ("none", r.content(q, "dcc:noQuantity"))

    def stated(value, unit):
        if fmt == 1:
            return ("none", "not recorded (a record of format 1)")
        return ("value", Decimal(value), unit) if value is not None else ("none", "not stated")

    r.expect(f"{name} thermometer", condition("vantrel_thermometerReading"),
             stated(k.get("temperature"), "\\degreecelsius"))
    r.expect(f"{name} ambient", condition("vantrel_ambientTemperature"),
             stated(k.get("ambient_temperature"), "\\degreecelsius"))
    r.expect(f"{name} humidity", condition("vantrel_relativeHumidity"), stated(k.get("relative_humidity"), "\\percent"))
    start, end = (rec["temperature_start"], rec["temperature_end"]) if fmt == 1 else \
        (k["device_temperature_start"], k["device_temperature_end"])
    r.expect(f"{name} device temperatures", (condition("vantrel_deviceTemperature"), condition("vantrel_deviceTemperature", 1)),
             (("value", Decimal(start), "\\degreecelsius"), ("value", Decimal(end), "\\degreecelsius")))

    check_equipment(r, element, rec, name)
    quantities = element.findall("dcc:results/dcc:result", NS)
    r.expect(f"{name} results", [r.content(q, "dcc:name") for q in quantities],
             [f"Option {q['option']}: {q['name']}" for q in rec["quantities"]])
    verdicts = []
    for result, q in zip(quantities, rec["quantities"]):
        verdicts.append(check_quantity(r, result, rec, q, f"{name} option {q['option']}", page_text))
    meta = element.find("dcc:measurementMetaData", NS)
    worst = R.worst(verdicts) if verdicts else "pass"
    r.expect(f"{name} verdict", [r.text(m, "dcc:conformity") for m in r.statement(meta, "vantrel_verdict", "dcc:metaData")],
             [CONFORMITY[worst]])
    rule = r.statement(meta, "vantrel_decisionRule", "dcc:metaData")
    r.expect(f"{name} decision rule", [(r.text(m, "dcc:norm"), r.content(m, "dcc:declaration")) for m in rule],
             [("ILAC-G8:09/2019", rec["decision_rule"]["statement"])])
    r.expect(f"{name} exclusions",
             [r.content(m, "dcc:declaration") for m in r.statement(meta, "vantrel_exclusion", "dcc:metaData")],
             rec["exclusions"])
    description = r.content(element, "dcc:description")
    for text in (rec["date"], rec["finished"], rec.get("technician") or "not named in the record", rec["table_crc32"],
                 f"a record of format {fmt}"):
        if text not in description:
            r.failures.append(f"{r.name}: {name} the description {description!r} lacks {text!r}")
    software = [(r.content(s, "dcc:name"), r.text(s, "dcc:release"))
                for s in element.findall("dcc:usedSoftware/dcc:software", NS)]
    driver = next(s for s in software if s[0] == "MorvaneIO")[1] if any(s[0] == "MorvaneIO" for s in software) else ""
    r.expect(f"{name} software", software[0] if software else None, ("vantrel-device", rec["tool_version"]))
    r.expect(f"{name} driver", Decimal(driver or "-1"), Decimal(rec["driver_version"]))
    methods = [m.get("refType") for m in element.findall("dcc:usedMethods/dcc:usedMethod", NS)]
    read = fmt >= 3 and any((rec["standards"][s] or {}).get("instrument") for s in ("meter", "thermometer"))
    r.expect(f"{name} methods", methods,
             ["vantrel_verification", "vantrel_uncertainty"] + (["vantrel_readings"] if read else []))
    # The laboratory's procedure identifies the method, with its revision.
    lab = lab_facts(case.get("lab"))
    method = element.find("dcc:usedMethods/dcc:usedMethod", NS)
    procedure, revision = lab.get("procedure", "not stated"), lab.get("procedure-revision", "not stated")
    r.expect(f"{name} method", (r.content(method, "dcc:description").startswith(f"Procedure: {procedure}; revision "
                                                                                 f"{revision}. "),
                                [e.text for e in method.findall("dcc:reference", NS)]),
             (True, [f"{procedure}, revision {revision}"] if "procedure" in lab else []))


def check_equipment(r, element, rec, name):
    standards = rec["standards"]
    equipment = element.findall("dcc:measuringEquipments/dcc:measuringEquipment", NS)
    if rec["format_version"] == 1 and not standards["traceable"]:
        r.expect(f"{name} measuring equipment", len(equipment), 0)
        return
    r.expect(f"{name} measuring equipment", [e.get("refType") for e in equipment],
             ["vantrel_referenceMeter", "vantrel_thermometer"])
    for e, kind in zip(equipment, ("meter", "thermometer")):
        s = standards[kind]
        description = r.content(e, "dcc:description")
        if s["identification"] not in description:
            r.failures.append(f"{r.name}: {name} the {kind}'s description {description!r} lacks its identification")
        named = s.get("named", True)
        instrument = s.get("instrument")
        identifications = [(r.text(i, "dcc:issuer"), r.text(i, "dcc:value"), r.content(i, "dcc:name"))
                           for i in e.findall("dcc:identifications/dcc:identification", NS)]
        # A named standard by its identification and certificate; one read over
        # SCPI, named or a stated default, by the serial its *IDN? gave.
        wanted = [("calibrationLaboratory", s["identification"], "Identification")] if named else []
        if instrument:
            wanted.append(("manufacturer", instrument["serial"], "Serial number"))
        if named:
            wanted.append(("other", s["certificate"], f"Calibration certificate, due {s['due']}"))
        r.expect(f"{name} the {kind}'s identifications", identifications, wanted)
        if instrument:
            r.expect(f"{name} the {kind}'s maker and model",
                     (r.content(e, "dcc:manufacturer/dcc:name"), r.text(e, "dcc:model")),
                     (instrument["maker"], instrument["model"]))
            figures = {r.content(q, "dcc:name"): Decimal(r.text(q, "si:real/si:value"))
                       for q in e.findall("dcc:measuringEquipmentQuantities/dcc:measuringEquipmentQuantity", NS)}
            wanted = {"Readings averaged for each reference": Decimal(instrument["readings"])}
            for key, field in (("DC volts range", "range"), ("Resolution", "resolution"),
                               ("Settling time after the voltage was set", "settle")):
                if instrument.get(field):
                    wanted[key] = Decimal(instrument[field])
            r.expect(f"{name} the {kind}'s reading", figures, wanted)


def check_quantity(r, result, rec, q, name, page_text):
    volts = q["unit"] == "V"
    shift = 3 if volts else 0
    unit, error_unit = ("\\volt", "\\milli\\volt") if volts else ("\\degreecelsius", "\\degreecelsius")
    points = q["points"]
    lists = {quantity.get("refType"): quantity for quantity in result.findall("dcc:data/dcc:list/dcc:quantity", NS)}
    half = any(Decimal(p.get("half_code", 0)) > 0 for p in points)
    # Format 4 states each point's test value beside the value set or read (the sensor's none).
    asked = all(p.get("test_value") is not None for p in points)
    r.expect(f"{name} its lists", sorted(lists),
             sorted(["basic_nominalValue", "basic_referenceValue", "basic_measuredValue", "basic_measurementError",
                     "vantrel_limitOfError", "vantrel_testUncertaintyRatio"] + (["vantrel_halfCode"] if half else [])
                    + (["vantrel_testValue"] if asked else [])))
    for ref_type, field, scale, wanted_unit in (
            ("vantrel_testValue", "test_value", 0, unit),
            ("basic_nominalValue", "nominal", 0, unit), ("basic_referenceValue", "reference", 0, unit),
            ("basic_measuredValue", "device", 0, unit), ("basic_measurementError", "error", shift, error_unit),
            ("vantrel_limitOfError", "limit", shift, error_unit), ("vantrel_testUncertaintyRatio", "tur", 0, "\\one"),
            ("vantrel_halfCode", "half_code", shift, error_unit)):
        if ref_type not in lists:
            continue
        values = lists[ref_type].find("si:realListXMLList", NS)
        r.figures(f"{name} {field}", r.one(values, "si:valueXMLList"), [p[field] for p in points], scale)
        r.expect(f"{name} {field}'s unit", r.text(values, "si:unitXMLList"), wanted_unit)
    uncertainty = lists["basic_measurementError"].find("si:realListXMLList/si:expandedUncXMLList", NS)
    r.figures(f"{name} U", r.one(uncertainty, "si:uncertaintyXMLList"), [p["uncertainty"] for p in points], shift)
    # A record of format 1 states U with k = 2.
    r.figures(f"{name} k", r.one(uncertainty, "si:coverageFactorXMLList"),
              [p.get("coverage_factor", 2) for p in points], 0)
    r.figures(f"{name} coverage probability", r.one(uncertainty, "si:coverageProbabilityXMLList"),
              ["0.95"] * len(points), 0)

    meta = r.one(result, "dcc:data/dcc:list/dcc:measurementMetaData")
    rule = rec["decision_rule"]["name"]
    verdicts = [decide(p, rule) for p in points]
    verdict = R.worst(verdicts)
    conformity = r.statement(meta, "basic_conformity", "dcc:metaData")
    phrase = ("simple acceptance (guarded where the TUR is below 4)"
              if rule == "simple" and any(p.get("rule") == "guarded" for p in points) else f"{rule} acceptance")
    r.expect(f"{name} conformity", [(r.text(m, "dcc:conformity"), r.text(m, "dcc:convention"), r.text(m, "dcc:norm"))
                                    for m in conformity], [(CONFORMITY[verdict], phrase, "ILAC-G8:09/2019")])
    # The same sentence as the quantity's page.
    sentence = r.content(conformity[0], "dcc:declaration") if conformity else ""
    if page_text is not None and (not sentence.startswith("It ") or sentence not in page_text):
        r.failures.append(f"{r.name}: {name} the statement {sentence!r} is not the page's")
    each = r.statement(meta, "vantrel_pointConformity", "dcc:metaData")
    r.expect(f"{name} each point's verdict", [r.text(m, "dcc:conformityXMLList").split() for m in each],
             [[CONFORMITY[v] for v in verdicts]])
    rules = [r.content(m, "dcc:declaration").split() for m in r.statement(meta, "vantrel_pointRule", "dcc:metaData")]
    r.expect(f"{name} each point's rule", rules, [[p["rule"] for p in points]] if rec["format_version"] > 1 else [])
    traceable = rec["standards"]["traceable"]
    trace = r.statement(meta, "vantrel_traceability", "dcc:metaData")
    r.expect(f"{name} traceability", [(r.text(m, "dcc:traceable"), r.content(m, "dcc:declaration")) for m in trace],
             [("true" if traceable else "false",
               q["traceability"] if traceable else "not traceable, for no reference standards were named")])
    description = r.content(result, "dcc:description")
    source = q.get("limit_source") or "the Vantrel's published accuracy"
    if f": {source}." not in description:
        r.failures.append(f"{r.name}: {name} its description {description!r} does not say where its limit comes from")
    return verdict


def page_words(page):
    """The page's text as a reader sees it."""
    import html
    return " ".join(html.unescape(re.sub(r"<[^>]+>", " ", page.decode("utf-8"))).split())


class Folder:
    """Writes a case's records and lab file, runs certificate --dcc."""

    def __init__(self, device, path):
        self.device = device
        self.path = path
        self.count = 0
        self.written = []

    def certificate(self, found, left, lab=None, options=(), out=None, now=NOW):
        """(status, standard error, the DCC's path, the page's path)."""
        self.count += 1
        files = []
        for kind, value in (("found", found), ("left", left)):
            if value is None:
                continue
            name = value if isinstance(value, str) else f"{self.count}-{kind}.json"
            if not isinstance(value, str):
                R.write(os.path.join(self.path, name), value)
            files += [f"--as-{kind}", name]
        if lab is not None:
            with open(os.path.join(self.path, f"{self.count}-lab.txt"), "w", encoding="utf-8") as f:
                f.write(lab)
            files += ["--lab", f"{self.count}-lab.txt"]
        out = out or f"{self.count}.html"
        dcc = f"{self.count}.xml"
        done = subprocess.run([self.device, "certificate", *files, *options, "--out", out, "--dcc", dcc],
                              cwd=self.path, capture_output=True, timeout=60, env=dict(os.environ, VANTREL_DEVICE_NOW=now))
        dcc_path = os.path.join(self.path, dcc)
        if os.path.exists(dcc_path):
            self.written.append(dcc_path)
        return done.returncode, done.stderr.decode("utf-8", "replace"), dcc_path, os.path.join(self.path, out)


def check_case(folder, case, failures):
    found, left = case.get("found"), case["left"]
    status, errors, dcc, out = folder.certificate(found, left, case.get("lab"), case.get("options", []),
                                                  case.get("out"), case.get("now", NOW))
    # A draft is written, and exits 1: not every result is good.
    wanted = device_exit.NOT_ALL_GOOD if draft_reason(lab_facts(case.get("lab"))) else device_exit.DONE
    if status != wanted or not os.path.exists(dcc):
        failures.append(f"{case['name']}: certificate --dcc: status {status}, {errors!r}")
        return
    # The records as the tool read them: their own text, digits and all.
    texts = [v if not isinstance(v, str) else open(os.path.join(folder.path, v), encoding="utf-8").read()
             for v in (found, left) if v is not None]
    texts = [R.text(t) if isinstance(t, dict) else t for t in texts]
    records = [loaded(t) for t in texts]
    found_record, left_record = (records[0], records[1]) if found is not None else (None, records[0])
    with open(dcc, "rb") as f:
        raw = f.read()
    try:
        root = ET.fromstring(raw)
    except ET.ParseError as error:
        failures.append(f"{case['name']}: the DCC is not well-formed XML: {error}")
        return
    r = Reader(case["name"], root, failures)
    with open(out, "rb") as f:
        page = f.read()
    document = r.one(root, "dcc:document")
    r.expect("document", (r.text(document, "dcc:fileName"), r.text(document, "dcc:mimeType")),
             (os.path.basename(out), "text/html"))
    if base64.b64decode(r.text(document, "dcc:dataBase64"), validate=True) != page:
        failures.append(f"{case['name']}: the embedded page is not the bytes --out wrote")
    check_administrative(r, case, found_record, left_record)
    check_results(r, case, found_record, left_record, page_words(page))
    if HOSTILE in "".join(texts) + (case.get("lab") or ""):
        # Each hostile text is text: no element of its markup, and the raw bytes escaped.
        if root.find(".//b") is not None or HOSTILE.encode() in raw:
            failures.append(f"{case['name']}: {HOSTILE!r} reached the DCC as markup")
        shown = [e.text for e in root.iter() if e.text and HOSTILE in e.text]
        if not shown:
            failures.append(f"{case['name']}: no text holds {HOSTILE!r} as it is")


def hostile(record, where):
    """A hostile text in the record's free texts."""
    record["technician"] = f"J. {HOSTILE} Doe {where}"
    record["exclusions"] = [f"{HOSTILE}: nothing {where}"]
    for kind in ("meter", "thermometer"):
        standard = record["standards"].get(kind)
        if standard and standard.get("named", True):
            standard["identification"] = f"{standard['identification']} {HOSTILE}"
            standard["certificate"] = f"{HOSTILE}-{kind}"
    for q in record["quantities"]:
        q["traceability"] = f"{q['traceability']} {HOSTILE}"
    return record


def typed_cases(version):
    lab_full = (f"# the laboratory\nname: Lab {HOSTILE}\naddress: 12 Bench Street {HOSTILE}\naddress: 1000 Town\n"
                f"location: Bench 2 {HOSTILE}\ncountry: DE\ncustomer: Customer {HOSTILE}\n"
                f"authorised: A. {HOSTILE} Quality, head of the laboratory\nauthorised-on: 2026-03-05\n"
                f"customer-address: 7 Works Road {HOSTILE}\ncustomer-address: 2000 Other Town\n"
                f"customer-contact: D. {HOSTILE} Buyer\nprocedure: LP-VT-07 {HOSTILE}\nprocedure-revision: 3, 2026-11-02\n"
                f"email: calibration@lab.example\ncustomer-email: o'brien&co@customer.example\n")
    lab_plain = "name: Morvane Test Laboratory\naddress: 12 Bench Street\nlocation: Bench 2\n"
    # Verdicts of every kind: option 3's limit at 0 V is 0.25 mV with U about
    # a tenth of it (conditional pass at 0.24 mV), DAC0 beyond its 2.1 mV at
    # 0.25 V (conditional fail), the sensor 0.7 degrees C off its 0.5 (fail).
    errors = {3: lambda v: 0.00024 if v == 0 else 2e-5, 8: 0.0021, 10: 0.7, 1: -0.0003}
    # Verified as found the day before the as-left verification: the performance begins and ends on two days.
    found = R.record(kind="as found", date=EARLIER_FOUND_DATE, errors=errors, serial="VN-20417", received="2026-02-27",
                     condition="as received: no damage", ambient=23.4, humidity=41.5,
                     constants=R.ideal_constants({0: 3.9e-05, 32: 842.4999999999999}))
    left = R.record(kind="as left", date=LEFT_DATE, serial="VN-20417", ambient=23.1, ethernet="192.168.1.20")
    one_found = R.record(version=1, kind="as found", date=FOUND_DATE, apex=True, errors={2: 0.0004, 9: 0.003},
                         traceable=False)
    one_left = R.record(version=1, kind="as left", date=LEFT_DATE, apex=True, rule="simple", traceable=False)
    # U near a seventh of the limit: under simple acceptance some of a
    # quantity's points have a TUR below 4 and are guarded, the others not.
    apex_left = R.record(kind="as left", date=LEFT_DATE, apex=True, rule="simple", u_fraction=0.15, traceable=False,
                         verify_points=True, humidity=38.0)
    cases = [
        {"name": "Vantrel, format 2, a full lab file and hostile texts", "found": hostile(found, "as found"),
         "left": hostile(left, "as left"), "lab": lab_full,
         "options": ["--interval", "12", "--number", f"CAL-{HOSTILE}-7"]},
        {"name": "Vantrel Apex, format 1, not traceable, no lab file (a draft)", "found": one_found,
         "left": one_left},
        {"name": "Vantrel Apex, format 2 as left alone, simple and guarded, stated defaults",
         "left": apex_left, "lab": lab_plain, "options": ["--customer", "Example Instruments", "--serial", "VA-1"]},
        {"name": "Vantrel, format 4 typed, simple acceptance, --authorised-on",
         "found": R.record(version=4, kind="as found", date=FOUND_DATE, errors={8: 0.0021, 9: -0.0019},
                           technician=None),
         "left": R.record(version=4, kind="as left", date=LEFT_DATE, rule="simple", u_fraction=0.3,
                          technician=HOSTILE),
         "lab": "name: Lab\naddress: 1 Street\nlocation: Bench 2\nauthorised: C. Head\nprocedure: LP-1\n",
         "options": ["--authorised-on", "2026-03-04"]},
        {"name": "Vantrel, format 1 as found beside format 2 as left",
         "found": R.record(version=1, kind="as found", date=FOUND_DATE, options=[3, 8, 9, 10], errors={9: 0.0025}),
         "left": R.record(kind="as left", date=LEFT_DATE, options=[3, 8, 9, 10]), "lab": lab_plain + "country: FR\nemail: lab@morvane-test.example\n",
         "out": "sub/page.html"},
    ]
    for case in cases:
        case["version"] = version
    return cases


def instrument_case(programs, server_sim, folder, version, failures):
    """Records of a Vantrel Apex, each reference read over SCPI from two
    simulated instruments (meter and thermometer): of format 4 as verify
    writes them, and of format 3 as it wrote them before (the same without
    each point's test value)."""
    outputs = os.path.join(folder, "outputs")
    settings = {"VANTREL_SIM_PROFILE": "factory", "VANTREL_SIM_EDITION": "1",
                "VANTREL_SIM_STATE": os.path.join(folder, "state"), "VANTREL_SIM_OUTPUTS": outputs}
    with open(os.path.join(folder, "bench.txt"), "w", encoding="utf-8") as f:
        f.write(STANDARDS)
    servers = []
    try:
        for serial, seed in (("BM17-20419", 17), ("PT-0812", 18)):
            servers.append(MeterServer(server_sim, outputs, ["--serial", serial, "--seed", str(seed)]))
        meter, thermometer = (s.address for s in servers)
        # And once more without a standards file: the stated defaults, read over SCPI all the same.
        for kind, name, standards in (("--as-found", "found4.json", ["--standards", "bench.txt"]),
                                      ("--as-left", "left4.json", ["--standards", "bench.txt"]),
                                      ("--as-left", "defaults4.json", [])):
            hands = instrument_bench.HandsOff(programs)
            run = hands.converse(settings, program="vantrel-device", cwd=folder,
                                 args=["verify", kind, "--record", name, "--asset", "APEX-3", "--by", "A. Tech",
                                       *standards, "--meter", meter, "--thermometer", thermometer])
            if not os.path.exists(os.path.join(folder, name)) or hands.waited:
                failures.append(f"verify {kind} over SCPI made no record: {run.problem} "
                                f"{programs.text(run.output)[-300:]!r}")
                return None
    finally:
        for server in servers:
            if server.stop() != 0:
                failures.append(f"the meter server at {server.address} did not end cleanly")
    # The same records as format 3 wrote them, before points stated their test values.
    for name in ("found", "left"):
        with open(os.path.join(folder, f"{name}4.json"), encoding="utf-8") as f:
            text = f.read()
        earlier = re.sub(r'\n *"test_value": [^,\n]*,', "", text).replace('"format_version": 4,', '"format_version": 3,', 1)
        with open(os.path.join(folder, f"{name}3.json"), "w", encoding="utf-8") as f:
            f.write(earlier)
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    lab = "name: Lab\naddress: 1 Street\nlocation: Bench 2\ncountry: AT\nauthorised: B. Head\n"
    return [{"name": f"Vantrel Apex, format {n} read over SCPI", "found": f"found{n}.json", "left": f"left{n}.json",
             "lab": lab, "version": version, "now": now} for n in (4, 3)] + [
        {"name": "Vantrel Apex, format 4 read over SCPI, the standards not named", "left": "defaults4.json",
         "lab": lab, "version": version, "now": now}]


def check_refusals(folder, failures):
    """A text XML cannot carry refuses all the files, and says which."""
    left = R.record(kind="as left", date=LEFT_DATE, options=[3])
    left["technician"] = "J. \uffff Doe"
    before = set(os.listdir(folder.path))
    status, errors, dcc, out = folder.certificate(None, left, options=["--json", "refused.json"])
    made = set(os.listdir(folder.path)) - before
    if status != device_exit.NOTHING_DONE or \
            "the DCC cannot be written: the text 'J. \uffff Doe' holds U+FFFE or U+FFFF" not in errors or \
            made != {f"{folder.count}-left.json"}:
        failures.append(f"U+FFFF: status {status}, {errors!r}, files made {sorted(made)}")
    if dcc in folder.written:
        folder.written.remove(dcc)
    # The calendar has a year 0, XSD 1.0's xs:date none: such a DCC is refused, not written invalid.
    early = R.record(kind="as left", date="0000-03-02T11:00:00Z", finished="0000-03-02T11:20:00Z", options=[3])
    status, errors, dcc, out = folder.certificate(None, early, now="0000-03-09T08:00:00Z")
    if status != device_exit.NOTHING_DONE or "the DCC cannot be written: the day 0000-03-02 lies in the year 0" not in errors or \
            os.path.exists(out) or os.path.exists(dcc):
        failures.append(f"year 0: status {status}, {errors!r}, page written: {os.path.exists(out)}")
    if dcc in folder.written:
        folder.written.remove(dcc)


def validate(files, schemas, failures):
    """Both validators on every file; the reasons any of them was not run."""
    skipped = []
    if not files:
        failures.append("no DCC was written to validate")
        return skipped
    if not schemas:
        return ["VANTREL_DCC_SCHEMAS is not set (the folder of PTB's dcc-3.1.2.xsd and its catalog.xml)"]
    xsd, catalog = os.path.join(schemas, "dcc-3.1.2.xsd"), os.path.join(schemas, "catalog.xml")
    if not (os.path.isfile(xsd) and os.path.isfile(catalog)):
        failures.append(f"VANTREL_DCC_SCHEMAS={schemas}: no dcc-3.1.2.xsd and catalog.xml there")
        return skipped
    xmllint = shutil.which("xmllint")
    if xmllint is None:
        skipped.append("xmllint is not installed (Debian's libxml2-utils)")
    else:
        done = subprocess.run([xmllint, "--nonet", "--noout", "--schema", xsd, *files], capture_output=True,
                              timeout=300, env=dict(os.environ, XML_CATALOG_FILES=catalog))
        if done.returncode != 0 or done.stderr.decode().count(" validates\n") != len(files):
            failures.append(f"xmllint refused a DCC: {done.stderr.decode()[-3000:]}")
    interpreter = next((p for p in (sys.executable, "/usr/bin/python3", shutil.which("python3"))
                        if p and subprocess.run([p, "-c", "import xmlschema"], capture_output=True).returncode == 0),
                       None)
    if interpreter is None:
        skipped.append("no python3 here can import xmlschema (Debian's python3-xmlschema)")
    else:
        done = subprocess.run([interpreter, "-m", "tests.reports.dcc_xmlschema", schemas, *files], capture_output=True,
                              timeout=600, cwd=SOURCE_ROOT, env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        if done.returncode != 0:
            failures.append(f"xmlschema refused a DCC: {done.stdout.decode()[-3000:]}{done.stderr.decode()[-2000:]}")
    return skipped


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--device", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--cal", required=True)
    args = parser.parse_args()
    device = os.path.abspath(args.device)
    version = subprocess.run([device, "--version"], capture_output=True, text=True).stdout.split()[-1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="vantrel-dcc-") as path:
        os.mkdir(os.path.join(path, "sub"))
        folder = Folder(device, path)
        programs = harness.Programs(os.path.abspath(args.cal), os.path.abspath(args.sim),
                                    others={"vantrel-device": device})
        cases = typed_cases(version)
        read = instrument_case(programs, os.path.abspath(args.sim), path, version, failures)
        cases += read or []
        for case in cases:
            check_case(folder, case, failures)
        check_refusals(folder, failures)
        skipped = validate(folder.written, os.environ.get("VANTREL_DCC_SCHEMAS", ""), failures)
        count = len(folder.written)
    for failure in failures:
        print("FAIL", failure)
    for reason in skipped:
        print(f"{'FAIL' if os.environ.get('CI') == 'true' else 'skipped'}: the DCC schema check: {reason}")
    print(f"DCC: {count} written and read back, {len(failures)} failures")
    if failures or (skipped and os.environ.get("CI") == "true"):
        return 1
    return SKIPPED if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
