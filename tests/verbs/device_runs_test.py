#!/usr/bin/env python3
"""vantrel-device runs that a session cannot hold: check's temperature
window as one table of stored temperature slopes, and restore's backup
name when the first one is taken, whatever second the run falls in."""
import argparse
import os
import shutil
import sys
import tempfile
import time
import unittest
import zlib

from tests.support import harness

# The ideal device reads its sensor as exactly 29815 raw counts (25.00
# degrees C through the nominal slope 0.01), so a stored slope S reads
# 29815 x S - 273.15 degrees C. Worked out by hand:
#   slope     kelvin       degrees C
#   0.0091    271.31650    -1.83
#   0.00916   273.10540    -0.04
#   0.00917   273.40355     0.25
#   0.01083   322.89645    49.75
#   0.01084   323.19460    50.04
#   0.0112    333.92800    60.78
TEMPERATURE_CASES = [
    ("0.0091", "-1.83", False),
    ("0.00916", "-0.04", False),
    ("0.00917", "0.25", True),
    ("0.01083", "49.75", True),
    ("0.01084", "50.04", False),
    ("0.0112", "60.78", False),
]
TEMPERATURE_SLOT = 36

# The restore may fall in any of these seconds after the first names are taken.
SECONDS_COVERED = 30
STAMP_FORMAT = "%Y%m%dT%H%M%SZ"


def with_slot(text, slot, value):
    """A constants file's text with one slot changed and its CRC-32 line
    made right again (the checksum of every line before it)."""
    lines = text.splitlines(keepends=True)
    lines = [f"slot {slot} {value}\n" if line.startswith(f"slot {slot} ") else line for line in lines]
    body = "".join(line for line in lines if not line.startswith("crc32 "))
    return body + "crc32 %08x\n" % zlib.crc32(body.encode())


def table_lines(text):
    return [line for line in text.splitlines() if line.startswith(("edition ", "slot "))]


class DeviceRuns(unittest.TestCase):
    programs = None

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="device-runs-")
        self.addCleanup(shutil.rmtree, self.folder)

    def device(self, settings, *args):
        done = self.programs.run(settings, b"", program="vantrel-device", args=args, keep_errors=True,
                                 cwd=self.folder)
        self.assertFalse(done.problem, done.problem)
        return done.status, self.programs.text(done.output), self.programs.text(done.errors)

    def read(self, name):
        return harness.read_bytes(os.path.join(self.folder, name)).decode()

    def write(self, name, text):
        with open(os.path.join(self.folder, name), "w", newline="\n") as f:
            f.write(text)

    def saved_table(self, settings, name):
        status, _, errors = self.device(settings, "save", name)
        self.assertEqual(status, 0, errors)
        return self.read(name)

    def test_check_fails_a_temperature_outside_0_to_50(self):
        ideal = self.saved_table(self.settings("ideal"), "ideal.txt")
        for slope, celsius, inside in TEMPERATURE_CASES:
            with self.subTest(slope=slope, celsius=celsius):
                settings = self.settings("ideal", f"state-{slope}")
                stored = "%.17g" % float(slope)  # as the file holds it and check prints it
                crafted = f"slope-{slope}.txt"
                self.write(crafted, with_slot(ideal, TEMPERATURE_SLOT, stored))
                status, _, errors = self.device(settings, "restore", "--yes", crafted)
                self.assertEqual(status, 0, errors)
                status, output, errors = self.device(settings, "check")
                lines = output.splitlines()
                temperature = [line for line in lines if line.startswith("temperature: ")]
                if inside:
                    wanted = f"temperature: {celsius} degrees C: ok"
                else:
                    wanted = (f"temperature: {celsius} degrees C through slot 36 (Temperature slope {stored}), "
                              "not between 0 and 50 degrees C: calibrate Temperature (option 10) or restore "
                              "a saved table")
                self.assertEqual(temperature, [wanted], output)
                self.assertEqual(status, 0 if inside else 1, output + errors)
                # The temperature alone decides it: every other item passes.
                others = [line for line in lines if not line.startswith("temperature: ")]
                self.assertTrue(others and all(line.endswith(": ok") for line in others), output)

    def test_restore_finds_a_free_backup_name_when_the_first_is_taken(self):
        wanted = self.saved_table(self.settings("ideal"), "ideal.txt")
        settings = self.settings("factory")
        replaced = self.saved_table(settings, "factory.txt")
        # What an earlier restore in the same second left, for every second the run may fall in.
        now = int(time.time())
        taken = {}
        for second in range(now - 1, now + SECONDS_COVERED):
            name = "ideal.txt.replaced-" + time.strftime(STAMP_FORMAT, time.gmtime(second))
            taken[name] = f"kept by the restore at {second}\n"
            self.write(name, taken[name])
        before = set(os.listdir(self.folder))
        status, output, errors = self.device(settings, "restore", "--yes", "ideal.txt")
        finished = int(time.time())
        self.assertLess(finished, now + SECONDS_COVERED, "the restore outlasted the names taken for it")
        self.assertEqual(status, 0, output + errors)
        new = sorted(set(os.listdir(self.folder)) - before)
        self.assertEqual(len(new), 1, new)
        self.assertTrue(new[0].endswith("-2") and new[0][:-2] in taken, new)
        self.assertIn(f"Saved the constants being replaced in {new[0]}\n", output)
        self.assertEqual(table_lines(self.read(new[0])), table_lines(replaced))
        for name, text in taken.items():
            self.assertEqual(self.read(name), text, f"{name} was overwritten")
        self.assertEqual(table_lines(self.saved_table(settings, "after.txt")), table_lines(wanted))

    def settings(self, profile, state="state"):
        return {"VANTREL_SIM_PROFILE": profile,
                "VANTREL_SIM_STATE": self.programs.path(os.path.join(self.folder, f"{state}-{profile}"))}


def main(case=None, description=__doc__):
    """Runs case's tests (DeviceRuns by default) with the programs the command line names."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--sim", required=True, help="the vantrel-sim tool")
    parser.add_argument("--device", required=True, help="the vantrel-device tool")
    args, rest = parser.parse_known_args()
    case = case or DeviceRuns
    case.programs = harness.Programs("", os.path.abspath(args.sim),
                                     others={"vantrel-device": os.path.abspath(args.device)})
    unittest.main(module=sys.modules[case.__module__], argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
