#!/usr/bin/env python3
"""vantrel-cal's answers when the last line is cut off by the end of input
before its line end: each conversion reads the cut line as it reads any
other ("%c" takes its first byte, "%d" and "%lf" stop before the first byte
that does not fit, "%15s" takes a word of up to 15 bytes), and the next
read meets the end of input, which ends the program through its exit
prompt. Only blanks, or nothing, is no entry: the read meets the end of
input at once. A sign or a point with no digit after it is an entry that
fails, as the C library's conversion fails on it.

Each expectation is written out here from those rules and the program's
texts, on the ideal device: its DAC0 gives the nominal voltage, its inputs
read the true voltage, and its sensor reads 298.15 / 0.01 = 29815 (25
degrees C at the stored slope 0.01)."""
import os
import shutil
import tempfile
import unittest

from tests.reliability import common
from tests.support import harness

INTRO_END = b"Press the Enter key to continue.\n"
C = harness.CONNECTION_BLOCK
M = harness.MENU_BLOCK
X = harness.EXIT_TEXT
DONE = b"\n" + harness.DONE_TEXT + b"\n"
IP = b"Enter your Vantrel's IP address: "
METER = b"Please enter the voltage your meter reads: "
TEMPERATURE = b"Please enter the current temperature degrees Celsius: "
SLOPE_QUESTION = b"Do you want to accept the new calibration slope value? (y or n) : "
OFFSET_QUESTION = b"Do you want to accept the new calibration slope and offset values? (y or n) : "
SENSOR_READING = 29815.0
TEMPERATURE_SLOT = 36


def setting(volts):
    return b"Setting DAC0 to %.3f (uncalibrated)\n" % volts


def temperature_fit(celsius):
    """Option 10's fit for a typed temperature: the slope that makes the
    sensor's reading that temperature, and what the slope 0.01 is off by."""
    slope = (celsius + 273.15) / SENSOR_READING
    return (b"\nNew calibration value: \nSlope = %.10f\n\n" % slope +
            b"Error when using new calibration value: \n 0.0000000000 degrees C error\n\n" +
            b"Error when using current calibration value: \n %.10f degrees C error\n\n" % abs(25.0 - celsius))


def error_lines(errors):
    """Option 3's error lines: (volts, error in V) over a span of 5 V."""
    return b"".join(b" %f V : %.10f V error, %.10f %% error\n" % (v, e, e / 5.0 * 100.0) for v, e in errors)


# Option 3 with the meter at 1, 2, 3 V and a cut "3.9" at 4 V: the least
# squares line through (0, 0), (1, 1), (2, 2), (3, 3), (4, 3.9) in volts has
# slope 9.8 / 10 = 0.98 and offset 1.98 - 0.98 * 2 = 0.02; in the device's
# raw counts of 5 / 131072 V the slope is 0.98 * 5 / 131072.
OPTION_3_CUT_METER = (
    b"USB\n\nCalibrating 0V to +5V range :\n" +
    setting(1) + METER + setting(2) + METER + setting(3) + METER + setting(4) + METER +
    b"\nNew calibration values: \nSlope = %.10f, Offset = %.10f\n\n" % (0.98 * 5 / 131072, 0.02) +
    b"Error when using new calibration values: \n" +
    error_lines([(0, 0.02), (1, 0.0), (2, 0.02), (3, 0.04), (4, 0.04)]) + b"\n" +
    b"Error when using current calibration values: \n" +
    error_lines([(0, 0.0), (1, 0.0), (2, 0.0), (3, 0.0), (4, 0.1)]) + b"\n" + OFFSET_QUESTION)

# (what is shown, what is typed, the output after the introduction, the
# temperature slope stored after the run or None for the table unchanged)
CASES = (
    ("y cut at the acceptance question writes the table", b"\n1\n10\n26\ny",
     C + M + b"USB\n" + TEMPERATURE + temperature_fit(26.0) + SLOPE_QUESTION + DONE + M + X,
     (26.0 + 273.15) / SENSOR_READING),
    ("yes cut at the acceptance question is its y", b"\n1\n10\n26\nyes",
     C + M + b"USB\n" + TEMPERATURE + temperature_fit(26.0) + SLOPE_QUESTION + DONE + M + X,
     (26.0 + 273.15) / SENSOR_READING),
    ("n cut at the acceptance question declines", b"\n1\n10\n26\nn",
     C + M + b"USB\n" + TEMPERATURE + temperature_fit(26.0) + SLOPE_QUESTION +
     b"\nNot accepting the new calibration values.\n\n" + M + X, None),
    ("a blank cut at the acceptance question is an invalid answer", b"\n1\n10\n26\n ",
     C + M + b"USB\n" + TEMPERATURE + temperature_fit(26.0) + SLOPE_QUESTION + b"Invalid answer.\n" +
     SLOPE_QUESTION + X, None),
    ("nothing after the temperature's line end at the acceptance question", b"\n1\n10\n26\n",
     C + M + b"USB\n" + TEMPERATURE + temperature_fit(26.0) + SLOPE_QUESTION + X, None),
    ("a temperature cut is the number it is", b"\n1\n10\n2",
     C + M + b"USB\n" + TEMPERATURE + temperature_fit(2.0) + SLOPE_QUESTION + X, None),
    ("13 cut at the menu is an invalid choice", b"\n1\n13", C + M + b"Invalid choice\n" + M + X, None),
    ("letters cut at the menu are an invalid choice", b"\n1\nabc", C + M + b"Invalid choice\n" + M + X, None),
    ("a sign cut at the menu is an invalid choice", b"\n1\n-", C + M + b"Invalid choice\n" + M + X, None),
    ("3.7 cut at the menu is option 3", b"\n1\n3.7",
     C + M + b"USB\n\nCalibrating 0V to +5V range :\n" + setting(1) + METER + X, None),
    ("blanks cut at the menu are no entry", b"\n1\n \t", C + M + X, None),
    ("an empty last line at the menu is no entry", b"\n1\n", C + M + X, None),
    ("a meter value cut is the number it is", b"\n1\n3\n1\n2\n3\n3.9", C + M + OPTION_3_CUT_METER + X, None),
    ("letters cut at a meter prompt end the run", b"\n1\n3\nabc",
     C + M + b"USB\n\nCalibrating 0V to +5V range :\n" + setting(1) + METER +
     b"Invalid meter voltage.  Aborting calibration.\n" + M + X, None),
    ("a sign cut at a meter prompt ends the run", b"\n1\n3\n1\n2\n+",
     C + M + b"USB\n\nCalibrating 0V to +5V range :\n" + setting(1) + METER + setting(2) + METER + setting(3) +
     METER + b"Invalid meter voltage.  Aborting calibration.\n" + M + X, None),
    ("2 cut at the connection prompt is Ethernet", b"\n2", C + IP + X, None),
    ("3 cut at the connection prompt is an invalid type", b"\n3", C + b"Invalid connection type\n" + C + X, None),
    ("an IP address cut is the address", b"\n2\n10.0.0.12", C + IP + M + X, None),
    ("an IP address cut after 15 characters is its first 15", b"\n2\n192.168.100.200.17", C + IP + M + X, None),
    ("blanks cut at the IP prompt are no entry", b"\n2\n  ", C + IP + X, None),
    ("a key cut at the introduction is its Enter", b"x", C + X, None),
)


class CutLastLine(unittest.TestCase):
    programs = None

    def test_cut_last_lines(self):
        for name, typed, expected, slope in CASES:
            with self.subTest(name):
                folder = tempfile.mkdtemp(prefix="cut-line-")
                self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
                settings = {"VANTREL_SIM_PROFILE": "ideal", "VANTREL_SIM_STATE": os.path.join(folder, "state")}
                before = self.programs.constants(settings)
                run = self.programs.run(settings, typed)
                self.assertEqual(run.faults(), [])
                self.assertEqual(run.status, 0)
                output = run.output
                self.assertIn(INTRO_END, output)
                shown = output[output.index(INTRO_END) + len(INTRO_END):]
                self.assertEqual(shown, expected, common.difference(expected, shown))
                after = self.programs.constants(settings)
                if slope is None:
                    self.assertEqual(after, before)
                else:
                    changed = [i for i, (a, b) in enumerate(zip(before, after)) if a != b]
                    self.assertEqual(changed, [TEMPERATURE_SLOT])
                    self.assertAlmostEqual(float(after[TEMPERATURE_SLOT]), slope, delta=slope * 1e-12)


if __name__ == "__main__":
    common.unittest_main(CutLastLine, __doc__)
