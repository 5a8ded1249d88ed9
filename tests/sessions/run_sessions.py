#!/usr/bin/env python3
"""Runs recorded console sessions against the built program and the
simulated Vantrel, and compares what happened with what was recorded.

A session file (tests/sessions/*.session) is made of directive lines and
sections:

    # a comment
    env NAME=VALUE          simulator setting for the whole session
    program NAME            the program run (default vantrel-cal); the
                            runner is told where each is with --program
    args WORD...            its arguments, split as a shell would (default
                            none)
    status 0                expected exit status (default 0)
    before WORD...          a run of the same program with these
                            arguments before the session's own, with no
                            input (but what before-typed gives it), no
                            trace and none of the faults the session's
                            settings inject; it must exit 0 (as many as
                            given, in order)
    before-typed LINE       a line typed to the run before given last (a
                            restore's y to a table no calibration gives,
                            which --yes does not write); as many as given
    fail-call CALL [after EARLIER]
                            fails the first driver call whose trace line
                            starts with CALL (a regular expression), or the
                            first such after one that starts with EARLIER:
                            the runner first records the session's trace
                            without a fault and sets VANTREL_SIM_FAIL to
                            that call's number, so the session still fails
                            the same call when the number of calls changes
    improves OPTION         `vantrel-sim errors` shows that option's error
                            at most half of what it was before the run
    @input                  what is typed; {{meter V}}, {{dac0 V}} and
                            {{temperature}} stand for what `vantrel-sim
                            meter V`, `vantrel-sim dac0 V` and `vantrel-sim
                            temperature` print (without the line end)
                            before the run, after the runs before it
    @output                 the exact standard output
    @trace                  the exact driver trace; a line followed by
                            " [xN]" stands for N identical lines in a row
    @changed                the stored constants that the run changed, one
                            "SLOT OLD -> NEW" a line (empty: none changed)
    @errors                 the exact standard error
    @file NAME              a file put in the session's folder before the
                            runs; "{{crc32}}" in it stands for the CRC-32
                            (as zip computes it, 8 lower-case hex digits)
                            of every line before the one it is on
    @written NAME           the exact bytes of that file after the run (NAME
                            as @folder lists it, placeholders included);
                            "{{crc32}}" matches the right CRC-32 there
    @folder                 the names in the session's folder after the
                            run, one a line, sorted
    @file NAME from FIXTURE
    @written NAME from FIXTURE
                            as @file and @written, the text being the file
                            FIXTURE of the folder fixtures/ beside the
                            session with the section's lines put in: each
                            replaces the fixture's line that starts with the
                            same words but its last ("slot 36 0.0101" the
                            line of slot 36, "edition 1" the edition line)
    @file NAME record [WORDS]
                            a verification record: the text that `python3
                            -m tests.support.records WORDS` writes (WORDS
                            split as a shell would), a valid record made
                            from a few parameters, such as --kind "as
                            found" --date 2026-03-02T09:00:00Z --options
                            3,10 --error 3=0.0009 --slot 0=3.8e-05, then
                            spoiled if asked: --set POINTER=JSON sets the
                            field a JSON pointer names as a hand edit would
                            (--set /constants/0=3.9e-05, the checksum left
                            as it was), --cut N keeps only the first N
                            characters; the section holds no lines

In any section, a line "{{fixture NAME}}" stands for the lines of the file
NAME of fixtures/, such as a usage text that many sessions expect.

Each section is a series of lines, each ending with a line end; a line
"\\ no line end" after the last one takes away that last line end. The
state of the simulated device starts from its profile in every session.

The programs run in a folder of the session's own, so that a session names
its files by plain relative names. In what a session expects to see
printed, written or listed, "{{folder}}" stands for that folder's path (as
the programs see it), "{{time}}" for a UTC time YYYY-MM-DDTHH:MM:SSZ and
"{{stamp}}" for one written YYYYMMDDTHHMMSSZ, so that transcripts are
exact whenever and wherever they run.

    python3 -m tests.sessions.run_sessions --cal CAL --sim SIM tests/sessions
"""
import argparse
import json
import os
import pathlib
import re
import shlex
import sys
import tempfile
import zlib

from tests.support import harness, records

NO_LINE_END = "\\ no line end"
SECTIONS = ("input", "output", "trace", "changed", "errors", "folder")
FILE_SECTIONS = ("file", "written")  # these name a file: @file NAME
FOLDER = "files"  # the programs' folder, inside the session's work folder
TIME = re.compile(r"\b\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")
STAMP = re.compile(r"\b\d{8}T\d{6}Z")
CRC32 = "{{crc32}}"
# The settings that a run before the session's own goes without: the trace
# and the faults meant for the session's run alone.
SESSION_ONLY_SETTINGS = ("VANTREL_SIM_FAIL", "VANTREL_SIM_TRACE", "VANTREL_SIM_IGNORE_WRITES", "VANTREL_SIM_RESET_AT")
INCLUDE = re.compile(r"\{\{fixture ([^}]+)\}\}")
TIMEOUT_SECONDS = 60


class Session:
    def __init__(self, path):
        self.path = path
        self.name = path.stem
        self.env = {}
        self.program = "vantrel-cal"
        self.args = []
        self.status = 0
        self.fail_call = None  # (CALL, EARLIER or None)
        self.improves = []
        self.before = []  # argument lists of the runs before the session's own
        self.before_typed = []  # what is typed to each of them
        self.sections = {}
        self.files = {}    # @file NAME: the text put there
        self.written = {}  # @written NAME: the text expected there
        self.records = {}  # @file NAME record WORDS: the text records.py makes of WORDS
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
            kind, _, name = line[1:].partition(" ")
            if line.startswith("@") and kind in FILE_SECTIONS and name:
                name, _, fixture = name.partition(" from ")
                name, made, words = name.partition(" record")
                if made and (kind != "file" or fixture or words[:1] not in ("", " ")):
                    raise ValueError(f"{self.path}: {line!r}: only @file NAME record [WORDS] makes a record")
                if made:
                    self.records[name] = self.record_text(words, line)
                current = (kind, name, fixture)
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
            elif word == "program":
                self.program = rest.strip()
            elif word == "args":
                self.args = shlex.split(rest)
            elif word == "status":
                self.status = int(rest)
            elif word == "fail-call":
                call, _, earlier = rest.partition(" after ")
                self.fail_call = (call, earlier or None)
            elif word == "improves":
                self.improves.append(int(rest))
            elif word == "before":
                self.before.append(shlex.split(rest))
                self.before_typed.append(b"")
            elif word == "before-typed":
                if not self.before:
                    raise ValueError(f"{self.path}: {line!r}: before-typed follows a before")
                self.before_typed[-1] += rest.encode("utf-8") + b"\n"
            else:
                raise ValueError(f"{self.path}: unknown directive {line!r}")
        for name, lines_of in self.sections.items():
            lines_of[:] = [part for line in lines_of for part in self.included(line)]
            if lines_of and lines_of[-1] == NO_LINE_END:
                self.sections[name] = "\n".join(lines_of[:-1])
            else:
                self.sections[name] = "".join(l + "\n" for l in lines_of)
        for key in [k for k in self.sections if isinstance(k, tuple)]:
            kind, name, fixture = key
            if os.path.isabs(name) or ".." in pathlib.PurePath(name).parts:
                raise ValueError(f"{self.path}: @{kind} {name}: a file of the session's folder, by a relative name")
            text = self.sections.pop(key)
            if kind == "file" and name in self.records:
                if text:
                    raise ValueError(f"{self.path}: @file {name} record: the record is made, its section holds no lines")
                text = self.records[name]
            if fixture:
                text = self.from_fixture(fixture, text, f"@{kind} {name}")
            (self.files if kind == "file" else self.written)[name] = text

    def record_text(self, words, line):
        """The text of the record that records.py's command-line words make."""
        try:
            return records.made(shlex.split(words))[1]
        except SystemExit:  # argparse has said what it refuses
            raise ValueError(f"{self.path}: {line!r}: not a record records.py makes") from None

    def included(self, line):
        """The lines that a section's line stands for: the fixture's for
        "{{fixture NAME}}", else the line itself."""
        match = INCLUDE.fullmatch(line)
        if not match:
            return [line]
        text = self.fixture_text(match.group(1), line)
        return text[:-1].split("\n") if text.endswith("\n") else text.split("\n") + [NO_LINE_END]

    def fixture_text(self, fixture, where):
        if os.path.isabs(fixture) or ".." in pathlib.PurePath(fixture).parts:
            raise ValueError(f"{self.path}: {where}: a fixture of the folder fixtures/, by a relative name")
        return (self.path.parent / "fixtures" / fixture).read_bytes().decode("utf-8")

    def from_fixture(self, fixture, edits, where):
        """The fixture's text with each line of edits in place of the
        fixture's line of the same key (all its words but the last)."""
        path = self.path.parent / "fixtures" / fixture
        lines = self.fixture_text(fixture, where).split("\n")
        keys = [line.rpartition(" ")[0] for line in lines]
        for edit in edits.splitlines():
            key = edit.rpartition(" ")[0]
            if not key or key not in keys:
                raise ValueError(f"{self.path}: {where}: {edit!r} replaces no line of {path}")
            lines[keys.index(key)] = edit
        text = "\n".join(lines)
        return text if edits.endswith("\n") or not edits else text.rstrip("\n")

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


def with_checksums(text):
    """text with each {{crc32}} replaced by the CRC-32 of the lines before its own."""
    data = text.encode("utf-8")
    marker = CRC32.encode()
    while marker in data:
        at = data.index(marker)
        line = data.rfind(b"\n", 0, at) + 1
        data = data[:at] + b"%08x" % zlib.crc32(data[:line]) + data[at + len(marker):]
    return data


def checksums_as_expected(expected, actual):
    """actual with each line that holds, where expected has {{crc32}}, the
    right CRC-32 of the lines before it written as expected writes it."""
    wanted = expected.split("\n")
    lines = actual.split("\n")
    for number, line in enumerate(wanted):
        if CRC32 in line and number < len(lines):
            crc = b"%08x" % zlib.crc32("".join(l + "\n" for l in lines[:number]).encode("utf-8"))
            if line.replace(CRC32, crc.decode()) == lines[number]:
                lines[number] = line
    return "\n".join(lines)


class Runner:
    def __init__(self, programs, type_crlf=False):
        self.programs = programs
        self.type_crlf = type_crlf

    def expand_input(self, text, env):
        def meter(match):
            return self.programs.tool(env, "meter", match.group(1)).strip()

        def dac0(match):
            return self.programs.tool(env, "dac0", match.group(1)).strip()

        text = re.sub(r"\{\{meter ([^}]+)\}\}", meter, text)
        text = re.sub(r"\{\{dac0 ([^}]+)\}\}", dac0, text)
        if "{{temperature}}" in text:
            text = text.replace("{{temperature}}", self.programs.tool(env, "temperature").strip())
        return text

    def typed(self, session, env):
        typed = self.expand_input(session.section("input") or "", env)
        if self.type_crlf:
            typed = typed.replace("\n", "\r\n")
        return typed.encode("utf-8")

    def prepare(self, session, settings, folder):
        """The session's folder with its files, after the runs before its
        own; a list of problems."""
        os.mkdir(folder)
        for name, text in session.files.items():
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(with_checksums(text))
        quiet = {k: v for k, v in settings.items() if k not in SESSION_ONLY_SETTINGS}
        problems = []
        for args, typed in zip(session.before, session.before_typed):
            done = self.programs.run(quiet, typed, seconds=TIMEOUT_SECONDS, program=session.program, args=args,
                                     keep_errors=True, cwd=folder)
            if done.problem or done.status != 0:
                problems.append(f"before {shlex.join(args)}: {done.problem or f'exit status {done.status}'}; "
                                f"standard error: {self.programs.text(done.errors)!r}")
        return problems

    def failing_call(self, session, settings, work):
        """The number of the call that fail-call names, found in a trace of
        the same session without a fault, or an error text."""
        call, earlier = session.fail_call
        probe = {k: v for k, v in settings.items() if k != "VANTREL_SIM_FAIL"}
        trace_path = os.path.join(work, "probe-trace")
        probe["VANTREL_SIM_STATE"] = self.programs.path(os.path.join(work, "probe-state"))
        probe["VANTREL_SIM_TRACE"] = self.programs.path(trace_path)
        folder = os.path.join(work, "probe-" + FOLDER)
        problems = self.prepare(session, probe, folder)
        if problems:
            return None, "; ".join(problems)
        self.programs.run(probe, self.typed(session, probe), seconds=TIMEOUT_SECONDS,
                          program=session.program, args=session.args, cwd=folder)
        number = harness.find_call(harness.trace_calls(harness.read_bytes(trace_path)), call, earlier)
        if number is None:
            return None, (f"fail-call: no driver call {call!r}" + (f" after {earlier!r}" if earlier else "") +
                          " in the session's trace without a fault")
        return number, None

    def run(self, session):
        failures = []
        self.actual = {}
        programs = self.programs
        with tempfile.TemporaryDirectory(prefix=f"session-{session.name}-") as work:
            state_path = os.path.join(work, "state")
            trace_path = os.path.join(work, "trace")
            settings = {"VANTREL_SIM_STATE": programs.path(state_path),
                        "VANTREL_SIM_TRACE": programs.path(trace_path)}
            settings.update(session.env)
            trace_path = session.env.get("VANTREL_SIM_TRACE", trace_path)
            if session.fail_call is not None:
                number, problem = self.failing_call(session, settings, work)
                if problem:
                    return [problem]
                settings["VANTREL_SIM_FAIL"] = str(number)
            folder = os.path.join(work, FOLDER)
            problems = self.prepare(session, settings, folder)
            if problems:
                return problems
            before = programs.constants(settings)
            errors_before = programs.errors(settings) if session.improves else {}
            typed = self.typed(session, settings)
            try:
                os.remove(trace_path)
            except FileNotFoundError:
                pass
            done = programs.run(settings, typed, seconds=TIMEOUT_SECONDS, program=session.program,
                                args=session.args, keep_errors=True, cwd=folder)
            output = self.placeholders(programs.text(done.output), folder)
            self.actual["output"] = output
            if done.problem:
                failures.append(done.problem)
            if programs.crlf and re.search(rb"(?<!\r)\n", done.output):
                failures.append("a line end of the output lacks its \\r: not written in text mode")
            if done.status != session.status:
                failures.append(f"exit status {done.status}, expected {session.status}" +
                                (f"; standard error: {programs.text(done.errors)!r}" if done.errors else ""))
            expected = session.section("output")
            if expected is not None and output != expected:
                failures.append(difference("output", expected, output))
            errors = self.placeholders(programs.text(done.errors), folder)
            self.actual["errors"] = errors
            expected = session.section("errors")
            if expected is not None:
                if programs.crlf and re.search(rb"(?<!\r)\n", done.errors):
                    failures.append("a line end of standard error lacks its \\r: not written in text mode")
                if errors != expected:
                    failures.append(difference("standard error", expected, errors))
            failures.extend(self.compare_folder(session, folder))
            failures.extend(record_problems(folder, session.files))
            trace = harness.read_bytes(trace_path).decode("utf-8", errors="replace")
            trace = collapse_repeats(trace.replace("\r\n", "\n"))
            self.actual["trace"] = trace
            expected = session.section("trace")
            if expected is not None and trace != expected:
                failures.append(difference("trace", expected, trace))
            after = programs.constants(settings)
            changed = "".join(f"{slot} {old} -> {new}\n"
                              for slot, (old, new) in enumerate(zip(before, after)) if old != new)
            if len(after) != len(before):
                changed += f"table of {len(before)} constants became {len(after)}\n"
            self.actual["changed"] = changed
            expected = session.section("changed")
            if expected is not None and changed != expected:
                failures.append(difference("changed constants", expected, changed))
            if session.improves:
                errors_after = programs.errors(settings)
                for option in session.improves:
                    if not errors_after[option] <= errors_before[option] / 2:
                        failures.append(f"option {option}: error {errors_before[option]} before, "
                                        f"{errors_after[option]} after: not better by half")
        return failures


    def placeholders(self, text, folder):
        """text with the session's folder, times and stamps as placeholders."""
        for form in (self.programs.path(folder), folder):
            text = text.replace(form, "{{folder}}")
        return STAMP.sub("{{stamp}}", TIME.sub("{{time}}", text))

    def compare_folder(self, session, folder):
        failures = []
        names = sorted(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/")
                       for root, _, files in os.walk(folder) for name in files)
        listing = "".join(self.placeholders(name, folder) + "\n" for name in names)
        self.actual["folder"] = listing
        expected = session.section("folder")
        if expected is not None and listing != expected:
            failures.append(difference("the session's folder", expected, listing))
        # A name written with placeholders stands for the file it lists as.
        listed = {self.placeholders(name, folder): name for name in names}
        for name, expected in session.written.items():
            if name not in listed:
                failures.append(f"{name}: not written")
                continue
            path = os.path.join(folder, listed[name])
            text = harness.read_bytes(path).decode("utf-8", errors="replace")
            text = self.placeholders(checksums_as_expected(expected, text), folder)
            self.actual["written " + name] = text
            if text != expected:
                failures.append(difference(name, expected, text))
        return failures


RECORD_SCHEMA = pathlib.Path(__file__).resolve().parent.parent.parent / "vantrel-device" / "record" / "record.schema.json"
# Each format version's schema: record.schema.json is the newest's.
RECORD_SCHEMAS = {1: RECORD_SCHEMA.with_name("record-1.schema.json"), 2: RECORD_SCHEMA.with_name("record-2.schema.json"),
                  3: RECORD_SCHEMA.with_name("record-3.schema.json"), 4: RECORD_SCHEMA}


def record_problems(folder, given=None):
    """Every verification record the run left in folder, checked against
    the record's JSON Schema: a list of problems. A file the session put
    there (given: @file NAME: text), still as it was put, is none of the
    run's: a session may hand a program a damaged record to refuse."""
    problems = []
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            text = harness.read_bytes(path)
            relative = os.path.relpath(path, folder).replace(os.sep, "/")
            if given and relative in given and text == with_checksums(given[relative]):
                continue
            if not text.startswith(b"{") or b'"vantrel-device record"' not in text[:200]:
                continue
            import jsonschema  # python3-jsonschema; only a run that writes a record needs it
            try:
                value = json.loads(text)
                version = value.get("format_version") if isinstance(value, dict) else None
                schema = json.loads(RECORD_SCHEMAS.get(version, RECORD_SCHEMA).read_text())
                jsonschema.Draft202012Validator(schema).validate(value)
            except (ValueError, jsonschema.ValidationError) as error:
                problems.append(f"{name}: not a valid record: {str(error).splitlines()[0]}")
    return problems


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
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH",
                        help="where the program NAME of a session's program line is")
    parser.add_argument("--wrapper", default="", help="command that runs the programs, such as wine")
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
    others = {}
    for given in args.program:
        name, equals, path = given.partition("=")
        if not equals:
            parser.error(f"--program {given}: expected NAME=PATH")
        others[name] = os.path.abspath(path)
    # The programs run in folders of the sessions' own.
    wrapper = [os.path.abspath(word) if os.path.exists(word) else word for word in args.wrapper.split()]
    programs = harness.Programs(os.path.abspath(args.cal), os.path.abspath(args.sim), wrapper, args.wine_paths,
                                args.crlf, others)
    runner = Runner(programs, args.type_crlf)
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
