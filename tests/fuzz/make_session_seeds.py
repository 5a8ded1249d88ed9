#!/usr/bin/env python3
"""Writes the seed corpus of session_fuzz: whole sessions as a technician
types them at the simulated Vantrel, each behind the target's three-byte
header (device flags, then the driver call to fail, little-endian).

    tests/fuzz/make_session_seeds.py --cal build/vantrel-cal --sim build/vantrel-sim
"""
import argparse
import pathlib
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "reliability"))
import dialogue  # noqa: E402

APEX, IDEAL = 1, 2
CORPUS = pathlib.Path(__file__).resolve().parent / "corpus" / "session_fuzz"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cal", required=True)
    parser.add_argument("--sim", required=True)
    args = parser.parse_args()
    programs = dialogue.Programs(args.cal, args.sim)

    def typed(flags, **technician):
        settings = {"VANTREL_SIM_EDITION": "1" if flags & APEX else "0",
                    "VANTREL_SIM_PROFILE": "ideal" if flags & IDEAL else "factory"}
        return dialogue.Technician(programs, **technician).record(settings).typed()

    all_apex = typed(APEX, choices=("11", "12"), answers=("y",))
    seeds = {
        "option-3-accepted": (0, 0, typed(0, choices=("3", "12"))),
        "option-11-apex-accepted": (APEX, 0, all_apex),
        "option-11-apex-write-fails": (APEX, 3469, all_apex),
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
    print(f"{len(seeds)} seeds in {CORPUS}")


if __name__ == "__main__":
    main()
