#!/usr/bin/env python3
"""Runs recorded console sessions against the built program and the
simulated Vantrel, and compares what happened with what was recorded.

A session file (tests/sessions/*.session) is made of directive lines and
sections:

    # a comment
    env NAME=VALUE          simulator setting for the whole session
    status 0                expected exit status (default 0)
    improves OPTION         `vantrel-sim errors` shows that option's error
                            at most half of what it was before the run
    @input                  what is typed; {{meter V}} and {{temperature}}
                            stand for what `vantrel-sim meter V` and
                            `vantrel-sim temperature` print (without the
                            line end) before the run
    @output                 the exact standard output
    @trace                  the exact driver trace; a line followed by
                            " [xN]" stands for N identical lines in a row
    @changed                the stored constants that the run changed, one
                            "SLOT OLD -> NEW" a line (empty: none changed)

Each section is a series of lines, each ending with a line end; a line
"\\ no line end" after the last one takes away that last line end. The
state of the simulated device starts from its profile in every session.
"""
import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile

NO_LINE_END = "\\ no line end"
SECTIONS = ("input", "output", "trace", "changed")
TIMEOUT_SECONDS = 60


class Session:
    def __init__(self, path):
        self.path = path
        self.name = path.stem
        self.env = {}
        self.status = 0
        self.improves = []
        self.sections = {}
        self.parse(path.read_bytes().decode("utf-8"))

    def parse(self, text):
        current = None
        lines = text.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        for line in lines:
            if line.startswith("@") and line[1:] in SECTIONS:
                current = line[1:]
                self.sections[current] = []
                continue
            if current is not None:
                self.sections[current].append(line)
                continue
            if not line.strip() or line.startswith("#"):
                continue
            word, _, rest = line.partition(" ")
            if word == "env":
                name, _, value = rest.partition("=")
                self.env[name] = value
            elif word == "status":
                self.status = int(rest)
            elif word == "improves":
                self.improves.append(int(rest))
            else:
                raise ValueError(f"{self.path}: unknown directive {line!r}")
        for name, lines_of in self.sections.items():
            if lines_of and lines_of[-1] == NO_LINE_END:
                self.sections[name] = "\n".join(lines_of[:-1])
            else:
                self.sections[name] = "".join(l + "\n" for l in lines_of)

    def section(self, name):
        return self.sections.get(name)


def collapse_repeats(text):
    """Writes runs of identical lines as one line with " [xN]"."""
    out = []
    lines = text.split("\n")
    ending = lines.pop() if lines else ""
    i = 0
    while i < len(lines):
        j = i
        while j + 1 < len(lines) and lines[j + 1] == lines[i]:
            j += 1
        count = j - i + 1
        out.append(lines[i] + (f" [x{count}]" if count > 1 else ""))
        i = j + 1
    return "".join(l + "\n" for l in out) + ending


class Runner:
    def __init__(self, cal, sim, wrapper, crlf, type_crlf=False, wine_paths=False):
        self.cal = cal
        self.sim = sim
        self.wrapper = wrapper or []
        self.crlf = crlf
        self.type_crlf = type_crlf
        self.wine_paths = wine_paths

    def command(self, program, *args):
        return self.wrapper + [program, *args]

    def program_path(self, path):
        """The path as the programs are to open it: under Wine, on its drive Z:,
        which stands for the Unix root whatever the current folder is."""
        return "Z:" + path.replace("/", "\\") if self.wine_paths else path

    def normalise(self, data):
        text = data.decode("utf-8", errors="replace")
        return text.replace("\r\n", "\n") if self.crlf else text

    def sim_output(self, env, *args):
        done = subprocess.run(self.command(self.sim, *args), env=env, capture_output=True,
                              timeout=TIMEOUT_SECONDS, stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            raise RuntimeError(f"vantrel-sim {' '.join(args)} failed with status {done.returncode}: "
                               f"{self.normalise(done.stderr)}")
        return self.normalise(done.stdout)

    def expand_input(self, text, env):
        def meter(match):
            return self.sim_output(env, "meter", match.group(1)).strip()

        text = re.sub(r"\{\{meter ([^}]+)\}\}", meter, text)
        if "{{temperature}}" in text:
            text = text.replace("{{temperature}}", self.sim_output(env, "temperature").strip())
        return text

    def errors(self, env):
        table = {}
        for line in self.sim_output(env, "errors").splitlines()[1:]:  # under a header
            option, value = line.split()[:2]
            table[int(option)] = float(value)
        return table

    def run(self, session):
        failures = []
        self.actual = {}
        with tempfile.TemporaryDirectory(prefix=f"session-{session.name}-") as work:
            env = {k: v for k, v in os.environ.items() if not k.startswith("VANTREL_SIM_")}
            state_path = os.path.join(work, "state")
            trace_path = os.path.join(work, "trace")
            env["VANTREL_SIM_STATE"] = self.program_path(state_path)
            env["VANTREL_SIM_TRACE"] = self.program_path(trace_path)
            env.update(session.env)
            trace_path = session.env.get("VANTREL_SIM_TRACE", trace_path)
            before = self.sim_output(env, "constants").splitlines()
            errors_before = self.errors(env) if session.improves else {}
            typed = self.expand_input(session.section("input") or "", env)
            if self.type_crlf:
                typed = typed.replace("\n", "\r\n")
            try:
                os.remove(trace_path)
            except FileNotFoundError:
                pass
            done = subprocess.run(self.command(self.cal), input=typed.encode("utf-8"), env=env,
                                  capture_output=True, timeout=TIMEOUT_SECONDS)
            output = self.normalise(done.stdout)
            self.actual["output"] = output
            if self.crlf and re.search(rb"(?<!\r)\n", done.stdout):
                failures.append("a line end of the output lacks its \\r: not written in text mode")
            if done.returncode != session.status:
                failures.append(f"exit status {done.returncode}, expected {session.status}" +
                                (f"; standard error: {self.normalise(done.stderr)!r}" if done.stderr else ""))
            expected = session.section("output")
            if expected is not None and output != expected:
                failures.append(difference("output", expected, output))
            try:
                trace = pathlib.Path(trace_path).read_text()
            except FileNotFoundError:
                trace = ""
            trace = collapse_repeats(trace.replace("\r\n", "\n"))
            self.actual["trace"] = trace
            expected = session.section("trace")
            if expected is not None and trace != expected:
                failures.append(difference("trace", expected, trace))
            after = self.sim_output(env, "constants").splitlines()
            changed = "".join(f"{slot} {old} -> {new}\n"
                              for slot, (old, new) in enumerate(zip(before, after)) if old != new)
            if len(after) != len(before):
                changed += f"table of {len(before)} constants became {len(after)}\n"
            self.actual["changed"] = changed
            expected = session.section("changed")
            if expected is not None and changed != expected:
                failures.append(difference("changed constants", expected, changed))
            if session.improves:
                errors_after = self.errors(env)
                for option in session.improves:
                    if not errors_after[option] <= errors_before[option] / 2:
                        failures.append(f"option {option}: error {errors_before[option]} before, "
                                        f"{errors_after[option]} after: not better by half")
        return failures


def difference(what, expected, actual):
    import difflib
    diff = difflib.unified_diff(expected.splitlines(keepends=True), actual.splitlines(keepends=True),
                                "expected", "actual", n=2)
    return f"{what} differs:\n" + "".join(repr_line(l) for l in diff)


def repr_line(line):
    body = line.rstrip("\n")
    shown = body if body == body.rstrip() and "\t" not in body and "\r" not in body else repr(body)
    return shown + ("\n" if line.endswith("\n") else "  (no line end)\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cal", required=True, help="the vantrel-cal program")
    parser.add_argument("--sim", required=True, help="the vantrel-sim tool")
    parser.add_argument("--wrapper", default="", help="command that runs both, such as wine")
    parser.add_argument("--crlf", action="store_true", help="read \\r\\n in what they print as \\n, and fail on a bare \\n")
    parser.add_argument("--type-crlf", action="store_true",
                        help="type every line end of the input as \\r\\n, as a Windows console does")
    parser.add_argument("--wine-paths", action="store_true",
                        help="hand the programs their files as paths on Wine's drive Z:")
    parser.add_argument("--show", action="store_true", help="print what each session printed")
    parser.add_argument("paths", nargs="+", help="session files or folders of them")
    args = parser.parse_args()

    files = []
    for p in map(pathlib.Path, args.paths):
        files.extend(sorted(p.glob("*.session")) if p.is_dir() else [p])
    runner = Runner(args.cal, args.sim, args.wrapper.split(), args.crlf, args.type_crlf, args.wine_paths)
    passed = failed = 0
    for path in files:
        session = Session(path)
        failures = runner.run(session)
        if failures:
            failed += 1
            print(f"FAIL {session.name}")
            for failure in failures:
                print("  " + failure.replace("\n", "\n  "))
        else:
            passed += 1
            print(f"ok   {session.name}")
        if args.show:
            print("--- what it did")
            for name, text in runner.actual.items():
                print(f"@{name}")
                if text:
                    print(text, end="" if text.endswith("\n") else "\n" + NO_LINE_END + "\n")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not files else 0


if __name__ == "__main__":
    sys.exit(main())
