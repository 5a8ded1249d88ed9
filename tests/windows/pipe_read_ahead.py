#!/usr/bin/env python3
"""vantrel-cal takes from a pipe only the bytes that its answers need: a
reader that shares the pipe and comes after it still gets every line that
follows the last answer.

    python3 -m tests.windows.pipe_read_ahead --cal PROGRAM [--wrapper COMMAND]
"""
import argparse
import shlex
import sys

from tests.support import harness

REST = "left for the next reader\nand a second line\n"
REST_CRLF = REST.replace("\n", "\r\n")

# The answers up to the exit, the lines after them, and what the next reader
# may get.
CASES = [
    ("\\n line ends", "\n1\n12\n\n", REST, [REST]),
    # The wait at the exit takes the whole of its "\r\n", not just the "\r".
    ("\\r\\n line ends", "\r\n1\r\n12\r\n\r\n", REST_CRLF, [REST_CRLF]),
    # Letters after the last choice are dropped up to the end of their line only.
    ("letters after the last choice", "\n1\n12 and more\n\n", REST, [REST]),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cal", required=True, help="the vantrel-cal program")
    parser.add_argument("--wrapper", default="", help="command that runs it, such as wine-run")
    args = parser.parse_args()

    program = " ".join(shlex.quote(word) for word in args.wrapper.split() + [args.cal])
    env = harness.environment({})
    failed = 0
    for name, answers, following, left in CASES:
        done = harness.run_command(["sh", "-c", f"{program} >/dev/null; cat"], env,
                                   (answers + following).encode(), seconds=60)
        got = done.output.decode(errors="replace")
        if done.problem:
            failed += 1
            print(f"FAIL {name}: {done.problem}")
        elif got not in left:
            failed += 1
            print(f"FAIL {name}: the next reader got {got!r}, expected {' or '.join(map(repr, left))}")
        else:
            print(f"ok   {name}")
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
