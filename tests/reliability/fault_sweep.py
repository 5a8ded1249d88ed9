#!/usr/bin/env python3
"""Fails every driver call of a calibration run in turn and checks that the
program survives each one the same way: one three-line report naming the
line of that very call, the menu again, exit status 0, and the stored
constants exactly as they were.

A run is first recorded whole, with its driver trace; call N (counting as
VANTREL_SIM_FAIL does, every call but GetDriverVersion and ErrorToString)
is then failed for every N from 1 to the last call, which is the write of
the constants.
"""
import os
import pathlib
import re
import shutil
import sys

from tests.line_check import check_call_lines
from tests.reliability import common
from tests.support import harness

ROOT = pathlib.Path(__file__).resolve().parents[2]
REPORT = re.compile(rb"Error number = (-?\d+)\nError string = ([^\n]*)\nSource line number = (\d+)\n")
INJECTED_CODE = harness.header_constant(ROOT, r"\w*ERR_DEVICE_FAULT")  # what VANTREL_SIM_FAIL=N makes the call return
REQUEST_CALLS = ("AddRequest", "ePut", "eGet")
WRITE_CALL = f"ePut {harness.header_constant(ROOT, 'REQ_CAL_WRITE')} "


class Scenario:
    def __init__(self, name, settings, choice):
        self.name = name
        self.settings = settings
        self.choice = choice


SCENARIOS = (
    Scenario("option 11 on a Vantrel Apex", {"VANTREL_SIM_EDITION": "1"}, "11"),
    Scenario("option 3", {}, "3"),
)


def request_names():
    """REQ_ constants of the driver header by value."""
    header = (ROOT / "driver" / "morvaneio.h").read_text()
    return {int(value): name for name, value in re.findall(r"\b(REQ_\w+)\s*=\s*(\d+)", header)}


def operation(trace_line):
    """(call name, request code or None) of a trace line."""
    words = trace_line.split()
    request = int(words[1]) if words[0] in REQUEST_CALLS else None
    return words[0], request


def describe(op):
    name, request = op
    return name if request is None else f"{name} {request}"


class Sweep:
    def __init__(self, programs, scenario, workspace):
        self.programs = programs
        self.scenario = scenario
        self.workspace = workspace
        self.requests = request_names()
        self.sites = check_call_lines.call_sites(ROOT)

    def settings(self, folder, **extra):
        settings = dict(self.scenario.settings)
        settings["VANTREL_SIM_STATE"] = os.path.join(folder, "state")
        settings.update(extra)
        return settings

    def technician(self):
        return harness.Technician(self.programs, choices=(self.scenario.choice, "12"), answers=("y",))

    def prepare(self):
        """Records the whole run; returns an error text or None."""
        folder = self.workspace.folder()
        self.programs.constants(self.settings(folder))  # creates the state file from the profile
        self.state = harness.read_bytes(os.path.join(folder, "state"))
        trace_path = os.path.join(folder, "trace")
        self.clean = self.technician().record(self.settings(folder, VANTREL_SIM_TRACE=trace_path))
        self.trace = harness.read_bytes(trace_path).decode().splitlines()
        problems = self.clean.run.faults()
        if harness.DONE_TEXT not in self.clean.output:
            problems.append("the run without a fault wrote no constants")
        if not self.trace or not self.trace[-1].startswith(WRITE_CALL):
            problems.append("the last driver call of the run is not the write of the constants")
        if harness.read_bytes(os.path.join(folder, "state")) == self.state:
            problems.append("the run without a fault left the constants as they were")
        return "; ".join(problems) or None

    def fail_call(self, n):
        """Fails call n; returns (failures, reported line, the call)."""
        folder = self.workspace.folder()
        state_path = os.path.join(folder, "state")
        with open(state_path, "wb") as f:
            f.write(self.state)
        trace_path = os.path.join(folder, "trace")
        settings = self.settings(folder, VANTREL_SIM_FAIL=str(n), VANTREL_SIM_TRACE=trace_path)
        run = self.technician().record(settings).run
        failed_call = self.trace[n - 1]
        op = operation(failed_call)
        problems = run.faults()

        output = run.output
        reports = list(REPORT.finditer(output))
        line = None
        if output.count(b"Error number = ") != 1 or len(reports) != 1:
            problems.append(f"{output.count(b'Error number = ')} error reports, expected one three-line report")
        else:
            report = reports[0]
            line = int(report.group(3))
            if int(report.group(1)) != INJECTED_CODE:
                problems.append(f"reported error number {report.group(1).decode()}, the call returned {INJECTED_CODE}")
            if not report.group(2).strip():
                problems.append("the error string is empty")
            # Up to the report the run is the fault-free one; after it only the menu and the exit.
            expected = self.clean.output[:report.start()] + report.group(0) + harness.MENU_BLOCK + harness.EXIT_TEXT
            if output != expected:
                problems.append("the output is not the fault-free run's up to the report, then the report, "
                                "the menu and the exit:\n" + common.difference(expected, output))
            problems += self.check_line(line, op)

        trace = harness.read_bytes(trace_path).decode().splitlines()
        expected_trace = self.trace[:n - 1] + [failed_call.rsplit(" -> ", 1)[0] + f" -> {INJECTED_CODE}"]
        if trace != expected_trace:
            problems.append(f"the driver calls were not those of the fault-free run up to the failed call "
                            f"and none after it ({len(trace)} calls, expected {n})")

        # The state file is the device's memory: the same bytes, the same constants to the bit.
        if harness.read_bytes(state_path) != self.state:
            problems.append("the stored constants changed")
        shutil.rmtree(folder, ignore_errors=True)  # a late call's trace is large; thousands of them add up
        failures = [f"{self.scenario.name}, call {n} ({failed_call}): {p}" for p in problems]
        return failures, line, op

    def check_line(self, line, op):
        """The reported line must hold this very call in our sources."""
        sites = self.sites.get(line, [])
        if len(sites) != 1:
            return [f"source line {line} holds {len(sites)} driver calls in our sources, expected one"]
        path, text = sites[0]
        name, request = op
        if not re.search(rf"\b{name}\s*\(", text):
            return [f"source line {line} ({path}) does not call {name}: {text.strip()}"]
        if request is not None and not re.search(rf"\b{self.requests.get(request, '?')}\b", text):
            return [f"source line {line} ({path}) does not carry request {request}: {text.strip()}"]
        return []


def sweep(programs, workspace, cases, problems):
    for scenario in SCENARIOS:
        sweep = Sweep(programs, scenario, workspace)
        problem = sweep.prepare()
        if problem:
            problems.append(f"{scenario.name}: {problem}")
            continue
        results = common.parallel(sweep.fail_call, range(1, len(sweep.trace) + 1))
        lines = {}
        for n, (found, line, op) in enumerate(results, start=1):
            cases.append(found)
            if line is not None:
                lines.setdefault(line, {}).setdefault(op, n)
        for line, ops in sorted(lines.items()):
            if len(ops) > 1:
                calls = ", ".join(f"call {n} ({describe(op)})" for op, n in ops.items())
                problems.append(f"{scenario.name}: source line {line} is reported for different calls: {calls}")
        print(f"{scenario.name}: {len(sweep.trace)} fault points, {len(lines)} source lines reported")


if __name__ == "__main__":
    sys.exit(common.main("driver faults", __doc__, sweep))
