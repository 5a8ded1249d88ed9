"""What the reliability sweeps share: running vantrel-cal with a bound on
its time and its output, answering its prompts as a technician would, and
reading the simulated device through vantrel-sim.

Each sweep builds on one whole recorded dialogue (a Transcript): every
prompt the program showed, the line typed at it and where in the output the
prompt ended. Cutting, replacing or failing at each of those points is then
a matter of bytes.
"""
import argparse
import os
import re
import select
import shutil
import subprocess
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

# Long enough for a whole option-11 run under the sanitizers on a busy machine.
RUN_SECONDS = 120
# A whole option-11 run prints about 30 kB; anything near this is a loop.
OUTPUT_LIMIT = 4 << 20

EXIT_TEXT = b"\nExiting program.  Press the Enter key to quit."
CONNECTION_BLOCK = (b"\nChoose your connection type: \n1 - USB, first found\n2 - Ethernet\n"
                    b"\nEnter your choice : ")
MENU_BLOCK = (b"\nVantrel calibration options: \n"
              b"1 - -5V to +5V\n2 - -5V to +5V (Vantrel Apex)\n3 - 0V to +5V\n"
              b"4 - 0V to +5V (Vantrel Apex)\n5 - 0V to +2.5V\n6 - 0V to +1.25V\n"
              b"7 - 0V to +0.625V\n8 - DAC0\n9 - DAC1\n10 - Temperature\n11 - All\n"
              b"12 - Exit program\n\nEnter your choice : ")
DONE_TEXT = b"Done calibrating.  Calibration values for the Vantrel were written to memory."

# Each prompt by the text that ends it, longest first where one ends another.
PROMPTS = (
    ("connection", b"2 - Ethernet\n\nEnter your choice : "),
    ("menu", b"12 - Exit program\n\nEnter your choice : "),
    ("intro", b"Press the Enter key to continue.\n"),
    ("ip", b"Enter your Vantrel's IP address: "),
    ("meter", b"Please enter the voltage your meter reads: "),
    ("temperature", b"Please enter the current temperature degrees Celsius: "),
    ("accept", b"(y or n) : "),
    ("exit", EXIT_TEXT),
)

SETTING_PREFIX = "VANTREL_SIM_"


def jobs():
    return max(2, len(os.sched_getaffinity(0)))


def parallel(function, items):
    """function over items on every core, in order; threads suffice because
    each item waits on a child process."""
    with ThreadPoolExecutor(max_workers=jobs()) as pool:
        return list(pool.map(function, items))


class Run:
    def __init__(self, status, output, seconds, problem=""):
        self.status = status
        self.output = output
        self.seconds = seconds
        self.problem = problem  # set when the run had to be stopped

    def faults(self):
        """What is wrong with how the run ended, whatever it printed."""
        if self.problem:
            return [self.problem]
        if self.status != 0:
            return [f"exit status {self.status}"]
        return []


class Programs:
    def __init__(self, cal, sim):
        self.cal = cal
        self.sim = sim
        self.meter_cache = {}
        self.lock = threading.Lock()

    @staticmethod
    def environment(settings):
        env = {k: v for k, v in os.environ.items() if not k.startswith(SETTING_PREFIX)}
        env.update(settings)
        return env

    def tool(self, settings, *args):
        """vantrel-sim's output; raises when the tool refuses."""
        done = subprocess.run([self.sim, *args], env=self.environment(settings), capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=RUN_SECONDS)
        if done.returncode != 0:
            raise RuntimeError(f"vantrel-sim {' '.join(args)}: {done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode()

    def constants(self, settings):
        return self.tool(settings, "constants").splitlines()

    def meter(self, settings, volts):
        """What the technician reads on the meter; the device's hardware
        alone decides it, so it is asked once per profile and voltage."""
        hardware = {k: v for k, v in settings.items() if k in ("VANTREL_SIM_PROFILE", "VANTREL_SIM_SEED")}
        key = (tuple(sorted(hardware.items())), volts)
        with self.lock:
            if key not in self.meter_cache:
                self.meter_cache[key] = self.tool(hardware, "meter", volts).strip()
            return self.meter_cache[key]

    def temperature(self, settings):
        hardware = {k: v for k, v in settings.items() if k in ("VANTREL_SIM_PROFILE", "VANTREL_SIM_SEED")}
        return self.tool(hardware, "temperature").strip()

    def run(self, settings, typed, seconds=RUN_SECONDS, wrapper=()):
        """vantrel-cal with typed as its whole standard input, run through
        wrapper (a command that takes the program as its arguments)."""
        return self.converse(settings, None, typed, seconds, wrapper)

    def converse(self, settings, answer, typed=b"", seconds=RUN_SECONDS, wrapper=()):
        """vantrel-cal fed whatever answer(output) returns each time the
        output grows (None: nothing to say yet); without answer, typed is
        its whole input, and standard input ends after it as a file does."""
        started = time.monotonic()
        process = subprocess.Popen([*wrapper, self.cal], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, env=self.environment(settings))
        interactive = answer is not None
        writer = None
        if not interactive:
            writer = threading.Thread(target=feed, args=(process.stdin, typed), daemon=True)
            writer.start()
        output = bytearray()
        problem = ""
        descriptor = process.stdout.fileno()
        while True:
            left = started + seconds - time.monotonic()
            if left <= 0:
                problem = f"still running after {seconds} s"
                break
            ready, _, _ = select.select([descriptor], [], [], left)
            if not ready:
                continue
            chunk = os.read(descriptor, 65536)
            if not chunk:
                break
            output += chunk
            if len(output) > OUTPUT_LIMIT:
                problem = f"printed more than {OUTPUT_LIMIT} bytes"
                break
            if interactive:
                reply = answer(bytes(output))
                if reply is not None:
                    try:
                        process.stdin.write(reply)
                        process.stdin.flush()
                    except BrokenPipeError:
                        pass
        if problem:
            process.kill()
        status = process.wait()
        if writer is not None:
            writer.join()
        try:
            process.stdin.close()
        except BrokenPipeError:
            pass
        process.stdout.close()
        return Run(status, bytes(output), time.monotonic() - started, problem)


def feed(pipe, typed):
    try:
        pipe.write(typed)
        pipe.close()
    except BrokenPipeError:
        pass  # the program ended before it read everything, as it may


def prompt_at_end(output):
    for kind, text in PROMPTS:
        if output.endswith(text):
            return kind
    return None


class Prompt:
    def __init__(self, kind, end, line, question):
        self.kind = kind
        self.end = end            # offset in the output just past the prompt
        self.line = line          # what was typed, line end included
        self.question = question  # the acceptance question, for "accept"


class Transcript:
    """One whole dialogue: the prompts in order, what was typed at each and
    the program's output and exit status."""

    def __init__(self, prompts, run, constants_at):
        self.prompts = prompts
        self.run = run
        self.constants_at = constants_at  # stored constants when each prompt was shown

    @property
    def output(self):
        return self.run.output

    def typed(self):
        return b"".join(p.line for p in self.prompts)

    def lines(self):
        return [p.line for p in self.prompts]

    def line_starts(self):
        starts, at = [], 0
        for p in self.prompts:
            starts.append(at)
            at += len(p.line)
        return starts


class Technician:
    """Answers every prompt as someone calibrating with the meter would:
    the connection, the menu choices in turn, the meter's reading of each
    voltage, the device's temperature and the given acceptance answers."""

    def __init__(self, programs, connection="1", address="127.0.0.1", choices=("3", "12"), answers=("y",)):
        self.programs = programs
        self.connection = connection
        self.address = address
        self.choices = list(choices)
        self.answers = list(answers)

    def record(self, settings, snapshot=False):
        """Runs the dialogue; with snapshot, also reads the stored constants
        at every prompt (settings must then name a state file)."""
        prompts = []
        constants_at = []
        choices = iter(self.choices)
        answers = iter(self.answers)
        last = [self.answers[-1] if self.answers else "y"]

        def answer(output):
            if prompts and prompts[-1].end == len(output):
                return None
            kind = prompt_at_end(output)
            if kind is None:
                return None
            line = self.reply(kind, output, settings, choices, answers, last)
            question = b""
            if kind == "accept":
                question = output[output.rindex(b"Do you want"):]
            prompts.append(Prompt(kind, len(output), line, question))
            if snapshot:
                constants_at.append(self.programs.constants(settings))
            return line

        run = self.programs.converse(settings, answer)
        return Transcript(prompts, run, constants_at)

    def reply(self, kind, output, settings, choices, answers, last):
        if kind == "connection":
            text = self.connection
        elif kind == "ip":
            text = self.address
        elif kind == "menu":
            text = next(choices, "12")
        elif kind == "meter":
            volts = re.findall(rb"Setting DAC0 to (\S+) \(uncalibrated\)\n", output)[-1].decode()
            text = self.programs.meter(settings, volts)
        elif kind == "temperature":
            text = self.programs.temperature(settings)
        elif kind == "accept":
            last[0] = next(answers, last[0])
            text = last[0]
        else:
            text = ""  # the two waits for Enter
        return text.encode() + b"\n"


class Workspace:
    """A folder of its own for each run's state file and trace."""

    def __init__(self, prefix):
        self.root = tempfile.mkdtemp(prefix=prefix)
        self.count = 0
        self.lock = threading.Lock()

    def folder(self):
        with self.lock:
            self.count += 1
            path = os.path.join(self.root, str(self.count))
        os.mkdir(path)
        return path

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def difference(expected, actual):
    """Where two outputs part, with some bytes around it."""
    at = 0
    while at < min(len(expected), len(actual)) and expected[at] == actual[at]:
        at += 1
    start = max(0, at - 60)
    return f"  from byte {at}:\n  expected {expected[start:at + 100]!r}\n  actual   {actual[start:at + 100]!r}"


def main(name, description, sweep):
    """The command line of every sweep: --cal and --sim, then
    sweep(programs, workspace, cases, problems), which appends one list of
    problems per case to cases and the problems of no single case to
    problems; returns the exit status."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cal", required=True, help="the vantrel-cal program")
    parser.add_argument("--sim", required=True, help="the vantrel-sim tool")
    args = parser.parse_args()
    workspace = Workspace(name.replace(" ", "-") + "-")
    cases = []
    problems = []
    try:
        sweep(Programs(args.cal, args.sim), workspace, cases, problems)
    finally:
        workspace.close()
    return summary(name, cases, problems)


def summary(name, cases, problems=()):
    """Prints what failed and the closing count; returns the exit status.
    cases holds one list of problems per case swept; problems are those
    that belong to no single case (each counts as a failed case too)."""
    failed = [p for case in cases if case for p in case] + list(problems)
    for failure in failed[:50]:
        print("FAIL " + failure.replace("\n", "\n  "))
    if len(failed) > 50:
        print(f"... and {len(failed) - 50} more")
    passed = sum(1 for case in cases if not case)
    failures = sum(1 for case in cases if case) + len(problems)
    print(f"{name}: {passed} passed, {failures} failed")
    return 1 if failures or passed == 0 else 0
