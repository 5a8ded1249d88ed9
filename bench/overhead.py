#!/usr/bin/env python3
"""The program's own cost, beside what the device needs.

- With VANTREL_SIM_LATENCY_US (default 1000 us, a USB round trip): the wall
  time of a scripted option-11 run that accepts every result, against the
  sum of the latencies of the driver calls it made (counted in the trace).
- With no latency: the process's CPU time per driver call, the time from
  start to the first menu, and its peak memory.

Every figure is the median of several runs of the same seeded device.

    python3 -m bench.overhead             # 5 runs with latency, 20 without
    python3 -m bench.overhead --runs 15 --quick-runs 100

(from the source root)
"""
import argparse
import os
import pathlib
import tempfile
import time

from bench.vantrel_run import (REPO, TIMEOUT_SECONDS, BenchError, Answers, build_programs, check_accepted,
                               device_settings, median, run_main, run_program)
from tests.support import harness

CONNECTION_MENU = dict(harness.PROMPTS)["connection"]
CALIBRATION_MENU = dict(harness.PROMPTS)["menu"]
# Enter after the introduction, USB, then leave from the menu.
MENU_ONLY_INPUT = b"\n1\n12\n\n"
EXIT_PROMPT = harness.EXIT_TEXT


class Device:
    """One seeded factory device whose state starts from its profile at every run."""

    def __init__(self, programs, folder, seed, edition):
        self.programs = programs
        self.folder = pathlib.Path(folder)
        self.seed = seed
        self.edition = edition
        self.state = self.folder / "device.state"
        self.answers = Answers(programs, self.settings(), self.folder / "rehearsal.state")

    def settings(self, trace=None, latency_us=None):
        return device_settings(self.seed, self.edition, self.state, trace, latency_us)

    def fresh(self):
        self.state.unlink(missing_ok=True)

    def run(self, trace=None, latency_us=None):
        self.fresh()
        run = run_program(self.programs, self.settings(trace, latency_us), self.answers.text)
        check_accepted(run, f"seed {self.seed}, edition {self.edition}")
        return run

    def count_calls(self, latency_us=None):
        trace = self.folder / "calls.trace"
        trace.unlink(missing_ok=True)
        self.run(trace, latency_us)
        return len(harness.trace_calls(harness.read_bytes(trace)))


class Watched:
    def __init__(self, times, peak_kib, run):
        self.times = times  # seconds from start to each mark
        self.peak_kib = peak_kib
        self.run = run


def watched_run(device, text, marks):
    """Runs the program with text as its input, all typed at once but for
    the last Enter, which it gets once it waits at its exit prompt. Notes
    when each of marks shows, and the peak memory of the process, read
    while it waits, so that it covers all the run did.

    The peak is read from /proc, where it is the process's own."""
    device.fresh()
    times = []
    peak = []
    begun = []

    def started(process):
        begun.append(process.pid)

    def answer(seen):
        now = time.perf_counter()
        while len(times) < len(marks) and marks[len(times)] in seen:
            times.append(now - start)
        if not peak and seen.endswith(EXIT_PROMPT):
            peak.append(peak_memory_kib(begun[0]))
            return text[-1:]
        return None

    start = time.perf_counter()
    run = harness.run_command(device.programs.command(device.programs.cal), harness.environment(device.settings()),
                              text[:-1], answer, TIMEOUT_SECONDS, started=started)
    if run.problem or len(times) != len(marks) or not peak or run.status != 0:
        raise BenchError(f"the program did not show what was awaited and exit (status {run.status}"
                         f"{', ' + run.problem if run.problem else ''})")
    return Watched(times, peak[0], run)


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise BenchError("/proc does not tell the peak memory (VmHWM) of a process here")


def sleeps_alone(latency_us, count):
    """Seconds that count back-to-back sleeps of latency_us take here: what
    the simulated device's latency costs with no program around it. A sleep
    ends later than asked (the kernel's timer slack and the wake-up)."""
    start = time.perf_counter()
    for _ in range(count):
        time.sleep(latency_us * 1e-6)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(REPO / "build"), help="the build folder (default: build)")
    parser.add_argument("--runs", type=int, default=5, help="runs with latency (default 5)")
    parser.add_argument("--quick-runs", type=int, default=20, help="runs of each kind without latency (default 20)")
    parser.add_argument("--latency-us", type=int, default=1000, help="latency of every driver call (default 1000)")
    parser.add_argument("--edition", type=int, default=1, choices=(0, 1),
                        help="1, a Vantrel Apex, runs all ten options (default); 0 skips options 2 and 4")
    parser.add_argument("--seed", type=int, default=7, help="the device (default 7)")
    args = parser.parse_args()
    if args.runs < 1 or args.quick_runs < 1 or args.latency_us < 1:
        parser.error("--runs, --quick-runs and --latency-us take a whole number from 1")

    programs = build_programs(args.build)
    command = (f"python3 -m bench.overhead --runs {args.runs} --quick-runs {args.quick_runs} "
               f"--latency-us {args.latency_us} --edition {args.edition} --seed {args.seed}")
    with tempfile.TemporaryDirectory(prefix="vantrel-overhead-") as folder:
        device = Device(programs, folder, args.seed, args.edition)
        calls = device.count_calls()
        if device.count_calls(args.latency_us) != calls:
            raise BenchError("the run makes a different number of driver calls with latency")
        latency_sum = calls * args.latency_us * 1e-6

        # Taken in turns, so that both see the same load on the machine.
        slow, alone = [], []
        for _ in range(args.runs):
            slow.append(device.run(latency_us=args.latency_us))
            alone.append(sleeps_alone(args.latency_us, calls))
        quick = [device.run() for _ in range(args.quick_runs)]
        menus = [watched_run(device, MENU_ONLY_INPUT, (CONNECTION_MENU, CALIBRATION_MENU))
                 for _ in range(args.quick_runs)]
        full = [watched_run(device, device.answers.text, ()) for _ in range(args.quick_runs)]
        for watched in full:
            check_accepted(watched.run, "the run watched for its peak memory")

    wall = median([r.seconds for r in slow])
    wall_alone = median(alone)
    quick_cpu = median([r.cpu for r in quick])
    startup_cpu = median([m.run.cpu for m in menus])
    per_call_us = 1e6 / calls
    edition = "Vantrel Apex" if args.edition == 1 else "Vantrel"
    print(f"option-11 run on a {edition} (seed {args.seed}), every result accepted: {calls} driver calls")
    print(f"reproduce: {command}")
    print()
    print(f"with {args.latency_us} us a call, median of {args.runs} runs:")
    print(f"  wall time of the run          {wall:9.3f} s")
    print(f"  sum of the calls' latencies   {latency_sum:9.3f} s")
    print(f"  ratio                         {wall / latency_sum:9.4f}")
    print(f"  as many sleeps alone          {wall_alone:9.3f} s (ratio {wall_alone / latency_sum:.4f})")
    print(f"  the run against the sleeps    {median([r.seconds / a for r, a in zip(slow, alone)]):9.4f} "
          f"(median of the runs' ratios to the sleeps timed next to them)")
    print(f"  the run's CPU time            {median([r.cpu for r in slow]) * per_call_us:9.2f} us a call")
    print()
    print(f"with no latency, median of {args.quick_runs} runs:")
    print(f"  wall time of the run          {median([r.seconds for r in quick]) * 1e3:9.2f} ms")
    print(f"  CPU time of the run           {quick_cpu * 1e3:9.2f} ms")
    print(f"  CPU time per driver call      {quick_cpu * per_call_us:9.2f} us "
          f"({(quick_cpu - startup_cpu) * per_call_us:.2f} us beyond start-up and exit)")
    print(f"  start to the connection menu  {median([m.times[0] for m in menus]) * 1e3:9.2f} ms")
    print(f"  start to the calibration menu {median([m.times[1] for m in menus]) * 1e3:9.2f} ms")
    print(f"  CPU time of start-up and exit {startup_cpu * 1e3:9.2f} ms")
    print(f"  peak memory of the run        {median([f.peak_kib for f in full]):9.0f} KiB")
    print(f"  peak memory to the menu       {median([m.peak_kib for m in menus]):9.0f} KiB")
    return 0


if __name__ == "__main__":
    run_main("overhead", main)
