"""The standards file that doc/verification.md shows, taken from the guide
as it stands, on the simulated bench: verify with --meter and --thermometer
at a `vantrel-sim meter-server` started with the serial the file names, as
simulator/README.md says to, records a verification naming that meter; at
a server left at its own serial (SIM-17, after its seed) the file is
refused before anything is measured, and nothing is recorded.

    python3 -m tests.verification.guide_standards_test --cal build/vantrel-cal --sim build/vantrel-sim \\
        --device build/vantrel-device
"""
import json
import os
import pathlib
import re
import shutil
import tempfile
import unittest

from tests.reliability import common
from tests.simulator.meter_fixture import MeterServer

GUIDE = pathlib.Path(__file__).resolve().parents[2] / "doc" / "verification.md"
# Enter alone at the ambient temperature and humidity: not measured.
AMBIENT = b"\n\n"


def guide_standards():
    """The indented block under the guide's "### The standards file" that
    starts with the file's first line, without its indent."""
    text = GUIDE.read_text(encoding="utf-8")
    section = text[text.index("### The standards file"):]
    match = re.search(r"^    vantrel-device standards \d+\n(?:    .*\n)+", section, re.M)
    if match is None:
        raise AssertionError("doc/verification.md shows no standards file under its heading")
    return "".join(line[4:] + "\n" for line in match.group(0).splitlines())


class GuideStandards(unittest.TestCase):
    programs = None

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="guide-standards-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.outputs = os.path.join(self.folder, "outputs")
        self.settings = {"VANTREL_SIM_PROFILE": "ideal", "VANTREL_SIM_STATE": os.path.join(self.folder, "state"),
                         "VANTREL_SIM_OUTPUTS": self.outputs}
        self.text = guide_standards()
        self.standards = os.path.join(self.folder, "bench.txt")
        with open(self.standards, "w", encoding="utf-8") as f:
            f.write(self.text)
        self.record = os.path.join(self.folder, "record.json")

    def verify(self, server_options):
        with MeterServer(self.programs.sim, self.outputs, server_options) as meter:
            run = self.programs.run(self.settings, AMBIENT, program="vantrel-device", cwd=self.folder,
                                    keep_errors=True,
                                    args=["verify", "--standards", self.standards, "--meter", meter.address,
                                          "--thermometer", meter.address, "--record", self.record,
                                          "--asset", "GUIDE-1"])
        return run

    def test_the_guides_file_names_a_serial_the_simulated_meter_can_give(self):
        serial = re.search(r"^meter serial (\S+)$", self.text, re.M)
        self.assertIsNotNone(serial, "the guide's file names no meter serial")
        run = self.verify(["--serial", serial.group(1)])
        self.assertIsNone(run.problem or None)
        self.assertTrue(os.path.exists(self.record), run.errors.decode(errors="replace"))
        with open(self.record, encoding="utf-8") as f:
            record = json.load(f)
        meter = record["standards"]["meter"]
        identification = re.search(r"^meter identification (.+)$", self.text, re.M).group(1)
        self.assertEqual(meter["identification"], identification)
        self.assertEqual(meter["instrument"]["serial"], serial.group(1))
        self.assertTrue(record["standards"]["traceable"])
        self.assertIn(run.status, (0, 1))  # done: every verdict pass, or not every one

    def test_at_its_own_serial_the_simulated_meter_is_refused(self):
        run = self.verify([])
        errors = run.errors.decode(errors="replace")
        self.assertNotEqual(run.status, 0)
        self.assertFalse(os.path.exists(self.record))
        self.assertIn("serial 'SIM-17' (*IDN?), but", errors)
        self.assertIn("serial '21-0417'", errors)


if __name__ == "__main__":
    common.unittest_main(GuideStandards, __doc__)
