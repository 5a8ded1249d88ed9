#!/usr/bin/env python3
"""Ends standard input at every byte of whole sessions, after every line
and inside each one, and checks that the program then ends at once with
exit status 0 through its exit prompt, prints nothing it would not have
printed, and writes constants only when an accepting answer was read and
the write was made. A line cut off before its line end is read as the
conversions read it: each stops before the first byte that does not fit,
and the end of input fits none, so the cut line reads as the same bytes with
their line end, and the next prompt meets the end of input. A cut "y" is
an accepting answer; part of an entry is a shorter entry (the 1 of 11 is
option 1), never an invalid one, in these sessions.
"""
import os
import shutil
import sys

from tests.reliability import common
from tests.support import harness

# Ends well before the sweep's own limit: a cut session that needs longer is stuck.
CUT_SECONDS = 60


class Session:
    def __init__(self, name, settings, technician):
        self.name = name
        self.settings = settings
        self.technician = technician


def sessions(programs):
    return (
        Session("option 11 on a Vantrel Apex, all accepted", {"VANTREL_SIM_EDITION": "1"},
                harness.Technician(programs, choices=("11", "12"), answers=("y",))),
        Session("Ethernet, option 3 accepted, option 10 declined, option 9 accepted", {},
                harness.Technician(programs, connection="2", choices=("3", "10", "9", "12"),
                                    answers=("y", "n", "y"))),
    )


class Writes:
    """Where each calibration run of a transcript makes its write: the
    typed offset just past the accepting "y" after which the write is made
    (its line end is not needed), for the runs that accepted anything."""

    def __init__(self, transcript):
        self.points = []
        starts = transcript.line_starts()
        accepted, last = False, None
        for prompt, start in zip(transcript.prompts, starts):
            if prompt.kind == "accept":
                accepted = accepted or prompt.line.startswith(b"y")
                last = start + 1
            elif prompt.kind in ("menu", "exit"):
                if accepted:
                    self.points.append(last)
                accepted, last = False, None

    def made_by(self, cut):
        return sum(1 for point in self.points if cut >= point)


class Sweep:
    def __init__(self, programs, session, workspace):
        self.programs = programs
        self.session = session
        self.workspace = workspace

    def settings(self, folder):
        settings = dict(self.session.settings)
        settings["VANTREL_SIM_STATE"] = os.path.join(folder, "state")
        return settings

    def prepare(self):
        folder = self.workspace.folder()
        self.before = self.programs.constants(self.settings(folder))
        self.state = harness.read_bytes(os.path.join(folder, "state"))
        self.full = self.session.technician.record(self.settings(folder))
        self.typed = self.full.typed()
        self.writes = Writes(self.full)
        self.after = self.programs.constants(self.settings(folder))
        problems = self.full.run.faults()
        if len(self.writes.points) == 0 or self.after == self.before:
            problems.append("the whole session writes no constants")
        if harness.prompt_at_end(self.full.output) != "exit":
            problems.append("the whole session does not end at the exit prompt")
        return "; ".join(problems) or None

    def run(self, typed):
        """The run given typed, from the session's first state: its output,
        its faults, and the constants then stored (and the folder)."""
        folder = self.workspace.folder()
        with open(os.path.join(folder, "state"), "wb") as f:
            f.write(self.state)
        run = self.programs.run(self.settings(folder), typed, seconds=CUT_SECONDS)
        return run, folder

    def cut(self, at):
        run, folder = self.run(self.typed[:at])
        problems = run.faults()
        output = run.output

        # The line being typed when the input ended, and the prompt it answered.
        starts = self.full.line_starts()
        index = max(i for i, start in enumerate(starts) if start <= at) if at < len(self.typed) else None
        if index is None:
            if output != self.full.output:
                problems.append("the whole input gives another output than the recorded session")
        else:
            prompt = self.full.prompts[index]
            shown = self.full.output[:prompt.end]
            if not output.startswith(shown):
                problems.append(f"the output differs before the {prompt.kind} prompt of line {index + 1}")
            if at == starts[index]:
                # Nothing of the line came: the program quits right at its prompt.
                expected = shown if prompt.kind == "exit" else shown + harness.EXIT_TEXT
                if output != expected:
                    problems.append(f"at the {prompt.kind} prompt it did not go straight to the exit")
            else:
                # Part of the line: read as that part with its line end.
                whole, whole_folder = self.run(self.typed[:at] + b"\n")
                problems += whole.faults()
                if output != whole.output:
                    problems.append(f"{at - starts[index]} bytes of the line at the {prompt.kind} prompt are not "
                                    "read as those bytes with their line end:\n" +
                                    common.difference(whole.output, output))
                if self.programs.constants(self.settings(folder)) != \
                        self.programs.constants(self.settings(whole_folder)):
                    problems.append("the stored constants differ from those of the cut line with its line end")
                shutil.rmtree(whole_folder, ignore_errors=True)
                if not output.endswith(harness.EXIT_TEXT) or output.count(harness.EXIT_TEXT) != 1:
                    problems.append("the output does not end with the exit prompt, once")
            for message in (b"Invalid", b"Error number"):
                if message in output[len(shown):]:
                    problems.append(f"a cut entry gave {message.decode()!r}; it is a prefix of a good one")

        writes = self.writes.made_by(at)
        stored = self.programs.constants(self.settings(folder))
        if output.count(harness.DONE_TEXT) != writes:
            problems.append(f"{output.count(harness.DONE_TEXT)} writes reported, expected {writes}")
        if writes == 0 and (stored != self.before or harness.read_bytes(os.path.join(folder, "state")) != self.state):
            problems.append("constants were written before an accepting answer was read")
        if writes == len(self.writes.points) and stored != self.after:
            problems.append("after the last write the stored constants are not those of the whole session")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"{self.session.name}, input cut after byte {at} of {len(self.typed)}: {p}" for p in problems]


def sweep(programs, workspace, cases, problems):
    for session in sessions(programs):
        sweep = Sweep(programs, session, workspace)
        problem = sweep.prepare()
        if problem:
            problems.append(f"{session.name}: {problem}")
            continue
        cuts = range(0, len(sweep.typed) + 1)
        cases += common.parallel(sweep.cut, cuts)
        print(f"{session.name}: {len(cuts)} end-of-input points over {len(sweep.full.prompts)} lines")


if __name__ == "__main__":
    sys.exit(common.main("end of input", __doc__, sweep))
