#!/usr/bin/env python3
"""Readings from the instruments against typing, on the simulated bench
(vantrel-sim meter-server as the meter and as the thermometer):

- time: a whole-device verification (vantrel-device verify --as-found)
  and an option-11 calibration (vantrel-cal), each driven by the
  instruments (--meter and --thermometer; VANTREL_METER and
  VANTREL_THERMOMETER) at a device latency (VANTREL_SIM_LATENCY_US) and a
  meter's time a reading (--reading-ms), and the same typed by a
  technician, each typed reading taken as 5 s added to the run's measured
  time. The readings taken are counted on the wire, by a proxy between
  the program and each instrument; the typed ones at the prompts;
- coverage: instrument-read records of a population of factory devices,
  seeds apart, each read by a meter and a thermometer of its own whose
  errors are drawn within their stated accuracy: the share of points
  whose abs(error - true error) <= U, the true error from vantrel-sim
  truth, with its 95 % Wilson interval over the verifications
  (bench/proportions.py).

    python3 -m bench.instruments                 # 3 runs each, 400 devices, 8 at once
    python3 -m bench.instruments --quick         # 1 run each, 24 devices
    python3 -m bench.instruments --devices 2000  # more

(from the source root, Linux: the meter server is POSIX only)
"""
import argparse
import collections
import concurrent.futures
import json
import os
import pathlib
import random
import select
import signal
import socket
import sys
import tempfile
import threading

from bench import real_bench
from bench.proportions import Share
from bench.vantrel_run import REPO, BenchError, device_programs, device_settings, median, run_main
from tests.simulator.meter_fixture import MeterServer
from tests.support import harness, instrument_bench

TYPED_READING_SECONDS = 5.0
# (the device's latency a call in µs, the meter's time a reading in ms):
# a USB round trip of 1 to 3 ms; a reading at 1 power-line cycle (20 ms
# at 50 Hz), at 5 (100 ms) and at 10 (200 ms).
SETTINGS = ((1000, 20), (3000, 100), (3000, 200))
TYPED_LATENCIES = (1000, 3000)
GOAL_SECONDS = 60.0
GOAL_COVERAGE = (0.93, 0.99)
TIMING_SEED, TIMING_EDITION = 7, 1
SEED_STEP = 1000000
# The simulated meter's stated one-year figure on its 10 V range and its
# thermometer's (vantrel-sim meter-server --help): each instrument of the
# population errs by a draw within them.
METER_GAIN_PPM, METER_OFFSET_UV, THERMOMETER_CELSIUS = 35.0, 50.0, 0.05
INPUT_OPTIONS = (1, 2, 3, 4, 5, 6, 7)
STANDARDS = """vantrel-device standards 3
meter identification Bench meter BM-17, serial {meter}
meter serial {meter}
meter certificate C-SIM-1
meter due 2099-12-31
""" + real_bench.meter_range_line(10, "0.0035", "0.0005 % of range") + """\
thermometer identification Probe thermometer PT-12, serial {thermometer}
thermometer serial {thermometer}
thermometer certificate C-SIM-2
thermometer due 2099-12-31
""" + real_bench.thermometer_line(0.05)
PROXY_SECONDS = 10


class CountingProxy:
    """A relay between a program and an instrument on the loopback that
    counts what the instrument was asked: the voltage readings (the numbers
    in each reply to READ?, one for MEAS:VOLT?), the temperatures and the
    command lines. One client at a time, as the instruments take them."""

    def __init__(self, host, port):
        self.upstream = (host, port)
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.address = f"tcp:127.0.0.1:{self.listener.getsockname()[1]}"
        self.readings = self.temperatures = self.lines = 0
        self.stopping = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping:
            ready, _, _ = select.select([self.listener], [], [], 0.05)
            if not ready:
                continue
            client, _ = self.listener.accept()
            with client, socket.create_connection(self.upstream, timeout=PROXY_SECONDS) as server:
                self.relay(client, server)

    def relay(self, client, server):
        asked = collections.deque()  # the queries of each line that awaits its reply
        sent, replied = b"", b""
        while not self.stopping:
            # A connection may rest for long between two steps (a thermometer until the voltages are done).
            ready, _, _ = select.select([client, server], [], [], 0.05)
            for source in ready:
                data = source.recv(65536)
                if not data:
                    return
                (server if source is client else client).sendall(data)
                if source is client:
                    sent += data
                    while b"\n" in sent:
                        line, sent = sent.split(b"\n", 1)
                        self.lines += 1
                        queries = [h.strip().upper() for h in line.decode(errors="replace").split(";")]
                        queries = [q.split()[0] for q in queries if q and "?" in q.split()[0]]
                        if queries:
                            asked.append(queries)
                else:
                    replied += data
                    while b"\n" in replied:
                        line, replied = replied.split(b"\n", 1)
                        queries = asked.popleft() if asked else []
                        for query, reply in zip(queries, line.decode(errors="replace").split(";")):
                            self.count(query.lstrip(":"), reply)

    def count(self, query, reply):
        if query == "READ?":
            self.readings += len(reply.split(","))
        elif query.startswith("MEAS") and "TEMP" in query:
            self.temperatures += 1
        elif query.startswith("MEAS") and "VOLT" in query:
            self.readings += 1

    def stop(self):
        self.stopping = True
        self.thread.join(PROXY_SECONDS)
        self.listener.close()


class Bench:
    """A meter and a thermometer (two meter servers reading one device's
    outputs file), each behind a CountingProxy when asked."""

    def __init__(self, sim, outputs, meter_options=(), thermometer_options=(), serials=("BM17-1", "PT-1"),
                 counted=False):
        self.servers, self.proxies = [], []
        try:
            for serial, options in zip(serials, (meter_options, thermometer_options)):
                server = MeterServer(sim, outputs, ["--serial", serial, *options])
                self.servers.append(server)
                if counted:
                    self.proxies.append(CountingProxy(server.host, server.port))
        except Exception:
            self.stop()
            raise
        named = self.proxies if counted else self.servers
        self.meter, self.thermometer = (n.address for n in named)

    def stop(self):
        for proxy in self.proxies:
            proxy.stop()
        for server in self.servers:
            server.stop()

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.stop()


def verify_args(record, bench=None, standards=None):
    args = ["verify", "--as-found", "--record", record, "--asset", "bench"]
    if standards:
        args += ["--standards", standards]
    if bench:
        args += ["--meter", bench.meter, "--thermometer", bench.thermometer]
    return args


def load_record(path, what):
    if not os.path.exists(path):
        raise BenchError(f"{what} wrote no record")
    with open(path, encoding="utf-8") as f:
        record = json.load(f)
    if record.get("format_version") is None:
        raise BenchError(f"{what}: not a record")
    return record


def checked_hands_off(hands, run, what):
    if hands.waited or run.problem:
        raise BenchError(f"{what}: {run.problem or 'waited for a typed reading at ' + ', '.join(hands.waited)}")


def timed_run(programs, sim, folder, memory, task, latency_us, reading_ms):
    """One run on the timing device from its factory state: task "verify"
    or "calibrate", driven by the instruments when reading_ms is not None,
    else typed; memory is a folder in memory. A dict of its figures."""
    state = os.path.join(folder, "device.state")
    record = os.path.join(folder, "record.json")
    for path in (state, record):
        pathlib.Path(path).unlink(missing_ok=True)
    settings = device_settings(TIMING_SEED, TIMING_EDITION, state, latency_us=latency_us)
    what = f"{task} at {latency_us} us a call"
    figures = {"readings": 0, "temperatures": 0, "lines": 0, "typed": 0}
    if reading_ms is None:
        if task == "verify":
            transcript = harness.Technician(programs).record(settings, program="vantrel-device",
                                                             args=verify_args(record), cwd=folder)
        else:
            transcript = harness.Technician(programs, choices=("11", "12"), answers=("y",)).record(settings)
        run = transcript.run
        figures["typed"] = sum(1 for p in transcript.prompts if p.kind in ("meter", "temperature"))
    else:
        delay = ["--reading-ms", str(reading_ms)]
        # Only a simulated device publishes its outputs, and each publish is
        # synced: in memory, so that no disk's sync is timed.
        outputs = os.path.join(memory, "outputs")
        settings["VANTREL_SIM_OUTPUTS"] = outputs
        with Bench(sim, outputs, delay, delay, counted=True) as bench:
            if task == "verify":
                hands = instrument_bench.HandsOff(programs)
                run = hands.converse(settings, program="vantrel-device", args=verify_args(record, bench), cwd=folder)
            else:
                hands = instrument_bench.HandsOff(programs, ("11", "12"))
                run = hands.converse(dict(settings, VANTREL_METER=bench.meter, VANTREL_THERMOMETER=bench.thermometer))
            checked_hands_off(hands, run, what)
        meter, thermometer = bench.proxies
        figures.update(readings=meter.readings + thermometer.readings,
                       temperatures=meter.temperatures + thermometer.temperatures,
                       lines=meter.lines + thermometer.lines)
    if run.problem:
        raise BenchError(f"{what}: {run.problem}")
    if task == "verify":
        load_record(record, what)
    elif harness.DONE_TEXT not in run.output.replace(b"\r\n", b"\n"):
        raise BenchError(f"{what}: the calibration did not write its constants")
    figures["wall"] = run.seconds
    figures["bench"] = run.seconds + TYPED_READING_SECONDS * figures["typed"]
    return figures


def memory_folder():
    """A folder in memory where Linux has one, for the outputs file."""
    return "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None


def timing(programs, sim, runs, out):
    """The time table: each configuration's median of runs."""
    rows = []
    configurations = []
    for task in ("verify", "calibrate"):
        for latency_us, reading_ms in SETTINGS:
            configurations.append((task, latency_us, reading_ms))
        for latency_us in TYPED_LATENCIES:
            configurations.append((task, latency_us, None))
    with tempfile.TemporaryDirectory(prefix="instruments-bench-") as folder, \
            tempfile.TemporaryDirectory(prefix="instruments-bench-", dir=memory_folder()) as memory:
        for task, latency_us, reading_ms in configurations:
            done = [timed_run(programs, sim, folder, memory, task, latency_us, reading_ms) for _ in range(runs)]
            for key in ("readings", "temperatures", "typed"):
                if len({d[key] for d in done}) != 1:
                    raise BenchError(f"{task}: the runs took different numbers of {key}: {[d[key] for d in done]}")
            rows.append((task, latency_us, reading_ms, done[0], median([d["wall"] for d in done]),
                         median([d["bench"] for d in done]), min(d["wall"] for d in done),
                         max(d["wall"] for d in done)))
    names = {"verify": "whole-device verification (verify --as-found)", "calibrate": "option-11 calibration"}
    print(f"\nTime (a Vantrel Apex, seed {TIMING_SEED}; the median of {runs} runs, their range in brackets; a typed "
          f"reading taken as {TYPED_READING_SECONDS:g} s):\n", file=out)
    print("| run | readings | device, a call | meter, a reading | meter readings taken | temperatures taken "
          "| typed readings | wall time | bench time |", file=out)
    print("|---|---|---|---|---|---|---|---|---|", file=out)
    for task, latency_us, reading_ms, d, wall, bench, low, high in rows:
        print(f"| {names[task]} | {'typed' if reading_ms is None else 'instruments'} | {latency_us / 1000:g} ms "
              f"| {'-' if reading_ms is None else f'{reading_ms} ms'} | {d['readings']} | {d['temperatures']} "
              f"| {d['typed']} | {wall:.2f} s ({low:.2f}–{high:.2f}) | {bench:.1f} s |", file=out)
    return rows


def true_errors(programs, settings, record):
    """Each point's true error: an input's at what DAC0 truly gave (vantrel-sim
    dac0; the zero reference at 0 V), an output's at its setting."""
    result = []
    for quantity in record["quantities"]:
        option, points = quantity["option"], quantity["points"]
        if option == 10:
            result.append([float(programs.tool(settings, "truth", "10"))] * len(points))
            continue
        if option in INPUT_OPTIONS:
            at = [0.0 if p["nominal"] == 0 else float(programs.dac0(settings, repr(p["nominal"]))) for p in points]
        else:
            at = [p["nominal"] for p in points]
        text = programs.tool(settings, "truth", str(option), *[repr(v) for v in at])
        result.append([float(line) for line in text.split()])
    return result


def coverage_device(build, sim, seed, index):
    """One factory device verified as found by instruments of its own; each
    point's (source of its reference, covered)."""
    programs = device_programs(build)
    rng = random.Random(f"bench.instruments {seed} {index}")
    device_seed = SEED_STEP * seed + index + 1
    with tempfile.TemporaryDirectory(prefix="instruments-coverage-") as folder, \
            tempfile.TemporaryDirectory(prefix="instruments-coverage-", dir=memory_folder()) as memory:
        settings = device_settings(device_seed, index % 2, os.path.join(folder, "device.state"))
        outputs = os.path.join(memory, "outputs")
        settings["VANTREL_SIM_OUTPUTS"] = outputs
        serials = (f"BM17-{device_seed}", f"PT-{device_seed}")
        with open(os.path.join(folder, "bench.standards"), "w", encoding="utf-8") as f:
            f.write(STANDARDS.format(meter=serials[0], thermometer=serials[1]))
        meter = ["--seed", str(device_seed), "--gain-ppm", f"{rng.uniform(-METER_GAIN_PPM, METER_GAIN_PPM):.4f}",
                 "--offset-uv", f"{rng.uniform(-METER_OFFSET_UV, METER_OFFSET_UV):.4f}"]
        thermometer = ["--seed", str(device_seed + 1), "--thermometer-error",
                       f"{rng.uniform(-THERMOMETER_CELSIUS, THERMOMETER_CELSIUS):.5f}"]
        record = os.path.join(folder, "record.json")
        with Bench(sim, outputs, meter, thermometer, serials) as bench:
            hands = instrument_bench.HandsOff(programs)
            run = hands.converse(settings, program="vantrel-device",
                                 args=verify_args(record, bench, "bench.standards"), cwd=folder)
            checked_hands_off(hands, run, f"verify of seed {device_seed}")
        found = load_record(record, f"verify of seed {device_seed}")
        if found["format_version"] < 3 or found["standards"]["meter"]["instrument"]["serial"] != serials[0]:
            raise BenchError(f"seed {device_seed}: not a record read from the instruments")
        points = []
        for quantity, truths in zip(found["quantities"], true_errors(programs, settings, found)):
            for p, t in zip(quantity["points"], truths):
                source = (p.get("budget") or {}).get("reference", {}).get("source", "none")
                points.append((source, abs(t - p["error"]) <= p["uncertainty"]))
        return points


def coverage(build, sim, devices, seed, jobs, out):
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(lambda i: coverage_device(build, sim, seed, i), range(devices)))
    groups = (("every point", lambda s: True), ("read by the meter", lambda s: s == "meter"),
              ("DAC1, read by AIN1", lambda s: s == "input"), ("the temperature, read by the thermometer",
                                                               lambda s: s == "thermometer"),
              ("the inputs' zero reference", lambda s: s == "none"))
    first = SEED_STEP * seed + 1
    print(f"\nCoverage of U ({devices} factory devices, seeds {first}–{first + devices - 1}, Vantrel and Vantrel Apex "
          f"in turn, each verified as found by a meter and a thermometer of its own, their errors drawn within "
          f"±({METER_GAIN_PPM:g} ppm + {METER_OFFSET_UV:g} µV) and ±{THERMOMETER_CELSIUS:g} °C; 95 % Wilson "
          "intervals over the verifications):\n", file=out)
    print("| points | points counted | coverage | goal 93–99 % |", file=out)
    print("|---|---|---|---|", file=out)
    shares = {}
    for name, chosen in groups:
        share = Share()
        for points in results:
            share.add(covered for source, covered in points if chosen(source))
        shares[name] = share
        goal = "meets" if GOAL_COVERAGE[0] <= share.value() <= GOAL_COVERAGE[1] else "misses"
        print(f"| {name} | {share.points} | {share.text(counts=False)} | {goal if name == 'every point' else ''} |",
              file=out)
    return shares["every point"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(REPO / "build"), help="the build folder (default: build)")
    parser.add_argument("--runs", type=int, default=3, help="runs of each timed configuration (default 3)")
    parser.add_argument("--devices", type=int, default=400, help="devices of the coverage population (default 400)")
    parser.add_argument("--seed", type=int, default=1, help="the population's seed (default 1)")
    parser.add_argument("--jobs", type=int, default=8, help="verifications at once (default 8)")
    parser.add_argument("--quick", action="store_true", help="1 run each and 24 devices")
    parser.add_argument("--no-timing", action="store_true", help="the coverage only")
    args = parser.parse_args()
    if args.quick:
        args.runs, args.devices = 1, 24
    if args.runs < 1 or args.devices < 1 or args.jobs < 1:
        raise BenchError("--runs, --devices and --jobs must be at least 1")
    if os.name != "posix":
        raise BenchError("the simulated meter (vantrel-sim meter-server) runs on Linux only")
    # Stopped by a signal, the runs' servers are stopped too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    programs = device_programs(args.build)
    sim = programs.sim
    out = sys.stdout
    print(f"python3 -m bench.instruments --runs {args.runs} --devices {args.devices} --seed {args.seed} "
          f"--jobs {args.jobs}", file=out)
    verdicts = []
    if not args.no_timing:
        rows = timing(programs, sim, args.runs, out)
        slowest = max(bench for task, _, ms, _, _, bench, _, _ in rows if task == "verify" and ms is not None)
        verdicts.append(f"a whole-device verification with no typed reading: at most {slowest:.1f} s of bench time "
                        f"({'meets' if slowest < GOAL_SECONDS else 'misses'} the goal of under a minute)")
    share = coverage(args.build, sim, args.devices, args.seed, args.jobs, out)
    low, high = share.interval()
    verdicts.append(f"coverage of U {100 * share.value():.2f} % [{100 * low:.2f}, {100 * high:.2f}] "
                    f"({'meets' if GOAL_COVERAGE[0] <= share.value() <= GOAL_COVERAGE[1] else 'misses'} "
                    "the goal of 93–99 %)")
    print("\nGoals: " + "; ".join(verdicts) + ".", file=out)
    return 0


if __name__ == "__main__":
    run_main("bench.instruments", main)
