"""verify's exit status and record where a weak test once let them break:
a conditional pass is not a pass (exit 1), a verification over Ethernet
records its address, which certificate then takes, and a clock stepped
back during verify gives no record (one that finished before it started,
which history would refuse for good), while one kept or stepped on gives a
record dated as the clock said, which history takes; without a
standards file, readings typed as a 5 1/2-digit meter shows them take
that meter's stated default into the record and onto the certificate, and
readings to the millivolt, which no default fits, give no record (exit 3);
a record that verify could not write (one --force cannot keep, a folder
not there) is refused before anything is measured, and one that becomes
so during the run at its end. On the ideal
simulated device, with the readings its DAC0 gives on the codes nearest
the test values typed as a technician would.

    python3 -m tests.verification.verify_record_test --cal build/vantrel-cal --sim build/vantrel-sim \\
        --device build/vantrel-device
"""
import argparse
import json
import os
import re
import sys
import tempfile

from tests.support import device_exit, harness

# Two ambient answers left empty (not measured), the seven meter readings,
# the thermometer: the ideal device's DAC0 on its codes nearest 0.3 to 4.5 V.
READINGS = ["0.300190", "0.449692", "0.600381", "1.199575", "2.400337", "3.599912", "4.500483"]


def typed(readings):
    return ("\n\n" + "".join(r + "\n" for r in readings) + "25.00\n").encode()


def verify(programs, folder, settings, words, readings):
    path = os.path.join(folder, "record.json")
    if os.path.exists(path):
        os.remove(path)
    run = programs.run(settings, typed(readings), program="vantrel-device", args=words + ["--record", path],
                       keep_errors=True, cwd=folder)
    record = None
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            record = json.load(f)
    return run, record


def check_conditional_pass(programs, folder, settings, failures):
    """0.300150 typed for 0.300190: every point at 0.3 V errs +0.040 mV.
    On 0 V to +0.625 V (option 7) the limit there is 0.01 % of 0.30019 V +
    0.05 mV = 0.0800 mV, and U, the default meter's 35 ppm of the reading
    and 5 ppm of 10 V (two rectangles, 10.5 and 50 µV) with the samples,
    about 0.051 mV: 0.040 mV lies between L - U = 0.029 mV and L, a
    conditional pass. Every other range's limit at 0.3 V leaves more than
    U for it (0.0 to 1.25 V: L = 0.110 mV, L - U = 0.059 mV), and the
    outputs' 2 mV limits far more: the worst verdict is the conditional pass."""
    readings = list(READINGS)
    readings[0] = "0.300150"
    run, record = verify(programs, folder, settings, ["verify", "--as-left", "--asset", "E-1"], readings)
    if run.status != 1:
        failures.append(f"conditional pass: exit status {run.status}, not 1: only a pass counts as one")
    if record is None:
        failures.append(f"conditional pass: no record: {run.errors!r}")
        return
    if record["verdict"] != "conditional pass":
        failures.append(f"conditional pass: the record's verdict is {record['verdict']!r}")
    for q in record["quantities"]:
        wanted = "conditional pass" if q["option"] == 7 else "pass"
        if q["verdict"] != wanted:
            failures.append(f"conditional pass: option {q['option']} is {q['verdict']!r}, not {wanted!r}")
    seven = next(q for q in record["quantities"] if q["option"] == 7)
    point = next(p for p in seven["points"] if abs(p["nominal"] - 0.30019) < 1e-5)
    e, u, limit = point["error"], point["uncertainty"], point["limit"]
    if not (abs(e - 0.0000404) < 2e-7 and abs(limit - 0.0000800) < 1e-7 and 0.000045 < u < 0.000056):
        failures.append(f"conditional pass: option 7 at 0.3 V has e {e!r}, U {u!r}, L {limit!r}; wanted about "
                        "+0.040 mV, 0.051 mV and 0.0800 mV")
    elif not (limit - u < abs(e) <= limit) or point["verdict"] != "conditional pass":
        failures.append(f"conditional pass: option 7 at 0.3 V is {point['verdict']!r} with e {e!r}, U {u!r}, L {limit!r}")


def check_meter_digits(programs, folder, settings, device, failures):
    """Without a standards file the readings' digits tell the meter. Typed
    to 0.0001 V, as a 5 1/2-digit meter on its 10 V range shows them, the
    record of format 2 takes a 5 1/2-digit meter's stated default:
    +-(0.015 % of reading + 0.003 % of range). DAC0 at 4.500483 V, typed
    4.5005: of the reading 150 ppm of 4.5005 V = 675.075 uV, of the range
    30 ppm of 10 V = 300 uV, two rectangles whose sum is a trapezoid with
    P(|T| <= w) = 1 - (a + b - w)^2 / (4ab) = 0.95 at w = a + b - sqrt(0.2ab)
    = 975.075 - 201.26 = 773.8 uV; the typed digit's +-50 uV widens it by
    less than 50 uV, and DAC0 has no samples: U, rounded up to two digits,
    0.78 to 0.83 mV. Typed to 0.001 V, no default fits: nothing recorded."""
    short = [f"{float(r):.4f}" for r in READINGS]
    run, record = verify(programs, folder, settings, ["verify", "--as-left", "--asset", "D-5"], short)
    if record is None:
        failures.append(f"5 1/2 digits: no record: {run.status} {run.errors!r}")
        return
    meter = record["standards"]["meter"]
    wanted = [{"range": 10.0, "reading_fraction": 0.00015, "range_fraction": 0.00003, "fixed": 0.0,
               "kind": "specification", "coverage_factor": None}]
    if meter["named"] or meter["accuracy"] != wanted or \
            "5 1/2-digit bench meter on its 10 V DC range" not in meter["identification"]:
        failures.append(f"5 1/2 digits: the record's meter is {meter!r}")
    # A new figure in the same fields: the format of a verification that keeps the 6 1/2-digit default.
    kept_run, kept = verify(programs, folder, settings, ["verify", "--as-left", "--asset", "D-4"], READINGS)
    if kept is None or kept["format_version"] != record["format_version"] or "6 1/2-digit" not in \
            kept["standards"]["meter"]["identification"]:
        failures.append(f"5 1/2 digits: format {record['format_version']}, where the 6 1/2-digit default writes "
                        f"{kept and kept['format_version']}: {kept_run.errors!r}")
    run, record = verify(programs, folder, settings, ["verify", "--as-left", "--asset", "D-5"], short)
    # One transcript states one meter: the header the rule, then the meter taken, once.
    for what, output, taken in (("5 1/2 digits", programs.text(run.output), "5 1/2-digit"),
                                ("6 1/2 digits", programs.text(kept_run.output), "6 1/2-digit")):
        said = re.findall(r"the reference meter is taken as a typical (.+?) bench meter", output)
        if said != [taken] or "taken by the last digit its typed readings show" not in output or \
                re.search(r"taken as a typical .+? bench meter on its 10 V DC range, one year: 10 V", output.split(
                    "The meter's readings show")[0]):
            failures.append(f"{what}: the console states the meters {said}, not {taken} once after the rule")
    dac0 = next(q for q in record["quantities"] if q["option"] == 8)
    point = next(p for p in dac0["points"] if abs(p["nominal"] - 4.5) < 0.01)
    terms = point["budget"]["reference"]
    if not (abs(terms["reading_part"] - 675.075e-6) < 1e-12 and abs(terms["range_part"] - 300e-6) < 1e-12
            and 0.00078 <= point["uncertainty"] <= 0.00083):
        failures.append(f"5 1/2 digits: DAC0 at 4.5 V has {terms!r}, U {point['uncertainty']!r}")
    with open(os.path.join(folder, "lab.txt"), "w", encoding="utf-8") as f:
        f.write("name: Lab\naddress: 1 Street\nlocation: Bench 2\nauthorised: A. Quality\n")
    page = os.path.join(folder, "certificate.html")
    done = harness.run_command([device, "certificate", "--as-left", "record.json", "--lab", "lab.txt", "--out", page,
                                "--force"], harness.environment(settings), keep_errors=True, cwd=folder)
    text = open(page, encoding="utf-8").read() if done.status == 0 else ""
    if "not named: taken as a typical 5 1/2-digit bench meter on its 10 V DC range" not in text or \
            "10 V range &#177;(0.015 % of reading + 0.003 % of range), a specification" not in text:
        failures.append(f"5 1/2 digits: the certificate does not state the meter taken: {done.errors!r}")
    coarse = [f"{float(r):.3f}" for r in READINGS]
    run, record = verify(programs, folder, settings, ["verify", "--as-found", "--asset", "D-6"], coarse)
    if run.status != 3 or record is not None or "nothing recorded" not in run.errors.decode() or \
            "no uncertainty can be stated and nothing is decided" not in programs.text(run.output):
        failures.append(f"4 1/2 digits: status {run.status}, record {record is not None}, {run.errors!r}")


def check_ethernet(programs, folder, settings, device, failures):
    """Over Ethernet the record holds the address verify opened, and the
    certificate names it."""
    run, record = verify(programs, folder, settings, ["--ethernet", "127.0.0.1", "verify", "--as-left", "--asset", "E-2"],
                         READINGS)
    if run.status != 0 or record is None:
        failures.append(f"Ethernet: exit status {run.status}, record written: {record is not None}; {run.errors!r}")
        return
    if record["connection"] != {"type": "Ethernet", "address": "127.0.0.1"}:
        failures.append(f"Ethernet: the record's connection is {record['connection']!r}")
    page = os.path.join(folder, "certificate.html")
    done = harness.run_command([device, "certificate", "--as-left", "record.json", "--out", page],
                               harness.environment(settings), keep_errors=True, cwd=folder)
    if done.status != 1 or not os.path.exists(page):  # a draft without a lab file: written, exit 1
        failures.append(f"Ethernet: certificate refused the record: {done.status} {done.errors!r}")
        return
    with open(page, encoding="utf-8") as f:
        if "Ethernet, IP address 127.0.0.1" not in f.read():
            failures.append("Ethernet: the certificate does not name the address")


def check_clock(programs, folder, settings, device, failures):
    """The clock at the start and at the finish (VANTREL_DEVICE_NOW, then
    VANTREL_DEVICE_NOW_AFTER): back by a second, an hour over a new year:
    refused with both times said, the results still shown, no record; kept
    or on by twenty minutes: recorded with those times, and history takes
    the record."""
    cases = (
        ("2026-03-02T09:00:00Z", "2026-03-02T08:59:59Z", False),
        ("2026-01-01T00:30:00Z", "2025-12-31T23:30:00Z", False),
        ("2026-03-02T09:00:00Z", "2026-03-02T09:00:00Z", True),
        ("2026-03-02T09:00:00Z", "2026-03-02T09:20:00Z", True),
    )
    for start, finish, kept in cases:
        what = f"clock {start} to {finish}"
        clock = dict(settings, VANTREL_DEVICE_NOW=start, VANTREL_DEVICE_NOW_AFTER=finish)
        run, record = verify(programs, folder, clock, ["verify", "--as-found", "--asset", "C-1"], READINGS)
        if not kept:
            said = f"the clock went back during the verification (started {start}, finished {finish} by it)"
            if run.status != device_exit.NOTHING_DONE or record is not None or said.encode() not in run.errors:
                failures.append(f"{what}: exit status {run.status}, record written: {record is not None}; "
                                f"{run.errors!r}")
            if b"All 8 quantities pass." not in run.output:
                failures.append(f"{what}: the results are not shown")
            continue
        if run.status != 0 or record is None:
            failures.append(f"{what}: exit status {run.status}, record written: {record is not None}; {run.errors!r}")
            continue
        if (record["date"], record["finished"]) != (start, finish):
            failures.append(f"{what}: the record says {record['date']} to {record['finished']}")
        done = harness.run_command([device, "history", "record.json"], harness.environment(clock), keep_errors=True,
                                   cwd=folder)
        if done.status != 0:
            failures.append(f"{what}: history refused the record: {done.errors!r}")


def check_refused_before_measuring(programs, folder, settings, device, failures):
    """What the record's write would refuse, and can be told at the start,
    is refused before anything is measured: a record that --force cannot
    keep beside it (3 MB, over the 2 MiB any file of the tool holds) and a
    folder that is not there: exit 3, the one line, no driver call and no
    prompt, the file as it was. The write asks again at the end: a file
    that grows past the limit during the run is refused then, the results
    shown, no record and no copy."""
    big = os.path.join(folder, "big.json")
    trace = os.path.join(folder, "refused.trace")
    traced = dict(settings, VANTREL_SIM_TRACE=trace)
    kept = "it holds more than 2097152 bytes, more than any file of this tool, which --force cannot keep, so it is " \
           "not replaced"
    cases = (
        ("a record --force cannot keep", ["--record", "big.json", "--force"], f"big.json: nothing verified: {kept}"),
        ("a folder not there", ["--record", "nowhere/r.json"],
         "nowhere/r.json: nothing verified: cannot create a file beside nowhere/r.json: No such file or directory"),
    )
    contents = b"x" * 3_000_000
    there = sorted(os.listdir(folder) + ["big.json"])  # the other checks' files and big.json, no more
    for what, words, said in cases:
        with open(big, "wb") as f:
            f.write(contents)
        if os.path.exists(trace):
            os.remove(trace)
        run = programs.run(traced, typed(READINGS), program="vantrel-device",
                           args=["verify", "--asset", "R-1"] + words, keep_errors=True, cwd=folder)
        if (run.status, run.errors, run.output) != (device_exit.NOTHING_DONE, f"vantrel-device: {said}\n".encode(), b""):
            failures.append(f"{what}: exit status {run.status}, {run.errors!r}, output {run.output[-200:]!r}")
        calls = harness.read_bytes(trace) if os.path.exists(trace) else b""
        if calls:
            failures.append(f"{what}: the device was driven before the refusal: {calls[:200]!r}")
        if harness.read_bytes(big) != contents or sorted(os.listdir(folder)) != there:
            failures.append(f"{what}: the folder holds {sorted(os.listdir(folder))}, big.json changed or not")
    os.remove(big)

    def grow(output):
        """At the first prompt, big.json appears; then the rest is typed."""
        if os.path.exists(big) or not output.endswith(b"(Enter if not measured): "):
            return None
        with open(big, "wb") as f:
            f.write(contents)
        return typed(READINGS)
    command = programs.command(device, "verify", "--asset", "R-1", "--record", "big.json", "--force")
    run = harness.run_command(command, harness.environment(settings), answer=grow, keep_errors=True, cwd=folder)
    said = f"vantrel-device: big.json: no record written: {kept}\n".encode()
    if run.status != device_exit.NOTHING_DONE or not run.errors.endswith(said) or \
            b"All 8 quantities pass." not in run.output:
        failures.append(f"a record grown during the run: exit status {run.status}, {run.errors!r}")
    if harness.read_bytes(big) != contents or sorted(os.listdir(folder)) != there:
        failures.append(f"a record grown during the run: the folder holds {sorted(os.listdir(folder))}")
    os.remove(big)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cal", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--device", required=True)
    args = parser.parse_args()
    device = os.path.abspath(args.device)
    programs = harness.tool_programs(args)
    failures = []
    with tempfile.TemporaryDirectory(prefix="vantrel-verify-record-") as folder:
        settings = {"VANTREL_SIM_PROFILE": "ideal", "VANTREL_SIM_STATE": os.path.join(folder, "device.state")}
        check_conditional_pass(programs, folder, settings, failures)
        check_ethernet(programs, folder, settings, device, failures)
        check_meter_digits(programs, folder, settings, device, failures)
        check_clock(programs, folder, settings, device, failures)
        check_refused_before_measuring(programs, folder, settings, device, failures)
    return harness.report(failures, f"verify's records: {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())
