#!/usr/bin/env python3
"""vantrel-device interrupted: verify stopped by SIGINT, SIGTERM and SIGHUP
at each kind of place it stops at (waiting at each kind of prompt; while
the meter server is slow to answer, mid-reading; between two driver calls,
between points), a second interrupt during the first one's cleanup, check
mid-bench, and certificate, history and verify's record held mid-write by a
slow disk (strace delays the sync of the file's temporary). Each must end
with exit 130 and one line, no record, page or temporary in the folder, and
the simulated device's outputs at code 0 with both raw modes off: the
driver's trace replayed says so for both outputs, and the outputs file,
which holds DAC0's true output, says 0 V.

restore stopped at its question and while it saves the table it replaces
(before its write) ends with exit 130, nothing written: the device holds
its old table, whole, and no copy is left. Interrupted once or more during
its write (the simulated device's state file held in its sync, or the
write call slow), it finishes the write and its read-back and ends as it
would have: the device holds the new table, whole.

With --wrapper (the Windows build's wine-run) vantrel-device.exe runs under
Wine, in a process group of its own, and each interrupt is SIGINT to that
group, which Wine hands to the program as the console's CTRL_C_EVENT, on a
thread of its own, while the main thread waits in a read of its piped
input, in a driver call or for the meter (a Linux vantrel-sim meter-server,
--server); what needs strace, and SIGTERM and SIGHUP, which Windows has
not, are Linux's alone.

    python3 -m tests.reliability.interrupt_test --cal build/vantrel-cal --sim build/vantrel-sim \\
        --device build/vantrel-device
"""
import argparse
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import sys
import time
import unittest

from tests.reliability import common
from tests.reliability.device_bench import BACKUP, CHANGES, altered_file
from tests.reliability.verify_sweep import left_problems
from tests.simulator.meter_fixture import EXACT, MeterServer
from tests.support import device_exit, harness
from tests.support import records as R
from tests.verification.verify_record_test import READINGS

SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
LINE = b"vantrel-device: interrupted: nothing recorded, both outputs at 0 V\n"
NOTHING_WRITTEN = b"vantrel-device: interrupted: nothing written\n"
AMBIENT = b"(Enter if not measured): "
METER = b"Please enter the voltage your meter reads: "
CONFIRM = b" V right? (y or n) : "
THERMOMETER = b"Please enter the current temperature degrees Celsius: "
TEMPORARY = re.compile(r"^\.vantrel-device-[0-9a-f]{16}\.tmp$")
SIM_TEMPORARY = re.compile(r"^\.vantrel-sim-[0-9a-z]{16}\.tmp$")  # the state file's, in a table write
QUESTION = b"Write these constants into the device? (y or n) : "
WRITE_FINISHED = (b"vantrel-device: interrupted during the write: the write and its read-back were finished first "
                  b"(the lines above say what the device holds)\n")
HOLDS_NEW = b"The device holds the 128 constants of the file, bit for bit\n"
WAIT_SECONDS = 60
LAB = "name: Bench Lab\naddress: 1 Street\nlocation: Bench 2\nauthorised: A. Quality, head of the laboratory\n"
ARGS = ["verify", "--record", "r.json", "--asset", "A-1"]


def typed(lines):
    return b"".join(line.encode() + b"\n" for line in lines)


# Each prompt verify waits at: what is typed before it, the prompt, and how
# many of that prompt come before the one interrupted.
PROMPTS = {
    "the ambient temperature": ([], AMBIENT, 1),
    "the first meter reading": (["", ""], METER, 1),
    "a far-off reading's question": (["", "", "3.0"], CONFIRM, 1),
    "the fourth meter reading": (["", ""] + READINGS[:3], METER, 4),
    "the thermometer": (["", ""] + READINGS, THERMOMETER, 1),
}


class Run:
    """A program started in a folder, its output read as it comes; under a
    wrapper in a process group of its own."""

    def __init__(self, command, env, folder, typed_in=b"", group=False):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env, cwd=folder, start_new_session=group)
        self.group = group
        self.output = b""
        self.write(typed_in)

    def write(self, data):
        if data:
            self.process.stdin.write(data)
            self.process.stdin.flush()

    def read_until(self, text, count=1, seconds=WAIT_SECONDS):
        """Reads until text has come count times (True) or the output ends."""
        end = time.monotonic() + seconds
        descriptor = self.process.stdout.fileno()
        # Windows' text mode ends a line with "\r\n".
        while self.output.replace(b"\r\n", b"\n").count(text) < count:
            left = end - time.monotonic()
            if left <= 0:
                return False
            ready, _, _ = select.select([descriptor], [], [], left)
            if ready:
                chunk = os.read(descriptor, 65536)
                if not chunk:
                    return False
                self.output += chunk
        return True

    def signal(self, which, pid=None):
        if self.group:
            os.killpg(self.process.pid, which)
        else:
            os.kill(pid or self.process.pid, which)
        self.signalled = time.monotonic()

    def finish(self, seconds=WAIT_SECONDS):
        """(exit status, standard error, seconds from the last signal to the end)."""
        try:
            rest, errors = self.process.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            rest, errors = self.process.communicate()
        # Windows' text mode ends a line with "\r\n".
        self.output = (self.output + rest).replace(b"\r\n", b"\n")
        return self.process.returncode, errors.replace(b"\r\n", b"\n"), time.monotonic() - self.signalled


def tracee(pid, program, seconds=10):
    """The process that strace (pid) runs program in, once it runs it; not
    the child strace may fork first to try what ptrace can do."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                children = f.read().split()
            for child in children:
                try:
                    with open(f"/proc/{child}/cmdline", "rb") as f:
                        if f.read().split(b"\0")[0] == program.encode():
                            return int(child)
                except FileNotFoundError:
                    pass
        time.sleep(0.01)
    raise AssertionError("strace started nothing")


class Interrupts(unittest.TestCase):
    programs = None
    server = None  # the vantrel-sim that serves the meter
    wrapped = False

    def signals(self):
        """The interrupts there are: Windows has no SIGTERM nor SIGHUP."""
        return (signal.SIGINT,) if self.wrapped else SIGNALS

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="interrupt-")
        self.addCleanup(shutil.rmtree, self.folder)

    def fresh(self):
        shutil.rmtree(self.folder)
        os.mkdir(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def settings(self, **more):
        where = self.programs.path
        return dict({"VANTREL_SIM_PROFILE": "ideal", "VANTREL_SIM_STATE": where(self.path("state")),
                     "VANTREL_SIM_TRACE": where(self.path("trace")),
                     "VANTREL_SIM_OUTPUTS": where(self.path("outputs"))}, **more)

    def start(self, args, settings, typed_in=b"", wrapper=()):
        command = [*wrapper, *self.programs.command(self.programs.program("vantrel-device"), *args)]
        return Run(command, harness.environment(settings), self.folder, typed_in, self.wrapped)

    def dac0(self):
        """DAC0's true output as the device last published it."""
        text = harness.read_bytes(self.path("outputs")).decode()
        match = re.search(r"^dac0 (\S+)$", text, re.M)
        self.assertIsNotNone(match, text)
        return float(match.group(1))

    def assertBenchSafe(self, run, status, errors, what):
        self.assertEqual((status, errors), (device_exit.INTERRUPTED, LINE), what)
        # Both outputs at code 0 and the raw modes off, as the calls made left them.
        trace = harness.trace_calls(harness.read_bytes(self.path("trace")))
        self.assertEqual(left_problems(trace), [], what)
        # The ideal DAC0 gives exactly 0 V at code 0 (or disabled).
        self.assertEqual(self.dac0(), 0.0, what)
        self.assertEqual(sorted(os.listdir(self.folder)), ["outputs", "state", "trace"], what)

    def test_verify_at_each_prompt(self):
        for where, (lines, prompt, count) in PROMPTS.items():
            for which in self.signals():
                with self.subTest(where=where, signal=which.name):
                    self.fresh()
                    run = self.start(ARGS, self.settings(), typed(lines))
                    self.assertTrue(run.read_until(prompt, count), run.output[-300:])
                    before = self.dac0()
                    run.signal(which)
                    status, errors, _ = run.finish()
                    self.assertBenchSafe(run, status, errors, where)
                    if where in ("the first meter reading", "the fourth meter reading"):
                        self.assertGreater(before, 0.29, "DAC0 was not at its test voltage")
                    # The line comes on a line of its own after the prompt.
                    self.assertTrue(run.output.endswith(prompt + b"\n"), run.output[-200:])

    def test_verify_mid_reading_of_a_slow_meter(self):
        """Every reply after the meter's set-up comes 3 s late: the
        interrupt, half a second into the first point's reading, ends
        verify at once, not at the reply."""
        for which in self.signals():
            with self.subTest(signal=which.name):
                self.fresh()
                with MeterServer(self.server, self.path("outputs"),
                                 EXACT + ["--slow-reply", "3000", "--slow-after", "8"]) as meter:
                    run = self.start(ARGS + ["--meter", meter.address], self.settings(), b"\n\n")
                    self.assertTrue(run.read_until(b"Setting DAC0 to 0.300190 V\n"), run.output[-300:])
                    time.sleep(0.5)
                    run.signal(which)
                    status, errors, seconds = run.finish()
                self.assertBenchSafe(run, status, errors, "mid-reading")
                self.assertNotIn(b"Meter reads", run.output)
                self.assertLess(seconds, 2.0, "it waited for the meter's reply")

    def test_verify_between_points(self):
        """Each driver call 5 ms: the first point's ranges take a second or
        more to read, and an interrupt among them stops verify before it
        sets DAC0 again."""
        for which in self.signals():
            with self.subTest(signal=which.name):
                self.fresh()
                run = self.start(ARGS, self.settings(VANTREL_SIM_LATENCY_US="5000"), typed(["", ""]))
                self.assertTrue(run.read_until(METER), run.output[-300:])
                run.write(typed(READINGS[:1]))
                time.sleep(0.3)
                run.signal(which)
                status, errors, _ = run.finish()
                self.assertBenchSafe(run, status, errors, "between points")
                self.assertNotIn(b"Setting DAC0 to 0.449692 V", run.output)
                self.assertFalse(run.output.endswith(METER), "it stopped at the next prompt, not between calls")

    def wait_for_calls(self, count):
        """Until the device has had count calls: the jumper test of DAC0 under way."""
        end = time.monotonic() + WAIT_SECONDS
        while len(harness.trace_calls(harness.read_bytes(self.path("trace")))) < count:
            self.assertLess(time.monotonic(), end, "the device had too few calls")
            time.sleep(0.01)

    def test_a_second_interrupt_ends_it_at_once(self):
        """Each driver call 50 ms: an interrupt during the jumper test of
        DAC0 (some 70 calls) stops verify once that jumper is tested and
        the bench set back, seconds later; a second interrupt ends it at
        once, the outputs where the test left them."""
        settings = self.settings(VANTREL_SIM_LATENCY_US="50000")
        run = self.start(ARGS, settings)
        self.wait_for_calls(20)
        run.signal(signal.SIGINT)
        status, errors, _ = run.finish()
        self.assertBenchSafe(run, status, errors, "during the jumper test")
        self.assertIn(b"jumper DAC0 to AIN0: ", run.output)
        self.assertNotIn(b"jumper DAC1 to AIN1: ", run.output)
        self.fresh()
        run = self.start(ARGS, settings)
        self.wait_for_calls(20)
        run.signal(signal.SIGINT)
        time.sleep(0.3)
        run.signal(signal.SIGINT)
        status, errors, seconds = run.finish()
        self.assertEqual((status, errors), (device_exit.INTERRUPTED, b""))
        self.assertLess(seconds, 0.5)
        self.assertNotIn(b"jumper DAC0 to AIN0: ", run.output)
        trace = harness.trace_calls(harness.read_bytes(self.path("trace")))
        self.assertNotEqual(left_problems(trace), [], "the outputs were set back: it did not end at once")
        self.assertFalse(os.path.exists(self.path("r.json")))

    def test_check_mid_bench(self):
        for which in self.signals():
            with self.subTest(signal=which.name):
                self.fresh()
                run = self.start(["check"], self.settings(VANTREL_SIM_LATENCY_US="20000"))
                self.assertTrue(run.read_until(b"stored constants: "), run.output)
                time.sleep(0.1)
                run.signal(which)
                status, errors, _ = run.finish()
                self.assertEqual((status, errors), (device_exit.INTERRUPTED,
                                                    b"vantrel-device: interrupted: both outputs at 0 V\n"))
                trace = harness.trace_calls(harness.read_bytes(self.path("trace")))
                self.assertEqual(left_problems(trace), [])
                self.assertEqual(self.dac0(), 0.0)
                self.assertNotIn(b"temperature: ", run.output)

    def held(self, args, settings, typed_in=b"", sync=1, temporary=TEMPORARY, signals=(signal.SIGINT,)):
        """args run with the sync-th fsync delayed by 1.5 s, and interrupted
        by each of signals, 0.1 s apart, once the file's temporary is there:
        (run, status, errors)."""
        wrapper = common.injection("fsync", sync, "delay_enter=1500000")
        run = self.start(args, common.traced(settings), typed_in, wrapper)
        pid = tracee(run.process.pid, self.programs.program("vantrel-device"))
        end = time.monotonic() + WAIT_SECONDS
        while not any(temporary.match(n) for n in os.listdir(self.folder)):
            self.assertLess(time.monotonic(), end, "no temporary was made")
            time.sleep(0.01)
        time.sleep(0.2)  # in its sync
        for which in signals:
            run.signal(which, pid)
            time.sleep(0.1)
        status, errors, _ = run.finish()
        return run, status, errors

    def reports_folder(self):
        self.fresh()
        R.write(self.path("left.json"), R.record(kind="as left", date="2026-03-02T10:00:00Z", options=[3, 10]))
        with open(self.path("lab.txt"), "w") as f:
            f.write(LAB)
        return ["left.json", "lab.txt"]

    def test_pages_held_mid_write(self):
        """A slow disk holds the page's temporary in its sync: the interrupt
        leaves no page and no temporary."""
        for args in (["certificate", "--as-left", "left.json", "--lab", "lab.txt", "--out", "c.html", "--json",
                      "c.json"],
                     ["history", "--html", "h.html", "left.json"]):
            with self.subTest(verb=args[0]):
                files = self.reports_folder()
                run, status, errors = self.held(args, {})
                self.assertEqual((status, errors), (device_exit.INTERRUPTED, NOTHING_WRITTEN))
                self.assertEqual(sorted(os.listdir(self.folder)), sorted(files))
        # Once the page is in place, its JSON copy is written too: whole or absent together.
        files = self.reports_folder()
        run, status, errors = self.held(["certificate", "--as-left", "left.json", "--lab", "lab.txt", "--out",
                                         "c.html", "--json", "c.json"], {}, sync=3)
        self.assertEqual((status, errors), (device_exit.DONE, b""))
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(files + ["c.html", "c.json"]))

    def test_a_record_held_mid_write(self):
        """verify's record held in its sync, and the copy of the record that
        --force replaces held in its own: no record, no copy, the old one as
        it was."""
        settings = {"VANTREL_SIM_PROFILE": "ideal"}  # nothing else of the device's synced
        readings = typed(["", ""] + READINGS + ["25.00"])
        for force in (False, True):
            with self.subTest(force=force):
                self.fresh()
                old = b"an earlier record\n"
                if force:
                    with open(self.path("r.json"), "wb") as f:
                        f.write(old)
                run, status, errors = self.held(ARGS + (["--force"] if force else []), settings, readings)
                self.assertEqual((status, errors), (device_exit.INTERRUPTED, LINE))
                self.assertEqual(sorted(os.listdir(self.folder)), ["r.json"] if force else [])
                if force:
                    self.assertEqual(harness.read_bytes(self.path("r.json")), old)

    def device(self, args, settings):
        """vantrel-device run to its end: (exit status, output, errors)."""
        done = subprocess.run(self.programs.command(self.programs.program("vantrel-device"), *args),
                              env=harness.environment(settings), cwd=self.folder, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=WAIT_SECONDS)
        return done.returncode, done.stdout.replace(b"\r\n", b"\n"), done.stderr.replace(b"\r\n", b"\n")

    def restore_settings(self, **more):
        """No outputs file, whose publishing syncs files too: restore never
        drives the outputs."""
        settings = self.settings(**more)
        del settings["VANTREL_SIM_OUTPUTS"]
        return settings

    def restore_bench(self, **more):
        """The device's table saved in saved.txt, and new.txt, which changes
        three of its slots (none beyond a calibration, so --yes writes it)."""
        self.fresh()
        status, output, errors = self.device(["save", "saved.txt"], self.restore_settings(**more))
        self.assertEqual(status, device_exit.DONE, errors)
        with open(self.path("new.txt"), "wb") as f:
            f.write(altered_file(harness.read_bytes(self.path("saved.txt")), CHANGES))

    def assertDeviceHolds(self, name, what):
        """The device holds the table of the file name, whole, bit for bit
        (so neither the other's nor a mix of the two)."""
        status, output, errors = self.device(["compare", name], self.restore_settings())
        self.assertEqual((status, errors), (device_exit.DONE, b""), f"{what}: the device does not hold {name}: "
                                                                     f"{output[-400:]!r}")

    def restore_files(self):
        """The folder's files but the device's own, a backup named BACKUP."""
        names = sorted(set(os.listdir(self.folder)) - {"state", "trace", "outputs"})
        return sorted("BACKUP" if BACKUP.search(n) else n for n in names)

    def test_restore_at_its_question(self):
        for which in self.signals():
            with self.subTest(signal=which.name):
                self.restore_bench()
                run = self.start(["restore", "new.txt"], self.restore_settings())
                self.assertTrue(run.read_until(QUESTION), run.output[-300:])
                run.signal(which)
                status, errors, _ = run.finish()
                self.assertEqual((status, errors), (device_exit.INTERRUPTED, NOTHING_WRITTEN))
                self.assertTrue(run.output.endswith(QUESTION + b"\n"), run.output[-200:])
                self.assertDeviceHolds("saved.txt", "at the question")
                self.assertEqual(self.restore_files(), ["new.txt", "saved.txt"])

    def test_restore_held_before_its_write(self):
        """The copy of the table it replaces held in its sync: stopped
        there, nothing written, no copy and no temporary left."""
        self.restore_bench()
        run, status, errors = self.held(["restore", "--yes", "new.txt"], self.restore_settings())
        self.assertEqual((status, errors), (device_exit.INTERRUPTED, NOTHING_WRITTEN))
        self.assertDeviceHolds("saved.txt", "before the write")
        self.assertEqual(self.restore_files(), ["new.txt", "saved.txt"])
        self.assertNotIn(b"Saved the constants being replaced", run.output)

    def test_restore_held_mid_write(self):
        """The simulated device's state file, which its table write
        replaces, held in its sync: one interrupt or several, the write and
        its read-back are finished, and restore ends as it would have."""
        for signals in ((signal.SIGINT,), (signal.SIGINT, signal.SIGTERM), (signal.SIGHUP, signal.SIGINT,
                                                                             signal.SIGINT)):
            with self.subTest(signals=[s.name for s in signals]):
                self.restore_bench()
                # The copy of the old table is the first file synced, then its folder; the state file the third.
                run, status, errors = self.held(["restore", "--yes", "new.txt"], self.restore_settings(), sync=3,
                                                temporary=SIM_TEMPORARY, signals=signals)
                self.assertEqual((status, errors), (device_exit.DONE, WRITE_FINISHED))
                self.assertTrue(run.output.endswith(HOLDS_NEW), run.output[-300:])
                self.assertDeviceHolds("new.txt", "mid-write")
                self.assertEqual(self.restore_files(), ["BACKUP", "new.txt", "saved.txt"])

    def test_restore_interrupted_in_its_write_call(self):
        """Each driver call 400 ms, the time it holds after its effect:
        interrupted twice while the write call is under way (the trace shows
        the write), restore finishes it, reads back and ends as it would have."""
        latency = {"VANTREL_SIM_LATENCY_US": "400000"}
        self.restore_bench(**latency)
        run = self.start(["restore", "--yes", "new.txt"], self.restore_settings(**latency))
        end = time.monotonic() + WAIT_SECONDS
        while b"\nePut 400 " not in b"\n" + harness.read_bytes(self.path("trace")):
            self.assertLess(time.monotonic(), end, "no table write came")
            time.sleep(0.01)
        run.signal(signal.SIGINT)
        time.sleep(0.1)
        run.signal(signal.SIGINT)
        status, errors, _ = run.finish()
        self.assertEqual((status, errors), (device_exit.DONE, WRITE_FINISHED))
        self.assertTrue(run.output.endswith(HOLDS_NEW), run.output[-300:])
        self.assertDeviceHolds("new.txt", "in the write call")
        self.assertEqual(self.restore_files(), ["BACKUP", "new.txt", "saved.txt"])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("cal", "sim", "device"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--wrapper", help="runs vantrel-device, as BUILD/wine-run does under Wine")
    parser.add_argument("--server", help="the Linux vantrel-sim that serves the meter to a wrapped program")
    args, rest = parser.parse_known_args()
    wrapper = [os.path.abspath(args.wrapper)] if args.wrapper else []
    Interrupts.programs = harness.Programs(os.path.abspath(args.cal), os.path.abspath(args.sim), wrapper,
                                           bool(wrapper), bool(wrapper),
                                           others={"vantrel-device": os.path.abspath(args.device)})
    Interrupts.wrapped = bool(wrapper)
    Interrupts.server = os.path.abspath(args.server) if args.server else os.path.abspath(args.sim)
    if wrapper:
        # A slow disk is made by strace, which follows Linux programs only.
        del Interrupts.test_pages_held_mid_write, Interrupts.test_a_record_held_mid_write
        del Interrupts.test_restore_held_before_its_write, Interrupts.test_restore_held_mid_write
        if not args.server or not os.path.isfile(args.server):
            # As the instrument bench: the Linux meter server is part of the Windows tests.
            if os.environ.get("VANTREL_REQUIRE_WINDOWS") == "1" or os.environ.get("CI") == "true":
                raise SystemExit(f"no Linux vantrel-sim to serve the meter: --server {args.server!r}")
            del Interrupts.test_verify_mid_reading_of_a_slow_meter
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
