#!/usr/bin/env python3
"""A few runs of the built vantrel-device against the simulated Vantrel:
each verb's main road on the ideal and factory devices and an Apex, the
usage errors, a damaged file, a refused edition, a failing driver call and
the restore question's answers."""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

DEVICE = None
WRAPPER = []  # such as wine-run, for the Windows build
TIMEOUT_SECONDS = 60
QUESTION = "Write these constants into the device? (y or n) : "


def with_checksum(lines):
    body = "".join(line + "\n" for line in lines)
    return body + "crc32 %08x\n" % zlib.crc32(body.encode())


class DeviceRuns(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="vantrel-device-e2e-"))
        self.addCleanup(shutil.rmtree, self.folder)

    def run_tool(self, *arguments, profile="ideal", edition=None, state="state", stdin="", extra_env=None):
        env = {key: value for key, value in os.environ.items() if not key.startswith("VANTREL_SIM_")}
        env["VANTREL_SIM_PROFILE"] = profile
        # Paths relative to the folder the tool runs in read the same under Wine.
        env["VANTREL_SIM_STATE"] = state
        if edition is not None:
            env["VANTREL_SIM_EDITION"] = str(edition)
        env.update(extra_env or {})
        result = subprocess.run([*WRAPPER, DEVICE, *arguments], input=stdin.encode(), capture_output=True, env=env,
                                cwd=self.folder, timeout=TIMEOUT_SECONDS)
        if WRAPPER:
            # Windows writes its text with "\r\n"; the files stay "\n".
            result.stdout = result.stdout.replace(b"\r\n", b"\n")
            result.stderr = result.stderr.replace(b"\r\n", b"\n")
        return result

    def assert_exit(self, result, status):
        self.assertEqual(result.returncode, status,
                         "stdout:\n%s\nstderr:\n%s" % (result.stdout.decode(), result.stderr.decode()))

    def save(self, name, **settings):
        result = self.run_tool("save", name, **settings)
        self.assert_exit(result, 0)
        return (self.folder / name).read_text().split("\n")[:-1]

    def altered(self, lines, name, changes):
        """A copy of a saved file with some slots changed and a right checksum."""
        lines = list(lines[:-1])
        for slot, value in changes.items():
            lines[3 + slot] = "slot %d %s" % (slot, value)
        (self.folder / name).write_text(with_checksum(lines))

    def test_usage(self):
        result = self.run_tool("--help")
        self.assert_exit(result, 0)
        self.assertTrue(result.stdout.startswith(b"usage: vantrel-device"))
        for arguments in ([], ["calibrate"], ["save"], ["check", "x"], ["restore", "--force", "f"],
                          ["--ethernet", "1234567890123456", "check"]):
            result = self.run_tool(*arguments)
            self.assert_exit(result, 2)
            self.assertEqual(result.stdout, b"", arguments)
            self.assertIn(b"usage: vantrel-device", result.stderr, arguments)

    def test_check_passes_on_a_good_bench(self):
        for profile, edition in (("ideal", None), ("factory", None), ("factory", 1)):
            result = self.run_tool("check", profile=profile, edition=edition, state=profile + str(edition))
            self.assert_exit(result, 0)
            lines = result.stdout.decode().splitlines()
            self.assertEqual(len(lines), 6, lines)
            self.assertTrue(all(line.endswith(": ok") for line in lines), lines)
            self.assertIn("Vantrel Apex" if edition == 1 else "a Vantrel (", lines[1])

    def test_check_names_implausible_slots(self):
        saved = self.save("good.txt")
        self.altered(saved, "bad.txt", {32: "12.5", 35: "-140", 64: "0"})
        self.assert_exit(self.run_tool("restore", "--yes", "bad.txt"), 0)
        result = self.run_tool("check")
        self.assert_exit(result, 1)
        out = result.stdout.decode()
        self.assertIn("stored constants: slot 32 (DAC0 slope) is 12.5, not within 5 % of 842.798 codes per volt: "
                      "calibrate DAC0 (option 8) or restore a saved table\n", out)
        self.assertIn("stored constants: slot 35 (DAC1 offset) is -140, not within 100 codes of 0", out)
        # A standard device has no Apex ranges to judge; the raw codes of
        # the jumper test do not go through the output constants.
        self.assertNotIn("slot 64", out)
        self.assertIn("jumper DAC0 to AIN0: AIN0 moved 3.000 V for 3 V: ok", out)

    def test_check_cannot_measure_without_usable_input_constants(self):
        saved = self.save("good.txt")
        self.altered(saved, "bad.txt", {0: "-3.814697265625e-05"})
        self.assert_exit(self.run_tool("restore", "--yes", "bad.txt"), 0)
        result = self.run_tool("check")
        self.assert_exit(result, 1)
        out = result.stdout.decode()
        self.assertIn("slot 0 (0V to +5V slope) is -3.814697265625e-05, not greater than 0: calibrate 0V to +5V "
                      "(option 3)", out)
        self.assertEqual(out.count("cannot be measured: slots 0 and 1 (0V to +5V) are not usable"), 2)
        self.assertIn("temperature: 25.00 degrees C: ok", out)

    def test_save_compare_and_restore_round_trip(self):
        saved = self.save("factory.txt", profile="factory")
        self.assertEqual(saved[0], "vantrel-device constants 1")
        again = self.run_tool("save", "factory.txt", profile="factory")
        self.assert_exit(again, 1)
        self.assertIn(b"exists", again.stderr)
        self.assertEqual((self.folder / "factory.txt").read_text().split("\n")[:-1], saved)
        self.assert_exit(self.run_tool("save", "--force", "factory.txt", profile="factory"), 0)
        self.assert_exit(self.run_tool("compare", "factory.txt", profile="factory"), 0)

        self.altered(saved, "changed.txt", {9: "-0", 10: "4.9406564584124654e-324", 36: "0.0101"})
        compared = self.run_tool("compare", "changed.txt", profile="factory")
        self.assert_exit(compared, 1)
        self.assertIn(b"slot 36 (Temperature slope): device 0.0", compared.stdout)
        self.assertIn(b"3 of the 128 constants differ", compared.stdout)

        for answers in ("", "n\n", "Y\n\nno\n"):
            declined = self.run_tool("restore", "changed.txt", profile="factory", stdin=answers)
            self.assert_exit(declined, 1)
            self.assertIn(b"Nothing written", declined.stdout)
            self.assert_exit(self.run_tool("compare", "factory.txt", profile="factory"), 0)
        self.assertEqual(declined.stdout.decode().count(QUESTION), 3)  # Y and the empty line ask again

        restored = self.run_tool("restore", "changed.txt", profile="factory", stdin="y\n")
        self.assert_exit(restored, 0)
        out = restored.stdout.decode()
        self.assertIn("slot 9: device 0, file -0\n", out)
        self.assertIn(QUESTION, out)
        backups = sorted(path.name for path in self.folder.glob("changed.txt.replaced-*"))
        self.assertEqual(len(backups), 1, backups)
        self.assertIn("Saved the constants being replaced in changed.txt.replaced-", out)
        self.assert_exit(self.run_tool("compare", "changed.txt", profile="factory"), 0)
        # The saved table is the one that was replaced.
        self.assert_exit(self.run_tool("restore", "--yes", backups[0], profile="factory"), 0)
        self.assert_exit(self.run_tool("compare", "factory.txt", profile="factory"), 0)

        unchanged = self.run_tool("restore", "factory.txt", profile="factory")
        self.assert_exit(unchanged, 0)
        self.assertNotIn(QUESTION.encode(), unchanged.stdout)
        self.assertIn(b"nothing written", unchanged.stdout)

    def test_restore_refuses_another_edition_and_damaged_files(self):
        apex = self.save("apex.txt", edition=1, state="apex-state")
        self.assertEqual(apex[1], "edition 1")
        refused = self.run_tool("restore", "--yes", "apex.txt")
        self.assert_exit(refused, 1)
        self.assertIn(b"saved from a Vantrel Apex, the device is a Vantrel", refused.stderr)

        standard = self.save("standard.txt")
        damaged = list(standard)
        damaged[20] = damaged[20] + "1"
        (self.folder / "damaged.txt").write_text("\n".join(damaged) + "\n")
        self.altered(standard, "changed.txt", {5: "1"})
        cut = (self.folder / "changed.txt").read_bytes()[:-3]
        (self.folder / "cut.txt").write_bytes(cut)
        for verb in ("show", "compare", "restore"):
            for name, reason in (("damaged.txt", b"checksum does not match"), ("cut.txt", b"no line end"),
                                 ("absent.txt", b"cannot open")):
                result = self.run_tool(verb, "--yes" if verb == "restore" else name, *([name] if verb == "restore" else []))
                self.assert_exit(result, 1)
                self.assertIn(reason, result.stderr, (verb, name))
        self.assert_exit(self.run_tool("compare", "standard.txt"), 0)

    def test_driver_failures_are_reported_and_nothing_saved(self):
        failed = self.run_tool("save", "saved.txt", extra_env={"VANTREL_SIM_FAIL": "3"})
        self.assert_exit(failed, 1)
        self.assertIn(b"vantrel-device: eGet REQ_CAL_READ failed: driver error 1011: ", failed.stderr)
        self.assertFalse((self.folder / "saved.txt").exists())

        old = self.run_tool("save", "saved.txt", extra_env={"VANTREL_SIM_DRIVER_VERSION": "2.47"})
        self.assert_exit(old, 1)
        self.assertIn(b"version 2.48 or later is required", old.stderr)
        self.assertFalse((self.folder / "saved.txt").exists())

        nowhere = self.run_tool("save", "missing/saved.txt")
        self.assert_exit(nowhere, 1)
        self.assertIn(b"missing/saved.txt: not saved: cannot create a file beside", nowhere.stderr)
        self.assertEqual(sorted(path.name for path in self.folder.iterdir()), ["state"])

        lost = self.run_tool("--ethernet", "10.1.2.3", "check")
        self.assert_exit(lost, 1)
        self.assertIn(b"OpenMorvane over Ethernet failed: driver error 1001", lost.stderr)

    def test_check_leaves_outputs_at_zero_and_raw_modes_off(self):
        trace = self.folder / "trace"
        result = self.run_tool("check", extra_env={"VANTREL_SIM_TRACE": trace.name})
        self.assert_exit(result, 0)
        tail = trace.read_text().splitlines()[-4:]
        self.assertEqual(tail, ["ePut 20 0 0 -> 0", "ePut 20 1 0 -> 0", "ePut 1000 3000 0 -> 0",
                                "ePut 1000 2002 0 -> 0"])


def main():
    global DEVICE, WRAPPER
    parser = argparse.ArgumentParser()
    parser.add_argument("--device", required=True)
    parser.add_argument("--wrapper", default="", help="a program that runs the tool, such as wine-run")
    options, rest = parser.parse_known_args()
    DEVICE = os.path.abspath(options.device)
    WRAPPER = [os.path.abspath(word) if os.path.exists(word) else word for word in options.wrapper.split()]
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
