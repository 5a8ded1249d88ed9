"""verify with its references read over SCPI from vantrel-sim meter-server,
started on a free port for each run and stopped after it: the record of
format 4 (the meter's identity, each point's reference readings and its
budget worked out again here from them), the thermometer on the meter's
own connection, a standards file naming another serial refused, and each
instrument fault ending verify with its one line, exit 3, no record and
the outputs back at 0 V; a bad address is a usage error; and the same
over a serial line (the server's own pseudo-terminal).

    python3 -m tests.verification.verify_meter_test --sim build/vantrel-sim --device build/vantrel-device \\
        --cal build/vantrel-cal
"""
import argparse
import json
import math
import os
import re
import sys
import tempfile

from tests.simulator.meter_fixture import Failed, MeterServer as Server
from tests.support import device_exit, harness
from tests.support import records
from tests.verification.verify_record_test import READINGS as TYPED_READINGS

SERIAL = "BM17-TEST"
# The meter's own errors off, so that what it reads is DAC0's truth; noise on,
# so that its readings have a spread.
METER = ["--serial", SERIAL, "--gain-ppm", "0", "--offset-uv", "0", "--noise-uv", "3", "--thermometer-error", "0"]
NOISE = 3e-6
RESOLUTION = 1e-6
READINGS = 10
SQRT3 = math.sqrt(3.0)

# A bench meter with a 1 V range, which a reading taken on the 10 V range must not use.
STANDARDS = """vantrel-device standards 3
meter identification Bench meter BM-17
meter serial {serial}
meter certificate C-2026-0042
meter due 2099-01-31
meter range 1 V: 0.004 % of reading + 0.0007 % of range, specification
meter range 10 V: 0.0035 % of reading + 0.0005 % of range, specification
thermometer identification Probe thermometer PT-100
thermometer certificate C-2026-0043
thermometer due 2099-01-31
thermometer accuracy 0.05 degrees C, expanded uncertainty k = 2
"""
TEN_VOLT_READING, TEN_VOLT_RANGE = 35e-6, 5e-6 * 10.0

METER_LINE = re.compile(rb"^Meter reads (\d+\.\d{7}) V \(mean of 10 readings, spread (\d+\.\d{7}) V\)$", re.M)
FAILURE = re.compile(r"^vantrel-device: the (meter|thermometer) at (\S+) failed while (.+?): (.+); "
                     r"nothing (verified|recorded)\n$")


class Bench:
    """A folder, the simulated device's settings and the programs."""

    def __init__(self, programs, folder):
        self.programs = programs
        self.folder = folder
        self.outputs = os.path.join(folder, "outputs")
        self.settings = {"VANTREL_SIM_PROFILE": "ideal", "VANTREL_SIM_STATE": os.path.join(folder, "device.state"),
                         "VANTREL_SIM_OUTPUTS": self.outputs}
        self.record = os.path.join(folder, "record.json")

    def verify(self, words, typed, options=METER, thermometer=False, address=None, outputs=None, meter=True,
               line=False, baud=None):
        """verify with --meter (and --thermometer) at a server started for
        it (reading the device's outputs, or the file outputs; on a serial
        line of its own with line, at baud), or at address when given; (run,
        record or None, address)."""
        if os.path.exists(self.record):
            os.remove(self.record)
        server = None
        try:
            if address is None:
                server = Server(self.programs.sim, outputs or self.outputs, options, line=line, baud=baud)
                address = server.address
            args = ["verify"] + (["--meter", address] if meter else []) + (["--thermometer", address] if thermometer else [])
            run = self.programs.run(self.settings, typed, program="vantrel-device",
                                    args=args + words + ["--record", self.record, "--asset", "M-1"],
                                    keep_errors=True, cwd=self.folder)
        finally:
            if server is not None:
                server.stop()
        record = None
        if os.path.exists(self.record):
            with open(self.record, encoding="utf-8") as f:
                record = json.load(f)
        return run, record, address

    def dac0(self):
        """DAC0's true output as the simulated device publishes it."""
        with open(self.outputs, encoding="utf-8") as f:
            for line in f:
                if line.startswith("dac0 "):
                    return float(line.split()[1])
        raise Failed("the outputs file names no dac0")


def expected_components(point, record):
    """(source, distribution, u) of a point's budget, worked out here from
    its inputs: the device's samples and count, the reference's readings
    and resolution, the standard's two parts on the range read."""
    budget = point["budget"]
    found = []
    if budget["samples"] > 0:
        found.append(("samples", "normal", budget["spread"] / math.sqrt(budget["samples"])))
        if budget["spread"] < budget["count"] / 2:
            found.append(("device count", "rectangular", budget["count"] / (2 * SQRT3)))
    readings = budget["reference_readings"]
    source = budget["reference"]["source"]
    if readings is not None:
        found.append((f"{source}, its readings", "normal", readings["spread"] / math.sqrt(readings["count"])))
        if readings["resolution"] > 0:
            found.append((f"{source}, its resolution", "rectangular", readings["resolution"] / (2 * SQRT3)))
    if source == "meter":
        found.append(("meter, of reading", "rectangular", TEN_VOLT_READING * abs(point["reference"]) / SQRT3))
        found.append(("meter, of range", "rectangular", TEN_VOLT_RANGE / SQRT3))
    return [c for c in found if c[2] > 0]


def round_up_two(value):
    exponent = math.floor(math.log10(value)) - 1
    step = 10.0 ** exponent
    return math.ceil(value / step * (1 - 1e-12)) * step


def check_budgets(record, failures):
    """Every point referred to the meter: its readings as the meter took
    them, its components and u_c as worked out here, and U between the
    95 % half-widths of a normal (1.96 u_c) and of one rectangle (1.645 u_c)."""
    checked = 0
    for quantity in record["quantities"]:
        for index, point in enumerate(quantity["points"]):
            budget = point["budget"]
            where = f"option {quantity['option']} point {index}"
            if budget["reference"]["source"] != "meter":
                if budget["reference_readings"] is not None and budget["reference"]["source"] != "thermometer":
                    failures.append(f"{where}: reference readings without a standard read")
                continue
            readings = budget["reference_readings"]
            if readings is None or readings["count"] != READINGS or readings["resolution"] != RESOLUTION:
                failures.append(f"{where}: reference readings {readings!r}")
                continue
            if budget["typed"] != 0 or budget["reference"]["range"] != 10.0:
                failures.append(f"{where}: typed {budget['typed']!r}, range {budget['reference']['range']!r}")
            # Three deviations of ten readings of 3 µV noise, rounded to 1 µV.
            if not 0 < readings["spread"] < 3 * NOISE:
                failures.append(f"{where}: the readings' spread {readings['spread']!r}")
            wanted = expected_components(point, record)
            got = [(c["source"], c["distribution"], c["standard_uncertainty"]) for c in budget["components"]]
            if [w[:2] for w in wanted] != [g[:2] for g in got] or any(
                    abs(w[2] - g[2]) > 1e-9 * w[2] for w, g in zip(wanted, got)):
                failures.append(f"{where}: components {got!r}, wanted {wanted!r}")
                continue
            combined = math.sqrt(sum(w[2] ** 2 for w in wanted))
            if abs(budget["combined"] - combined) > 1e-9 * combined:
                failures.append(f"{where}: u_c {budget['combined']!r}, wanted {combined!r}")
            low, high = round_up_two(1.64 * combined), round_up_two(1.97 * combined)
            if not low <= point["uncertainty"] <= high:
                failures.append(f"{where}: U {point['uncertainty']!r} outside {low!r} to {high!r}")
            checked += 1
    return checked


def check_meter_run(bench, failures):
    """The meter read over SCPI with a standards file naming its serial;
    the thermometer and the room typed."""
    path = os.path.join(bench.folder, "bench.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write(STANDARDS.format(serial=SERIAL))
    run, record, _ = bench.verify(["--as-found", "--standards", path], b"23.5\n41\n25.00\n")
    if run.status != 0 or record is None:
        failures.append(f"meter: exit {run.status}, record {record is not None}: {run.errors!r}")
        return
    if b"Please enter the voltage your meter reads" in run.output:
        failures.append("meter: a meter reading was asked for")
    lines = METER_LINE.findall(run.output)
    if len(lines) != 7:
        failures.append(f"meter: {len(lines)} 'Meter reads' lines, not one at each of the 7 voltages")
    if record["format_version"] != 4 or records.schema_errors(record):
        failures.append(f"meter: format version {record['format_version']!r}, {records.schema_errors(record)!r}")
    instrument = record["standards"]["meter"]["instrument"]
    wanted = {"maker": "Simulated", "model": "BM-17", "serial": SERIAL, "range": 10.0, "resolution": RESOLUTION,
              "readings": READINGS, "settle": 0.1}
    if instrument is None or any(instrument.get(k) != v for k, v in wanted.items()) or not instrument["firmware"]:
        failures.append(f"meter: the record's instrument {instrument!r}")
    if record["standards"]["thermometer"]["instrument"] is not None or not record["standards"]["traceable"]:
        failures.append(f"meter: the thermometer {record['standards']['thermometer']!r}")
    dac0 = next(q for q in record["quantities"] if q["option"] == 8)
    for (mean, spread), point in zip(lines, dac0["points"]):
        # What the console says is what the record holds; and the meter,
        # free of its own errors, reads DAC0's truth within its noise.
        if abs(float(mean) - point["reference"]) > 0.6e-7 or abs(
                float(spread) - point["budget"]["reference_readings"]["spread"]) > 0.6e-7:
            failures.append(f"meter: console {mean} V, {spread} V against the record's {point['reference']!r}")
        truth = float(bench.programs.dac0(bench.settings, f"{point['nominal']:.17g}"))
        if abs(point["reference"] - truth) > 4 * NOISE / math.sqrt(READINGS) + RESOLUTION:
            failures.append(f"meter: DAC0 at {point['nominal']} V reads {point['reference']!r}, truth {truth!r}")
    if check_budgets(record, failures) < 30:
        failures.append("meter: fewer points referred to the meter than verify measures")
    sensor = next(q for q in record["quantities"] if q["option"] == 10)["points"][0]
    if sensor["budget"]["reference_readings"] is not None or sensor["budget"]["typed"] != 0.01:
        failures.append(f"meter: the typed thermometer's budget {sensor['budget']!r}")
    read = harness.run_command([bench.programs.program("vantrel-device"), "history", bench.record],
                               harness.environment({}), keep_errors=True)
    if read.status != 0:
        failures.append(f"meter: history refused the record: {read.errors!r}")
    check_edits(bench, record, failures)


def budget_of(record, option, index):
    return next(q for q in record["quantities"] if q["option"] == option)["points"][index]["budget"]


# Hand edits of the fields of a reference read over SCPI (format 3's, in
# format 4) that its schema and the reader both refuse:
# (what, edit, words of the reader's refusal).
EDITS = [
    ("an empty serial", lambda r: r["standards"]["meter"]["instrument"].update(serial=""),
     "standards.meter.instrument.serial"),
    ("a serial longer than *IDN? gives", lambda r: r["standards"]["meter"]["instrument"].update(serial="S" * 64),
     "standards.meter.instrument.serial"),
    ("the meter's settling lost", lambda r: r["standards"]["meter"]["instrument"].pop("settle"),
     "standards.meter.instrument: 'settle' is missing"),
    ("no readings", lambda r: budget_of(r, 8, 0)["reference_readings"].update(count=0),
     "reference_readings.count: 0 is not 10"),
    ("a negative spread", lambda r: budget_of(r, 8, 0)["reference_readings"].update(spread=-1e-6),
     "reference_readings.spread"),
]


def check_edits(bench, record, failures):
    path = os.path.join(bench.folder, "edited.json")
    for what, edit, words in EDITS:
        value = records.edited(record, edit)
        records.write(path, value)
        read = harness.run_command([bench.programs.program("vantrel-device"), "history", path],
                                   harness.environment({}), keep_errors=True)
        if not records.schema_errors(value) or read.status != device_exit.NOTHING_DONE or words.encode() not in read.errors:
            failures.append(f"edit, {what}: schema errors {records.schema_errors(value)!r}, the reader "
                            f"{read.status} {read.errors!r}")


def check_thermometer_run(bench, failures):
    """The thermometer on the meter's address: one connection, nothing
    typed but the room's conditions (Enter twice: not measured)."""
    run, record, _ = bench.verify(["--as-left"], b"\n\n", thermometer=True)
    if run.status != 0 or record is None:
        failures.append(f"thermometer: exit {run.status}, record {record is not None}: {run.errors!r}")
        return
    if b"Please enter the current temperature" in run.output or b"Thermometer reads " not in run.output:
        failures.append("thermometer: the temperature was asked for, or no reading shown")
    if records.schema_errors(record):
        failures.append(f"thermometer: not valid against its schema: {records.schema_errors(record)!r}")
    instrument = record["standards"]["thermometer"]["instrument"]
    if instrument is None or instrument["serial"] != SERIAL or instrument["readings"] != 5 or \
            instrument["range"] is not None:
        failures.append(f"thermometer: its instrument {instrument!r}")
    sensor = next(q for q in record["quantities"] if q["option"] == 10)["points"][0]
    readings = sensor["budget"]["reference_readings"]
    # The ideal device's sensor and the simulated thermometer: 25 degrees C.
    if readings is None or readings["count"] != 5 or sensor["budget"]["typed"] != 0 or \
            abs(sensor["reference"] - 25.0) > 0.05 or record["conditions"]["temperature"] != sensor["reference"]:
        failures.append(f"thermometer: the sensor's point {sensor!r}")
    # The certificate names both instruments and where the readings came from.
    page = os.path.join(bench.folder, "certificate.html")
    made = harness.run_command([bench.programs.program("vantrel-device"), "certificate", "--as-left", bench.record,
                                "--out", page, "--force"], harness.environment({}), keep_errors=True)
    # Without a lab file it is a draft: written, exit 1.
    text = open(page, encoding="utf-8").read() if made.status == 1 and os.path.exists(page) else ""
    wanted = [f"Read over SCPI: Simulated BM-17, serial <span class=\"code\">{SERIAL}</span>",
              "DC volts on its 10 V range at a resolution of 0.000001 V, each reference the mean of 10 readings taken "
              "100 ms after the voltage was set.",
              "; each reference the mean of 5 readings.",
              "Readings (the record): the reference meter read over SCPI by vantrel-device, each reference the mean "
              "of 10 readings, the thermometer read over SCPI, the mean of 5 readings"]
    for words in wanted:
        if words not in text:
            failures.append(f"thermometer: the certificate lacks {words!r} ({made.errors!r})")
    # The thermometer alone: the meter's readings typed, the record of format 4 all the same.
    typed = b"\n\n" + b"".join(r.encode() + b"\n" for r in TYPED_READINGS)
    run, record, _ = bench.verify(["--as-left"], typed, thermometer=True, meter=False)
    if run.status != 0 or record is None or record["format_version"] != 4 or records.schema_errors(record) or \
            record["standards"]["meter"]["instrument"] is not None or b"Meter reads" in run.output:
        failures.append(f"thermometer alone: exit {run.status}, {run.errors!r}")
    else:
        dac0 = next(q for q in record["quantities"] if q["option"] == 8)
        if any(p["budget"]["reference_readings"] is not None or p["budget"]["typed"] != 1e-6 for p in dac0["points"]):
            failures.append("thermometer alone: DAC0's typed readings are not typed in the record")


def check_refusals(bench, failures):
    """Nothing measured: another serial in the standards file; an address
    that is none."""
    path = os.path.join(bench.folder, "other.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write(STANDARDS.format(serial="BM17-0001"))
    run, record, _ = bench.verify(["--standards", path], b"")
    errors = run.errors.decode(errors="replace")
    if run.status != device_exit.NOTHING_DONE or record is not None or errors.count("\n") != 1 or \
            f"is serial '{SERIAL}' (*IDN?), but" not in errors or "serial 'BM17-0001'" not in errors or \
            not errors.rstrip().endswith("nothing verified") or run.output:
        failures.append(f"another serial: exit {run.status}, output {run.output[:80]!r}, {errors!r}")
    # A usage error that gives the parser's reason, the one vantrel-cal gives
    # for the same address.
    for address, reason in [("tcp:", "a host name or address comes after tcp:"),
                            ("127.0.0.1:5025", "an address is tcp:HOST[:PORT], usbtmc:PATH or serial:PORT[,BAUD]"),
                            ("tcp:127.0.0.1:99999", "a port is 1 to 65535"),
                            ("tcp:127.0.0.1:0", "a port is 1 to 65535")]:
        run = bench.programs.run(bench.settings, b"", program="vantrel-device", args=["verify", "--meter", address],
                                 keep_errors=True, cwd=bench.folder)
        errors = run.errors.decode(errors="replace")
        wanted = f"vantrel-device: --meter: '{address}' is not an instrument address ({reason})"
        cal = bench.programs.run(dict(bench.settings, VANTREL_METER=address), b"\n1\n3\n12\n\n")
        said = re.search(rb"failed while reading its address in VANTREL_METER: not an instrument address \((.*)\)\n",
                         cal.output)
        if run.status != 2 or errors.split("\n")[0] != wanted or said is None or said.group(1).decode() != reason:
            failures.append(f"address {address!r}: exit {run.status}, {errors[:160]!r}; vantrel-cal "
                            f"{said and said.group(1)!r}")


# (what, server options, the step, the fault's words, what verify did not do);
# a connection closed as soon as it is made may be reset before or after
# it is taken.
FAULTS = [
    ("connections refused", ["--refuse"], ("connecting", "asking who it is (*IDN?)"),
     ("could not connect", "the connection dropped"), "verified"),
    ("garbled", ["--garble-after", "0"], "asking who it is (*IDN?)", "a reply that is not what was asked", "verified"),
    ("error in the queue", ["--error-after", "3"], "clearing its status (*CLS)", "the instrument reported an error",
     "verified"),
    ("error in the queue while reading", ["--error-after", "12"], "reading at ", "the instrument reported an error",
     "recorded"),
    ("slow reply", ["--slow-reply", "6000"], "asking who it is (*IDN?)", "no whole reply in time", "verified"),
    ("dropped after 20", ["--drop-after", "20"], "reading at ", "the connection dropped", "recorded"),
    ("overload", ["--overload-after", "0"], "reading at 0.300190 V", "overload", "recorded"),
    ("garbled reading", ["--garble-after", "14"], "reading at ", "a reply that is not what was asked", "recorded"),
    # A 4 1/2-digit meter: 100 microvolts on its 10 V range.
    ("too coarse", ["--digits", "4.5"], "setting DC volts on its 10 V range",
     "a resolution coarser than the bench needs (VOLT:DC:RES? gave 1e-04 V", "verified"),
]
# The same for the thermometer on the meter's address.
THERMOMETER_FAULTS = [
    ("refuses UNIT:TEMP C", ["--unit-command", "refused"], "reading the temperature (MEAS:TEMP?)",
     'the instrument reported an error (-113,"Undefined header")', "recorded"),
]


def check_faults(bench, failures):
    for what, options, step, words, undone in FAULTS:
        run, record, address = bench.verify([], b"\n\n25.00\n", options=METER + options)
        check_failure(bench, what, run, record, address, step, words, undone, failures)
    for what, options, step, words, undone in THERMOMETER_FAULTS:
        run, record, address = bench.verify([], b"\n\n", options=METER + options, thermometer=True)
        check_failure(bench, what, run, record, address, step, words, undone, failures)
    # A thermometer 6 degrees C off the device's own sensor (the ideal
    # device's 25): not recorded as the sensor failing.
    run, record, address = bench.verify([], b"\n\n", options=METER + ["--thermometer-error", "6"], thermometer=True)
    errors = run.errors.decode(errors="replace")
    wanted = (f"vantrel-device: the thermometer at {address} reads 31.000 degrees C where the device's own "
              "sensor reads 25.00 degrees C, more than 5 degrees C apart: is the thermometer in degrees C, and beside "
              "the device? nothing recorded\n")
    if run.status != device_exit.NOTHING_DONE or record is not None or errors != wanted or abs(bench.dac0()) > 1e-3:
        failures.append(f"thermometer off the sensor: exit {run.status}, record {record is not None}, {errors!r}")
    # Nobody listens on the port of a server that has stopped.
    server = Server(bench.programs.sim, bench.outputs, METER)
    address = server.address
    server.stop()
    run, record, _ = bench.verify([], b"\n\n25.00\n", address=address)
    check_failure(bench, "nobody listening", run, record, address, "connecting", "could not connect", "verified",
                  failures)
    # A meter not on DAC0: nothing drives its input, and it reads about 0 V.
    run, record, _ = bench.verify([], b"\n\n25.00\n", outputs=os.path.join(bench.folder, "nobody's outputs"))
    errors = run.errors.decode(errors="replace")
    if run.status != device_exit.NOTHING_DONE or record is not None or "more than 10 % off: is the meter on DAC0? nothing recorded" not in \
            errors or errors.count("\n") != 1 or abs(bench.dac0()) > 1e-3:
        failures.append(f"far off: exit {run.status}, record {record is not None}, {errors!r}")


# Over the meter's serial line (a pseudo-terminal of the server's): its
# command lines count from the line's start, SYST:REM the first.
SERIAL_FAULTS = [
    # At 115200 baud the longest reply adds 4096 / 11520 s to the 5 s.
    ("slow over the line", ["--slow-reply", "6000"], 115200, "asking who it is (*IDN?)",
     "no whole reply in time (5.356 s for *IDN?)", "verified"),
    ("garbled over the line", ["--garble-after", "1"], None, "asking who it is (*IDN?)",
     "a reply that is not what was asked", "verified"),
    ("overload over the line", ["--overload-after", "0"], None, "reading at 0.300190 V", "overload", "recorded"),
    ("error over the line", ["--error-after", "13"], None, "reading at ", "the instrument reported an error",
     "recorded"),
]


def check_serial_run(bench, failures):
    """verify with the meter and the thermometer on one serial line: the
    same record as over tcp, and each fault its one line."""
    run, record, address = bench.verify(["--as-left"], b"\n\n", thermometer=True, line=True)
    if run.status != 0 or record is None:
        failures.append(f"serial: exit {run.status}, record {record is not None}: {run.errors!r}")
        return
    if not address.startswith("serial:/dev/") or len(METER_LINE.findall(run.output)) != 7 or \
            record["format_version"] != 4 or records.schema_errors(record):
        failures.append(f"serial: {address}, {len(METER_LINE.findall(run.output))} meter lines, format "
                        f"{record['format_version']!r}, {records.schema_errors(record)!r}")
    thermometer = record["standards"]["thermometer"]["instrument"]
    if record["standards"]["meter"]["instrument"]["serial"] != SERIAL or thermometer is None or \
            thermometer["readings"] != 5:
        failures.append(f"serial: the instruments {record['standards']!r}")
    if check_budgets(record, failures) < 30:
        failures.append("serial: fewer points referred to the meter than verify measures")
    for what, options, baud, step, words, undone in SERIAL_FAULTS:
        run, record, address = bench.verify([], b"\n\n25.00\n", options=METER + options, line=True, baud=baud)
        check_failure(bench, what, run, record, address, step, words, undone, failures)
    # A character device that is no serial port: nothing is sent to it.
    run, record, address = bench.verify([], b"\n\n25.00\n", address="serial:/dev/null")
    check_failure(bench, "no serial port", run, record, address, "connecting",
                  "could not connect (/dev/null: not a serial port (it has no line settings))", "verified", failures)


def check_failure(bench, what, run, record, address, step, words, undone, failures):
    errors = run.errors.decode(errors="replace")
    line = FAILURE.match(errors)
    # The step and the fault as one pair of the alternatives.
    pairs = list(zip(step, words)) if isinstance(step, tuple) else [(step, words)]
    if run.status != device_exit.NOTHING_DONE or record is not None or line is None or line.group(2) != address or \
            not any(line.group(3).startswith(s) and w in line.group(4) for s, w in pairs) or \
            line.group(5) != undone:
        failures.append(f"{what}: exit {run.status}, record {record is not None}, {errors!r}; wanted one line of "
                        f"the step {step!r} and {words!r}, nothing {undone}")
    # Whatever was set is back at 0 V (code 0) once verify stops.
    if undone == "recorded" and abs(bench.dac0()) > 1e-3:
        failures.append(f"{what}: DAC0 left at {bench.dac0()!r} V")
    if undone == "verified" and b"Setting DAC0" in run.output:
        failures.append(f"{what}: something was measured before the meter answered")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cal", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--device", required=True)
    args = parser.parse_args()
    programs = harness.tool_programs(args)
    programs.sim = os.path.abspath(args.sim)
    failures = []
    with tempfile.TemporaryDirectory(prefix="vantrel-verify-meter-") as folder:
        bench = Bench(programs, folder)
        for check in (check_meter_run, check_thermometer_run, check_refusals, check_faults, check_serial_run):
            try:
                check(bench, failures)
            except Failed as failure:
                failures.append(f"{check.__name__}: {failure}")
    return harness.report(failures, f"verify with the meter read over SCPI: {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())
