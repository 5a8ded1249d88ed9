"""What the benchmarks share: finding the built programs, the simulated
device's settings, the answers of a scripted option-11 run, and running
the program with its resource use, all through tests.support.harness.

Python 3 standard library only; run the benchmarks from the source root
as python3 -m bench.accuracy and python3 -m bench.overhead.
"""
import os
import pathlib
import sys

from tests.support import harness

REPO = pathlib.Path(__file__).resolve().parent.parent
TIMEOUT_SECONDS = 300


class BenchError(Exception):
    pass


def build_programs(build_dir):
    """harness.Programs of vantrel-cal and vantrel-sim in build_dir."""
    build = pathlib.Path(build_dir).resolve()
    suffix = ".exe" if os.name == "nt" else ""
    tools = (build / ("vantrel-cal" + suffix), build / ("vantrel-sim" + suffix))
    for tool in tools:
        if not tool.is_file():
            raise BenchError(f"{tool} is missing: build first with "
                             f"cmake -S . -B build && cmake --build build -j")
    return harness.Programs(*tools)


def device_programs(build_dir):
    """build_programs(), with vantrel-device beside vantrel-cal."""
    programs = build_programs(build_dir)
    cal = pathlib.Path(programs.program("vantrel-cal"))
    device = cal.with_name("vantrel-device" + cal.suffix)
    if not device.is_file():
        raise BenchError(f"{device} is missing: build first")
    programs.others["vantrel-device"] = str(device)
    return programs


def device_settings(seed, edition, state, trace=None, latency_us=None):
    """The settings of one simulated factory device; the harness drops any
    VANTREL_SIM_* setting of the caller's shell, so that only these count."""
    settings = {
        "VANTREL_SIM_PROFILE": "factory",
        "VANTREL_SIM_SEED": str(seed),
        "VANTREL_SIM_EDITION": str(edition),
        "VANTREL_SIM_STATE": str(state),
    }
    if trace is not None:
        settings["VANTREL_SIM_TRACE"] = str(trace)
    if latency_us is not None:
        settings["VANTREL_SIM_LATENCY_US"] = str(latency_us)
    return settings


def tool(programs, settings, *arguments):
    try:
        return programs.tool(settings, *arguments)
    except harness.ToolError as error:
        raise BenchError(str(error)) from error


def sim_errors(programs, settings):
    """{option: worst error} from vantrel-sim errors."""
    try:
        return programs.errors(settings)
    except harness.ToolError as error:
        raise BenchError(str(error)) from error


class Answers:
    """Everything typed in a scripted option-11 run that accepts every
    result, as a technician answered the program once on a copy of the
    device (its own state file, so the device itself stays as found). The
    meter's reading depends only on the volts and the device, never on
    earlier answers, so the same answers serve every later run; which
    options run and at which voltages the meter is read is what the program
    asked, not a copy of it."""

    def __init__(self, programs, settings, scratch_state):
        self.programs = programs
        self.settings = settings
        rehearsal = dict(settings, VANTREL_SIM_STATE=str(scratch_state))
        rehearsal.pop("VANTREL_SIM_TRACE", None)
        rehearsal.pop("VANTREL_SIM_LATENCY_US", None)
        try:
            transcript = harness.Technician(programs, choices=("11", "12"), answers=("y",)).record(rehearsal)
        except harness.ToolError as error:
            raise BenchError(str(error)) from error
        check_accepted(transcript.run, "the rehearsal of the answers")
        pathlib.Path(scratch_state).unlink(missing_ok=True)
        self.text = transcript.typed()
        self.options = transcript.calibrated_options()
        # option -> [(volts asked, the meter's reading)] in the order asked
        self.readings = transcript.meter_readings()

    def read_meter(self, volts):
        """The meter's reading at volts, as the program asks it."""
        return self.programs.meter(self.settings, f"{volts:.3f}")

    def meter_volts(self, volts):
        return float(self.read_meter(volts))


def run_program(programs, settings, typed):
    """Runs vantrel-cal with typed as its whole input; a harness.Run with
    its output, wall time (seconds) and CPU time (cpu)."""
    run = programs.run(settings, typed, seconds=TIMEOUT_SECONDS)
    if run.problem:
        raise BenchError(f"vantrel-cal: {run.problem}")
    return run


def check_accepted(run, what):
    if run.problem or run.status != 0 or harness.DONE_TEXT not in run.output:
        tail = "\n".join(run.output.decode("utf-8", "replace").splitlines()[-12:])
        raise BenchError(f"{what}: the run did not write its constants (status {run.status}"
                         f"{', ' + run.problem if run.problem else ''}); it ended:\n{tail}")


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    if n == 0:
        raise BenchError("no values")
    middle = n // 2
    return ordered[middle] if n % 2 else 0.5 * (ordered[middle - 1] + ordered[middle])


def run_main(name, main):
    """Runs a benchmark's main; a BenchError ends it with its message."""
    try:
        sys.exit(main())
    except BenchError as error:
        print(f"{name}: {error}", file=sys.stderr)
        sys.exit(1)
