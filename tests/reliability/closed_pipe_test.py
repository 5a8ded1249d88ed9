#!/usr/bin/env python3
"""Each program with its standard output a pipe whose reader has gone, as
in `vantrel-device save --force s.txt | true`: never killed by the signal
that such a write raises. vantrel-device and vantrel-sim say on standard
error that their output is lost and exit 1, and what vantrel-device did
all the same is done and said; vantrel-cal holds its dialogue as ever and
ends with 0, as it does with its output on a full disk."""
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from tests.reliability import common
from tests.reliability.device_bench import BACKUP, CHANGES, altered_file, table_of, valid_file
from tests.reliability.device_output_sweep import LostOutput
from tests.support import device_exit, harness

TIMEOUT_S = 60
DEVICE_LOST = "vantrel-device: its output cannot be written"
SIM_LOST = "vantrel-sim: its output cannot be written"


def run_into_closed_pipe(command, settings, cwd=None, typed=b""):
    """command with its standard output a pipe that no one reads any more."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        return subprocess.run(command, env=harness.environment(settings), cwd=cwd, input=typed, stdout=write_end,
                              stderr=subprocess.PIPE, timeout=TIMEOUT_S)
    finally:
        os.close(write_end)


class ClosedPipe(unittest.TestCase):
    programs = None

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="closed-pipe-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.folder = self.fresh_folder()

    def fresh_folder(self):
        """A folder of its own, with the device's state file in it."""
        self.folder = tempfile.mkdtemp(dir=self.work)
        self.settings = {"VANTREL_SIM_STATE": os.path.join(self.folder, "state")}
        return self.folder

    def assertNotKilled(self, done):
        if done.returncode < 0:
            self.fail(f"killed by {signal.Signals(-done.returncode).name}: {done.stderr!r}")

    def state(self):
        return harness.read_bytes(os.path.join(self.folder, "state"))


class DeviceVerbs(ClosedPipe):
    # The verbs as the sweep puts their output on /dev/full, and a save
    # over an old file: (name, arguments, typed).
    VERBS = LostOutput.VERBS + (("save --force", ("save", "--force", "saved.txt"), b""),)

    def prepare(self):
        """A new folder with saved.txt, the device's table, and altered.txt."""
        self.fresh_folder()
        made = self.programs.run(self.settings, b"", program="vantrel-device", args=("save", "saved.txt"),
                                 keep_errors=True, cwd=self.folder)
        self.assertEqual(made.status, 0, made.errors)
        saved = harness.read_bytes(os.path.join(self.folder, "saved.txt"))
        with open(os.path.join(self.folder, "altered.txt"), "wb") as f:
            f.write(altered_file(saved, CHANGES))
        return table_of(saved), table_of(altered_file(saved, CHANGES))

    def backups(self):
        return [name for name in os.listdir(self.folder) if BACKUP.search(name)]

    def test_each_verb(self):
        for name, args, typed in self.VERBS:
            with self.subTest(name):
                old, new = self.prepare()
                state = self.state()
                command = self.programs.command(self.programs.program("vantrel-device"), *args)
                done = run_into_closed_pipe(command, self.settings, self.folder, typed)
                self.assertNotKilled(done)
                errors = done.stderr.decode(errors="replace").splitlines()
                # What wrote a file or the device did its work, its report lost; the rest did nothing.
                done_all_the_same = name.startswith("save") or name == "restore --yes"
                self.assertEqual(done.returncode,
                                 device_exit.NOT_ALL_GOOD if done_all_the_same else device_exit.NOTHING_DONE, errors)
                lost = [line for line in errors if line.startswith(DEVICE_LOST)]
                self.assertEqual(len(lost), 1, errors)
                self.assertEqual(errors[-1], lost[0])
                said = lost[0]
                table = self.programs.constants(self.settings)
                # What was done all the same is done, and said.
                if name.startswith("save"):
                    target = "new.txt" if name == "save" else "saved.txt"
                    data = harness.read_bytes(os.path.join(self.folder, target))
                    self.assertTrue(valid_file(data) and table_of(data) == old, target)
                    self.assertIn("saved", said)
                elif name == "restore --yes":
                    self.assertEqual(table, new)
                    self.assertEqual(len(self.backups()), 1)
                    self.assertIn("holds the constants of the file", said)
                    self.assertIn(self.backups()[0], said)
                elif name == "restore, answered y":
                    self.assertEqual((table, self.backups()), (old, []))
                    self.assertIn("nothing written", said)
                else:
                    self.assertEqual(self.state(), state)


class SimulatorVerbs(ClosedPipe):
    def test_each_verb_that_prints(self):
        for args in (("constants",), ("meter", "1.000"), ("temperature",), ("errors",)):
            with self.subTest(" ".join(args)):
                done = run_into_closed_pipe(self.programs.command(self.programs.sim, *args), self.settings)
                self.assertNotKilled(done)
                errors = done.stderr.decode(errors="replace").splitlines()
                self.assertEqual(done.returncode, 1, errors)
                self.assertEqual(len(errors), 1, errors)
                self.assertTrue(errors[0].startswith(SIM_LOST), errors)

    def test_reset_prints_nothing_and_succeeds(self):
        done = run_into_closed_pipe(self.programs.command(self.programs.sim, "reset"), self.settings)
        self.assertNotKilled(done)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        reset = self.state()
        os.remove(os.path.join(self.folder, "state"))
        self.programs.constants(self.settings)  # makes the profile's state file
        self.assertEqual(reset, self.state())


class CalibrationProgram(ClosedPipe):
    def test_dialogue_goes_on_and_writes_the_same(self):
        # The same answers as a technician typed at a screen, the output
        # read; then into a pipe that no one reads.
        heard = harness.Technician(self.programs, choices=("3", "12"), answers=("y",)).record(self.settings)
        self.assertEqual(heard.run.status, 0)
        self.assertIn(harness.DONE_TEXT, heard.output)
        written = self.state()
        os.remove(os.path.join(self.folder, "state"))
        done = run_into_closed_pipe(self.programs.command(self.programs.cal), self.settings,
                                    typed=heard.typed())
        self.assertNotKilled(done)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(self.state(), written)


def main():
    common.unittest_main(ClosedPipe, __doc__)


if __name__ == "__main__":
    main()
