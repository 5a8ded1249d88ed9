#!/usr/bin/env python3
"""Standard input that never ends a line: /dev/zero, or answers followed by
bytes without end through a pipe. vantrel-cal and vantrel-device verify
take 64 KiB with no line end as the end of input and end as they do there,
at once: vantrel-cal through its exit prompt with status 0 and nothing
written, verify with status 3, its end-of-input line and no record. The
pipe's writer counts what the program took: never far past the limit."""
import os
import shutil
import subprocess
import tempfile
import threading
import unittest

from tests.reliability import common
from tests.support import device_exit, harness

TIMEOUT_S = 60
LINE_LIMIT = 65536
CHUNK = 4096
VERIFY_ENDED = b"vantrel-device: the input ended before every reading was typed; nothing recorded\n"


def run_endless(command, settings, cwd, answers, filler):
    """command with answers, then filler bytes for as long as it reads them;
    returns the run and how many filler bytes it was given."""
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=harness.environment(settings), cwd=cwd)
    given = [0]

    def feed():
        try:
            process.stdin.write(answers)
            process.stdin.flush()
            while True:
                process.stdin.write(filler * CHUNK)
                process.stdin.flush()
                given[0] += CHUNK
        except (BrokenPipeError, ValueError, OSError):
            pass

    # Not communicate(), which closes standard input while the writer is
    # busy: that would end the input, cutting its line, before the limit.
    taken = {}

    def take(name, pipe):
        taken[name] = pipe.read()

    threads = [threading.Thread(target=feed, daemon=True),
               threading.Thread(target=take, args=("output", process.stdout), daemon=True),
               threading.Thread(target=take, args=("errors", process.stderr), daemon=True)]
    for thread in threads:
        thread.start()
    try:
        process.wait(timeout=TIMEOUT_S)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise AssertionError(f"{command[0]} still reading endless input after {TIMEOUT_S} s")
    finally:
        for thread in threads:
            thread.join(TIMEOUT_S)
        for pipe in (process.stdin, process.stdout, process.stderr):
            try:
                pipe.close()
            except OSError:
                pass
    return process.returncode, taken.get("output", b""), taken.get("errors", b""), given[0]


class EndlessInput(unittest.TestCase):
    programs = None

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="endless-input-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.settings = {"VANTREL_SIM_PROFILE": "ideal", "VANTREL_SIM_STATE": os.path.join(self.folder, "state")}
        self.before = self.programs.constants(self.settings)

    def assertTakenNoFurther(self, given):
        # The pipe holds some bytes the program never read; more than the
        # limit and the pipe's room would be a reader that went on.
        self.assertLess(given, LINE_LIMIT + 1024 * 1024)

    def test_vantrel_cal_from_dev_zero(self):
        with open("/dev/zero", "rb") as zero:
            done = subprocess.run(self.programs.command(self.programs.cal), stdin=zero, capture_output=True,
                                  env=harness.environment(self.settings), timeout=TIMEOUT_S)
        self.assertEqual(done.returncode, 0)
        self.assertTrue(done.stdout.endswith(b"Press the Enter key to continue.\n" + harness.EXIT_TEXT),
                        done.stdout[-200:])

    def test_vantrel_cal_at_each_kind_of_prompt(self):
        # What is typed first, and the prompt the endless line then answers:
        # the program goes from it straight to its exit prompt (at the exit
        # wait, the exit prompt is the last thing printed).
        cases = (
            (b"\n", b"\nEnter your choice : "),                      # connection
            (b"\n2\n", b"Enter your Vantrel's IP address: "),        # address
            (b"\n1\n", b"12 - Exit program\n\nEnter your choice : "),  # menu
            (b"\n1\n3\n", b"Please enter the voltage your meter reads: "),
            (b"\n1\n10\n", b"Please enter the current temperature degrees Celsius: "),
            (b"\n1\n10\n25\n", b"(y or n) : "),                     # acceptance
            (b"\n1\n12\n", b""),                                      # the exit wait
        )
        for answers, prompt in cases:
            for filler in (b"\x00", b"y"):
                with self.subTest(answers=answers, filler=filler):
                    status, output, _, given = run_endless(self.programs.command(self.programs.cal), self.settings,
                                                           self.folder, answers, filler)
                    self.assertEqual(status, 0)
                    self.assertTrue(output.endswith(prompt + harness.EXIT_TEXT), output[-200:])
                    self.assertEqual(output.count(harness.EXIT_TEXT), 1)
                    self.assertNotIn(harness.DONE_TEXT, output)
                    self.assertEqual(self.programs.constants(self.settings), self.before)
                    self.assertTakenNoFurther(given)

    def test_verify_at_each_reading(self):
        readings = [b"", b"", b"0.300190", b"0.449692", b"0.600381", b"1.199575", b"2.400337", b"3.599912",
                    b"4.500483"]
        for count in (0, 2, 5, len(readings)):
            answers = b"".join(r + b"\n" for r in readings[:count])
            with self.subTest(lines=count):
                record = os.path.join(self.folder, "record.json")
                command = self.programs.command(self.programs.others["vantrel-device"], "verify", "--record", record,
                                                "--asset", "E-1")
                status, _, errors, given = run_endless(command, self.settings, self.folder, answers, b"\x00")
                self.assertEqual((status, errors), (device_exit.NOTHING_DONE, VERIFY_ENDED))
                self.assertFalse(os.path.exists(record))
                self.assertEqual(self.programs.constants(self.settings), self.before)
                self.assertTakenNoFurther(given)


def main():
    common.unittest_main(EndlessInput, __doc__)


if __name__ == "__main__":
    main()
