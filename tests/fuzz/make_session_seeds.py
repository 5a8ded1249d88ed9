#!/usr/bin/env python3
"""Writes the seed corpus of session_fuzz: whole sessions as a technician
types them at the simulated Vantrel, each behind the target's three-byte
header (device flags, then the driver call to fail, little-endian).

    python3 -m tests.fuzz.make_session_seeds --cal build/vantrel-cal --sim build/vantrel-sim

The call that fails the write of the constants is found in a trace of the
run, so that it stays the write whatever the number of calls before it.
"""
import argparse
import os
import pathlib
import shutil
import struct
import tempfile

from tests.support import harness

APEX, IDEAL = 1, 2
ROOT = pathlib.Path(__file__).resolve().parents[2]
CORPUS = ROOT / "tests" / "fuzz" / "corpus" / "session_fuzz"
WRITE_CALL = f"ePut {harness.header_constant(ROOT, 'REQ_CAL_WRITE')} "


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cal", required=True)
    parser.add_argument("--sim", required=True)
    args = parser.parse_args()
    programs = harness.Programs(args.cal, args.sim)
    work = tempfile.mkdtemp(prefix="session-seeds-")
    traces = []

    def typed(flags, **technician):
        trace = os.path.join(work, f"trace-{len(traces)}")
        traces.append(trace)
        settings = {"VANTREL_SIM_EDITION": "1" if flags & APEX else "0",
                    "VANTREL_SIM_PROFILE": "ideal" if flags & IDEAL else "factory",
                    "VANTREL_SIM_STATE": os.path.join(work, f"state-{len(traces)}"),
                    "VANTREL_SIM_TRACE": trace}
        return harness.Technician(programs, **technician).record(settings).typed()

    all_apex = typed(APEX, choices=("11", "12"), answers=("y",))
    write = harness.find_call(harness.trace_calls(harness.read_bytes(traces[-1])), WRITE_CALL)
    if write is None:
        raise SystemExit("the option-11 run on a Vantrel Apex wrote no constants")
    seeds = {
        "option-3-accepted": (0, 0, typed(0, choices=("3", "12"))),
        "option-11-apex-accepted": (APEX, 0, all_apex),
        "option-11-apex-write-fails": (APEX, write, all_apex),
        "option-11-apex-input-ends-halfway": (APEX, 0, all_apex[:len(all_apex) // 2]),
        "ethernet-three-runs-ideal": (IDEAL, 0, typed(IDEAL, connection="2", choices=("3", "10", "9", "12"),
                                                      answers=("y", "n", "y"))),
        "option-8-third-call-fails": (0, 3, typed(0, choices=("8", "12"))),
        "option-10-declined": (0, 0, typed(0, choices=("10", "12"), answers=("n",))),
        "bad-entries": (0, 0, b"\nx\n3\n1\n\n0x10\n99999999999\n13\n3abc\n1e999\n"),
        "apex-options-on-standard": (0, 0, b"\n1\n2\n4\n12\n\n"),
    }
    for name, (flags, fail, text) in seeds.items():
        (CORPUS / name).write_bytes(struct.pack("<BH", flags, fail) + text)
    shutil.rmtree(work, ignore_errors=True)
    print(f"{len(seeds)} seeds in {CORPUS}")


if __name__ == "__main__":
    main()
