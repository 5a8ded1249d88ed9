"""Each schema of the record, and the tests' record maker, held against the
record's one description (vantrel-device/record/record_description.h, as
tests/record/record_description_dump.cpp prints it).

For every format the tool reads, its schema (record-1.schema.json,
record-2.schema.json, record.schema.json for the newest) must hold exactly
the description's objects: the same properties, all required and no
other; each field's type, whether it may be null, its names, its bounds
and ceiling, its list's sizes; and in each quantity's row the windows of
its figures and its test values, option by option. A property missing from either side fails,
as does one whose type or bounds differ. The records that
tests/support/records.py makes hold the description's keys in its order.

    python3 -m tests.record.record_description_test --dump build/tests/record_description_dump
"""
import argparse
import json
import pathlib
import subprocess
import sys

from tests.support import records as R

SCHEMAS = {1: R.SCHEMA_ONE, 2: R.SCHEMA_TWO, 3: R.SCHEMA_THREE}


def schema_of(format_version, newest):
    return SCHEMAS.get(format_version, R.SCHEMA if format_version == newest else
                       R.SCHEMA.with_name(f"record-{format_version}.schema.json"))


class Walk:
    """One schema against the description, its differences gathered."""

    def __init__(self, description, schema, format_version):
        self.description = description
        self.schema = schema
        self.format = format_version
        self.problems = []

    def resolve(self, node):
        while isinstance(node, dict) and "$ref" in node:
            name = node["$ref"].split("/")[-1]
            node = self.schema["$defs"][name]
        return node

    def split_null(self, node):
        """(may be null, the schema of its value otherwise)."""
        node = self.resolve(node)
        if "oneOf" in node:
            kinds = [self.resolve(n) for n in node["oneOf"]]
            others = [k for k in kinds if k != {"type": "null"}]
            if len(others) == 1 and len(others) < len(kinds):
                return True, others[0]
        return False, node

    def fields(self, name):
        return [f for f in self.description["objects"][name] if self.format in f["formats"]]

    def problem(self, where, what):
        self.problems.append(f"format {self.format}: {where}: {what}")

    def check_object(self, where, name, node):
        node = self.resolve(node)
        fields = self.fields(name)
        keys = [f["key"] for f in fields]
        properties = node.get("properties", {})
        for key in keys:
            if key not in properties:
                self.problem(where, f"'{key}' is in the description, not in the schema")
        for key in properties:
            if key not in keys:
                self.problem(where, f"'{key}' is in the schema, not in the description")
        if node.get("type") != "object" or node.get("additionalProperties") is not False:
            self.problem(where, "not an object closed to other properties")
        if sorted(node.get("required", [])) != sorted(keys):
            self.problem(where, f"requires {node.get('required')}, the description {keys}")
        for field in fields:
            if field["key"] in properties:
                self.check_field(f"{where}.{field['key']}", field, properties[field["key"]])

    def check_number(self, where, field, node, kind):
        if node.get("type") != kind:
            self.problem(where, f"a {field['type']} in the description, {node} in the schema")
            return
        low = {"at least 0": ("minimum", 0), "fraction": ("minimum", 0), "above 0": ("exclusiveMinimum", 0)}
        wanted = {}
        if field["bound"] in low:
            key, value = low[field["bound"]]
            wanted[key] = value
        if field["bound"] == "fraction":
            wanted["maximum"] = 1
        if field["ceiling"] is not None:
            wanted["maximum"] = field["ceiling"]
        if kind == "integer":
            wanted.update(minimum=field["low"], maximum=field["high"])
        # A window not the quantity's lies in the field itself.
        if field["window"] in ("bench", "sensor"):
            low_high = self.description["windows"]["10"][field["window"]]
            wanted.update(minimum=low_high[0], maximum=low_high[1])
        stated = {k: node[k] for k in ("minimum", "exclusiveMinimum", "maximum") if k in node}
        if stated != wanted:
            self.problem(where, f"bounds {stated} in the schema, {wanted} in the description")

    def check_field(self, where, field, node):
        nullable, node = self.split_null(node)
        if nullable != field["nullable"]:
            self.problem(where, f"may be null: {nullable} in the schema, {field['nullable']} in the description")
        kind = field["type"]
        if kind in ("constant", "format") or (kind == "integer" and field["low"] == field["high"]):
            wanted = (field["constant"] if kind == "constant" else self.format if kind == "format" else field["low"])
            if node.get("const") != wanted or type(node.get("const")) is bool:
                self.problem(where, f"const {node.get('const')!r} in the schema, {wanted!r} in the description")
        elif kind == "choice":
            if node.get("enum") != field["names"]:
                self.problem(where, f"enum {node.get('enum')} in the schema, {field['names']} in the description")
        elif kind in ("number", "integer"):
            self.check_number(where, field, node, kind)
        elif kind == "boolean":
            if node.get("type") != "boolean":
                self.problem(where, f"not a boolean in the schema: {node}")
        elif kind == "object":
            self.check_object(where, field["object"], node)
        elif kind == "list":
            self.check_list(where, field, node)
        else:
            self.check_text(where, kind, node)

    def check_text(self, where, kind, node):
        # What each kind of text is in the schema: its length, its pattern.
        lengths = {"text": (1, 200), "identity": (1, 63), "address": (1, 15), "utc": (20, 20), "day": (10, 10),
                   "checksum": (8, 8), "version": (None, None)}
        patterns = {"utc": r"^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$",
                    "day": r"^[0-9]{4}-[0-9]{2}-[0-9]{2}$", "checksum": "^[0-9a-f]{8}$",
                    "version": r"^[0-9]+\.[0-9]+$"}
        fewest, most = lengths[kind]
        if node.get("type") != "string" or node.get("minLength") != fewest or node.get("maxLength") != most \
                or node.get("pattern") != patterns.get(kind):
            self.problem(where, f"not a {kind} in the schema: {node}")

    def check_list(self, where, field, node):
        if node.get("type") != "array":
            self.problem(where, f"not a list in the schema: {node}")
            return
        for key, wanted in (("minItems", field["low"]), ("maxItems", field["high"])):
            # A list of no least size states none.
            if node.get(key, 0 if key == "minItems" else None) != wanted:
                self.problem(where, f"{key} {node.get(key)} in the schema, {wanted} in the description")
        items = node.get("items", {})
        item = dict(field, type=field["items"], nullable=False, key="[]")
        self.check_field(f"{where}[]", item, items)

    def check_rows(self):
        """Each quantity's row: its figures' windows, option by option."""
        quantity = self.resolve(self.schema["$defs"]["quantity"])
        windowed = [f for f in self.fields("point") if f["window"] not in ("none", "bench", "sensor")]
        rows = quantity.get("oneOf", [])
        options = sorted(int(o) for o in self.description["windows"])
        seen = [row["properties"]["option"]["const"] for row in rows]
        if sorted(seen) != options:
            self.problem("quantity rows", f"for options {seen}, the description's are {options}")
        for row in rows:
            option = row["properties"]["option"]["const"]
            where = f"quantity row {option}"
            figures = row["properties"].get("points", {}).get("items", {}).get("properties", {})
            if sorted(figures) != sorted(f["key"] for f in windowed):
                self.problem(where, f"windows for {sorted(figures)}, the description's {[f['key'] for f in windowed]}")
            for field in windowed:
                window = self.description["windows"][str(option)][field["window"]]
                stated = figures.get(field["key"], {})
                if field["window"] == "test values":
                    # One of the option's test values; none, null, for the sensor's one point.
                    wanted = {"enum": window} if window else {"type": "null"}
                    if stated != wanted:
                        self.problem(f"{where}.{field['key']}", f"{stated} in the schema, {wanted} in the description")
                    continue
                wanted = {"maximum": window[1]}
                # A floor the field's bound states already, or none (a width), is not stated again.
                if field["window"] != "reading span" and field["bound"] == "any":
                    wanted["minimum"] = window[0]
                if stated != wanted:
                    self.problem(f"{where}.{field['key']}", f"{stated} in the schema, {wanted} in the description")

    def run(self):
        if self.schema.get("properties", {}).get("format_version", {}).get("const") != self.format:
            self.problem("format_version", "the schema is not this format's")
        self.check_object("record", self.description["top"], self.schema)
        self.check_rows()
        return self.problems


def key_order(description, value, name, format_version, where, problems):
    """The record maker's keys in the description's order, through every object."""
    fields = [f for f in description["objects"][name] if format_version in f["formats"]]
    keys = [f["key"] for f in fields]
    if list(value) != keys:
        problems.append(f"records.py, format {format_version}: {where}: keys {list(value)}, the description's {keys}")
        return
    for field in fields:
        item = value[field["key"]]
        inner = field["object"]
        if inner is None or item is None:
            continue
        for index, one in enumerate(item if field["type"] == "list" else [item]):
            key_order(description, one, inner, format_version, f"{where}.{field['key']}"
                      + (f"[{index}]" if field["type"] == "list" else ""), problems)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    args = parser.parse_args()
    description = json.loads(subprocess.run([args.dump], capture_output=True, check=True, timeout=30).stdout)
    problems = []
    newest = description["newest"]
    for format_version in range(description["oldest"], newest + 1):
        path = schema_of(format_version, newest)
        schema = json.loads(pathlib.Path(path).read_text(encoding="utf-8"))
        problems += Walk(description, schema, format_version).run()
    made = {1: R.record(version=1), 2: R.record(version=2)}
    for format_version, value in made.items():
        key_order(description, value, description["top"], format_version, "record", problems)
    for problem in problems:
        print("FAIL", problem)
    print(f"{newest - description['oldest'] + 1} schemas and {len(made)} made records held against the "
          f"description, {len(problems)} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
