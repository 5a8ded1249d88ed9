#!/usr/bin/env python3
"""--force never loses what it replaces. An as-found record replaced by an
as-left one (verify --as-left --record found.json --force) is kept beside
it, byte for byte, and named; the certificate takes the copy as the as-found
record, history takes it beside the new one, and a glob such as *.json
takes each record once, never the copy. certificate's --out and --json and
history's --html keep what they replace too, under the next free name when
the first is taken; a file that cannot be kept is not replaced.

    python3 -m tests.reports.kept_copies_test --sim build/vantrel-sim --device build/vantrel-device
"""
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from tests.support import device_exit, harness
from tests.verbs import device_runs_test
from tests.verification.verify_record_test import READINGS, typed

FOUND_AT, LEFT_AT, ISSUED_AT = "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "2026-03-02T11:00:00Z"
# A copy's name: the file's, ".replaced-" and the UTC time without its
# separators, then -2, -3, ... when that is taken.
KEPT_AT_ISSUE = "replaced-20260302T110000Z"
LAB = "name: Bench Lab\naddress: 1 Street\nlocation: Bench 2\nauthorised: A. Quality, head of the laboratory\n"


class KeptCopies(unittest.TestCase):
    programs = None

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kept-copies-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.write("lab.txt", LAB)

    def device(self, now, *args, typed_in=b""):
        settings = {"VANTREL_SIM_PROFILE": "ideal", "VANTREL_SIM_STATE": os.path.join(self.folder, "state"),
                    "VANTREL_DEVICE_NOW": now}
        done = subprocess.run([self.programs.program("vantrel-device"), *args], input=typed_in,
                              capture_output=True, env=harness.environment(settings), cwd=self.folder, timeout=120)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def verify(self, now, kind, *more):
        return self.device(now, "verify", kind, "--record", "found.json", "--asset", "A-1", *more,
                           typed_in=typed(READINGS))

    def read(self, name):
        return harness.read_bytes(os.path.join(self.folder, name))

    def write(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())

    def test_an_as_found_record_replaced_by_mistake_is_kept_and_read(self):
        status, _, errors = self.verify(FOUND_AT, "--as-found")
        self.assertEqual(status, device_exit.DONE, errors)
        found = self.read("found.json")
        status, output, errors = self.verify(LEFT_AT, "--as-left", "--force")
        self.assertEqual(status, device_exit.DONE, errors)
        copy = "found.json.replaced-20260302T100000Z"
        self.assertEqual(self.read(copy), found)
        self.assertIn(f"Kept the old found.json as {copy}\nRecord written to found.json\n", output)
        self.assertIn(b'"kind": "as left"', self.read("found.json"))
        # The copy is the as-found record it was: the certificate takes it.
        status, output, errors = self.device(ISSUED_AT, "certificate", "--as-found", copy, "--as-left", "found.json",
                                             "--lab", "lab.txt", "--out", "c.html")
        self.assertEqual((status, errors), (device_exit.DONE, ""))
        self.assertIn(", pass as found, pass as left\n", output)
        # history takes both when named, each record once by a glob.
        status, output, errors = self.device(ISSUED_AT, "history", copy, "found.json")
        self.assertEqual((status, errors), (device_exit.DONE, ""))
        self.assertIn("2 records, 2026-03-02 to 2026-03-02", output)
        self.assertEqual(sorted(os.path.basename(p) for p in glob.glob(os.path.join(self.folder, "*.json"))),
                         ["found.json"])

    def test_pages_are_kept_under_a_free_name(self):
        status, _, errors = self.verify(LEFT_AT, "--as-left")
        self.assertEqual(status, device_exit.DONE, errors)
        for name in ("c.html", "c.json", "h.html"):
            self.write(name, f"the old {name}\n")
        # Another copy made in that second already: the next name is taken, it is left alone.
        self.write(f"c.html.{KEPT_AT_ISSUE}", "an earlier copy\n")
        status, output, errors = self.device(ISSUED_AT, "certificate", "--as-left", "found.json", "--lab", "lab.txt",
                                             "--out", "c.html", "--json", "c.json", "--force")
        self.assertEqual((status, errors), (device_exit.DONE, ""))
        self.assertEqual(self.read(f"c.html.{KEPT_AT_ISSUE}"), b"an earlier copy\n")
        self.assertEqual(self.read(f"c.html.{KEPT_AT_ISSUE}-2"), b"the old c.html\n")
        self.assertEqual(self.read(f"c.json.{KEPT_AT_ISSUE}"), b"the old c.json\n")
        self.assertIn(f"Kept the old c.html as c.html.{KEPT_AT_ISSUE}-2\n", output)
        self.assertIn(f"Kept the old c.json as c.json.{KEPT_AT_ISSUE}\n", output)
        self.assertTrue(self.read("c.html").startswith(b"<!DOCTYPE html>"))
        self.assertTrue(self.read("c.json").startswith(b"{"))
        status, output, errors = self.device(ISSUED_AT, "history", "--html", "h.html", "--force", "found.json")
        self.assertEqual((status, errors), (device_exit.DONE, ""))
        self.assertEqual(self.read(f"h.html.{KEPT_AT_ISSUE}"), b"the old h.html\n")
        self.assertIn(f"Kept the old h.html as h.html.{KEPT_AT_ISSUE}\n", output)
        # Replacing the page again keeps the page it made, not the first one twice.
        page = self.read("h.html")
        status, output, errors = self.device(ISSUED_AT, "history", "--html", "h.html", "--force", "found.json")
        self.assertEqual((status, errors), (device_exit.DONE, ""))
        self.assertEqual(self.read(f"h.html.{KEPT_AT_ISSUE}-2"), page)
        self.assertEqual(self.read(f"h.html.{KEPT_AT_ISSUE}"), b"the old h.html\n")

    def test_what_cannot_be_kept_is_not_replaced(self):
        status, _, errors = self.verify(LEFT_AT, "--as-left")
        self.assertEqual(status, device_exit.DONE, errors)
        huge = b"x" * (2 * 1024 * 1024 + 1)  # one byte more than any file of the tool
        self.write("c.html", huge)
        status, output, errors = self.device(ISSUED_AT, "certificate", "--as-left", "found.json", "--lab", "lab.txt",
                                             "--out", "c.html", "--force")
        self.assertEqual(status, device_exit.NOTHING_DONE, errors)
        self.assertRegex(errors, r"^vantrel-device: c\.html: not written: it holds more than 2097152 bytes.*"
                                 r"not replaced\n$")
        self.assertEqual(self.read("c.html"), huge)
        self.assertEqual([n for n in os.listdir(self.folder) if re.search(r"\.replaced-|\.tmp$", n)], [])


if __name__ == "__main__":
    device_runs_test.main(KeptCopies, __doc__)
