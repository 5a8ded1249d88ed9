#!/usr/bin/env python3
"""An independent reading of vantrel-cal's dialogue, against the program
on random sessions that end in a cut line.

The model reads the typed bytes as the console discipline says: each
prompt drops what is left of the line taken last, then one conversion
reads ("%d", "%lf", "%15s" skip blanks and line ends first; "%c" takes one
byte, a line end too), stopping before the first byte that does not fit,
and the end of input fits none; a read that meets the end of input before
any byte of its item ends the program through its exit prompt (a sign or
point taken first makes it a read that fails, as in the C library). From the menu's, the
connection's and the procedures' rules it predicts every prompt and every
fixed message in order, and each write of the table. Sessions mix valid
and invalid entries at every kind of prompt and are cut at a random byte
(most often inside a line, else at its end), on the ideal device over USB
or Ethernet.
"""
import random
import re
import sys

from tests.reliability import common
from tests.support import harness

SESSIONS = 400
SEED = 29
ADDRESS = "10.0.0.12"
BLANKS = b" \t\n\v\f\r"
DIGITS = b"0123456789"

# The events of a transcript, by the text that shows each: the prompts as
# the harness knows them, and the fixed messages.
EVENTS = tuple((kind, re.escape(text)) for kind, text in harness.PROMPTS
               if kind in ("connection", "menu", "ip", "meter", "temperature", "accept", "exit")) + (
    ("bad connection", rb"Invalid connection type\n"),
    ("bad choice", rb"Invalid choice\n"),
    ("apex only", rb"Cannot calibrate for this option"),
    ("driver error", rb"Error number = "),
    ("bad meter", rb"Invalid meter voltage\.  Aborting calibration\.\n"),
    ("bad temperature", rb"Invalid temperature\.  Aborting calibration\.\n"),
    ("bad answer", rb"Invalid answer\.\n"),
    ("declined", rb"Not accepting the new calibration values\."),
    ("written", re.escape(harness.DONE_TEXT)),
)
EVENT = re.compile(b"|".join(b"(" + pattern + b")" for _, pattern in EVENTS))


def events_of(output):
    return [EVENTS[match.lastindex - 1][0] for match in EVENT.finditer(output)]


class Ended(Exception):
    """A read met the end of input: the program quits."""


class Console:
    """The typed bytes as the conversions read them."""

    def __init__(self, typed):
        self.typed = typed
        self.next = 0    # the first byte not yet consumed
        self.seen = -1   # the last byte looked at, consumed or handed back

    def peek(self):
        if self.next >= len(self.typed):
            return None
        self.seen = max(self.seen, self.next)
        return self.typed[self.next]

    def discard(self):
        """Drops the rest of the line whose bytes were taken last."""
        if self.seen < 0:
            return
        if self.typed[self.seen] == ord("\n") and self.next > self.seen:
            return  # that line was consumed to its end
        end = self.typed.find(b"\n", self.next)
        self.next = len(self.typed) if end < 0 else end + 1

    def skip_blanks(self):
        while (byte := self.peek()) is not None and byte in BLANKS:
            self.next += 1

    def take_while(self, allowed):
        start = self.next
        while (byte := self.peek()) is not None and byte in allowed:
            self.next += 1
        return self.typed[start:self.next]

    def fails(self, taken):
        """No item: the end of input before any byte of it, or a byte that
        does not fit; a sign or point taken (taken) and then the end of
        input is a read that fails, as the C library's conversion fails."""
        if self.peek() is None and not taken:
            raise Ended()
        return None

    def sign(self):
        """An optional sign, taken."""
        if self.peek() not in (ord("+"), ord("-")):
            return b""
        self.next += 1
        return self.typed[self.next - 1:self.next]

    def integer(self):
        self.skip_blanks()
        sign = self.sign()
        digits = self.take_while(DIGITS)
        if not digits:
            return self.fails(sign)
        value = int((sign + digits).decode())
        return value if -2 ** 31 <= value < 2 ** 31 else None

    def number(self):
        self.skip_blanks()
        sign = self.sign()
        whole = self.take_while(DIGITS)
        point = fraction = b""
        if self.peek() == ord("."):
            self.next += 1
            point = b"."
            fraction = self.take_while(DIGITS)
        if not whole and not fraction:
            return self.fails(sign + point)
        exponent = b""
        if self.peek() in (ord("e"), ord("E")):
            self.next += 1
            exponent_sign = self.sign()
            digits = self.take_while(DIGITS)
            exponent = b"e" + exponent_sign + digits if digits else b""
        value = float(sign + (whole or b"0") + b"." + (fraction or b"0") + exponent)
        return value if abs(value) != float("inf") else None

    def word(self):
        self.skip_blanks()
        if self.peek() is None:
            raise Ended()
        start = self.next
        while self.next - start < 15 and (byte := self.peek()) is not None and byte not in BLANKS:
            self.next += 1
        return self.typed[start:self.next]

    def character(self):
        byte = self.peek()
        if byte is None:
            raise Ended()
        self.next += 1
        return byte


# What each option asks before its acceptance question: meter readings or
# the temperature; options 2 and 4 are the Apex's alone.
METER_OPTIONS = (1, 3, 5, 6, 7)


def predicted(typed):
    """The events the dialogue's rules give for typed, on a standard
    Vantrel that answers over USB and over Ethernet at ADDRESS only."""
    console = Console(typed)
    events = []

    def ask(kind, read):
        events.append(kind)
        console.discard()
        return read()

    try:
        console.character()  # the introduction's Enter
        while True:
            choice = ask("connection", console.integer)
            if choice in (1, 2):
                break
            events.append("bad connection")
        address = ask("ip", console.word).decode("latin-1") if choice == 2 else None
        while True:
            option = ask("menu", console.integer)
            if option == 12:
                break
            if option is None or not 1 <= option <= 10:
                events.append("bad choice")
                continue
            if address is not None and address != ADDRESS:
                events.append("driver error")
                continue
            if option in (2, 4):
                events.append("apex only")
                continue
            # The first unreadable reading ends the procedure, and the run.
            if option in METER_OPTIONS and not all(ask("meter", console.number) is not None for _ in range(4)):
                events.append("bad meter")
                continue
            if option == 10 and ask("temperature", console.number) is None:
                events.append("bad temperature")
                continue
            while (answer := ask("accept", console.character)) not in (ord("y"), ord("n")):
                events.append("bad answer")
            events.append("written" if answer == ord("y") else "declined")
    except Ended:
        pass
    events.append("exit")
    return events


def answers(rng, good, bad):
    """A good entry, now and then after a bad one."""
    lines = [rng.choice(bad)] if rng.random() < 0.25 else []
    return lines + [rng.choice(good)]


def session(rng):
    """The lines of a random session, each with its line end."""
    lines = [rng.choice(["", "x"])]
    connection = rng.choice(["1", "2"])
    lines += answers(rng, [connection], ["3", "abc", "", "0"])[:-1] + [connection]
    if connection == "2":
        lines += answers(rng, [ADDRESS, ADDRESS, "10.0.0.99"], ["", "  "])
    for _ in range(rng.randint(1, 4)):
        option = rng.choice(["3", "10", "8", "10", "3", "0", "13", "abc", "3.7", "2"])
        lines.append(option)
        if option in ("3", "3.7"):
            for volts in ("1", "2", "3", "4"):
                lines += answers(rng, [volts, volts + ".0", f"{float(volts) * 0.98:.6f}"], ["abc", ",5", "-"])
        elif option == "10":
            lines += answers(rng, ["25", "24.5", "26.06", "2.5e1"], ["abc", "x25"])
        if option in ("3", "3.7", "10", "8"):
            lines += answers(rng, ["y", "n", "yes", "no"], ["x", "", " y", "Y"])
    lines += ["12", ""]
    return "".join(line + "\n" for line in lines).encode()


def cut_of(rng, typed):
    """A random cut: mostly inside a line, sometimes on a line end."""
    if rng.random() < 0.2:
        ends = [i + 1 for i, byte in enumerate(typed) if byte == ord("\n")]
        return typed[:rng.choice(ends)]
    inside = [i for i in range(1, len(typed)) if typed[i - 1] != ord("\n")]
    return typed[:rng.choice(inside)]


def sweep(programs, workspace, cases, problems):
    rng = random.Random(SEED)
    trials = [cut_of(rng, session(rng)) for _ in range(SESSIONS)]

    def trial(typed):
        folder = workspace.folder()
        settings = {"VANTREL_SIM_PROFILE": "ideal", "VANTREL_SIM_IP": ADDRESS,
                    "VANTREL_SIM_STATE": f"{folder}/state"}
        run = programs.run(settings, typed)
        found = run.faults()
        expected, actual = predicted(typed), events_of(run.output)
        if actual != expected:
            at = next((i for i, (a, b) in enumerate(zip(expected, actual)) if a != b), min(len(expected), len(actual)))
            found.append(f"typed {typed!r}: event {at}: the model {expected[at:at + 4]}, the program {actual[at:at + 4]}")
        return found

    cases += common.parallel(trial, trials)
    inside = sum(1 for t in trials if not t.endswith(b"\n"))
    print(f"{len(trials)} random sessions cut at random, {inside} of them inside a line")


if __name__ == "__main__":
    sys.exit(common.main("cut-line model", __doc__, sweep))
