#!/usr/bin/env python3
"""Two restores race: the first reads the device's table and asks its
question; while it waits, a second restore writes another table. The
first's write is then refused as a lost update, and its read-back must say
what the device holds now (the second's table: another program changed
it), never that it still holds its old constants; with the first's output
lost, its lost-output line must say the same. The wait at the question
makes the race the same at every run."""
import os
import select
import shutil
import subprocess
import tempfile
import time
import unittest

from tests.reliability import common
from tests.reliability.device_bench import BACKUP, altered_file, table_of
from tests.reliability.device_fault_sweep import ROOT
from tests.support import device_exit, harness

QUESTION = b"Write these constants into the device? (y or n) : "
LOST = "vantrel-device: its output cannot be written: "
ANOTHER = "another program changed the device meanwhile"
OLD = "old constants"
TIMEOUT_S = 60


class RestoreRace(unittest.TestCase):
    programs = None

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="restore-race-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.settings = {"VANTREL_SIM_STATE": os.path.join(self.folder, "state")}
        saved = self.device("save", "saved.txt")
        self.assertEqual(saved.status, 0, saved.errors)
        data = harness.read_bytes(os.path.join(self.folder, "saved.txt"))
        self.files = {"a.txt": altered_file(data, {36: "0.0101"}), "b.txt": altered_file(data, {36: "0.0102"})}
        for name, text in self.files.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(text)
        self.refused = harness.header_constant(ROOT, "VANTREL_SIM_ERR_STATE_CHANGED")

    def device(self, *args):
        return self.programs.run(self.settings, b"", program="vantrel-device", args=args, keep_errors=True,
                                 cwd=self.folder)

    def race(self, lose_output):
        """The first restore of a.txt, held at its question while b.txt is
        restored; its output, standard error and exit status."""
        command = self.programs.command(self.programs.program("vantrel-device"), "restore", "a.txt")
        with subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=harness.environment(self.settings), cwd=self.folder) as first:
            try:
                output = self.read_until_question(first)
                if lose_output:
                    first.stdout.close()
                second = self.device("restore", "--yes", "b.txt")
                self.assertEqual(second.status, 0, second.errors)
                first.stdin.write(b"y\n")
                first.stdin.close()
                if not lose_output:
                    output += first.stdout.read()
                errors = first.stderr.read()
                status = first.wait(timeout=TIMEOUT_S)
            finally:
                if first.poll() is None:
                    first.kill()
        return output.decode(errors="replace"), errors.decode(errors="replace"), status

    def read_until_question(self, process):
        output = b""
        deadline = time.monotonic() + TIMEOUT_S
        while not output.endswith(QUESTION):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([process.stdout], [], [], max(left, 0))
            self.assertTrue(ready, f"no question within {TIMEOUT_S} s: {output!r}")
            chunk = os.read(process.stdout.fileno(), 65536)
            self.assertTrue(chunk, f"ended before its question: {output!r}")
            output += chunk
        return output

    def assertDeviceHoldsTheSecondTable(self):
        held = [float(value) for value in self.programs.constants(self.settings)]
        self.assertEqual(held, [float(value) for value in table_of(self.files["b.txt"])])
        # The first restore's copy is of the table it found, the original.
        copies = [name for name in os.listdir(self.folder) if BACKUP.search(name) and name.startswith("a.txt")]
        self.assertEqual(len(copies), 1)

    def test_read_back_says_another_program_wrote(self):
        output, errors, status = self.race(lose_output=False)
        # Written, but the device holds another table: done, not good.
        self.assertEqual(status, device_exit.NOT_ALL_GOOD)
        self.assertIn(f"driver error {self.refused}", errors)
        said = output.split(QUESTION.decode())[-1]
        self.assertIn(ANOTHER, said)
        self.assertNotIn(OLD + " in the device", said)
        # What the device holds instead: b.txt's value in the slot.
        self.assertIn("slot 36 (Temperature slope): device 0.010200000000000001, file 0.0101", said)
        self.assertDeviceHoldsTheSecondTable()

    def test_lost_output_says_another_program_wrote(self):
        output, errors, status = self.race(lose_output=True)
        self.assertEqual(status, device_exit.NOT_ALL_GOOD)
        lines = errors.splitlines()
        self.assertTrue(lines and lines[-1].startswith(LOST), lines)
        self.assertIn(ANOTHER, lines[-1])
        self.assertNotIn("still holds its old constants", lines[-1])
        self.assertDeviceHoldsTheSecondTable()


def main():
    common.unittest_main(RestoreRace, __doc__)


if __name__ == "__main__":
    main()
