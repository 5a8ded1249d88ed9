"""What both benchmarks share: finding the built programs, the simulated
device's settings, the answers of a scripted option-11 run, and running
the program with its resource use.

Python 3 standard library only.
"""
import os
import pathlib
import subprocess
import sys
import threading
import time

REPO = pathlib.Path(__file__).resolve().parent.parent

# The meter prompts of options 1 to 7, in the order the program asks them.
INPUT_TEST_VOLTS = {
    1: (1.0, 2.0, 3.0, 4.0),
    2: (1.0, 2.0, 3.0, 4.0),
    3: (1.0, 2.0, 3.0, 4.0),
    4: (1.0, 2.0, 3.0, 4.0),
    5: (0.5, 1.0, 1.5, 2.0),
    6: (0.25, 0.5, 0.75, 1.0),
    7: (0.125, 0.25, 0.375, 0.5),
}
APEX_ONLY_OPTIONS = (2, 4)
DONE_LINE = "Done calibrating.  Calibration values for the Vantrel were written to memory."
TIMEOUT_SECONDS = 300


class BenchError(Exception):
    pass


def build_tools(build_dir):
    """The paths of vantrel-cal and vantrel-sim in build_dir."""
    build = pathlib.Path(build_dir).resolve()
    suffix = ".exe" if os.name == "nt" else ""
    tools = (build / ("vantrel-cal" + suffix), build / ("vantrel-sim" + suffix))
    for tool in tools:
        if not tool.is_file():
            raise BenchError(f"{tool} is missing: build first with "
                             f"cmake -S . -B build && cmake --build build -j")
    return tools


def options_of(edition):
    """The options an option-11 run goes through on this edition."""
    return [k for k in range(1, 11) if edition == 1 or k not in APEX_ONLY_OPTIONS]


def device_env(seed, edition, state, trace=None, latency_us=None):
    """The environment of one simulated factory device. Any VANTREL_SIM_*
    setting of the caller's shell is dropped, so that only these count."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("VANTREL_SIM_")}
    env.update({
        "VANTREL_SIM_PROFILE": "factory",
        "VANTREL_SIM_SEED": str(seed),
        "VANTREL_SIM_EDITION": str(edition),
        "VANTREL_SIM_STATE": str(state),
    })
    if trace is not None:
        env["VANTREL_SIM_TRACE"] = str(trace)
    if latency_us is not None:
        env["VANTREL_SIM_LATENCY_US"] = str(latency_us)
    return env


def sim(sim_tool, env, *arguments):
    """What vantrel-sim prints for these arguments."""
    done = subprocess.run([str(sim_tool), *arguments], env=env, capture_output=True, text=True,
                          timeout=TIMEOUT_SECONDS)
    if done.returncode != 0:
        raise BenchError(f"vantrel-sim {' '.join(arguments)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def sim_errors(sim_tool, env):
    """{option: worst error} from vantrel-sim errors."""
    errors = {}
    for line in sim(sim_tool, env, "errors").splitlines()[1:]:  # under a header
        option, value = line.split()[:2]
        errors[int(option)] = float(value)
    return errors


class Answers:
    """Everything typed in a scripted option-11 run that accepts every result.

    The meter's reading depends only on the volts and the device, never on
    earlier answers, so every answer is known before the run starts."""

    def __init__(self, sim_tool, env, edition):
        self.meter = {}  # text of the volts as asked -> what the meter shows
        self.temperature = sim(sim_tool, env, "temperature").strip()
        lines = ["", "1", "11"]
        for option in options_of(edition):
            for volts in INPUT_TEST_VOLTS.get(option, ()):
                lines.append(self.read_meter(sim_tool, env, volts))
            if option == 10:
                lines.append(self.temperature)
            lines.append("y")
        lines += ["12", ""]
        self.text = "".join(line + "\n" for line in lines)

    def read_meter(self, sim_tool, env, volts):
        key = f"{volts:.3f}"
        if key not in self.meter:
            self.meter[key] = sim(sim_tool, env, "meter", key).strip()
        return self.meter[key]

    def meter_volts(self, sim_tool, env, volts):
        return float(self.read_meter(sim_tool, env, volts))


class Run:
    def __init__(self, stdout, status, wall, cpu):
        self.stdout = stdout
        self.status = status
        self.wall = wall  # seconds
        self.cpu = cpu    # seconds, user and system


def start_program(cal_tool, env):
    """vantrel-cal, started with pipes for its input and output. One that
    hangs is ended after TIMEOUT_SECONDS, and reap() says so."""
    process = subprocess.Popen([str(cal_tool)], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    process.timed_out = threading.Event()

    def end():
        process.timed_out.set()
        process.kill()

    process.watchdog = threading.Timer(TIMEOUT_SECONDS, end)
    process.watchdog.start()
    return process


def reap(process):
    """Waits for the program; returns its exit status and CPU seconds.

    Reaped here rather than by Popen, so that wait4 gives this child's own
    resource use (several runs may be going at once). Its peak memory there
    is not its own: a child started from Python reports Python's peak."""
    _, status, usage = os.wait4(process.pid, 0)
    process.watchdog.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.timed_out.is_set():
        raise BenchError(f"vantrel-cal did not finish within {TIMEOUT_SECONDS} s")
    return process.returncode, usage.ru_utime + usage.ru_stime


def run_program(cal_tool, env, text):
    """Runs vantrel-cal with text as its whole input; returns its output,
    wall time and CPU time."""
    start = time.perf_counter()
    process = start_program(cal_tool, env)
    # The answers are far smaller than a pipe holds, so writing them all
    # before reading cannot block.
    process.stdin.write(text.encode("ascii"))
    process.stdin.close()
    stdout = process.stdout.read()
    process.stdout.close()
    status, cpu = reap(process)
    wall = time.perf_counter() - start
    return Run(stdout.decode("utf-8", "replace"), status, wall, cpu)


def check_accepted(run, what):
    if run.status != 0 or DONE_LINE not in run.stdout:
        tail = "\n".join(run.stdout.splitlines()[-12:])
        raise BenchError(f"{what}: the run did not write its constants (status {run.status}); it ended:\n{tail}")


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
