"""The command line, the parallel runs, the folders, the crash points and
the closing count that the sweeps share; running the programs is
tests.support.harness.
"""
import argparse
import collections
import os
import re
import shutil
import signal
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

from tests.support import harness


def jobs():
    return max(2, len(os.sched_getaffinity(0)))


def parallel(function, items):
    """function over items on every core, in order; threads suffice because
    each item waits on a child process."""
    with ThreadPoolExecutor(max_workers=jobs()) as pool:
        return list(pool.map(function, items))


class Workspace:
    """A folder of its own for each run's state file and trace, all in one
    folder made for this sweep alone."""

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


def difference(expected, actual):
    """Where two outputs part, with some bytes around it."""
    at = 0
    while at < min(len(expected), len(actual)) and expected[at] == actual[at]:
        at += 1
    start = max(0, at - 60)
    return f"  from byte {at}:\n  expected {expected[start:at + 100]!r}\n  actual   {actual[start:at + 100]!r}"


def strace():
    """The strace program, for the sweeps that crash a program at its
    system calls."""
    path = shutil.which("strace")
    if path is None:
        raise SystemExit("strace is needed for the crash sweep (apt-get install strace)")
    return path


# Every system call through which a process can change a file's contents or name.
FILE_CALLS = ("open", "openat", "creat", "write", "pwrite64", "writev", "fsync", "fdatasync", "close",
              "rename", "renameat", "renameat2", "link", "linkat", "unlink", "unlinkat", "ftruncate", "truncate")
STRACE_LINE = re.compile(r"^(?:\d+ +)?(\w+)\(")


def file_call_tracer(log):
    """A wrapper that logs every file call of the program it runs into log."""
    return (strace(), "-qq", "-o", log, "-e", "trace=" + ",".join(FILE_CALLS))


def file_call_points(log):
    """(system call, invocation) for every file call that log holds: the
    points at which a crash sweep kills the program in turn."""
    counts = collections.Counter()
    with open(log) as f:
        for line in f:
            match = STRACE_LINE.match(line)
            if match:
                counts[match.group(1)] += 1
    return [(call, n) for call in FILE_CALLS for n in range(1, counts[call] + 1)]


def unittest_main(case, description):
    """The command line of a unittest harness of our three programs
    (--cal, --sim, --device): case.programs is set from it before the tests
    run; unittest takes the rest of the arguments."""
    import sys
    import unittest
    parser = argparse.ArgumentParser(description=description)
    for option in ("cal", "sim", "device"):
        parser.add_argument("--" + option, required=True)
    args, rest = parser.parse_known_args()
    case.programs = harness.tool_programs(args)
    unittest.main(argv=[sys.argv[0]] + rest)


def traced(settings=None):
    """settings for a run under strace: LeakSanitizer cannot work under
    ptrace; the rest of the sanitizers can."""
    return dict(settings or {}, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")


def injection(call, n, fault):
    """A wrapper that makes the nth call of call fail as fault says
    (strace's inject=, e.g. "error=EIO")."""
    return (strace(), "-qq", "-o", "/dev/null", "-e", f"trace={call}", "-e", f"inject={call}:{fault}:when={n}")


def crash_at(call, n):
    """A wrapper that kills the program it runs at the nth call of call."""
    return injection(call, n, "signal=KILL")


def crashed(start, run, call, n, tries=2):
    """run(folder, wrapper) in a new folder from start(), killed at the nth
    call of call: (folder, problems), problems saying so unless the kill
    happened. A kill that never fires, or a tracer that does not start,
    tests nothing; a tracer that failed on its own, as strace now and then
    does on a loaded machine, is given one more try."""
    for attempt in range(tries):
        folder = start()
        done = run(folder, crash_at(call, n))
        if done.status == -signal.SIGKILL:
            return folder, []
        if attempt + 1 < tries:
            shutil.rmtree(folder, ignore_errors=True)
    return folder, [f"not killed there ({tries} tries): exit status {done.status} {done.errors[-200:]!r}"]


def missing_outcomes(seen, outcomes):
    """The problem of a crash sweep after which one of outcomes (counted in
    seen) never occurred: one whose crashes never came before the write, or
    never after it, proves nothing."""
    if all(seen[outcome] for outcome in outcomes):
        return []
    counts = ", ".join(f"{seen[outcome]} {outcome}" for outcome in outcomes)
    return [f"the crashes left {counts}; each must occur"]


def main(name, description, sweep, others=(), parts=()):
    """The command line of every sweep: --cal and --sim, then
    sweep(programs, workspace, cases, problems), which appends one list of
    problems per case to cases and the problems of no single case to
    problems; returns the exit status.

    others: (option, program, help) for each further program the sweep
    runs, given as --option PATH. parts: the names of the sweep's parts;
    then --part NAME (again for more) runs only those, and sweep gets the
    chosen names as a fifth argument (all of them by default)."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cal", required=True, help="the vantrel-cal program")
    parser.add_argument("--sim", required=True, help="the vantrel-sim tool")
    for option, _, text in others:
        parser.add_argument("--" + option, required=True, help=text)
    if parts:
        parser.add_argument("--part", action="append", choices=parts, help="only these parts (default all)")
    args = parser.parse_args()
    # Absolute paths, so that a program still starts when a sweep runs it
    # in a folder of its own.
    programs = harness.Programs(os.path.abspath(args.cal), os.path.abspath(args.sim),
                                others={program: os.path.abspath(getattr(args, option.replace("-", "_")))
                                        for option, program, _ in others})
    workspace = Workspace(name.replace(" ", "-") + "-")
    cases = []
    problems = []
    try:
        if parts:
            sweep(programs, workspace, cases, problems, list(args.part or parts))
        else:
            sweep(programs, workspace, cases, problems)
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
