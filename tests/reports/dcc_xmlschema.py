"""Validates DCC files against PTB's schema with python3-xmlschema, the
second validator beside xmllint. Debian installs xmlschema for its own
/usr/bin/python3, which need not be the python3 that runs the tests, so
tests/reports/dcc_test.py runs this module with whichever interpreter can
import it:

    /usr/bin/python3 -m tests.reports.dcc_xmlschema SCHEMAS FILE...

SCHEMAS is the folder of dcc-3.1.2.xsd and its catalog.xml. The D-SI
schema that the DCC schema imports by its web address is taken from the
folder as the catalog maps it, and nothing is fetched (allow="local").
Prints each file's errors; exits 1 when any file has one.
"""
import os
import sys
import xml.etree.ElementTree as ET

import xmlschema

CATALOG = "{urn:oasis:names:tc:entity:xmlns:xml:catalog}"


def local_schemas(folder):
    """(namespace, local file) of every schema the catalog maps a web address to."""
    catalog = ET.parse(os.path.join(folder, "catalog.xml")).getroot()
    found = []
    for entry in catalog.iter(CATALOG + "uri"):
        path = os.path.join(folder, entry.get("uri"))
        found.append((ET.parse(path).getroot().get("targetNamespace"), path))
    return found


def main():
    folder, files = sys.argv[1], sys.argv[2:]
    schema = xmlschema.XMLSchema(os.path.join(folder, "dcc-3.1.2.xsd"), locations=local_schemas(folder),
                                 allow="local")
    failed = 0
    for path in files:
        errors = list(schema.iter_errors(path))
        for error in errors[:5]:
            print(f"{path}: {error.reason} at {error.path}")
        failed += 1 if errors else 0
    print(f"xmlschema: {len(files) - failed} of {len(files)} valid")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
