#!/usr/bin/env python3
"""Standard input left non-blocking by whoever started vantrel-cal: the
answers arrive half a second apart, through a pipe and through a
pseudo-terminal, and the program must wait for each of them and hold the
same dialogue as with ordinary blocking input."""
import argparse
import fcntl
import os
import pty
import subprocess
import sys
import termios
import time
import unittest

from tests.support import harness

ANSWERS = [b"\n", b"1\n", b"12\n", b"\n"]
DELAY_S = 0.5
TIMEOUT_S = 60


def environment():
    return harness.environment({"VANTREL_SIM_PROFILE": "ideal"})


def set_nonblocking(fd):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)


def run_blocking(cal):
    done = subprocess.run(cal, input=b"".join(ANSWERS), capture_output=True, env=environment(),
                          timeout=TIMEOUT_S)
    return done.returncode, done.stdout


def run_delayed(cal, child_stdin, writer_fd):
    """Starts cal on child_stdin and writes each answer to writer_fd after a pause."""
    process = subprocess.Popen(cal, stdin=child_stdin, stdout=subprocess.PIPE, env=environment())
    os.close(child_stdin)
    try:
        for answer in ANSWERS:
            time.sleep(DELAY_S)
            if process.poll() is not None:
                break
            os.write(writer_fd, answer)
        output = process.stdout.read()
        status = process.wait(timeout=TIMEOUT_S)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        process.stdout.close()
        os.close(writer_fd)
    return status, output


class NonBlockingInput(unittest.TestCase):
    cal = None
    crlf = False

    def outcome(self, result):
        status, output = result
        return status, output.replace(b"\r\n", b"\n") if self.crlf else output

    def setUp(self):
        self.expected = run_blocking(self.cal)
        if self.crlf:
            self.expected = (self.expected[0], self.expected[1].replace(b"\r\n", b"\n"))
        self.assertEqual(self.expected[0], 0)
        self.assertIn(b"Exiting program.", self.expected[1])

    def test_pipe(self):
        read_end, write_end = os.pipe()
        set_nonblocking(read_end)
        self.assertEqual(self.outcome(run_delayed(self.cal, read_end, write_end)), self.expected)

    def test_pseudo_terminal(self):
        if self.crlf:
            self.skipTest("Wine makes a console of its own of a terminal")
        controller, terminal = pty.openpty()
        # Answers come back as typed, without echo into the transcript.
        attributes = termios.tcgetattr(terminal)
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(terminal, termios.TCSANOW, attributes)
        set_nonblocking(terminal)
        self.assertEqual(self.outcome(run_delayed(self.cal, terminal, controller)), self.expected)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cal", required=True)
    parser.add_argument("--wrapper", help="runs the program, such as Wine for a Windows build")
    args, rest = parser.parse_known_args()
    NonBlockingInput.cal = ([args.wrapper] if args.wrapper else []) + [os.path.abspath(args.cal)]
    # Windows writes "\r\n" for every line end.
    NonBlockingInput.crlf = args.cal.endswith(".exe")
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
