#!/usr/bin/env python3
"""A calibration typed at a Windows console: vantrel-cal.exe under Wine,
whose console sits on a terminal that tmux provides, calibrates option 3 of
the ideal simulated Vantrel and accepts.

Checks that each prompt is on the screen before the program waits for its
answer (the dialogue types nothing before it sees the prompt), that Enter
at the console ends an answer, that an answer typed ahead waits for the next
prompt, that the program ends with status 0, and that it stores the
constants that the same answers store when they come through a pipe.

Exits 77, which CTest reads as skipped, when tmux is not installed.
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

from tests.support import harness

SKIPPED = 77
PROMPT_SECONDS = 60

CONTINUE = "Press the Enter key to continue."
CHOICE = "Enter your choice : "
METER = "Please enter the voltage your meter reads: "
ACCEPT = "Do you want to accept the new calibration slope and offset values? (y or n) : "
QUIT = "Press the Enter key to quit."


class Console:
    """vantrel-cal.exe in a tmux session of its own."""

    def __init__(self, work, wine_run, cal, env):
        self.socket = os.path.join(work, "tmux")
        self.status_file = os.path.join(work, "status")
        script = os.path.join(work, "run.sh")
        with open(script, "w") as out:
            # Wine's console takes the terminal raw once the program first
            # reads; a key typed before that must not meet the terminal's own
            # line editing, which would hand over Enter as "\n".
            out.write("stty raw -echo\n")
            for name, value in env.items():
                out.write(f"export {name}={shlex.quote(value)}\n")
            out.write(f"{shlex.quote(wine_run)} {shlex.quote(cal)}\n")
            out.write(f"echo $? > {shlex.quote(self.status_file)}\n")
        config = os.path.join(work, "tmux.conf")
        with open(config, "w") as out:
            out.write("set -g history-limit 100000\nset -g remain-on-exit on\n")
        self.tmux("-f", config, "new-session", "-d", "-s", "cal", "-x", "160", "-y", "50", f"sh {script}")
        self.seen = {}

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True, capture_output=True,
                              text=True, stdin=subprocess.DEVNULL).stdout

    def screen(self):
        text = self.tmux("capture-pane", "-p", "-J", "-S", "-", "-t", "cal")
        return "\n".join(line.rstrip() for line in text.split("\n")).rstrip("\n")

    def wait_for(self, *prompts):
        """Waits until the program shows one of the prompts anew and waits
        there; returns that prompt."""
        deadline = time.monotonic() + PROMPT_SECONDS
        while time.monotonic() < deadline:
            text = self.screen()
            for prompt in prompts:
                shown = text.count(prompt.rstrip())
                if shown > self.seen.get(prompt, 0) and text.endswith(prompt.rstrip()):
                    self.seen[prompt] = shown
                    return prompt
            time.sleep(0.05)
        raise AssertionError(f"no {' or '.join(map(repr, prompts))} on the screen within "
                             f"{PROMPT_SECONDS} s; the screen:\n{self.screen()}")

    def type(self, *answers):
        for answer in answers:
            if answer:
                self.tmux("send-keys", "-t", "cal", "-l", answer)
            self.tmux("send-keys", "-t", "cal", "Enter")

    def status(self):
        deadline = time.monotonic() + PROMPT_SECONDS
        while time.monotonic() < deadline:
            if os.path.exists(self.status_file):
                with open(self.status_file) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            time.sleep(0.05)
        raise AssertionError(f"the program did not end; the screen:\n{self.screen()}")

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine-run", required=True, help="the build's wine-run")
    parser.add_argument("--cal", required=True, help="vantrel-cal.exe")
    parser.add_argument("--sim", required=True, help="vantrel-sim.exe")
    args = parser.parse_args()
    if shutil.which("tmux") is None:
        print("console dialogue skipped: tmux is not installed")
        return SKIPPED

    with tempfile.TemporaryDirectory(prefix="console-dialogue-") as work:
        programs = harness.Programs(args.cal, args.sim, wrapper=[args.wine_run], wine_paths=True, crlf=True)
        ideal = {"VANTREL_SIM_PROFILE": "ideal"}

        def sim(state, *words):
            return programs.tool(dict(ideal, VANTREL_SIM_STATE=programs.path(state)), *words)

        console_state = os.path.join(work, "console.state")
        pipe_state = os.path.join(work, "pipe.state")
        profile = sim(console_state, "constants")

        console = Console(work, args.wine_run, args.cal,
                          dict(ideal, VANTREL_SIM_STATE=programs.path(console_state)))
        typed = []

        def answer(*words):
            console.type(*words)
            typed.extend(words)

        try:
            console.wait_for(CONTINUE)
            answer("")
            console.wait_for(CHOICE)
            answer("1", "3")  # the option typed ahead, with the connection
            meters = 0
            while console.wait_for(METER, ACCEPT) == METER:
                meters += 1
                volts = re.findall(r"Setting DAC0 to (\S+) \(uncalibrated\)", console.screen())[-1]
                answer(sim(console_state, "meter", volts).strip())
            answer("y")
            console.wait_for(CHOICE)
            answer("12")
            console.wait_for(QUIT)
            answer("")
            status = console.status()
            screen = console.screen()
        finally:
            console.close()

        failures = []
        if status != 0:
            failures.append(f"exit status {status}, expected 0")
        if meters < 2:
            failures.append(f"{meters} meter readings asked for, expected at least 2")
        by_console = sim(console_state, "constants")
        if by_console == profile:
            failures.append("the accepted constants were not stored")

        piped = programs.run(dict(ideal, VANTREL_SIM_STATE=programs.path(pipe_state)),
                             "".join(a + "\n" for a in typed).encode())
        if piped.faults():
            failures.append(f"through a pipe: {', '.join(piped.faults())}")
        by_pipe = sim(pipe_state, "constants")
        if by_console != by_pipe:
            failures.append("the console stored other constants than the pipe:\n" +
                            "".join(f"  slot {slot}: {c} at the console, {p} through the pipe\n"
                                    for slot, (c, p) in enumerate(zip(by_console.split(), by_pipe.split()))
                                    if c != p))

        print(f"typed at the console: {typed}")
        if failures:
            print("FAIL console dialogue\n" + "\n".join(failures) + "\nthe screen:\n" + screen)
            return 1
        print("console dialogue: prompts shown before their reads, typed-ahead answer kept, exit status 0, "
              "constants as through a pipe")
        return 0


if __name__ == "__main__":
    sys.exit(main())
