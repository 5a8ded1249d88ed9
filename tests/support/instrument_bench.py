"""The bench of instrument-driven runs, for the tests and the benchmarks:

- MeterServer: vantrel-sim meter-server on a free port of the loopback,
  its address read from its first line, stopped by SIGTERM;
- HandsOff: a technician who answers only what is left to type at such a
  bench (the connection, the menu, the acceptance questions, the ambient
  conditions' Enter) and never a reading: a meter or temperature prompt
  left waiting is a fault, and every line typed is kept to be judged.

Python 3 standard library only; import it as tests.support.instrument_bench
from the source root.
"""
import re
import select
import signal
import subprocess
import threading

from tests.support import harness

START_SECONDS = 10
# What a technician types at an instrument-driven bench, by prompt.
HANDS_OFF_ANSWERS = {"connection": "1", "intro": "", "accept": "y", "ambient": "", "exit": ""}
# The program prints its own reading within a second of a meter prompt (a
# settle of 100 ms, a few readings); one left this long waits for typing.
WAITING_SECONDS = 20


class ServerError(RuntimeError):
    """The meter server did not start."""


class MeterServer:
    """One vantrel-sim meter-server (sim: a Linux vantrel-sim) reading the
    outputs file outputs, with more options (--serial, --seed,
    --reading-ms, a fault, ...)."""

    def __init__(self, sim, outputs, options=(), listen="127.0.0.1:0"):
        command = [str(sim), "meter-server", "--listen", listen, "--outputs", str(outputs), *options]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=harness.environment({}))
        ready, _, _ = select.select([self.process.stdout], [], [], START_SECONDS)
        line = self.process.stdout.readline().decode(errors="replace") if ready else ""
        match = re.fullmatch(r"listening on (\S+):(\d+)\n", line)
        if not match:
            self.process.kill()
            self.process.wait()
            raise ServerError(f"{' '.join(command)}: its first line is {line!r}: "
                              f"{self.process.stderr.read().decode(errors='replace')!r}")
        self.host = match.group(1).strip("[]")
        self.port = int(match.group(2))
        self.address = f"tcp:{match.group(1)}:{self.port}"  # as the programs take it
        self.errors = ""

    def stop(self):
        """SIGTERM; its exit status (0 when it stopped cleanly), and its
        standard error in self.errors."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(START_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.errors = self.process.stderr.read().decode(errors="replace")
        self.process.stdout.close()
        self.process.stderr.close()
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.stop()


class HandsOff:
    """Runs a program (through programs, a harness.Programs) answering only
    HANDS_OFF_ANSWERS and the menu choices given. After converse(): typed,
    the (prompt kind, line) of every answer, and waited, the prompts left
    waiting for a reading (the program was then killed)."""

    def __init__(self, programs, choices=()):
        self.programs = programs
        self.choices = list(choices)
        self.typed = []
        self.waited = []

    def converse(self, settings, program="vantrel-cal", args=(), cwd=None, seconds=harness.RUN_SECONDS):
        choices = iter(self.choices)
        process = []
        seen = [0]
        timers = []

        def kill_if_still(length, kind):
            if seen[0] == length and process and process[0].poll() is None:
                self.waited.append(kind)
                process[0].kill()

        def answer(output):
            text = output.replace(b"\r\n", b"\n")
            seen[0] = len(text)
            kind = harness.prompt_at_end(text)
            if kind is None:
                return None
            if kind != "menu" and kind not in HANDS_OFF_ANSWERS:
                # The program's own reading follows the prompt; if none does, it waits for typing.
                timer = threading.Timer(WAITING_SECONDS, kill_if_still, (len(text), kind))
                timer.daemon = True
                timer.start()
                timers.append(timer)
                return None
            line = next(choices, "12") if kind == "menu" else HANDS_OFF_ANSWERS[kind]
            self.typed.append((kind, line))
            return line.encode() + b"\n"

        try:
            return self.programs.converse(settings, answer, program=program, args=args, cwd=cwd, seconds=seconds,
                                          started=process.append)
        finally:
            for timer in timers:
                timer.cancel()
