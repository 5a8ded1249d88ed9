"""Hand-edited records against the schema and against the tool's reader.

Each edit of a valid record is judged by python's jsonschema and by
`vantrel-device history RECORD` (which only reads). A record the schema
refuses must be refused by the tool, by the name of what is wrong; a
record the schema takes must be taken by the tool, except the edits the
reader refuses beyond the schema (a table whose checksum is not its own, a
verdict the rule does not give, ...), which are listed apart.

    python3 -m tests.record.record_schema_test --device build/vantrel-device
"""
import argparse
import os
import subprocess
import sys
import tempfile

from tests.support import device_exit, harness
from tests.support import records as R


def set_path(value, path, new):
    *head, last = path
    for key in head:
        value = value[key]
    value[last] = new


def delete_path(value, path):
    *head, last = path
    for key in head:
        value = value[key]
    del value[last]


def setter(path, new):
    return lambda r: set_path(r, path, new)


def deleter(path):
    return lambda r: delete_path(r, path)


def replaced(value, other):
    value.clear()
    value.update(other)


def point(field):
    return ("quantities", 0, "points", 1, field)


def figures(path, **fields):
    """Sets the fields of the point at path, then works out again every
    figure that follows from them: a careful hand edit."""
    def change(r):
        q, p = path
        r["quantities"][q]["points"][p].update(fields)
        R.refigured(r)
    return change


def limited(option_index, kind="as left", **fields):
    """Sets a quantity's limit figures and works out its points again."""
    def change(r):
        r["kind"] = kind
        r["quantities"][option_index].update(fields)
        R.refigured(r)
    return change


def apex_option(option):
    """The record's first quantity replaced by an Apex's of option."""
    def change(r):
        r["quantities"][0] = R.record(apex=True, options=[option])["quantities"][0]
        R.refigured(r)
    return change


# (what, edit, words the tool's refusal must hold); the schema refuses each.
SCHEMA_REFUSES = [
    ("format", setter(("format",), "vantrel record"), "format"),
    ("format version 5", setter(("format_version",), 5),
     "format_version: 5 is not a format this vantrel-device reads: it reads records of format versions 1, 2, 3 and 4"),
    # Format 4's test value is no field of the formats before it.
    ("a test value in a record of format 2", setter(point("test_value"), 0.3),
     "quantities[0].points[1]: holds 'test_value', which a record has not"),
    # Format 3 holds each standard's instrument and each budget's reference readings.
    ("format version 3 without its fields", setter(("format_version",), 3), "standards.meter: 'instrument' is missing"),
    ("format version true", setter(("format_version",), True), "format_version"),
    ("unknown kind", setter(("kind",), "as was"), "kind"),
    ("empty asset", setter(("asset",), ""), "asset: empty"),
    ("asset of 201 characters", setter(("asset",), "x" * 201), "asset: longer than 200"),
    ("asset with a tab", setter(("asset",), "A\tB"), "asset: holds a control character"),
    ("asset with DEL", setter(("asset",), "A\x7fB"), "asset: holds a control character"),
    ("asset with a C1 control", setter(("asset",), "A\u009b2JB"), "asset: holds a control character"),
    # The bidirectional controls show a text in another order than it has,
    # the line separators break its line: the free-text rule refuses them.
    ("asset with a right-to-left override", setter(("asset",), "BENCH-\u202e7-A"), "asset: holds a control character"),
    ("technician in an isolate", setter(("technician",), "J. \u2067Doe\u2069"), "technician: holds a control character"),
    ("condition with a line separator", setter(("condition",), "as\u2028received"), "condition: holds a control character"),
    ("exclusion with a right-to-left mark", setter(("exclusions", 0), "a\u200f"), "exclusions[0]: holds a control character"),
    ("meter named with an Arabic letter mark", setter(("standards", "meter", "identification"), "DM\u061c-6"),
     "standards.meter.identification: holds a control character"),
    ("address with an embedding", setter(("connection",), {"type": "Ethernet", "address": "10.0.0.\u202a1"}),
     "connection.address: holds a control character"),
    ("humidity above 100 %", setter(("conditions", "relative_humidity"), 150.0),
     "conditions.relative_humidity: 150 is above 100"),
    # A pattern anchored with "$" would let a final line end through.
    ("asset ending in a line end", setter(("asset",), "BENCH-7\n"), "asset: holds a control character"),
    ("date ending in a line end", setter(("date",), "2026-03-02T10:00:00Z\n"), "date: not a UTC time"),
    ("asset a number", setter(("asset",), 7), "asset: not a text"),
    ("technician false", setter(("technician",), False), "technician"),
    ("date without Z", setter(("date",), "2026-03-02T10:00:00"), "date: not a UTC time"),
    ("date with a space", setter(("date",), "2026-03-02 10:00:00Z"), "date: not a UTC time"),
    ("tool version 1", setter(("tool_version",), "1"), "tool_version"),
    ("tool version a number", setter(("tool_version",), 0.92), "tool_version"),
    ("driver version a text", setter(("driver_version",), "2.6"), "driver_version: not a number"),
    ("driver version null", setter(("driver_version",), None), "driver_version: not a number"),
    ("connection serial", setter(("connection", "type"), "serial"), "connection.type"),
    ("connection extra field", setter(("connection", "port"), 1), "connection: holds 'port'"),
    ("address of 16 characters", setter(("connection",), {"type": "Ethernet", "address": "1" * 16}),
     "connection.address: longer than 15"),
    ("address empty", setter(("connection",), {"type": "Ethernet", "address": ""}), "connection.address: empty"),
    ("edition flag a boolean", setter(("edition_flag",), False), "edition_flag: not a number"),
    ("edition unknown", setter(("edition",), "Vantrel Pro"), "edition"),
    ("item without its maker", deleter(("item", "manufacturer")), "item: 'manufacturer' is missing"),
    ("serial empty", setter(("item", "serial"), ""), "item.serial: empty"),
    ("received as a time", setter(("received",), "2026-03-01T09:00:00Z"), "received: not a day"),
    ("condition a number", setter(("condition",), 1), "condition: not a text"),
    ("127 constants", lambda r: r["constants"].pop(), "constants: not a list of exactly 128"),
    ("a constant a text", setter(("constants", 5), "0"), "constants: slot 5 is not a number"),
    ("checksum upper case", lambda r: r.update(table_crc32=r["table_crc32"].upper() if r["table_crc32"].upper() != r["table_crc32"] else "ABCDEF12"),
     "table_crc32: not 8 lower-case hex digits"),
    ("checksum of 7 digits", setter(("table_crc32",), "1234567"), "table_crc32: not 8"),
    ("standards without meter", deleter(("standards", "meter")), "standards: 'meter' is missing"),
    ("meter without due", deleter(("standards", "meter", "due")), "standards.meter: 'due' is missing"),
    ("meter due as a time", setter(("standards", "meter", "due"), "2027-01-31T00:00:00Z"), "standards.meter.due: not a day"),
    ("meter's reading part below 0", setter(("standards", "meter", "accuracy", 0, "reading_fraction"), -1e-5),
     "standards.meter.accuracy[0].reading_fraction: -1.0000000000000001e-05 is below 0"),
    ("meter without accuracy", setter(("standards", "meter", "accuracy"), []),
     "standards.meter.accuracy: not a list of 1 to 8 accuracies"),
    ("accuracy of no kind", setter(("standards", "meter", "accuracy", 0, "kind"), "typical"),
     "standards.meter.accuracy[0].kind"),
    ("a record of format 1's accuracy", setter(("standards", "meter", "accuracy_fraction"), 1e-5),
     "standards.meter: holds 'accuracy_fraction'"),
    ("traceable a text", setter(("standards", "traceable"), "yes"), "standards.traceable: not true or false"),
    ("thermometer's reading missing", deleter(("conditions", "temperature")), "conditions: 'temperature' is missing"),
    ("humidity a text", setter(("conditions", "relative_humidity"), "45 %"), "conditions.relative_humidity: not a number"),
    ("decision rule unknown", setter(("decision_rule", "name"), "strict"), "decision_rule.name"),
    ("guard band 1", setter(("decision_rule", "guard_band"), "1"), "decision_rule.guard_band"),
    ("simple acceptance from a TUR of 3", setter(("decision_rule", "simple_tur_at_least"), 3),
     "decision_rule.simple_tur_at_least"),
    ("coverage probability 0.99", setter(("coverage_probability",), 0.99), "coverage_probability"),
    ("exclusion empty", setter(("exclusions", 0), ""), "exclusions[0]: empty"),
    ("exclusions a text", setter(("exclusions",), "none"), "exclusions: not a list"),
    ("no quantities", setter(("quantities",), []), "quantities: not a list of one quantity or more"),
    ("option 0", setter(("quantities", 0, "option"), 0), "quantities[0].option: 0 is not 1 to 10"),
    ("option 11", setter(("quantities", 0, "option"), 11), "quantities[0].option: 11 is not 1 to 10"),
    ("option 2.5", setter(("quantities", 0, "option"), 2.5), "quantities[0].option: 2.5 is not a whole number"),
    ("unit mV", setter(("quantities", 0, "unit"), "mV"), "quantities[0].unit"),
    ("limit fixed below 0", setter(("quantities", 0, "limit_fixed"), -0.001), "quantities[0].limit_fixed"),
    ("quantity without its tested span", deleter(("quantities", 0, "tested")), "quantities[0]: 'tested' is missing"),
    ("no points", setter(("quantities", 0, "points"), []), "quantities[0].points: not a list of one point or more"),
    ("point without tur", deleter(point("tur")), "quantities[0].points[1]: 'tur' is missing"),
    ("point with a note", setter(point("note"), "x"), "quantities[0].points[1]: holds 'note'"),
    ("uncertainty 0", setter(point("uncertainty"), 0), "quantities[0].points[1].uncertainty: 0 is not above 0"),
    ("limit below 0", setter(point("limit"), -0.001), "quantities[0].points[1].limit"),
    ("decidable a number", setter(point("decidable"), 1), "quantities[0].points[1].decidable: not true or false"),
    ("error a text", setter(point("error"), "0.1"), "quantities[0].points[1].error: not a number"),
    ("point without its budget", deleter(point("budget")), "quantities[0].points[1]: 'budget' is missing"),
    ("budget without its samples", deleter(point("budget") + ("samples",)),
     "quantities[0].points[1].budget: 'samples' is missing"),
    ("reference from a source unknown", setter(point("budget") + ("reference", "source"), "calibrator"),
     "quantities[0].points[1].budget.reference.source"),
    ("component of no distribution", setter(point("budget") + ("components", 0, "distribution"), "triangular"),
     "quantities[0].points[1].budget.components[0].distribution"),
    ("rule none", setter(point("rule"), "none"), "quantities[0].points[1].rule"),
    ("verdict ok", setter(("verdict",), "ok"), "verdict"),
    # What the option table and the accuracy table give a quantity, and the
    # windows its figures lie in (figure_bounds.h), as the schema states them.
    ("option 3 named DAC0", setter(("quantities", 0, "name"), "DAC0"),
     "quantities[0].name: 'DAC0' is not the name of option 3, '0V to +5V'"),
    ("option 3 in degrees C", setter(("quantities", 0, "unit"), "degrees C"),
     "quantities[0].unit: 'degrees C' is not the unit of 0V to +5V, 'V'"),
    ("option 2 on a standard Vantrel", apex_option(2),
     "quantities[0].option: 2 (-5V to +5V (Vantrel Apex)) is not on a Vantrel (edition flag 0)"),
    ("an as-found record whose option 3 limit is set to 10, its figures worked out again",
     limited(0, kind="as found", limit_fixed=10.0),
     "quantities[0].limit_fixed: 10 is not the accuracy table's fixed part of 0V to +5V on a Vantrel, 0.00025"),
    ("option 3's limit fraction doubled, its figures worked out again", limited(0, limit_fraction=2e-4),
     "quantities[0].limit_fraction: 0.00020000000000000001 is not the accuracy table's fraction"),
    ("a thermometer reading of 1e16", figures((1, 0), nominal=1e16, reference=1e16, device=1e16),
     "quantities[1].points[0].nominal: 10000000000000000 is outside -10 to 60 degrees C"),
    ("the bench at 1e16 degrees C", setter(("conditions", "temperature"), 1e16),
     "conditions.temperature: 10000000000000000 is outside -10 to 60 degrees C"),
    ("the ambient at -1e16 degrees C", setter(("conditions", "ambient_temperature"), -1e16),
     "conditions.ambient_temperature: -10000000000000000 is outside -10 to 60 degrees C"),
    ("the device's own sensor at 1e16 degrees C", setter(("conditions", "device_temperature_end"), 1e16),
     "conditions.device_temperature_end: 10000000000000000 is outside -273.15 to 1000 degrees C"),
    ("a test value of -1e20", setter(point("nominal"), -1e20),
     "quantities[0].points[1].nominal: -1e+20 is outside -50 to 50 V"),
    ("an error of 1e306 V", figures((0, 1), device=1e306),
     "quantities[0].points[1].device: 1e+306 is outside -50 to 50 V"),
    # Their difference overflows: Near() takes no sum that is not finite either.
    ("device 1e308, reference -1e308, error 0",
     lambda r: r["quantities"][0]["points"][1].update(device=1e308, reference=-1e308, error=0.0),
     "quantities[0].points[1].reference: -1e+308 is outside -50 to 50 V"),
    ("a TUR that overflows", setter(point("tur"), 1e308), "quantities[0].points[1]: tur 1e+308 is not limit / uncertainty"),
    ("a half code of 1e300 V", setter(("quantities", 0, "points", 1, "half_code"), 1e300),
     "quantities[0].points[1].half_code: 1.0000000000000001e+300 is outside -50 to 50 V"),
    ("a meter 200 % off", setter(("standards", "meter", "accuracy", 0, "reading_fraction"), 2.0),
     "standards.meter.accuracy[0].reading_fraction: 2 is above 1 (100 %)"),
    # What a page prints of a standard, in mV too, stays finite.
    ("a meter range of 1.7e308 V", setter(("standards", "meter", "accuracy", 0, "range"), 1.7e308),
     "standards.meter.accuracy[0].range: 1.6999999999999999e+308 is above 1e+06"),
    ("a thermometer's fixed part of 1e300 degrees", setter(("standards", "thermometer", "accuracy", 0, "fixed"), 1e300),
     "standards.thermometer.accuracy[0].fixed: 1.0000000000000001e+300 is above 1e+06"),
    ("record extra field", setter(("comment",), "edited"), "holds 'comment'"),
    ("record a list", lambda r: r.clear(), "'format' is missing"),
]

# Valid against the schema; the reader takes them too.
BOTH_ACCEPT = [
    ("as written", lambda r: None),
    ("technician null", setter(("technician",), None)),
    ("asset of 200 characters of two bytes", setter(("asset",), "\u00e9" * 200)),
    ("asset with markup", setter(("asset",), "<b>&\"'</b>")),
    ("asset in a right-to-left script, with a joiner", setter(("asset",), "\u0627\u0644\u200d7\u202f8")),
    ("option written 3.0", setter(("quantities", 0, "option"), 3.0)),
    ("format version 2.0", setter(("format_version",), 2.0)),
    ("no exclusions", setter(("exclusions",), [])),
    ("over Ethernet", setter(("connection",), {"type": "Ethernet", "address": "192.168.1.50"})),
    ("a serial number, a day received and a condition",
     lambda r: r.update(item=dict(r["item"], serial="VN-20417"), received="2026-03-01",
                        condition="as received: no damage")),
    ("ambient conditions stated",
     lambda r: r["conditions"].update(ambient_temperature=23.1, relative_humidity=41.0)),
    ("a bench at its coldest and hottest, a dead sensor",
     lambda r: r["conditions"].update(temperature=-10.0, ambient_temperature=60.0, device_temperature_start=-273.15)),
    ("an Apex's own ranges, on edition flag 1", lambda r: replaced(r, R.record(apex=True, options=[2, 4, 10]))),
]

def rebudgeted_none(r):
    """Point 1 of option 3 referred to no reference, as a zero reference
    is: its budget, U and k worked out again for that, every figure that
    follows from them too; only the source does not fit the point."""
    p = r["quantities"][0]["points"][1]
    b = p["budget"]
    value, u, k = R.budget("none", p["reference"], spread=b["spread"], samples=b["samples"], count=b["count"],
                           typed=b["typed"])
    p.update(budget=value, uncertainty=u, coverage_factor=k)
    R.refigured(r)


def widened(r):
    """Point 1's U half as wide again, its TUR, rule and verdicts worked out
    again for it: a U its budget does not give."""
    p = r["quantities"][0]["points"][1]
    p["uncertainty"] = R.round_up_two_digits(p["uncertainty"] * 1.5)
    R.refigured(r)


# Valid against the schema, refused by the reader: what no record of
# verify holds and a hand edit leaves behind.
TOOL_REFUSES = [
    ("a U wider than its budget gives, TUR, rule and verdicts worked out again", widened,
     # 3.5e-05 half as wide again, 5.25e-05, up to two digits: 5.3e-05.
     "quantities[0].points[1]: uncertainty 5.3000000000000001e-05 is not the U its budget gives, 3.4999999999999997e-05"),
    ("a voltage point referred to no reference, its budget and U worked out again", rebudgeted_none,
     "quantities[0].points[1].budget.reference.source: 'none', but 0V to +5V at 1 V takes its reference "
     "from the meter, and none only at its zero reference (0 V)"),
    ("a constant changed", setter(("constants", 0), 3.9e-05), "table_crc32: "),
    ("an error changed", lambda r: r["quantities"][0]["points"][1].update(error=0.0001),
     "quantities[0].points[1]: error"),
    ("a verdict changed", setter(point("verdict"), "fail"), "quantities[0].points[1]: the verdict 'fail'"),
    ("a quantity's verdict changed", setter(("quantities", 0, "verdict"), "fail"), "quantities[0]: verdict 'fail'"),
    ("the record's verdict changed", setter(("verdict",), "fail"), "verdict 'fail' is not its worst quantity's"),
    ("edition not the flag's", setter(("edition",), "Vantrel Apex"), "edition 'Vantrel Apex'"),
    ("model not the edition's", setter(("item", "model"), "Vantrel Apex"), "item.model 'Vantrel Apex'"),
    ("overdue flag edited", setter(("standards", "meter", "overdue"), True), "standards.meter: says overdue is true"),
    ("traceable with a default", setter(("standards", "meter", "named"), False), "standards.meter"),
    ("no day of the calendar", setter(("date",), "2026-02-30T10:00:00Z"), "date: 2026-02-30T10:00:00Z is no time"),
    ("due no day of the calendar", setter(("standards", "meter", "due"), "2027-13-01"), "standards.meter.due"),
    ("finished before it started", setter(("finished",), "2026-03-02T09:00:00Z"), "finished"),
    ("option twice", lambda r: r["quantities"].append(r["quantities"][0]), "option 3 is there twice"),
    ("USB with an address", setter(("connection", "address"), "10.0.0.1"), "USB has no address"),
    # U must follow from the budget: an edit of U, of one of its inputs or
    # of a standard's accuracy is caught.
    ("U made smaller", setter(point("uncertainty"), 2.0e-05), "quantities[0].points[1]"),
    ("fewer samples", setter(point("budget") + ("samples",), 4), "quantities[0].points[1]"),
    ("a component halved", lambda r: r["quantities"][0]["points"][1]["budget"]["components"][1].update(
        standard_uncertainty=r["quantities"][0]["points"][1]["budget"]["components"][1]["standard_uncertainty"] / 2),
     "quantities[0].points[1].budget"),
    ("the meter's accuracy edited", setter(("standards", "meter", "accuracy", 0, "reading_fraction"), 1e-6),
     "quantities[0].points[1].budget: reference: the meter's terms are not what its accuracy gives at 1.00001"),
    ("a point simply accepted under the guarded rule", setter(point("rule"), "simple"),
     "quantities[0].points[1]: rule 'simple' at a tur of"),
    # U near 0.4 of the limit: a TUR of about 2.5, where simple acceptance
    # gives way to the guarded rule.
    ("simple acceptance at a TUR below 4", lambda r: replaced(r, R.edited(
        R.record(options=[3, 10], rule="simple", u_fraction=0.4), setter(point("rule"), "simple"))),
     "quantities[0].points[1]: rule 'simple' at a tur of 2."),
    # What follows from other figures, which the schema cannot state.
    ("a TUR that does not follow", setter(point("tur"), 12.2), "quantities[0].points[1]: tur 12.199999999999999 is not limit / uncertainty"),
    ("a limit that overflows its TUR", setter(point("limit"), 1.7e308),
     "quantities[0].points[1]: limit 1.6999999999999999e+308 is not the quantity's limit"),
    ("U of 5e-324", setter(point("uncertainty"), 5e-324),
     "quantities[0].points[1]: uncertainty 4.9406564584124654e-324 is not the U its budget gives"),
    ("a tested span not its points'", setter(("quantities", 0, "tested", "low"), -1e20),
     "quantities[0].tested: -1e+20 to 4.5 is not the span of the values its points were taken at, 0 to 4.5"),
    # An Apex of another flag than 1 reads its own ranges at resolution 17,
    # and holds the limits of the same ranges there.
    ("an Apex of flag 2 with the limits of resolution 18",
     lambda r: replaced(r, R.edited(R.record(apex=True, options=[2, 10]), setter(("edition_flag",), 2.0))),
     "quantities[0].limit_fraction: 5.0000000000000002e-05 is not the accuracy table's fraction of -5V to +5V "
     "(Vantrel Apex) on a Vantrel Apex, 0.0001"),
]

# Records of format 4, each point's test value beside the value set or
# read: (what, edit, words of the refusal, whether the schema refuses it too).
FORMAT_FOUR_REFUSES = [
    ("a test value none of the range's", setter(point("test_value"), 0.31),
     "quantities[0].points[1].test_value: 0.31 is none of the test values of 0V to +5V, 0, 0.3, 0.45, 0.6, 1.2, 2.4, "
     "3.6, 4.5 V", True),
    ("the sensor's one point with a test value", setter(("quantities", 2, "points", 0, "test_value"), 24.5),
     "quantities[2].points[0].test_value: 24.5, but the sensor's one point has none", True),
    ("a range's point without one", setter(point("test_value"), None),
     "quantities[0].points[1].test_value: null, but a point of 0V to +5V tests one of 0, 0.3", True),
    ("a point without its test value", lambda r: r["quantities"][0]["points"][1].pop("test_value"),
     "quantities[0].points[1]: 'test_value' is missing", True),
    ("DAC0 at a test value not its voltage's", setter(("quantities", 1, "points", 2, "test_value"), 1.2),
     "quantities[1].points[2].test_value: 1.2 is not the test value nominal 0.6 was taken for", False),
    ("a test value tested twice",
     lambda r: r["quantities"][0]["points"][2].update(test_value=0.3, nominal=0.30009),
     "quantities[0].points[2].test_value: 0.3 is point 1's test value too: each is tested once", False),
]

# Records of format 1, without a budget: the same checks hold where the
# budget cannot catch a figure (U alone, the device's own temperatures).
FORMAT_ONE_REFUSES = [
    ("option 3 named DAC0", setter(("quantities", 0, "name"), "DAC0"), "quantities[0].name: 'DAC0'"),
    ("option 10 in V", setter(("quantities", 1, "unit"), "V"), "quantities[1].unit: 'V' is not the unit of Temperature"),
    ("option 2 on a standard Vantrel", lambda r: r["quantities"].__setitem__(
        0, R.record(apex=True, options=[2], version=1)["quantities"][0]),
     "quantities[0].option: 2 (-5V to +5V (Vantrel Apex)) is not on a Vantrel"),
    ("option 3's limit set to 10, its figures worked out again", limited(0, limit_fixed=10.0),
     "quantities[0].limit_fixed: 10 is not the accuracy table's"),
    ("U of 5e-324", setter(point("uncertainty"), 5e-324),
     "quantities[0].points[1].uncertainty: 4.9406564584124654e-324 is below a millionth of its limit"),
    ("U of 5e-324, the TUR worked out again to 1e300",
     lambda r: r["quantities"][0]["points"][1].update(uncertainty=r["quantities"][0]["points"][1]["limit"] / 1e300,
                                                         tur=1e300),
     "quantities[0].points[1].uncertainty: "),
    ("an error of 1e306 V", figures((0, 1), device=1e306), "quantities[0].points[1].device: 1e+306 is outside"),
    # As the abuse run made it: the limit at the device's 1e308 V, U a
    # twelfth of it, TUR 12.2, "pass"; only the error, 0, does not follow.
    ("device 1e308, reference -1e308, error 0, TUR 12.2",
     lambda r: r["quantities"][0]["points"][1].update(device=1e308, reference=-1e308, error=0.0, limit=1e304 + 2.5e-4,
                                                         uncertainty=(1e304 + 2.5e-4) / 12.2, tur=12.2,
                                                         decidable=True, verdict="pass"),
     "quantities[0].points[1].reference: -1e+308 is outside"),
    ("the device's own sensor at 1e16 degrees C", setter(("temperature_start",), 1e16),
     "temperature_start: 10000000000000000 is outside -273.15 to 1000 degrees C"),
    ("a meter 200 % off", setter(("standards", "meter", "accuracy_fraction"), 2.0),
     "standards.meter.accuracy_fraction: 2 is above 1"),
    ("a meter's fixed part of 1e300 V", setter(("standards", "meter", "accuracy_fixed"), 1e300),
     "standards.meter.accuracy_fixed: 1.0000000000000001e+300 is above 1e+06"),
]

# Records of format 1, as verify wrote them before the budget was kept:
# read against their own schema, and taken by the reader.
FORMAT_ONE = [
    ("as written", lambda r: None),
    ("untraceable", lambda r: r.update(standards={"traceable": False, "allow_overdue": False, "meter": None,
                                                  "thermometer": None})),
    ("coverage factor 2.0", setter(("coverage_factor",), 2.0)),
]
# Refused by format 1's schema and the reader alike.
FORMAT_ONE_TEXTS_REFUSED = [
    ("asset with a right-to-left override", setter(("asset",), "BENCH-\u202e7-A"), "asset: holds a control character"),
    ("technician with a C1 control", setter(("technician",), "J.\u0085Doe"), "technician: holds a control character"),
]


# The abuse run's records that once hung certificate and history (the
# plot's ticks never advanced over their span) or printed "+inf mV": each
# verb that reads them ends at once, refusing them by the field, and
# writes no page.
EVERY_VERB = [
    ("a thermometer reading of 1e16", 2, figures((1, 0), nominal=1e16, reference=1e16, device=1e16 + 0.1),
     "quantities[1].points[0].nominal"),
    ("a test value of -1e20", 2, setter(point("nominal"), -1e20), "quantities[0].points[1].nominal"),
    ("an error of 1e306 V", 2, figures((0, 1), device=1e306), "quantities[0].points[1].device"),
    ("an error of 1e306 V, format 1", 1, figures((0, 1), device=1e306), "quantities[0].points[1].device"),
]


# Budgets of three rectangles and more (the default meter's two parts and a
# typed digit of 0.1 mV): verify now gives each U and k from their whole
# convolution, and gave them before from the two widest rectangles with the
# rest folded into the normal. Records written then must still be read; U
# and k must follow from the one computation or the other, together. At
# 1.2 V (point 4) the two differ by a rounding step of U, and k by 0.46 %.
FORMER = dict(options=[3], traceable=False, typed=1e-4, u_fraction=0.05, verify_points=True)
FORMER_POINT = 4


def with_point_u(value, uncertainty):
    """value with FORMER_POINT's U set to uncertainty, its TUR and verdicts
    worked out again."""
    def change(r):
        r["quantities"][0]["points"][FORMER_POINT]["uncertainty"] = uncertainty
        R.refigured(r)
    return R.edited(value, change)


def former_u_cases():
    """(what, record, words of the refusal or None when taken)."""
    exact = R.record(**FORMER)
    former = R.record(former=True, **FORMER)
    ours, theirs = (r["quantities"][0]["points"][FORMER_POINT] for r in (exact, former))
    assert ours["uncertainty"] > theirs["uncertainty"], "the case no longer shows a step of U"
    assert abs(ours["coverage_factor"] / theirs["coverage_factor"] - 1) > 1e-3, "nor a k apart"
    return [
        ("U and k of the whole convolution", exact, None),
        ("U and k as verify gave them before", former, None),
        ("the former U with the whole convolution's k", with_point_u(exact, theirs["uncertainty"]),
         f"quantities[0].points[{FORMER_POINT}]: uncertainty 9.2e-05 is not the U its budget gives, 9.29"),
        ("the whole convolution's U with the former k", with_point_u(former, ours["uncertainty"]),
         f"quantities[0].points[{FORMER_POINT}]: coverage_factor"),
        ("a U a rounding step below the former's", with_point_u(former, 9.1e-05),
         f"quantities[0].points[{FORMER_POINT}]: uncertainty"),
    ]


def run_verbs(device, folder, name, value):
    """(verb, exit status, standard error, whether a page was written) of
    each verb that reads the record, each given 30 seconds."""
    path = os.path.join(folder, name + ".json")
    with open(path, "wb") as f:
        f.write(R.text(value).encode("utf-8"))
    results = []
    pages = [os.path.join(folder, f"{name}-{n}.html") for n in range(3)]
    for verb, page in zip((["history", path], ["history", "--html", pages[1], path],
                           ["certificate", "--as-left", path, "--out", pages[2]]), pages):
        try:
            done = subprocess.run([device] + verb, capture_output=True, timeout=30)
            results.append((verb[0] + (" --html" if "--html" in verb else ""), done.returncode,
                            done.stderr.decode("utf-8", "replace"), os.path.exists(page)))
        except subprocess.TimeoutExpired:
            results.append((verb[0], None, "did not end in 30 seconds", os.path.exists(page)))
    return results


def run_tool(device, folder, name, value, raw=None):
    path = os.path.join(folder, name + ".json")
    with open(path, "wb") as f:
        f.write(raw if raw is not None else R.text(value).encode("utf-8"))
    done = subprocess.run([device, "history", path], capture_output=True, timeout=30)
    return done.returncode, done.stderr.decode("utf-8", "replace")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--device", required=True)
    args = parser.parse_args()
    base = R.record(options=[3, 10])
    assert not R.schema_errors(base), R.schema_errors(base)
    failures = []
    with tempfile.TemporaryDirectory(prefix="vantrel-record-schema-") as folder:
        for index, (what, edit, words) in enumerate(SCHEMA_REFUSES):
            value = R.edited(base, edit)
            if not R.schema_errors(value):
                failures.append(f"{what}: the schema takes it; the table says it refuses it")
            status, errors = run_tool(args.device, folder, f"refused{index}", value)
            if status != device_exit.NOTHING_DONE or words not in errors or errors.count("\n") != 1 or not errors.startswith("vantrel-device: "):
                failures.append(f"{what}: the tool gave exit {status}, {errors!r}; wanted one line with {words!r}")
        for index, (what, edit) in enumerate(BOTH_ACCEPT):
            value = R.edited(base, edit)
            if R.schema_errors(value):
                failures.append(f"{what}: the schema refuses it: {R.schema_errors(value)}")
            status, errors = run_tool(args.device, folder, f"accepted{index}", value)
            if status != 0 or errors:
                failures.append(f"{what}: the tool refused it: exit {status}, {errors!r}")
        for index, (what, edit, words) in enumerate(TOOL_REFUSES):
            value = R.edited(base, edit)
            if R.schema_errors(value):
                failures.append(f"{what}: the schema refuses it too: move it to the first table")
            status, errors = run_tool(args.device, folder, f"beyond{index}", value)
            if status != device_exit.NOTHING_DONE or words not in errors:
                failures.append(f"{what}: the tool gave exit {status}, {errors!r}; wanted {words!r}")
        base_four = R.record(options=[3, 8, 10], version=4)
        assert not R.schema_errors(base_four), R.schema_errors(base_four)
        for index, (what, edit, words, schema_too) in enumerate(FORMAT_FOUR_REFUSES):
            value = R.edited(base_four, edit)
            if bool(R.schema_errors(value)) != schema_too:
                failures.append(f"format 4, {what}: the schema {'takes' if schema_too else 'refuses'} it: "
                                f"{R.schema_errors(value)}")
            status, errors = run_tool(args.device, folder, f"four{index}", value)
            if status != device_exit.NOTHING_DONE or words not in errors or errors.count("\n") != 1:
                failures.append(f"format 4, {what}: the tool gave exit {status}, {errors!r}; wanted {words!r}")
        base_one = R.record(options=[3, 10], version=1)
        for index, (what, edit) in enumerate(FORMAT_ONE):
            value = R.edited(base_one, edit)
            if R.schema_errors(value):
                failures.append(f"format 1, {what}: its schema refuses it: {R.schema_errors(value)}")
            status, errors = run_tool(args.device, folder, f"one{index}", value)
            if status != 0 or errors:
                failures.append(f"format 1, {what}: the tool refused it: exit {status}, {errors!r}")
        for index, (what, edit, words) in enumerate(FORMAT_ONE_REFUSES):
            value = R.edited(base_one, edit)
            status, errors = run_tool(args.device, folder, f"one-refused{index}", value)
            if status != device_exit.NOTHING_DONE or words not in errors or errors.count("\n") != 1:
                failures.append(f"format 1, {what}: the tool gave exit {status}, {errors!r}; wanted {words!r}")
        for index, (what, version, edit, words) in enumerate(EVERY_VERB):
            value = R.edited(base if version == 2 else base_one, edit)
            for verb, status, errors, written in run_verbs(args.device, folder, f"verbs{index}", value):
                if status != device_exit.NOTHING_DONE or words not in errors or written:
                    failures.append(f"{what}: {verb} gave exit {status}, {errors!r}, a page written: {written}; "
                                    f"wanted {words!r}")
        for index, (what, edit, words) in enumerate(FORMAT_ONE_TEXTS_REFUSED):
            value = R.edited(base_one, edit)
            if not R.schema_errors(value):
                failures.append(f"format 1, {what}: its schema takes it")
            status, errors = run_tool(args.device, folder, f"one-text{index}", value)
            if status != device_exit.NOTHING_DONE or words not in errors:
                failures.append(f"format 1, {what}: the tool gave exit {status}, {errors!r}; wanted {words!r}")
        cases = former_u_cases()
        for index, (what, value, words) in enumerate(cases):
            if R.schema_errors(value):
                failures.append(f"{what}: the schema refuses it: {R.schema_errors(value)}")
            status, errors = run_tool(args.device, folder, f"former{index}", value)
            if words is None and (status != 0 or errors):
                failures.append(f"{what}: the tool refused it: exit {status}, {errors!r}")
            if words is not None and (status == 0 or words not in errors):
                failures.append(f"{what}: the tool gave exit {status}, {errors!r}; wanted {words!r}")
        text = R.text(base).encode("utf-8")
        for what, raw, words in [("cut short", text[: len(text) // 2], "not JSON"),
                                 ("not UTF-8", text.replace(b"BENCH-7", b"BENCH-\xff", 1), "not JSON"),
                                 ("empty", b"", "not JSON"),
                                 ("too large", b" " * (1048576 + 1), "larger than a record can be"),
                                 # JSON readers settle a key given twice apart: the first or the last wins.
                                 ("a key given twice", text.replace(b'"kind": "as left"', b'"kind": "as left", "kind": "as found"', 1),
                                  "refused: holds 'kind' twice"),
                                 ("a point's error given twice", text.replace(b'"error": ', b'"error": 0.0, "error": ', 1),
                                  "refused: quantities[0].points[0]: holds 'error' twice"),
                                 # What the reader quotes from a record is shown escaped, never raw.
                                 ("an unknown key holding ESC", text.replace(b'"asset": ', b'"as\\u001bset": "A", "asset": ', 1),
                                  "holds 'as\\x1bset', which a record has not"),
                                 ("a kind holding ESC", text.replace(b'"kind": "as left"', b'"kind": "as\\u001bleft"', 1),
                                  "'as\\x1bleft' is none of the values"),
                                 ("a key twice, escaped", text.replace(b'"asset": ', b'"asset": "A", "\\u0061sset": ', 1),
                                  "refused: holds 'asset' twice")]:
            status, errors = run_tool(args.device, folder, "raw", None, raw)
            if status != device_exit.NOTHING_DONE or words not in errors:
                failures.append(f"{what}: the tool gave exit {status}, {errors!r}; wanted {words!r}")
    checked = len(FORMAT_FOUR_REFUSES) + len(SCHEMA_REFUSES) + len(BOTH_ACCEPT) + len(TOOL_REFUSES) + len(FORMAT_ONE_REFUSES) + len(FORMAT_ONE_TEXTS_REFUSED) + len(FORMAT_ONE) + len(EVERY_VERB) + len(cases) + 9
    return harness.report(failures, f"{checked} records, {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())
