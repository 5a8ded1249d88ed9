"""The Windows builds reach no store (Debian has no SQLite or libpq for
them): under Wine, verify --store still writes its record, says that filing
failed and that the store is reached from Linux with store import, and
exits 4; the reading verbs say the same and exit 3, writing nothing.

    python3 -m tests.store.store_windows_test --device build-windows/vantrel-device.exe --wrapper BUILD/wine-run
"""
import argparse
import os
import sys
import tempfile

from tests.support import harness

READINGS = ["0.300190", "0.449692", "0.600381", "1.199575", "2.400337", "3.599912", "4.500483"]
LINE = "this build reaches no store"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--device", required=True)
    parser.add_argument("--wrapper", required=True)
    args = parser.parse_args()
    programs = harness.Programs("vantrel-cal", "vantrel-sim", wrapper=[args.wrapper], wine_paths=True, crlf=True,
                                others={"vantrel-device": os.path.abspath(args.device)})
    failures = []
    with tempfile.TemporaryDirectory(prefix="vantrel-store-windows-") as folder:
        store = os.path.join(folder, "lab.db")
        settings = {"VANTREL_SIM_PROFILE": "ideal", "VANTREL_SIM_STATE": programs.path(os.path.join(folder, "s")),
                    "VANTREL_DEVICE_NOW": "2026-06-01T00:00:00Z"}
        record = os.path.join(folder, "left.json")
        typed = ("\n\n" + "".join(r + "\n" for r in READINGS) + "25.00\n").encode()
        run = programs.run(settings, typed, program="vantrel-device", keep_errors=True, cwd=folder,
                           args=["verify", "--as-left", "--asset", "W-1", "--record", programs.path(record),
                                 "--store", programs.path(store)])
        errors = programs.text(run.errors)
        if run.status != 4 or not os.path.exists(record) or LINE not in errors or "store import" not in errors:
            failures.append(f"verify --store: exit {run.status}, record {os.path.exists(record)}, {errors!r}")
        for words in (["store", "list", "--store", programs.path(store)], ["due", "--store", programs.path(store)],
                      ["store", "import", "--store", programs.path(store), programs.path(record)]):
            run = programs.run(settings, b"", program="vantrel-device", args=words, keep_errors=True, cwd=folder)
            errors = programs.text(run.errors)
            if run.status != 3 or LINE not in errors:
                failures.append(f"{' '.join(words[:2])}: exit {run.status}, {errors!r}")
        if os.path.exists(store):
            failures.append("a store file was made")
    return harness.report(failures, f"the store on Windows: {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())
