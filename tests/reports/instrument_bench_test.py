"""A whole bench session in which nobody types a reading: check, verify as
found with --meter and --thermometer, vantrel-cal's option 11 answering its
meter and temperature prompts from VANTREL_METER and VANTREL_THERMOMETER,
verify as left with --meter, and the certificate from both records; the
meter and the thermometer are two simulated instruments (vantrel-sim
meter-server), each on a free port of the loopback.

What it asserts, by content:
- the input holds only menu choices, acceptance answers and the ambient
  questions' Enter: no meter or temperature value was typed, and no prompt
  for one was left waiting;
- each reading vantrel-cal printed after its prompt is what the simulated
  device's DAC0 truly gave (vantrel-sim meter), within the meter's stated
  error, and each temperature within the thermometer's;
- both records are of format 4, every voltage point read by the meter (its
  readings counted, no typed-digit term), with the meter's and the
  thermometer's identity as *IDN? gave it;
- on the factory profile's drifted device every quantity's worst error as
  left is smaller than as found, and the verdicts are fail, then pass;
- the certificate names the meter (the standards file's words) and both
  instruments as they identified themselves over SCPI.

With --wrapper (the Windows build's wine-run) the programs are the Windows
builds, run under Wine, talking over tcp to a Linux vantrel-sim
meter-server given by --server; without --server there it is skipped (exit
77), except under VANTREL_REQUIRE_WINDOWS=1.

    python3 -m tests.reports.instrument_bench_test --cal build/vantrel-cal --sim build/vantrel-sim \\
        --device build/vantrel-device
"""
import argparse
import html
import json
import os
import re
import sys
import tempfile

from tests.simulator.meter_fixture import MeterServer
from tests.support import harness, instrument_bench

SKIPPED = 77
METER_SERIAL, THERMOMETER_SERIAL = "BM17-20419", "PT-0812"
STANDARDS = f"""vantrel-device standards 3
meter identification Bench meter BM-17, serial {METER_SERIAL}
meter serial {METER_SERIAL}
meter certificate C-2026-2201
meter due 2099-06-30
meter range 10 V: 0.0035 % of reading + 0.0005 % of range, specification
thermometer identification Probe thermometer PT-12, serial {THERMOMETER_SERIAL}
thermometer serial {THERMOMETER_SERIAL}
thermometer certificate C-2026-2202
thermometer due 2099-03-31
thermometer accuracy 0.1 degrees C, specification
"""
LAB = "name: Morvane Test Laboratory\naddress: 12 Bench Street\nlocation: Bench 2\nauthorised: A. Quality\n"
# The simulated meter's stated error on its 10 V range (its --help): 35 ppm
# of the reading and 50 uV, with its 1 uV resolution and a few times its
# 0.3 uV noise on top; the thermometer's 0.05 degrees C, and the 0.01
# degrees C that the device's true temperature and a reading may each be
# rounded to.
METER_PPM, METER_OFFSET, METER_MARGIN = 35e-6, 50e-6, 3e-6
THERMOMETER_ERROR, THERMOMETER_MARGIN = 0.05, 0.011
# Everything a technician may type in this session, by prompt.
ALLOWED = {"connection": {"1"}, "intro": {""}, "menu": {"11", "12"}, "accept": {"y"}, "ambient": {""},
           "exit": {""}}
CAL_READING = re.compile(rb"Please enter the voltage your meter reads: ([^\n]*)\n")
CAL_TEMPERATURE = re.compile(rb"Please enter the current temperature degrees Celsius: ([^\n]*)\n")
CAL_SET = re.compile(rb"Setting DAC0 to (\S+) \(uncalibrated\)\n")


def converse(bench, failures, what, settings, program, args=(), choices=()):
    """One run answered by a HandsOff technician; its typing noted in bench."""
    hands = instrument_bench.HandsOff(bench["programs"], choices)
    run = hands.converse(settings, program=program, args=args, cwd=bench["folder"])
    for kind in hands.waited:
        failures.append(f"{what}: left waiting at a {kind} prompt for a typed reading")
    bench["typed"].extend((what, kind, line) for kind, line in hands.typed)
    run.text = bench["programs"].text(run.output)
    return run


def worst_errors(record):
    return {q["option"]: max(abs(p["error"]) for p in q["points"]) for q in record["quantities"]}


def check_record(kind, record, failures):
    """Instrument-read, with both instruments' identity."""
    if record.get("format_version") != 4:
        failures.append(f"{kind}: format_version {record.get('format_version')}, wanted 4")
    for name, serial in (("meter", METER_SERIAL), ("thermometer", THERMOMETER_SERIAL)):
        instrument = (record.get("standards", {}).get(name) or {}).get("instrument") or {}
        got = (instrument.get("maker"), instrument.get("model"), instrument.get("serial"))
        if got != ("Simulated", "BM-17", serial):
            failures.append(f"{kind}: the {name}'s identity is {got}, wanted Simulated BM-17 {serial}")
    # Each point against the meter or the thermometer (DAC1's are against
    # AIN1, an input range's zero reference against nothing) was read by it.
    read = {"meter": 0, "thermometer": 0}
    for q in record.get("quantities", []):
        for p in q["points"]:
            budget = p.get("budget") or {}
            source = (budget.get("reference") or {}).get("source")
            if source not in read:
                continue
            read[source] += 1
            readings = budget.get("reference_readings") or {}
            if readings.get("count", 0) < 2 or budget.get("typed") != 0.0:
                failures.append(f"{kind}: option {q['option']} at {p['nominal']:.3f} not read by the {source}: "
                                f"{readings}, typed term {budget.get('typed')}")
    if not read["meter"] or read["thermometer"] != 1:
        failures.append(f"{kind}: points against the instruments: {read}")


def check_cal_readings(run, truth, failures):
    """Every meter and temperature prompt answered by the program itself,
    with what the instruments read."""
    text = run.text.encode()
    prompts = text.count(b"Please enter the voltage your meter reads: ")
    readings = CAL_READING.findall(text)
    settings = CAL_SET.findall(text)
    if prompts == 0 or len(readings) != prompts or len(settings) < prompts:
        failures.append(f"vantrel-cal: {prompts} meter prompts, {len(readings)} answered, {len(settings)} settings")
        return
    # Each reading follows the last setting of DAC0 before it.
    at = 0
    for match in CAL_READING.finditer(text):
        volts = [m.group(1).decode() for m in CAL_SET.finditer(text, at, match.start())][-1]
        at = match.end()
        true = float(truth.meter(volts))
        read = float(match.group(1))
        if abs(read - true) > METER_PPM * abs(true) + METER_OFFSET + METER_MARGIN:
            failures.append(f"vantrel-cal: the meter read {read} V at {volts}, the true output is {true} V")
    temperatures = CAL_TEMPERATURE.findall(text)
    true = float(truth.temperature())
    if len(temperatures) != 1:
        failures.append(f"vantrel-cal: {len(temperatures)} temperatures answered, wanted 1")
    for reading in temperatures:
        if abs(float(reading) - true) > THERMOMETER_ERROR + THERMOMETER_MARGIN:
            failures.append(f"vantrel-cal: the thermometer read {reading.decode()}, the device is at {true}")


class Truth:
    """What the simulated device's outputs truly are, from the Linux vantrel-sim."""

    def __init__(self, sim, settings):
        self.programs = harness.Programs("vantrel-cal", sim)
        self.hardware = {k: v for k, v in settings.items() if k in harness.HARDWARE_SETTINGS}

    def meter(self, volts):
        return self.programs.meter(self.hardware, volts)

    def temperature(self):
        return self.programs.temperature(self.hardware)


def session(programs, server_sim, folder, failures):
    outputs = os.path.join(folder, "outputs")
    settings = {"VANTREL_SIM_PROFILE": "factory", "VANTREL_SIM_STATE": programs.path(os.path.join(folder, "state")),
                "VANTREL_SIM_OUTPUTS": programs.path(outputs)}
    for name, text in (("bench.txt", STANDARDS), ("lab.txt", LAB)):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)
    servers = []
    try:
        for serial, seed in ((METER_SERIAL, 17), (THERMOMETER_SERIAL, 18)):
            servers.append(MeterServer(server_sim, outputs, ["--serial", serial, "--seed", str(seed)]))
        meter, thermometer = (s.address for s in servers)
        bench = {"programs": programs, "folder": folder, "typed": []}
        run = converse(bench, failures, "check", settings, "vantrel-device", ["check"])
        if run.status != 0 or "temperature:" not in run.text:
            failures.append(f"check: status {run.status} {run.problem}: {run.text[-300:]!r}")
        records = {}
        for step, kind in (("found", "--as-found"), ("calibrate", None), ("left", "--as-left")):
            if kind is None:
                run = converse(bench, failures, "vantrel-cal",
                               dict(settings, VANTREL_METER=meter, VANTREL_THERMOMETER=thermometer), "vantrel-cal",
                               choices=("11", "12"))
                if run.problem or harness.DONE_TEXT.decode() not in run.text:
                    failures.append(f"vantrel-cal did not calibrate: {run.problem}: {run.text[-400:]!r}")
                else:
                    check_cal_readings(run, Truth(server_sim, settings), failures)
                continue
            path = os.path.join(folder, step + ".json")
            run = converse(bench, failures, f"verify {kind}", settings, "vantrel-device",
                           ["verify", kind, "--record", step + ".json", "--asset", "BENCH-7", "--by", "A. Tech",
                            "--standards", "bench.txt", "--meter", meter, "--thermometer", thermometer])
            if run.problem or not os.path.exists(path):
                failures.append(f"verify {kind} made no record: {run.problem} {run.text[-400:]!r}")
                return
            with open(path, encoding="utf-8") as f:
                records[step] = json.load(f)
            check_record(step, records[step], failures)
        for what, kind, line in bench["typed"]:
            if line not in ALLOWED[kind]:
                failures.append(f"{what}: typed {line!r} at a {kind} prompt")
        kinds = {kind for _, kind, _ in bench["typed"]}
        if not {"menu", "accept", "ambient"} <= kinds:
            failures.append(f"the session answered only {sorted(kinds)}: not the whole session")
        found, left = worst_errors(records["found"]), worst_errors(records["left"])
        if sorted(found) != sorted(left) or not found:
            failures.append(f"quantities as found {sorted(found)}, as left {sorted(left)}")
        for option in sorted(set(found) & set(left)):
            if not left[option] < found[option]:
                failures.append(f"option {option}: worst error {left[option]} as left, {found[option]} as found")
        if (records["found"]["verdict"], records["left"]["verdict"]) != ("fail", "pass"):
            failures.append(f"verdicts {records['found']['verdict']} as found, {records['left']['verdict']} as left; "
                            "wanted fail and pass")
        run = converse(bench, failures, "certificate", settings, "vantrel-device",
                             ["certificate", "--as-found", "found.json", "--as-left", "left.json", "--lab", "lab.txt",
                              "--serial", "VT-5521-08", "--number", "CAL-2026-0420", "--out", "certificate.html"])
        page = harness.read_bytes(os.path.join(folder, "certificate.html")).decode("utf-8", "replace")
        if run.status != 0 or not page:
            failures.append(f"certificate: status {run.status}: {run.text[-300:]!r}")
        # The page's words, as a reader sees them.
        words = " ".join(html.unescape(re.sub(r"<[^>]*>", "", page)).split())
        for text in (f"Bench meter BM-17, serial {METER_SERIAL}", "C-2026-2201",
                     f"Read over SCPI: Simulated BM-17, serial {METER_SERIAL}",
                     f"Read over SCPI: Simulated BM-17, serial {THERMOMETER_SERIAL}"):
            if text not in words:
                failures.append(f"the certificate does not name the instruments: no {text!r}")
    finally:
        for server in servers:
            status = server.stop()
            if status != 0:
                failures.append(f"the meter server at {server.address} ended with status {status}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cal", required=True)
    parser.add_argument("--sim", required=True, help="vantrel-sim of the same build as the programs")
    parser.add_argument("--device", required=True)
    parser.add_argument("--server", default="", help="the Linux vantrel-sim whose meter-server the programs read "
                                                     "(default: --sim)")
    parser.add_argument("--wrapper", default="", help="command that runs the programs, such as wine-run")
    args = parser.parse_args()
    if args.wrapper:
        if not args.server or not os.path.isfile(args.server):
            reason = (f"no Linux vantrel-sim to serve the meter (VANTREL_METER_SERVER: {args.server or 'not set'}); "
                      "scripts/test-windows builds one")
            if os.environ.get("VANTREL_REQUIRE_WINDOWS") == "1":
                print(f"FAIL: {reason}, and VANTREL_REQUIRE_WINDOWS=1")
                return 1
            print(f"instrument bench test skipped: {reason}")
            return SKIPPED
        programs = harness.Programs(args.cal, args.sim, wrapper=[args.wrapper], wine_paths=True, crlf=True,
                                    others={"vantrel-device": args.device})
    else:
        programs = harness.tool_programs(args)
    server = os.path.abspath(args.server or args.sim)
    failures = []
    with tempfile.TemporaryDirectory(prefix="vantrel-instrument-bench-") as folder:
        session(programs, server, folder, failures)
    return harness.report(failures, f"instrument bench: {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())
