#!/usr/bin/env python3
"""vantrel-device verify under faults: every driver call of a whole
verification failed in turn, and the input ended at every prompt, on a line
end and halfway through a reading. Each run must end the same way: exit 3,
one line on standard error saying why, no record, the stored constants
untouched, and the device left with both outputs at 0 V and both raw modes
off, as far as the failed call let it (the trace is replayed to see what
the device was left holding).
"""
import os
import pathlib
import re
import shutil

from tests.reliability import common
from tests.support import device_exit, harness

ROOT = pathlib.Path(__file__).resolve().parents[2]
INJECTED_CODE = harness.header_constant(ROOT, r"\w*ERR_DEVICE_FAULT")
REQ_DAC_SET = harness.header_constant(ROOT, "REQ_DAC_SET")
REQ_CONFIG_PUT = harness.header_constant(ROOT, "REQ_CONFIG_PUT")
REQ_DAC_ENABLE = harness.header_constant(ROOT, "REQ_DAC_ENABLE")
CFG_DAC_RAW = harness.header_constant(ROOT, "CFG_DAC_RAW")
CFG_AIN_RAW = harness.header_constant(ROOT, "CFG_AIN_RAW")
RECORD = "record.json"
ARGS = ["verify", "--as-found", "--record", RECORD, "--asset", "SWEEP-1"]
TRACE_LINE = re.compile(r"^(\w+)((?: \S+)*) -> (-?\d+)$")
ENDED = b"vantrel-device: the input ended before every reading was typed; nothing recorded\n"


def left_holding(trace):
    """What the device holds after the calls of a trace: each output's
    state (None: never enabled; else its last value and whether it was a
    raw code) and the two raw modes. Queued requests act at a GoOne that
    succeeds; a failed call changes nothing."""
    state = {"outputs": {0: None, 1: None}, "enabled": {0: False, 1: False}, "raw_out": False, "raw_in": False}
    queued = []

    def apply(request, channel, value):
        if request == REQ_CONFIG_PUT and channel == CFG_DAC_RAW:
            state["raw_out"] = value == 1
        elif request == REQ_CONFIG_PUT and channel == CFG_AIN_RAW:
            state["raw_in"] = value == 1
        elif request == REQ_DAC_ENABLE:
            state["enabled"][channel] = value == 1
        elif request == REQ_DAC_SET:
            state["outputs"][channel] = (value, state["raw_out"])

    for line in trace:
        match = TRACE_LINE.match(line)
        if not match:
            continue
        call, words, code = match.group(1), match.group(2).split(), int(match.group(3))
        if code != 0:
            if call == "GoOne":
                queued = []
            continue
        if call == "AddRequest":
            queued.append((int(words[0]), int(words[1]), float(words[2])))
        elif call == "GoOne":
            for request in queued:
                apply(*request)
            queued = []
        elif call == "ePut":
            apply(int(words[0]), int(words[1]), float(words[2]))
    return state


def left_problems(trace, failed=None):
    """What the device was left holding that it should not: both outputs at
    0 V (code 0, or 0 V through the constants when raw codes could not be
    had; a disabled output gives 0 V), both raw modes off. failed, the
    failed call's trace line: the step that call was is excused."""
    state = left_holding(trace)
    problems = []
    failed_words = failed.split()[:3] if failed else []
    for output in (0, 1):
        held = state["outputs"][output]
        if not state["enabled"][output] or held is None or held[0] == 0.0:
            continue
        if failed_words[:2] == ["ePut", str(REQ_DAC_SET)] and failed_words[2] == str(output):
            continue
        problems.append(f"DAC{output} left at {held[0]!r}" + (" (raw code)" if held[1] else " V"))
    for mode, item in (("raw_out", CFG_DAC_RAW), ("raw_in", CFG_AIN_RAW)):
        if state[mode] and failed_words[:3] != ["ePut", str(REQ_CONFIG_PUT), str(item)]:
            problems.append(f"{'raw output codes' if mode == 'raw_out' else 'raw readings'} left on")
    return problems


class Sweep:
    def __init__(self, programs, workspace, name, settings, status, typed=None):
        self.programs = programs
        self.workspace = workspace
        self.name = name
        self.settings = settings
        self.status = status  # the clean run's exit: 0 when every point passes, 1 when one does not
        self.typed = typed  # the readings typed; None: as the technician reads them

    def run(self, folder, extra=None, typed=None):
        settings = dict(self.settings, VANTREL_SIM_STATE=os.path.join(folder, "state"), **(extra or {}))
        return self.programs.run(settings, typed if typed is not None else self.clean_typed,
                                 program="vantrel-device", args=ARGS, keep_errors=True, cwd=folder)

    def prepare(self):
        folder = self.workspace.folder()
        trace = os.path.join(folder, "trace")
        settings = dict(self.settings, VANTREL_SIM_STATE=os.path.join(folder, "state"), VANTREL_SIM_TRACE=trace)
        self.constants = self.programs.constants(settings)
        if self.typed is None:
            transcript = harness.Technician(self.programs).record(settings, program="vantrel-device", args=ARGS,
                                                                   cwd=folder)
            self.clean_typed = transcript.typed()
            run = transcript.run
        else:
            self.clean_typed = self.typed
            run = self.programs.run(settings, self.typed, program="vantrel-device", args=ARGS, cwd=folder)
        self.trace = harness.trace_calls(harness.read_bytes(trace))
        self.lines = self.clean_typed.splitlines(keepends=True)
        problems = run.faults() if run.status not in (0, 1) else []
        if run.status != self.status:
            problems.append(f"exit status {run.status}, expected {self.status}")
        if not os.path.exists(os.path.join(folder, RECORD)):
            problems.append("the run without a fault wrote no record")
        problems += left_problems(self.trace)
        return [f"{self.name}, without a fault: {p}" for p in problems]

    def common_problems(self, run, folder, trace_path, failed=None):
        problems = []
        if run.problem:
            problems.append(run.problem)
        if run.status != device_exit.NOTHING_DONE:
            problems.append(f"exit status {run.status}, expected {device_exit.NOTHING_DONE}")
        if os.path.exists(os.path.join(folder, RECORD)):
            problems.append("a record was written")
        if self.programs.constants(dict(self.settings, VANTREL_SIM_STATE=os.path.join(folder, "state"))) != \
                self.constants:
            problems.append("the stored constants changed")
        problems += left_problems(harness.trace_calls(harness.read_bytes(trace_path)), failed)
        return problems

    def fail_call(self, n):
        folder = self.workspace.folder()
        trace_path = os.path.join(folder, "trace")
        run = self.run(folder, {"VANTREL_SIM_FAIL": str(n), "VANTREL_SIM_TRACE": trace_path})
        failed = self.trace[n - 1]
        problems = self.common_problems(run, folder, trace_path, failed.rsplit(" -> ", 1)[0])
        lines = run.errors.splitlines()
        if len(lines) != 1 or not lines[0].startswith(b"vantrel-device: ") or \
                f"driver error {INJECTED_CODE}".encode() not in lines[0]:
            problems.append(f"standard error is not one line naming driver error {INJECTED_CODE}: {run.errors!r}")
        shutil.rmtree(folder, ignore_errors=True)
        return [f"{self.name}, call {n} ({failed}): {p}" for p in problems]

    def end_input(self, cut):
        count, halfway = cut
        typed = b"".join(self.lines[:count])
        if halfway:
            # The first half of the next reading, with no line end: no
            # reading, the input has ended at its prompt.
            line = self.lines[count].rstrip(b"\r\n")
            typed += line[:len(line) // 2]
        folder = self.workspace.folder()
        trace_path = os.path.join(folder, "trace")
        run = self.run(folder, {"VANTREL_SIM_TRACE": trace_path}, typed)
        problems = self.common_problems(run, folder, trace_path)
        if run.errors != ENDED:
            problems.append(f"standard error is not the end-of-input line: {run.errors!r}")
        shutil.rmtree(folder, ignore_errors=True)
        if halfway:
            folder = self.workspace.folder()
            whole = self.run(folder, None, b"".join(self.lines[:count]))
            if run.output != whole.output:
                problems.append("the half line printed what the input ending on the line end before it does not")
            shutil.rmtree(folder, ignore_errors=True)
        where = f"{count} lines" + (" and half the next" if halfway else "")
        return [f"{self.name}, input ended after {where}: {p}" for p in problems]


def sweep(programs, workspace, cases, problems):
    # The factory's constants leave errors beyond the limits: exit 1.
    apex = Sweep(programs, workspace, "a factory Vantrel Apex", {"VANTREL_SIM_EDITION": "1"}, 1)
    # On the ideal device, with the ambient conditions not stated, a slip
    # confirmed (so that the input also ends at the far-off question; the
    # slipped point fails, exit 1) and the other readings what the ideal
    # DAC0 gives on its codes nearest the test values.
    typed = b"\n\n0.300190\n4.5000\ny\n0.600381\n1.199575\n2.400337\n3.599912\n4.500483\n25.00\n"
    ideal = Sweep(programs, workspace, "the ideal Vantrel", {"VANTREL_SIM_PROFILE": "ideal"}, 1, typed)
    for each in (apex, ideal):
        found = each.prepare()
        if found:
            problems.extend(found)
            return
    cases.extend(common.parallel(apex.fail_call, range(1, len(apex.trace) + 1)))
    for each in (apex, ideal):
        # The input ends at every prompt, on a line end, and halfway through
        # every reading, the last one (a temperature) too.
        cuts = [(k, False) for k in range(len(each.lines))]
        cuts += [(k, True) for k in range(len(each.lines)) if len(each.lines[k].strip()) >= 2]
        cases.extend(common.parallel(each.end_input, cuts))


def main():
    return common.main("verify sweep", __doc__, sweep,
                       others=(("device", "vantrel-device", "the vantrel-device program"),))


if __name__ == "__main__":
    raise SystemExit(main())
