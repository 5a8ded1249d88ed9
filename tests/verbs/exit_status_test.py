#!/usr/bin/env python3
"""vantrel-device's exit statuses, one table of cases: each status of each
verb where it can occur, on the simulated device, with what the status
promises (a record or page kept for 1, none for 3). The statuses are the
documented ones (tests/support/device_exit.py), not read from the code; 130
is tested where an interrupt is (tests/reliability/interrupt_test.py).

    python3 -m tests.verbs.exit_status_test --sim build/vantrel-sim --device build/vantrel-device
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from tests.support import device_exit, harness
from tests.support import records as R
from tests.verbs import device_runs_test
from tests.verbs.device_runs_test import with_slot
from tests.verification.verify_record_test import READINGS, typed

D = device_exit
# One reading 0.04 mV off, a conditional pass on 0 V to +0.625 V: worked out
# in tests/verification/verify_record_test.py.
CONDITIONAL = typed(["0.300150"] + READINGS[1:])
LAB = "name: Bench Lab\naddress: 1 Street\nlocation: Bench 2\nauthorised: A. Quality, head of the laboratory\n"
RECORD = {"kind": "as left", "date": "2026-03-02T10:00:00Z", "options": [3, 10]}

# (verb, what, arguments, simulator settings, typed, output lost, expected
# status, a file that must be there afterwards or None, one that must not).
CASES = [
    ("check", "all sound", ["check"], {}, b"", False, D.DONE, None, None),
    ("check", "a jumper missing", ["check"], {"VANTREL_SIM_JUMPERS": "dac0"}, b"", False, D.NOT_ALL_GOOD, None, None),
    ("check", "a driver too old", ["check"], {"VANTREL_SIM_DRIVER_VERSION": "2.47"}, b"", False, D.NOT_ALL_GOOD,
     None, None),
    ("check", "its first driver call failed", ["check"], {"VANTREL_SIM_FAIL": "1"}, b"", False, D.NOTHING_DONE,
     None, None),
    ("check", "its output lost", ["check"], {}, b"", True, D.NOTHING_DONE, None, None),
    ("check", "an extra argument", ["check", "x"], {}, b"", False, D.USAGE, None, None),
    ("show", "the device", ["show"], {}, b"", False, D.DONE, None, None),
    ("show", "a file not there", ["show", "absent.txt"], {}, b"", False, D.NOTHING_DONE, None, None),
    ("show", "its output lost", ["show", "saved.txt"], {}, b"", True, D.NOTHING_DONE, None, None),
    ("show", "two files", ["show", "a", "b"], {}, b"", False, D.USAGE, None, None),
    ("save", "saved", ["save", "new.txt"], {}, b"", False, D.DONE, "new.txt", None),
    ("save", "saved, its output lost", ["save", "new.txt"], {}, b"", True, D.NOT_ALL_GOOD, "new.txt", None),
    ("save", "an existing file", ["save", "saved.txt"], {}, b"", False, D.NOTHING_DONE, None, None),
    ("save", "a driver failure", ["save", "new.txt"], {"VANTREL_SIM_FAIL": "1"}, b"", False, D.NOTHING_DONE,
     None, "new.txt"),
    ("save", "no file", ["save"], {}, b"", False, D.USAGE, None, None),
    ("compare", "equal", ["compare", "saved.txt"], {}, b"", False, D.DONE, None, None),
    ("compare", "differing", ["compare", "altered.txt"], {}, b"", False, D.NOT_ALL_GOOD, None, None),
    ("compare", "a file not there", ["compare", "absent.txt"], {}, b"", False, D.NOTHING_DONE, None, None),
    ("compare", "its output lost", ["compare", "altered.txt"], {}, b"", True, D.NOTHING_DONE, None, None),
    ("restore", "restored", ["restore", "--yes", "altered.txt"], {}, b"", False, D.DONE, None, None),
    ("restore", "restored, its output lost", ["restore", "--yes", "altered.txt"], {}, b"", True, D.NOT_ALL_GOOD,
     None, None),
    ("restore", "declined", ["restore", "altered.txt"], {}, b"n\n", False, D.NOTHING_DONE, None, None),
    ("restore", "the input ended at the question", ["restore", "altered.txt"], {}, b"", False, D.NOTHING_DONE,
     None, None),
    ("restore", "a write not kept", ["restore", "--yes", "altered.txt"], {"VANTREL_SIM_IGNORE_WRITES": "1"}, b"",
     False, D.NOTHING_DONE, None, None),
    ("restore", "an unknown option", ["restore", "--now", "altered.txt"], {}, b"", False, D.USAGE, None, None),
    ("verify", "every verdict pass", ["verify", "--record", "r.json", "--asset", "A-1"], {}, typed(READINGS),
     False, D.DONE, "r.json", None),
    ("verify", "a conditional pass", ["verify", "--record", "r.json", "--asset", "A-1"], {}, CONDITIONAL, False,
     D.NOT_ALL_GOOD, "r.json", None),
    ("verify", "a conditional pass, no record asked", ["verify"], {}, CONDITIONAL, False, D.NOT_ALL_GOOD, None,
     None),
    ("verify", "recorded, its output lost", ["verify", "--record", "r.json", "--asset", "A-1"], {},
     typed(READINGS), True, D.NOT_ALL_GOOD, "r.json", None),
    ("verify", "no jumper", ["verify", "--record", "r.json", "--asset", "A-1"], {"VANTREL_SIM_JUMPERS": "none"},
     typed(READINGS), False, D.NOTHING_DONE, None, "r.json"),
    ("verify", "the input ended", ["verify", "--record", "r.json", "--asset", "A-1"], {}, b"\n\n0.300190\n",
     False, D.NOTHING_DONE, None, "r.json"),
    ("verify", "an existing record", ["verify", "--record", "saved.txt", "--asset", "A-1"], {}, typed(READINGS),
     False, D.NOTHING_DONE, None, None),
    ("verify", "not recorded, its output lost", ["verify"], {}, typed(READINGS), True, D.NOTHING_DONE, None, None),
    ("verify", "--force without --record", ["verify", "--force"], {}, b"", False, D.USAGE, None, None),
    ("certificate", "written", ["certificate", "--as-left", "left.json", "--lab", "lab.txt", "--out", "c.html"], {},
     b"", False, D.DONE, "c.html", None),
    # The certificate's status is the certificate's: one that says the device fails is fit to issue.
    ("certificate", "written, the device failing as left",
     ["certificate", "--as-left", "failed.json", "--lab", "lab.txt", "--out", "c.html"], {}, b"", False, D.DONE,
     "c.html", None),
    ("certificate", "written, its output lost",
     ["certificate", "--as-left", "left.json", "--lab", "lab.txt", "--out", "c.html"], {}, b"", True,
     D.NOT_ALL_GOOD, "c.html", None),
    ("certificate", "an existing page",
     ["certificate", "--as-left", "left.json", "--lab", "lab.txt", "--out", "saved.txt"], {}, b"", False,
     D.NOTHING_DONE, None, None),
    ("certificate", "a refused record",
     ["certificate", "--as-left", "cut.json", "--lab", "lab.txt", "--out", "c.html"], {}, b"", False,
     D.NOTHING_DONE, None, "c.html"),
    ("certificate", "no --out", ["certificate", "--as-left", "left.json"], {}, b"", False, D.USAGE, None, None),
    ("history", "shown", ["history", "left.json"], {}, b"", False, D.DONE, None, None),
    ("history", "the page written, its output lost", ["history", "--html", "h.html", "left.json"], {}, b"", True,
     D.NOT_ALL_GOOD, "h.html", None),
    ("history", "shown, its output lost", ["history", "left.json"], {}, b"", True, D.NOTHING_DONE, None, None),
    ("history", "a refused record", ["history", "--html", "h.html", "cut.json"], {}, b"", False, D.NOTHING_DONE,
     None, "h.html"),
    ("history", "no record", ["history"], {}, b"", False, D.USAGE, None, None),
]


class ExitStatuses(unittest.TestCase):
    programs = None

    def test_each_status_of_each_verb(self):
        self.assertEqual({case[0] for case in CASES},
                         {"check", "show", "save", "compare", "restore", "verify", "certificate", "history"})
        for verb, what, args, settings, typed_in, lost, expected, there, absent in CASES:
            with self.subTest(f"{verb}: {what}"):
                folder = self.prepare()
                env = harness.environment(dict(self.settings(folder), **settings))
                with open("/dev/full", "wb") as full:
                    done = subprocess.run([self.programs.program("vantrel-device"), *args], input=typed_in,
                                          stdout=full if lost else subprocess.PIPE, stderr=subprocess.PIPE,
                                          env=env, cwd=folder, timeout=120)
                said = done.stderr.decode(errors="replace")
                self.assertEqual(done.returncode, expected, said)
                if there:
                    self.assertTrue(os.path.exists(os.path.join(folder, there)), f"{there} not written")
                if absent:
                    self.assertFalse(os.path.exists(os.path.join(folder, absent)), f"{absent} written")
                if lost:
                    self.assertIn("vantrel-device: its output cannot be written", said)

    def prepare(self):
        """A folder of its own: the device's state, its table saved (saved.txt),
        that table with one slot changed (altered.txt), an as-left record, one
        cut short, one whose 0 V to +5 V range fails by 10 mV, a lab file
        naming the laboratory and who authorises."""
        folder = tempfile.mkdtemp(prefix="exit-status-")
        self.addCleanup(shutil.rmtree, folder)
        made = subprocess.run([self.programs.program("vantrel-device"), "save", "saved.txt"], capture_output=True,
                              env=harness.environment(self.settings(folder)), cwd=folder, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        saved = harness.read_bytes(os.path.join(folder, "saved.txt")).decode()
        files = {"altered.txt": with_slot(saved, 36, "0.0101"), "lab.txt": LAB,
                 "left.json": R.text(R.record(**RECORD)), "failed.json": R.text(R.record(**RECORD, errors={3: 0.01}))}
        files["cut.json"] = files["left.json"][:200]
        for name, text in files.items():
            with open(os.path.join(folder, name), "w", newline="\n") as f:
                f.write(text)
        return folder

    @staticmethod
    def settings(folder):
        return {"VANTREL_SIM_PROFILE": "ideal", "VANTREL_SIM_STATE": os.path.join(folder, "state")}


if __name__ == "__main__":
    device_runs_test.main(ExitStatuses, __doc__)
