#!/usr/bin/env python3
"""vantrel-cal answering its own meter and temperature prompts from the
instruments VANTREL_METER and VANTREL_THERMOMETER name: the simulated meter
(vantrel-sim meter-server) on a free port, reading DAC0 and the temperature
of the simulated device that vantrel-cal drives. Only the menu and the
acceptance questions are typed.

- options 3 and 10 and a whole option-11 run on an exact meter: each
  reading printed after its prompt is the device's truth (vantrel-sim meter
  and temperature) to the printed digits, and the run is the typed run of
  those printed readings byte for byte, its constants included;
- on a meter with its own error and noise (mean of several readings off the
  microvolt grid), the constants are still those of the printed text;
- the instruments an option reads are opened, identified, cleared and set
  up when it is chosen: a fault there (an address that cannot be read,
  nobody listening, a fault while the meter is being cleared, a resolution
  too coarse) is one line after the menu's answer, and no prompt is shown;
- each instrument fault at a prompt prints one line naming the instrument,
  the step and the fault, and ends the option as an unreadable entry does:
  no question, nothing written; a reading that fails is tried once more on
  a new connection first, and one that then succeeds goes on as if typed;
- a thermometer that refuses UNIT:TEMP C, or reads what no room is (in
  Fahrenheit, as it ignores the unit asked for), ends the option;
- empty variables are no variables.

    python3 -m tests.program.cal_instruments_test --cal build/vantrel-cal --sim build/vantrel-sim
"""
import argparse
import os
import pathlib
import re
import socket
import sys
import tempfile
import unittest

from tests.simulator.meter_fixture import EXACT, MeterServer
from tests.support import harness

METER_PROMPT = b"Please enter the voltage your meter reads: "
TEMPERATURE_PROMPT = b"Please enter the current temperature degrees Celsius: "
QUESTION = b"Do you want to accept"
# A reading printed after its prompt as if typed: the number, the line end.
ANSWERED_METER = re.compile(rb"Setting DAC0 to (\S+) \(uncalibrated\)\n" + re.escape(METER_PROMPT) +
                            rb"(-?[0-9]+\.([0-9]+))\n")
ANSWERED_TEMPERATURE = re.compile(re.escape(TEMPERATURE_PROMPT) + rb"(-?[0-9]+\.([0-9]+))\n")
# A prompt answered by one failure line, then the menu again.
FAILED_PROMPT = re.compile(rb"(?:" + re.escape(METER_PROMPT) + rb"|" + re.escape(TEMPERATURE_PROMPT) +
                           rb")\n([^\n]*)\n(?=\nVantrel calibration options: \n)")
# An option whose instruments failed as it was chosen: the line follows the
# menu's answer, and the menu comes back.
FAILED_OPTION = re.compile(rb"Enter your choice : ([^\n]*)\n(?=\nVantrel calibration options: \n)")

# Intro, USB; the options with their answers; exit.
START = b"\n1\n"
END = b"12\n\n"
# The standard edition's option 11 runs 8 procedures.
ALL_OPTIONS = 8



def fault_texts():
    """What the failure line says for each fault code, from instruments/'s
    one table of texts, so that the test never copies its wording."""
    source = (pathlib.Path(__file__).resolve().parents[2] / "instruments" / "instrument_errors.cpp").read_text()
    return dict((code, text) for text, code in re.findall(r'"([^"]*)",\s*// (INSTRUMENT_\w+)', source))


TEXTS = fault_texts()
COARSE = TEXTS["INSTRUMENT_ERR_TOO_COARSE"]
IMPLAUSIBLE = TEXTS["INSTRUMENT_ERR_IMPLAUSIBLE"]
DROPPED = TEXTS["INSTRUMENT_ERR_CLOSED"]
TIMED_OUT = TEXTS["INSTRUMENT_ERR_TIMEOUT"]
GARBLED = TEXTS["INSTRUMENT_ERR_GARBLED"]
OVERLOAD = TEXTS["INSTRUMENT_ERR_OVERLOAD"]
QUEUED = TEXTS["INSTRUMENT_ERR_QUEUE"]
REFUSED = TEXTS["INSTRUMENT_ERR_CONNECT"]
NOT_SENT = TEXTS["INSTRUMENT_ERR_SEND"]
NOT_AN_ADDRESS = TEXTS["INSTRUMENT_ERR_ADDRESS"]

# The meter's dialogue, counted in command lines as the server counts its
# faults: *IDN?, *CLS and CONF:VOLT:DC with VOLT:DC:RES?, each followed by
# SYST:ERR? (8 lines); then each point SAMP:COUN, SYST:ERR?, READ?, SYST:ERR?.
SETUP_LINES = 8
POINT_LINES = 4


def failure_lines(output):
    """Each failure line, ("option", line) or ("prompt", line), in order."""
    found = [(m.start(), "option", m.group(1)) for m in FAILED_OPTION.finditer(output)]
    found += [(m.start(), "prompt", m.group(1)) for m in FAILED_PROMPT.finditer(output)]
    return [(where, line.decode()) for _, where, line in sorted(found)]


def reading_matches(printed, truth, decimals):
    """printed, to its decimals, is truth rounded to them (truth printed
    with more digits than the answer: a tie may round either way)."""
    step = 10.0 ** -decimals
    return abs(float(printed) - float(truth)) <= step / 2 + 1e-9


class CalWithInstruments(unittest.TestCase):
    programs = None

    def setUp(self):
        self.folder_object = tempfile.TemporaryDirectory(prefix="vantrel-cal-instruments-")
        self.folder = self.folder_object.name
        self.outputs = os.path.join(self.folder, "outputs")
        self.runs = 0

    def tearDown(self):
        self.folder_object.cleanup()

    def device(self, seed="4242"):
        """A factory device of its own, with a state file of its own."""
        self.runs += 1
        return {"VANTREL_SIM_SEED": seed, "VANTREL_SIM_STATE": os.path.join(self.folder, f"state{self.runs}"),
                "VANTREL_SIM_OUTPUTS": self.outputs}

    def cal(self, settings, typed):
        run = self.programs.run(settings, typed)
        self.assertEqual(run.faults(), [], run.output[-2000:])
        return run.output

    def typed_replay(self, instrument_output, options_typed, seed="4242"):
        """The same session typed, the readings as printed, on a fresh
        device of the same seed: its output with each answer put after its
        prompt, and its constants."""
        answers = re.findall(rb"(?:" + re.escape(METER_PROMPT) + rb"|" + re.escape(TEMPERATURE_PROMPT) +
                             rb")([^\n]*)\n", instrument_output)
        settings = self.device(seed)
        del settings["VANTREL_SIM_OUTPUTS"]
        typed = START + options_typed(answers) + END
        output = self.cal(settings, typed)
        pieces = re.split(rb"(" + re.escape(METER_PROMPT) + rb"|" + re.escape(TEMPERATURE_PROMPT) + rb")", output)
        shown = pieces[0]
        for k in range(1, len(pieces), 2):
            shown += pieces[k] + answers[k // 2] + b"\n" + pieces[k + 1]
        return shown, self.programs.constants(settings)

    def check_meter_readings(self, output, settings, count):
        found = ANSWERED_METER.findall(output)
        self.assertEqual(len(found), count, output[-3000:])
        for volts, printed, decimals in found:
            truth = self.programs.meter(settings, volts.decode())
            self.assertEqual(len(decimals), 6, f"6 1/2 digits print to the microvolt: {printed!r}")
            self.assertTrue(reading_matches(printed, truth, 6),
                            f"DAC0 at {volts}: printed {printed!r}, the meter serves {truth}")

    def check_temperature(self, output, settings):
        found = ANSWERED_TEMPERATURE.findall(output)
        self.assertEqual(len(found), 1, output[-2000:])
        printed, decimals = found[0]
        self.assertEqual(len(decimals), 2, f"a temperature to 0.01 degrees: {printed!r}")
        truth = self.programs.temperature(settings)
        self.assertTrue(reading_matches(printed, truth, 2), f"printed {printed!r}, the device is at {truth}")

    def test_option_3_reads_the_meter(self):
        settings = self.device()
        with MeterServer(self.programs.sim, self.outputs, EXACT) as meter:
            settings["VANTREL_METER"] = meter.address
            output = self.cal(settings, START + b"3\ny\n" + END)
        self.check_meter_readings(output, settings, 4)
        self.assertEqual(output.count(QUESTION), 1)
        shown, constants = self.typed_replay(output, lambda answers: b"3\n" + b"".join(a + b"\n" for a in answers)
                                             + b"y\n")
        self.assertEqual(output, shown, "the run is the typed run of its printed readings")
        self.assertEqual(self.programs.constants(settings), constants)
        self.assertIn(harness.DONE_TEXT, output)

    def test_option_10_reads_the_thermometer(self):
        """The thermometer alone named: no meter is asked for anything. It
        powers up in Fahrenheit, and is read in degrees C all the same."""
        settings = self.device()
        with MeterServer(self.programs.sim, self.outputs, EXACT + ["--temperature-unit", "F"]) as thermometer:
            settings["VANTREL_THERMOMETER"] = thermometer.address
            output = self.cal(settings, START + b"10\ny\n" + END)
        self.check_temperature(output, settings)
        self.assertEqual(output.count(QUESTION), 1)
        shown, constants = self.typed_replay(output, lambda answers: b"10\n" + answers[0] + b"\ny\n")
        self.assertEqual(output, shown)
        self.assertEqual(self.programs.constants(settings), constants)

    def test_option_11_one_instrument_for_both(self):
        """One meter at one address serves both prompts of a whole run (the
        server talks to one client at a time); every question still asked."""
        settings = self.device()
        with MeterServer(self.programs.sim, self.outputs, EXACT) as meter:
            settings["VANTREL_METER"] = settings["VANTREL_THERMOMETER"] = meter.address
            output = self.cal(settings, START + b"11\n" + b"y\n" * ALL_OPTIONS + END)
        self.check_meter_readings(output, settings, 5 * 4)
        self.check_temperature(output, settings)
        self.assertEqual(output.count(QUESTION), ALL_OPTIONS)
        shown, constants = self.typed_replay(
            output, lambda answers: b"11\n" + b"".join(a + b"\n" + b"y\n" * (k % 4 == 3) for k, a in enumerate(answers[:20]))
            + b"y\ny\n" + answers[20] + b"\ny\n")
        self.assertEqual(output, shown)
        self.assertEqual(self.programs.constants(settings), constants)

    def test_noisy_meter_calibrates_with_the_printed_text(self):
        """A meter with its own error and noise, and a thermometer of its
        own (a second connection) with its own error: the mean of the
        readings is off the microvolt grid, the temperature off the
        hundredth, and the constants are still those the printed readings
        give when typed."""
        settings = self.device()
        with MeterServer(self.programs.sim, self.outputs, ["--noise-uv", "30", "--seed", "5"]) as meter, \
                MeterServer(self.programs.sim, self.outputs, ["--thermometer-error", "0.0037"]) as thermometer:
            settings["VANTREL_METER"] = meter.address
            settings["VANTREL_THERMOMETER"] = thermometer.address
            output = self.cal(settings, START + b"7\ny\n10\ny\n" + END)
        self.assertEqual(len(ANSWERED_METER.findall(output)), 4)
        self.assertEqual(len(ANSWERED_TEMPERATURE.findall(output)), 1)
        shown, constants = self.typed_replay(output, lambda answers: b"7\n" + b"".join(a + b"\n" for a in answers[:4])
                                             + b"y\n10\n" + answers[4] + b"\ny\n")
        self.assertEqual(output, shown)
        self.assertEqual(self.programs.constants(settings), constants)

    def failed(self, settings, typed, options=EXACT, name="VANTREL_METER", also=()):
        """The run's output and its failure lines, each (where, line):
        "option" for one said as the option was chosen, "prompt" for one at
        a meter or temperature prompt; the meter-server (options) named by
        name (and by each of also)."""
        before = self.programs.constants(settings)
        with MeterServer(self.programs.sim, self.outputs, options) as server:
            for variable in (name, *also):
                settings[variable] = server.address
            output = self.cal(settings, typed)
        self.assertEqual(self.programs.constants(settings), before, "nothing written")
        self.assertNotIn(harness.DONE_TEXT, output)
        return output, failure_lines(output), settings[name]

    def test_each_fault_gives_one_line_and_ends_the_option(self):
        cases = [
            # options, the instrument, the option, where its line falls, its
            # step and fault (or those it may be), the readings before it
            (["--refuse"], "meter", b"3", "option",
             # A connection closed at once may be reset before the connect
             # completes, or before or after *IDN? is sent.
             [("connecting", REFUSED), ("identifying it (*IDN?)", DROPPED), ("identifying it (*IDN?)", NOT_SENT)],
             0),
            (["--slow-reply", "6000"], "meter", b"3", "option", [("identifying it (*IDN?)", TIMED_OUT)], 0),
            # The meter being cleared: an error left by *CLS, and the
            # connection dropped at it.
            (["--error-after", "3"], "meter", b"3", "option", [("clearing it (*CLS)", QUEUED)], 0),
            (["--drop-after", "2"], "meter", b"3", "option", [("clearing it (*CLS)", DROPPED),
                                                              ("clearing it (*CLS)", NOT_SENT)], 0),
            (["--error-after", "5"], "meter", b"3", "option", [("setting it to DC volts (CONF:VOLT:DC)", QUEUED)], 0),
            # A 4 1/2-digit meter: 100 microvolts on its 10 V range.
            (["--digits", "4.5"], "meter", b"3", "option", [("setting it to DC volts (CONF:VOLT:DC)", COARSE)], 0),
            (["--error-after", "1"], "thermometer", b"10", "option", [("identifying it (*IDN?)", QUEUED)], 0),
            # Faults at every reading, on the new connection too.
            (["--overload-after", "0"], "meter", b"3", "prompt", [("reading DC volts (READ?)", OVERLOAD)], 0),
            (["--drop-after", "4"], "thermometer", b"10", "prompt", [("reading the temperature (MEAS:TEMP?)", DROPPED)],
             0),
            (["--garble-after", "4"], "thermometer", b"10", "prompt",
             [("reading the temperature (MEAS:TEMP?)", GARBLED)], 0),
            (["--unit-command", "refused"], "thermometer", b"10", "prompt",
             [("reading the temperature (MEAS:TEMP?)", QUEUED + ' (-113,"Undefined header")')], 0),
            # A thermometer that keeps to Fahrenheit whatever it is told:
            # 25 degrees C reads 77.
            (["--temperature-unit", "F", "--unit-command", "ignored"], "thermometer", b"10", "prompt",
             [("reading the temperature (MEAS:TEMP?)", IMPLAUSIBLE + " (")], 0),
        ]
        for options, instrument, option, where, outcomes, readings in cases:
            with self.subTest(options=options, option=option):
                settings = self.device()
                variable = "VANTREL_" + instrument.upper()
                # The option twice: after a failure the next one connects afresh.
                output, lines, address = self.failed(settings, START + option + b"\n" + option + b"\n" + END,
                                                     EXACT + options, variable)
                wanted = [f"the {instrument} at {address} failed while {step}: {fault}" for step, fault in outcomes]
                self.assertEqual([w for w, _ in lines], [where] * 2, output[-3000:])
                for _, line in lines:
                    self.assertTrue(any(line.startswith(w) for w in wanted), f"{line!r}, not one of {wanted!r}...")
                self.assertEqual(len(ANSWERED_METER.findall(output)), 2 * readings)
                self.assertNotIn(QUESTION, output)
                if IMPLAUSIBLE in lines[0][1]:
                    # The device's temperature in Fahrenheit, to the thermometer's thousandth.
                    fahrenheit = float(self.programs.temperature(settings)) * 1.8 + 32.0
                    shown = re.search(r"\((-?[0-9.]+) degrees C, outside the -10 to 60 degrees C of a room\)$",
                                      lines[0][1])
                    self.assertIsNotNone(shown, lines[0][1])
                    self.assertAlmostEqual(float(shown.group(1)), fahrenheit, delta=0.0015)
                if where == "option":
                    # Nothing of the option ran: no device opened, no prompt.
                    self.assertNotIn(b"USB\n", output)
                    self.assertNotIn(METER_PROMPT, output)
                    self.assertNotIn(TEMPERATURE_PROMPT, output)

    def test_a_failed_reading_is_tried_again_on_a_new_connection(self):
        """The meter drops its connection, or reports an error, at point 2's
        READ? on every connection: each time the reading is taken again on
        a new one, and the option goes on as a typed one would with the
        readings it printed."""
        point_2 = SETUP_LINES + POINT_LINES
        for fault in (["--drop-after", str(point_2 + 2)], ["--error-after", str(point_2 + 1)]):
            with self.subTest(fault=fault):
                settings = self.device()
                with MeterServer(self.programs.sim, self.outputs, EXACT + fault) as meter:
                    settings["VANTREL_METER"] = meter.address
                    output = self.cal(settings, START + b"3\ny\n" + END)
                self.assertEqual(failure_lines(output), [])
                self.check_meter_readings(output, settings, 4)
                shown, constants = self.typed_replay(
                    output, lambda answers: b"3\n" + b"".join(a + b"\n" for a in answers) + b"y\n")
                self.assertEqual(output, shown)
                self.assertEqual(self.programs.constants(settings), constants)

    def test_fault_in_option_11_drops_what_was_accepted(self):
        """Options 1 and 3 accepted, then the meter is switched off at option
        5's second point: tried again, it cannot be reached; the run ends
        there and writes nothing."""
        settings = self.device()
        option_5_point_2 = SETUP_LINES + 2 * 4 * POINT_LINES + POINT_LINES
        output, lines, address = self.failed(settings, START + b"11\ny\ny\n" + END,
                                             EXACT + ["--gone-after", str(option_5_point_2 + 2)])
        self.assertEqual(len(lines), 1, output[-3000:])
        where, line = lines[0]
        self.assertEqual(where, "prompt")
        self.assertTrue(any(line.startswith(f"the meter at {address} failed while {step}: {fault}")
                            for step, fault in [("connecting", REFUSED), ("identifying it (*IDN?)", DROPPED),
                                                ("identifying it (*IDN?)", NOT_SENT)]), line)
        self.assertEqual(output.count(QUESTION), 2)
        self.assertEqual(len(ANSWERED_METER.findall(output)), 9)
        self.assertIn(b"Calibrating 0V to +2.5V range :", output)

    def test_instruments_are_ready_before_the_option_runs(self):
        """Option 11 with a thermometer nobody serves: found as the option is
        chosen, before a single meter reading; options 8 and 9 read no
        instrument and run."""
        with socket.socket() as unused:
            unused.bind(("127.0.0.1", 0))
            nobody = f"tcp:127.0.0.1:{unused.getsockname()[1]}"
        settings = self.device()
        before = self.programs.constants(settings)
        with MeterServer(self.programs.sim, self.outputs, EXACT) as meter:
            settings["VANTREL_METER"] = meter.address
            settings["VANTREL_THERMOMETER"] = nobody
            output = self.cal(settings, START + b"11\n8\nn\n" + END)
        lines = failure_lines(output)
        self.assertEqual(len(lines), 1, output[-3000:])
        self.assertEqual(lines[0][0], "option")
        self.assertTrue(lines[0][1].startswith(f"the thermometer at {nobody} failed while connecting: {REFUSED}"),
                        lines[0][1])
        self.assertNotIn(METER_PROMPT, output)
        self.assertEqual(output.count(QUESTION), 1)
        self.assertIn(b"Calibrating DAC0 :", output)
        self.assertEqual(self.programs.constants(settings), before)

    def test_addresses_that_do_not_serve(self):
        """An address that cannot be read, or nobody listening: one line as
        the option that reads it is chosen, nothing written."""
        with socket.socket() as unused:
            unused.bind(("127.0.0.1", 0))
            nobody = f"tcp:127.0.0.1:{unused.getsockname()[1]}"
        cases = [
            ("VANTREL_METER", "meter", "192.168.1.30", b"3", "reading its address in VANTREL_METER",
             NOT_AN_ADDRESS + " (an address is tcp:HOST[:PORT], usbtmc:PATH or serial:PORT[,BAUD])"),
            ("VANTREL_THERMOMETER", "thermometer", "tcp:", b"10", "reading its address in VANTREL_THERMOMETER",
             NOT_AN_ADDRESS + " (a host name or address comes after tcp:)"),
            ("VANTREL_METER", "meter", nobody, b"3", "connecting", REFUSED + " (connection refused)"),
        ]
        for variable, instrument, address, option, step, fault in cases:
            with self.subTest(address=address):
                settings = self.device()
                before = self.programs.constants(settings)
                settings[variable] = address
                output = self.cal(settings, START + option + b"\n" + END)
                self.assertEqual(failure_lines(output),
                                 [("option", f"the {instrument} at {address} failed while {step}: {fault}")])
                self.assertNotIn(QUESTION, output)
                self.assertEqual(self.programs.constants(settings), before)

    def test_over_a_serial_line(self):
        """The meter and the thermometer on one serial line (the server's
        pseudo-terminal): option 11 reads the device's truth and is the
        typed run of its printed readings; a fault there is one line; a
        character device that is no serial port is refused before anything
        runs."""
        settings = self.device()
        with MeterServer(self.programs.sim, self.outputs, EXACT, line=True) as meter:
            settings["VANTREL_METER"] = settings["VANTREL_THERMOMETER"] = meter.address
            output = self.cal(settings, START + b"11\n" + b"y\n" * ALL_OPTIONS + END)
        self.check_meter_readings(output, settings, 5 * 4)
        self.check_temperature(output, settings)
        shown, constants = self.typed_replay(
            output, lambda answers: b"11\n" + b"".join(a + b"\n" + b"y\n" * (k % 4 == 3) for k, a in enumerate(answers[:20]))
            + b"y\ny\n" + answers[20] + b"\ny\n")
        self.assertEqual(output, shown)
        self.assertEqual(self.programs.constants(settings), constants)

        settings = self.device()
        before = self.programs.constants(settings)
        with MeterServer(self.programs.sim, self.outputs, EXACT + ["--overload-after", "0"], line=True) as meter:
            settings["VANTREL_METER"] = meter.address
            output = self.cal(settings, START + b"3\n" + END)
        self.assertEqual(failure_lines(output), [("prompt", f"the meter at {meter.address} failed while reading DC "
                                                            f"volts (READ?): {OVERLOAD} (READ?'s reading 1 of 5 was "
                                                            f"\"+9.90000000E+37\")")])
        self.assertEqual(self.programs.constants(settings), before)

        settings = self.device()
        settings["VANTREL_METER"] = "serial:/dev/null"
        output = self.cal(settings, START + b"3\n" + END)
        self.assertEqual(failure_lines(output), [("option", f"the meter at serial:/dev/null failed while connecting: "
                                                            f"{REFUSED} (/dev/null: not a serial port (it has no line "
                                                            f"settings))")])
        self.assertNotIn(METER_PROMPT, output)

    def test_empty_variables_are_no_variables(self):
        typed = START + b"3\n1\n2\n3\n4\nn\n10\n25\nn\n" + END
        plain = self.cal(self.device(), typed)
        settings = self.device()
        settings["VANTREL_METER"] = settings["VANTREL_THERMOMETER"] = ""
        self.assertEqual(self.cal(settings, typed), plain)
        self.assertEqual(plain.count(METER_PROMPT), 4)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cal", required=True)
    parser.add_argument("--sim", required=True)
    args, rest = parser.parse_known_args()
    CalWithInstruments.programs = harness.Programs(args.cal, args.sim)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
