"""Runs vantrel-cal and vantrel-sim for every harness: the session runner,
the reliability sweeps, the Windows tests and the benchmarks.

- environment(): the simulated device's settings over the caller's
  environment, whose own VANTREL_SIM_* settings and instruments never count;
- Programs: vantrel-cal (or another program of ours) run with a bound on
  its time and its output, fed a whole input or answering as it goes, and
  vantrel-sim asked about the device, optionally through a wrapper such as
  Wine, with paths and line ends as the wrapped programs want them;
- Technician and Transcript: the answers that someone calibrating with the
  meter types at each prompt, and the whole dialogue recorded, so that a
  sweep can cut, replace or fail it at any of its points and a benchmark
  can replay it.

Python 3 standard library only. Import it as tests.support.harness from the
source root (python3 -m ...).
"""
import os
import re
import select
import subprocess
import tempfile
import threading
import time

SETTING_PREFIX = "VANTREL_SIM_"
# vantrel-cal answers its meter and temperature prompts from these.
INSTRUMENT_VARIABLES = ("VANTREL_METER", "VANTREL_THERMOMETER")
# A store the caller names never counts either: no test files into a
# laboratory's records.
STORE_VARIABLES = ("VANTREL_STORE",)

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
    # vantrel-device verify asks for the ambient conditions (Enter: not
    # measured), and before it takes a reading far from what DAC0 was set
    # to or a temperature far from the device's own sensor.
    ("ambient", b"(Enter if not measured): "),
    ("confirm", b" V right? (y or n) : "),
    ("confirm", b" degrees C right? (y or n) : "),
    ("accept", b"(y or n) : "),
    ("exit", EXIT_TEXT),
)

METER_VOLTS = re.compile(rb"Setting DAC0 to (\S+) \(uncalibrated\)\n")
# vantrel-device verify sets DAC0 in volts through its stored constants.
VERIFY_VOLTS = re.compile(rb"Setting DAC0 to (\S+) V\n")
MENU_ENTRY = re.compile(rb"^(\d+) - (.*)$", re.M)
RANGE_HEADER = re.compile(rb"\nCalibrating (.*) range :\n")
OPTION_HEADER = re.compile(rb"\nCalibrating (.*?)(?: range)? :\n")
TEMPERATURE_MENU_NAME = b"Temperature"
# A device's hardware, which alone decides what the meter and the thermometer
# show: its profile, its seed and, without a state file, its age. A device
# aged in its state file (vantrel-sim age) is not one of these: ask
# vantrel-sim under its whole settings (bench/history.py does).
HARDWARE_SETTINGS = ("VANTREL_SIM_PROFILE", "VANTREL_SIM_SEED", "VANTREL_SIM_AGE_DAYS", "VANTREL_SIM_SHOCKS")


class ToolError(RuntimeError):
    """vantrel-sim refused what it was asked."""


def environment(settings, base=None):
    """base (the process's environment by default) without its
    VANTREL_SIM_* settings, the instruments it names for vantrel-cal and
    the store it names, then settings."""
    base = os.environ if base is None else base
    env = {k: v for k, v in base.items()
           if not k.startswith(SETTING_PREFIX) and k not in INSTRUMENT_VARIABLES and k not in STORE_VARIABLES}
    env.update(settings)
    return env


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


class Run:
    def __init__(self, status, output, seconds, problem="", errors=b"", cpu=None, pid=None):
        self.status = status
        self.output = output
        self.seconds = seconds
        self.problem = problem  # set when the run had to be stopped
        self.errors = errors    # standard error, when it was kept
        self.cpu = cpu          # user and system seconds of the program itself, where the system tells
        self.pid = pid

    def faults(self):
        """What is wrong with how the run ended, whatever it printed."""
        if self.problem:
            return [self.problem]
        if self.status != 0:
            return [f"exit status {self.status}"]
        return []


def feed(pipe, typed):
    try:
        pipe.write(typed)
        pipe.close()
    except BrokenPipeError:
        pass  # the program ended before it read everything, as it may


def run_command(command, env, typed=b"", answer=None, seconds=RUN_SECONDS, keep_errors=False, started=None,
                cwd=None):
    """Runs command with a bound on its time and its output. typed is
    written first; with answer, whatever answer(output) returns each time
    the output grows is written next (None: nothing to say yet) and the
    input stays open; without it, standard input ends after typed as a file
    does. started(process), when given, is called once it runs; cwd is the
    folder it runs in (default: ours)."""
    begun = time.monotonic()
    errors_file = tempfile.TemporaryFile() if keep_errors else None
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=errors_file if keep_errors else subprocess.DEVNULL, env=env, cwd=cwd)
    if started is not None:
        started(process)
    interactive = answer is not None
    writer = None
    if not interactive:
        writer = threading.Thread(target=feed, args=(process.stdin, typed), daemon=True)
        writer.start()
    elif typed:
        write(process.stdin, typed)
    output = bytearray()
    problem = ""
    descriptor = process.stdout.fileno()
    while True:
        left = begun + seconds - time.monotonic()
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
                write(process.stdin, reply)
    if problem:
        process.kill()
    status, cpu = reap(process)
    if writer is not None:
        writer.join()
    try:
        process.stdin.close()
    except BrokenPipeError:
        pass
    process.stdout.close()
    errors = b""
    if errors_file is not None:
        errors_file.seek(0)
        errors = errors_file.read(OUTPUT_LIMIT)
        errors_file.close()
    return Run(status, bytes(output), time.monotonic() - begun, problem, errors, cpu, process.pid)


def write(pipe, data):
    try:
        pipe.write(data)
        pipe.flush()
    except BrokenPipeError:
        pass


def reap(process):
    """Waits for the process: its exit status and, where the system tells,
    the CPU seconds of that child alone (several may run at once)."""
    if not hasattr(os, "wait4"):
        return process.wait(), None
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, usage.ru_utime + usage.ru_stime


class Programs:
    """The built programs: cal (vantrel-cal), sim (vantrel-sim) and any
    other of ours by name in others, all run through wrapper (a command that
    takes the program as its arguments, such as Wine). With wine_paths the
    programs get their files as paths on Wine's drive Z:, and with crlf
    their "\\r\\n" line ends are read as "\\n"."""

    def __init__(self, cal, sim, wrapper=(), wine_paths=False, crlf=False, others=None):
        self.cal = str(cal)
        self.sim = str(sim)
        self.wrapper = list(wrapper)
        self.wine_paths = wine_paths
        self.crlf = crlf
        self.others = dict(others or {})
        self.meter_cache = {}
        self.lock = threading.Lock()

    def program(self, name):
        """The path of the program called name."""
        if name == "vantrel-cal":
            return self.cal
        if name == "vantrel-sim":
            return self.sim
        if name not in self.others:
            raise KeyError(f"no path given for the program {name}")
        return self.others[name]

    def command(self, program, *args):
        return self.wrapper + [program, *args]

    def path(self, path):
        """The path as the programs are to open it: under Wine, on its drive
        Z:, which stands for the Unix root whatever the current folder is."""
        return "Z:" + str(path).replace("/", "\\") if self.wine_paths else str(path)

    def text(self, data):
        text = data.decode("utf-8", errors="replace")
        return text.replace("\r\n", "\n") if self.crlf else text

    @staticmethod
    def environment(settings):
        return environment(settings)

    def tool(self, settings, *args):
        """vantrel-sim's output; raises ToolError when the tool refuses."""
        done = subprocess.run(self.command(self.sim, *args), env=environment(settings), capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=RUN_SECONDS)
        if done.returncode != 0:
            raise ToolError(f"vantrel-sim {' '.join(args)} failed with status {done.returncode}: "
                            f"{self.text(done.stderr).strip()}")
        return self.text(done.stdout)

    def constants(self, settings):
        return self.tool(settings, "constants").splitlines()

    def errors(self, settings):
        """{option: worst error} as vantrel-sim errors shows it."""
        table = {}
        for line in self.tool(settings, "errors").splitlines():
            words = line.split()
            if len(words) >= 2 and words[0].isdigit():
                table[int(words[0])] = float(words[1])
        return table

    def meter(self, settings, volts):
        """What the technician reads on the meter; the device's hardware
        alone decides it, so it is asked once per device and voltage."""
        hardware = {k: v for k, v in settings.items() if k in HARDWARE_SETTINGS}
        key = (tuple(sorted(hardware.items())), volts)
        with self.lock:
            if key not in self.meter_cache:
                self.meter_cache[key] = self.tool(hardware, "meter", volts).strip()
            return self.meter_cache[key]

    def dac0(self, settings, volts):
        """What the meter reads while DAC0 is set to volts through the stored
        constants, as verify sets it; these depend on the state, so they are
        asked every time."""
        return self.tool(settings, "dac0", volts).strip()

    def truth(self, settings, option, volts=None):
        """The error the stored constants leave for option at volts, without noise."""
        args = ["truth", str(option)] + ([] if volts is None else [str(volts)])
        return float(self.tool(settings, *args))

    def temperature(self, settings):
        hardware = {k: v for k, v in settings.items() if k in HARDWARE_SETTINGS}
        return self.tool(hardware, "temperature").strip()

    def run(self, settings, typed, seconds=RUN_SECONDS, wrapper=(), program="vantrel-cal", args=(),
            keep_errors=False, cwd=None):
        """The program with typed as its whole standard input, run through
        wrapper (before the programs' own wrapper), in the folder cwd."""
        command = [*wrapper, *self.command(self.program(program), *args)]
        return run_command(command, environment(settings), typed, seconds=seconds, keep_errors=keep_errors,
                           cwd=cwd)

    def converse(self, settings, answer, typed=b"", seconds=RUN_SECONDS, started=None, program="vantrel-cal",
                 args=(), cwd=None):
        """The program (vantrel-cal by default) fed typed, then whatever
        answer(output) returns each time the output grows."""
        return run_command(self.command(self.program(program), *args), environment(settings), typed, answer, seconds,
                           started=started, cwd=cwd)


def tool_programs(args):
    """vantrel-cal, vantrel-sim and vantrel-device as a test's --cal, --sim
    and --device name them, by their absolute paths."""
    return Programs(os.path.abspath(args.cal), os.path.abspath(args.sim),
                    others={"vantrel-device": os.path.abspath(args.device)})


def report(failures, summary):
    """Prints each failure and then the summary; the test's exit status, 1
    when anything failed."""
    for failure in failures:
        print("FAIL", failure)
    print(summary)
    return 1 if failures else 0


def prompt_at_end(output):
    for kind, text in PROMPTS:
        if output.endswith(text):
            return kind
    return None


def menu_options(output):
    """{name: option} of the calibration menu as the program printed it."""
    start = output.find(b"\nVantrel calibration options: \n")
    if start < 0:
        return {}
    end = output.find(b"\n\n", start + 2)
    return {name: int(number) for number, name in MENU_ENTRY.findall(output[start:end])}


class Prompt:
    def __init__(self, kind, end, line, question=b"", option=None, volts=None):
        self.kind = kind
        self.end = end            # offset in the output just past the prompt
        self.line = line          # what was typed, line end included
        self.question = question  # the acceptance question, for "accept"
        self.option = option      # the input range being calibrated, for "meter"
        self.volts = volts        # the output voltage asked for, for "meter"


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

    def calibrated_options(self):
        """The options the dialogue calibrated, by the program's headers
        and its temperature prompt, as numbers of its menu."""
        menu = menu_options(self.output)
        found = {menu[name] for name in OPTION_HEADER.findall(self.output) if name in menu}
        if any(p.kind == "temperature" for p in self.prompts) and TEMPERATURE_MENU_NAME in menu:
            found.add(menu[TEMPERATURE_MENU_NAME])
        return sorted(found)

    def meter_readings(self):
        """{option: [(volts asked, meter reading typed), ...]} in the order asked."""
        readings = {}
        for p in self.prompts:
            if p.kind == "meter":
                readings.setdefault(p.option, []).append((p.volts, p.line.strip().decode()))
        return readings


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

    def record(self, settings, snapshot=False, program="vantrel-cal", args=(), cwd=None):
        """Runs the dialogue of program (with args, in the folder cwd); with
        snapshot, also reads the stored constants at every prompt (settings
        must then name a state file)."""
        prompts = []
        constants_at = []
        choices = iter(self.choices)
        answers = iter(self.answers)
        last = [self.answers[-1] if self.answers else "y"]
        options = {}

        def answer(output):
            if prompts and prompts[-1].end == len(output):
                return None
            kind = prompt_at_end(output)
            if kind is None:
                return None
            if not options:
                options.update(menu_options(output))
            line = self.reply(kind, output, settings, choices, answers, last)
            prompt = Prompt(kind, len(output), line)
            if kind == "accept":
                prompt.question = output[output.rindex(b"Do you want"):]
            elif kind == "meter":
                prompt.volts = last_volts(output)[0]
                headers = RANGE_HEADER.findall(output)
                prompt.option = options.get(headers[-1]) if headers else None
            prompts.append(prompt)
            if snapshot:
                constants_at.append(self.programs.constants(settings))
            return line

        run = self.programs.converse(settings, answer, program=program, args=args, cwd=cwd)
        return Transcript(prompts, run, constants_at)

    def reply(self, kind, output, settings, choices, answers, last):
        if kind == "connection":
            text = self.connection
        elif kind == "ip":
            text = self.address
        elif kind == "menu":
            text = next(choices, "12")
        elif kind == "meter":
            volts, through_constants = last_volts(output)
            text = (self.programs.dac0(settings, volts) if through_constants
                    else self.programs.meter(settings, volts))
        elif kind == "confirm":
            text = "y"  # the reading was typed as the meter shows it
        elif kind == "temperature":
            text = self.programs.temperature(settings)
        elif kind == "accept":
            last[0] = next(answers, last[0])
            text = last[0]
        else:
            text = ""  # the two waits for Enter; the ambient conditions not measured
        return text.encode() + b"\n"


def last_volts(output):
    """The voltage DAC0 was last set to, as text, and whether it was set
    through the stored constants (verify) rather than as an uncalibrated
    code (a calibration)."""
    coded = list(METER_VOLTS.finditer(output))
    through = list(VERIFY_VOLTS.finditer(output))
    if through and (not coded or through[-1].start() > coded[-1].start()):
        return through[-1].group(1).decode(), True
    return coded[-1].group(1).decode(), False


def trace_calls(trace):
    """The driver calls of a trace, one a line, numbered from 1 as
    VANTREL_SIM_FAIL counts them."""
    text = trace.decode(errors="replace") if isinstance(trace, bytes) else trace
    calls = text.replace("\r\n", "\n").split("\n")
    if calls[-1] == "":
        calls.pop()
    return calls


def find_call(calls, pattern, after=None):
    """The number of the first call whose trace line starts with a match of
    pattern (a regular expression), counting only calls after the first
    that matches after, when given; None when there is none."""
    start = 0
    if after is not None:
        start = find_call(calls, after)
        if start is None:
            return None
    for number in range(start + 1, len(calls) + 1):
        if re.match(pattern, calls[number - 1]):
            return number
    return None


def header_constant(root, name, folders=("driver", "simulator", "device_facts")):
    """The value of the enumerator or constant whose name matches name (a
    regular expression) in our headers, wherever it is declared, so that a
    test never copies it; raises LookupError when none is."""
    pattern = re.compile(r"\b(?:" + name + r")\s*=\s*(-?[0-9.eE+-]+|0x[0-9A-Fa-f]+)\s*[,;}\n]")
    for folder in folders:
        for path in sorted((root / folder).glob("*.h")):
            match = pattern.search(path.read_text())
            if match:
                text = match.group(1)
                return int(text, 16) if text.startswith("0x") else (float(text) if "." in text else int(text))
    raise LookupError(f"{name} is declared in none of the headers in {', '.join(folders)}")
