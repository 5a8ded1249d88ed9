"""The technician of an instrument-driven bench, for the tests and the
benchmarks: HandsOff answers only what is left to type there (the
connection, the menu, the acceptance questions, the ambient conditions'
Enter) and never a reading: a meter or temperature prompt left waiting is
a fault, and every line typed is kept to be judged. The instruments
themselves are tests/simulator/meter_fixture.py's MeterServer.

Python 3 standard library only; import it as tests.support.instrument_bench
from the source root.
"""
import threading

from tests.support import harness

# What a technician types at an instrument-driven bench, by prompt.
HANDS_OFF_ANSWERS = {"connection": "1", "intro": "", "accept": "y", "ambient": "", "exit": ""}
# The program prints its own reading within a second of a meter prompt (a
# settle of 100 ms, a few readings); one left this long waits for typing.
WAITING_SECONDS = 20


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
