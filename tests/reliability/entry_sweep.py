#!/usr/bin/env python3
"""Types bad entries at every prompt of a whole session and checks that
each gives the fixed message of its prompt, or the value that the reading
rules make of it, and nothing else.

What an entry must mean is worked out here from the rules alone (Python's
own number parsing stands in for the program's), never from the program:

    %d    blanks (line ends too) skipped; optional sign and digits, a value
          outside int32 fails; anything else fails
    %lf   optional sign, digits with an optional point, optional exponent
          with digits; no inf, nan or hex; too large fails, too small is 0
    %15s  blanks skipped; the first 15 non-blank bytes
    %c    the first byte, whatever it is

An entry of 64 KiB or more with no line end (the reader's limit) is no
entry but the end of input: the program goes straight to its exit prompt,
with the constants as they were before that prompt.

Then an entry that fails must give exactly the recorded session's output
with the prompt's message (and the prompt again, or the end of the run for
the meter and the temperature) at that point; a blank entry must change
nothing; and an entry with a value must behave exactly as the plain entry
of that value, output and stored constants alike.
"""
import math
import os
import re
import shutil
import sys

from tests.reliability import common
from tests.support import harness

BLANKS = b" \t\n\v\f\r"
# The longest line the console reader holds, its line end included.
LINE_LIMIT = 65536

ENTRIES = (
    ("empty", b""),
    ("blanks", b" \t\v\f\r"),
    ("65,535 digits", b"9" * (LINE_LIMIT - 1)),
    ("65,535 letters", b"x" * (LINE_LIMIT - 1)),
    ("a number, then 65,534 letters", b"3" + b"x" * (LINE_LIMIT - 2)),
    ("a point, then 65,532 zeros and a 1", b"0." + b"0" * (LINE_LIMIT - 4) + b"1"),
    ("65,536 digits", b"9" * LINE_LIMIT),
    ("100,000 letters", b"x" * 100000),
    ("a number, then 100,000 letters", b"3" + b"x" * 99999),
    ("a point, then 100,000 zeros and a 1", b"0." + b"0" * 100000 + b"1"),
    ("NUL", b"\x00"),
    ("NUL, then a digit", b"\x005"),
    ("a digit, then NUL", b"5\x00"),
    ("control bytes", b"\x01\x02\x03\x07\x08\x1b[A\x7f"),
    ("bytes above 127", b"\xff\xfe\x80"),
    ("plus", b"+"),
    ("minus", b"-"),
    ("two signs", b"+-"),
    ("two minus signs and a digit", b"--5"),
    ("int32 maximum", b"2147483647"),
    ("int32 maximum + 1", b"2147483648"),
    ("int32 minimum", b"-2147483648"),
    ("int32 minimum - 1", b"-2147483649"),
    ("30 digits", b"9" * 30),
    ("largest double", b"1.7976931348623157e308"),
    ("past the largest double", b"1.8e308"),
    ("huge exponent", b"1e999999999999"),
    ("tiny", b"1e-400"),
    ("smallest subnormal", b"4.9406564584124654e-324"),
    ("minus zero", b"-0"),
    ("inf", b"inf"),
    ("minus inf", b"-inf"),
    ("infinity", b"Infinity"),
    ("nan", b"nan"),
    ("NaN", b"NaN"),
    ("hexadecimal", b"0x10"),
    ("hexadecimal float", b"0x1p3"),
    ("hex digits", b"ff"),
    ("a number, then letters", b"12abc"),
    ("letters, then a number", b"abc12"),
    ("a fraction", b"3.7"),
    ("two numbers", b" 1 2"),
    ("a comma for the point", b"1,5"),
    ("an exponent without digits", b"1e"),
    ("an exponent sign without digits", b"1e+"),
    ("a point alone", b"."),
    ("two points", b"..5"),
    ("a non-ASCII digit", "\u0663".encode()),
    ("yes", b"yes"),
    ("no", b"no"),
    ("capital Y", b"Y"),
    ("a 20-character address", b"192.168.100.200.17.4"),
)

MESSAGES = {
    "connection": b"Invalid connection type\n",
    "menu": b"Invalid choice\n",
    "ip": b"Invalid IP address string\n",
    "accept": b"Invalid answer.\n",
    "meter": b"Invalid meter voltage.  Aborting calibration.\n",
    "temperature": b"Invalid temperature.  Aborting calibration.\n",
}
ABORTING = ("meter", "temperature")
TRACE_OPEN = re.compile(rb"^OpenMorvane 9 2 (\S*) 0 -> ", re.M)

SKIP = ("skip",)    # not an entry: the read goes on with the next line
FAIL = ("fail",)
ENDED = ("ended",)  # no entry: the input has ended


def value(text):
    return ("value", text)


def read_int(entry):
    item = entry.lstrip(BLANKS)
    if not item:
        return SKIP
    match = re.match(rb"[+-]?[0-9]+", item)
    if not match:
        return FAIL
    digits = match.group().lstrip(b"+-").lstrip(b"0")
    if len(digits) > 10:
        return FAIL
    number = int(match.group())
    return value(str(number).encode()) if -2**31 <= number < 2**31 else FAIL


def read_double(entry):
    item = entry.lstrip(BLANKS)
    if not item:
        return SKIP
    match = re.match(rb"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?", item)
    if not match:
        return FAIL
    number = float(match.group())
    return FAIL if math.isinf(number) else value(repr(number).encode())


def read_word(entry):
    item = entry.lstrip(BLANKS)
    if not item:
        return SKIP
    return value(re.match(rb"[^ \t\n\v\f\r]{1,15}", item).group())


def read_char(entry):
    return value((entry + b"\n")[:1])


def meaning(kind, entry):
    """SKIP, FAIL, ENDED or value(the plain entry it stands for) at that prompt."""
    if len(entry) >= LINE_LIMIT:
        return ENDED
    if kind in ("intro", "exit"):
        return value(b"")  # any key is Enter
    if kind == "ip":
        return read_word(entry)
    if kind == "accept":
        answer = read_char(entry)
        return answer if answer[1] in (b"y", b"n") else FAIL
    if kind in ABORTING:
        return read_double(entry)
    number = read_int(entry)
    if number in (SKIP, FAIL):
        return number
    choices = (b"1", b"2") if kind == "connection" else tuple(str(i).encode() for i in range(1, 13))
    return number if number[1] in choices else FAIL


def repeated_text(kind, prompt):
    """What a refused entry prints again before the next try."""
    if kind == "connection":
        return harness.CONNECTION_BLOCK
    if kind == "menu":
        return harness.MENU_BLOCK
    if kind == "accept":
        return prompt.question
    return b"Enter your Vantrel's IP address: "


class Sweep:
    def __init__(self, programs, workspace):
        self.programs = programs
        self.workspace = workspace

    def settings(self, folder):
        return {"VANTREL_SIM_STATE": os.path.join(folder, "state"),
                "VANTREL_SIM_TRACE": os.path.join(folder, "trace")}

    def prepare(self):
        folder = self.workspace.folder()
        settings = self.settings(folder)
        self.before = self.programs.constants(settings)
        self.state = harness.read_bytes(settings["VANTREL_SIM_STATE"])
        # Every kind of prompt: Ethernet with its address, a range with the
        # meter, the temperature, acceptance answered both ways.
        technician = harness.Technician(self.programs, connection="2", choices=("3", "10", "12"),
                                         answers=("y", "n"))
        self.clean = technician.record(settings, snapshot=True)
        self.after = self.programs.constants(settings)
        problems = self.clean.run.faults()
        kinds = {p.kind for p in self.clean.prompts}
        missing = {"intro", "connection", "ip", "menu", "meter", "temperature", "accept", "exit"} - kinds
        if missing:
            problems.append(f"the session shows no {', '.join(sorted(missing))} prompt")
        if harness.DONE_TEXT not in self.clean.output:
            problems.append("the session writes no constants")
        return "; ".join(problems) or None

    def outcome(self, lines):
        """Output, constants and trace of a session typed as lines."""
        folder = self.workspace.folder()
        with open(os.path.join(folder, "state"), "wb") as f:
            f.write(self.state)
        settings = self.settings(folder)
        run = self.programs.run(settings, b"".join(lines))
        result = (run, self.programs.constants(settings), harness.read_bytes(settings["VANTREL_SIM_TRACE"]))
        shutil.rmtree(folder, ignore_errors=True)
        return result

    def try_entry(self, case):
        index, (name, entry) = case
        prompt = self.clean.prompts[index]
        lines = self.clean.lines()
        typed = entry + b"\n"
        sense = meaning(prompt.kind, entry)
        problems = []
        if sense == ENDED:
            trial = lines[:index] + [typed] + lines[index:]
            shown = self.clean.output[:prompt.end]
            expected = shown if prompt.kind == "exit" else shown + harness.EXIT_TEXT
            expected_constants = self.clean.constants_at[index]
        elif sense == FAIL and prompt.kind in ABORTING:
            # The run ends; the menu comes back and the next line ends the program.
            trial = lines[:index] + [typed, b"12\n", b"\n"]
            expected = (self.clean.output[:prompt.end] + MESSAGES[prompt.kind] + harness.MENU_BLOCK +
                        harness.EXIT_TEXT)
            expected_constants = self.clean.constants_at[index]
        elif sense in (SKIP, FAIL):
            trial = lines[:index] + [typed] + lines[index:]
            inserted = b"" if sense == SKIP else MESSAGES[prompt.kind] + repeated_text(prompt.kind, prompt)
            expected = self.clean.output[:prompt.end] + inserted + self.clean.output[prompt.end:]
            expected_constants = self.after
        else:
            trial = lines[:index] + [typed] + lines[index + 1:]
            plain = lines[:index] + [sense[1] + b"\n"] + lines[index + 1:]
            if plain == lines:
                expected, expected_constants = self.clean.output, self.after
            else:
                reference, expected_constants, _ = self.outcome(plain)
                problems += [f"the plain entry {sense[1]!r}: {p}" for p in reference.faults()]
                expected = reference.output
        run, constants, trace = self.outcome(trial)
        problems += run.faults()
        if run.output != expected:
            what = {SKIP: "nothing", FAIL: "its message", ENDED: "the exit"}.get(sense) or \
                f"the same as {sense[1][:40]!r}"
            problems.append(f"expected {what}:\n" + common.difference(expected, run.output))
        if constants != expected_constants:
            problems.append("the stored constants differ from those expected")
        if prompt.kind == "ip" and sense not in (SKIP, FAIL, ENDED):
            sent = TRACE_OPEN.findall(trace)
            address = sense[1].split(b"\x00")[0]  # the driver gets a C string
            if not sent or any(a != address for a in sent):
                problems.append(f"the driver was given the address {sent[:1]!r}, expected {address!r}")
        return [f"{name} at the {prompt.kind} prompt (line {index + 1}): {p}" for p in problems]


def sweep(programs, workspace, cases, problems):
    sweep = Sweep(programs, workspace)
    problem = sweep.prepare()
    if problem:
        problems.append(problem)
        return
    trials = [(i, entry) for i in range(len(sweep.clean.prompts)) for entry in ENTRIES]
    cases += common.parallel(sweep.try_entry, trials)
    print(f"{len(ENTRIES)} entries at each of {len(sweep.clean.prompts)} prompts")


if __name__ == "__main__":
    sys.exit(common.main("bad entries", __doc__, sweep))
