"""The store's verbs on both databases, an SQLite file and a PostgreSQL
server of the test's own (postgres_fixture), as a laboratory uses them:

- store import: each record filed once, a refused file named (exit 1), the
  same files again all "already";
- store list by asset, serial and due date; due as text, CSV and JSON, the
  overdue first, its dates those history gives for the same files (and one
  worked out by hand), exit 1 with an asset overdue, --within; status on a
  day within, after the due date, of a failed as found, and before any
  record (exit 3); history --asset and certificate --asset --on print and
  write what they do from the files;
- verify --store files the record it wrote, the bytes the store keeps those
  of the file; with a store that cannot be reached it writes the record,
  says so and exits 4, and store import files it later;
- bad input: an address that is none (exit 2; from VANTREL_STORE exit 3),
  a database not ours and a newer schema, each refused with a line and left
  as it was, and a reading verb's path where no store is (none made); a PostgreSQL server stopped during an import (exit 4: what was
  filed whole, the rest filed by the next import);
- many filers at once (16 processes, shared and own records): every record
  filed exactly once;
- intervals of a model's devices: A3 pooled and S2 against figures worked
  out here (S2 by s2_example_test's own fit);
- a filer killed (strace, SIGKILL at the Nth write, sync or send) at every
  point of filing three records: the store whole after each, every record
  in it whole or absent, the next import files the rest.

Exits 77 (skipped) without PostgreSQL 15's server or strace, except under
CI=true, where that is a failure.

    python3 -m tests.store.store_verbs_test --device build/vantrel-device --cal build/vantrel-cal \\
        --sim build/vantrel-sim
"""
import argparse
import csv
import io
import json
import math
import os
import pathlib
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

from tests.store import postgres_fixture
from tests.reliability.common import traced
from tests.store.s2_example_test import own_fit
from tests.support import harness, records

NOW = "2026-06-01T00:00:00Z"
READINGS = ["0.300190", "0.449692", "0.600381", "1.199575", "2.400337", "3.599912", "4.500483"]
# Each Vantrel record holds 8 quantities: one verdict row each.
QUANTITIES = 8


class Bench:
    def __init__(self, device, cal, sim, folder):
        self.device = device
        self.folder = pathlib.Path(folder)
        self.programs = harness.Programs(cal, sim, others={"vantrel-device": device})
        self.failures = []

    def run(self, *args, env=None, typed=b""):
        settings = {"VANTREL_DEVICE_NOW": NOW}
        settings.update(env or {})
        done = harness.run_command([self.device, *args], harness.environment(settings), typed=typed,
                                   keep_errors=True, cwd=str(self.folder), seconds=120)
        done.text = done.output.decode(errors="replace")
        done.error_text = done.errors.decode(errors="replace")
        return done

    def check(self, condition, what):
        if not condition:
            self.failures.append(what)
        return condition

    def write(self, name, value):
        path = self.folder / name
        records.write(path, value)
        return str(path)


def later(day, days):
    import datetime
    return (datetime.date.fromisoformat(day) + datetime.timedelta(days=days)).isoformat()


def fleet(bench, prefix):
    """Four assets, their records as files; the expected states on NOW.
    OVER: as left 2024-06-01, as found 2024-12-01 (183 days), as left the
    same day an hour later, as found 2025-06-01T11:00 (182 days), as left
    an hour later: the mean interval, 182.5 days after 2025-06-01T12:00, is
    2025-12-01T00:00, overdue by 182 days on 2026-06-01. SOON: the same a year later than OVER, due on
    2026-12-01, within --within 200 days. LATE: intervals of two years,
    due long after. ONCE: one as left: no interval, no due date known.
    FAILED: an as left that passed, then an as found that failed."""
    files = {}

    def series(asset, start_year, days, serial):
        made = []
        date = f"{start_year}-06-01T10:00:00Z"
        made.append(records.record(kind="as left", asset=asset, date=date, serial=serial))
        for d in days:
            found = records.later(date, d * 86400)
            made.append(records.record(kind="as found", asset=asset, date=found, serial=serial))
            date = records.later(found, 3600)
            made.append(records.record(kind="as left", asset=asset, date=date, serial=serial))
        return made

    files["OVER"] = series(f"{prefix}OVER", 2024, [183, 182], "SN-OVER")
    files["SOON"] = series(f"{prefix}SOON", 2025, [183, 182], "SN-SOON")
    files["LATE"] = series(f"{prefix}LATE", 2022, [730, 730], "SN-LATE")
    files["ONCE"] = [records.record(kind="as left", asset=f"{prefix}ONCE", date="2026-02-01T10:00:00Z")]
    files["FAILED"] = [records.record(kind="as left", asset=f"{prefix}FAILED", date="2025-06-01T10:00:00Z"),
                       records.record(kind="as found", asset=f"{prefix}FAILED", date="2026-05-01T10:00:00Z",
                                      errors={3: 0.01})]
    paths = {}
    for name, made in files.items():
        paths[name] = [bench.write(f"{prefix}{name}-{i}.json", r) for i, r in enumerate(made)]
    return paths


def history_due(bench, paths):
    """The next due date history states for the files, or None."""
    done = bench.run("history", *paths)
    for line in done.text.splitlines():
        if line.startswith("Next due: ") and not line.startswith("Next due: not known"):
            return line[len("Next due: "):len("Next due: ") + 10]
    return None


def check_reading(bench, store, prefix):
    b = bench
    paths = fleet(b, prefix)
    every = [p for group in paths.values() for p in group]
    cut = b.folder / f"{prefix}cut.json"
    cut.write_text(records.text(records.record())[:5000], encoding="utf-8")
    done = b.run("store", "import", "--store", store, *every, str(cut))
    b.check(done.status == 1, f"{store}: import with a refused file exits {done.status}, not 1: {done.error_text}")
    b.check(f"{cut.name}: refused:" in done.error_text, f"{store}: the refused file is not named: {done.error_text!r}")
    b.check(f"{len(every)} filed, 0 already in the store, 1 refused" in done.text, f"{store}: import says {done.text!r}")
    again = b.run("store", "import", "--store", store, *every)
    b.check(again.status == 0 and f"0 filed, {len(every)} already in the store, 0 refused" in again.text,
            f"{store}: the same files again: {again.status} {again.text[-200:]!r}")

    # A record of format 1, as verify wrote them before the budget was kept.
    old = b.write(f"{prefix}format1.json", records.record(asset=f"{prefix}OLD", version=1))
    done = b.run("store", "import", "--store", store, old)
    listed = b.run("store", "list", "--store", store, "--asset", f"{prefix}OLD")
    b.check(done.status == 0 and f"{prefix}OLD" in listed.text and "1 record\n" in listed.text,
            f"{store}: a record of format 1: {done.status} {done.error_text!r} {listed.text!r}")
    listed = b.run("store", "list", "--store", store, "--asset", f"{prefix}OVER")
    rows = [line for line in listed.text.splitlines() if f"{prefix}OVER" in line]
    b.check(listed.status == 0 and len(rows) == 5, f"{store}: list --asset OVER gives {len(rows)} rows, not 5")
    listed = b.run("store", "list", "--store", store, "--serial", "SN-SOON")
    rows = [line for line in listed.text.splitlines() if f"{prefix}SOON" in line]
    b.check(len(rows) == 5 and f"{prefix}OVER" not in listed.text, f"{store}: list --serial: {listed.text!r}")
    listed = b.run("store", "list", "--store", store, "--due-by", "2026-01-01")
    assets = {line.split()[1] for line in listed.text.splitlines()[1:-1]}
    b.check(assets == {f"{prefix}OVER"}, f"{store}: list --due-by 2026-01-01 lists {assets}")

    # The due dates: OVER's by hand, each as history gives it for its files.
    wanted = {name: history_due(b, group) for name, group in paths.items()}
    b.check(wanted["OVER"] == "2025-12-01", f"history gives OVER {wanted['OVER']}, the hand 2025-12-01")
    b.check(wanted["ONCE"] is None, f"history gives ONCE a due date {wanted['ONCE']}")
    due = b.run("due", "--store", store, "--json")
    b.check(due.status == 1, f"{store}: due with an asset overdue exits {due.status}, not 1: {due.error_text}")
    try:
        listing = json.loads(due.text)
    except ValueError:
        b.check(False, f"{store}: due --json is no JSON: {due.text!r}")
        return
    ours = [a for a in listing["assets"] if a["asset"].startswith(prefix)]
    got = {a["asset"][len(prefix):]: a for a in ours}
    for name, day in wanted.items():
        b.check(got.get(name, {}).get("due") == day, f"{store}: due gives {name} {got.get(name, {}).get('due')}, "
                                                     f"history {day}")
    order = [a["asset"] for a in listing["assets"]]
    known = [a for a in listing["assets"] if a["due"] is not None]
    b.check([a["due"] for a in known] == sorted(a["due"] for a in known) and
            order.index(f"{prefix}ONCE") > order.index(f"{prefix}LATE"),
            f"{store}: due is not by date, the unknown last: {order}")
    over = got["OVER"]
    b.check(over["state"] == "overdue" and over["days"] == -182 and over["serial"] == "SN-OVER" and
            over["records"] == 5 and over["as_left_verdict"] == "pass",
            f"{store}: OVER's row {over}")
    b.check(got["FAILED"]["as_found_verdict"] == "fail" and got["FAILED"]["last"]["kind"] == "as found",
            f"{store}: FAILED's row {got['FAILED']}")
    table = list(csv.reader(io.StringIO(b.run("due", "--store", store, "--csv").text)))
    b.check(table[0][:4] == ["asset", "model", "serial", "due"] and len(table) == len(listing["assets"]) + 1 and
            any(row[0] == f"{prefix}OVER" and row[3] == "2025-12-01" and row[4] == "overdue" for row in table),
            f"{store}: due --csv: {table[:3]}")
    within = b.run("due", "--store", store, "--within", "200")
    lines = within.text.splitlines()
    b.check(any(f"{prefix}OVER" in l for l in lines) and any(f"{prefix}SOON" in l for l in lines) and
            not any(f"{prefix}LATE" in l or f"{prefix}ONCE" in l for l in lines),
            f"{store}: due --within 200: {within.text!r}")

    for asset, day, status, words in [("SOON", "2026-05-01", 0, "within its calibration"),
                                      ("OVER", "2025-12-15", 1, "not within its calibration: due 2025-12-01"),
                                      ("OVER", "2025-12-01", 0, "within its calibration"),
                                      ("FAILED", "2026-05-02", 1, "the as found of 2026-05-01 is fail"),
                                      ("FAILED", "2026-04-30", 1, "not known"),
                                      ("ONCE", "2026-01-31", 3, "")]:
        done = b.run("status", "--store", store, "--asset", f"{prefix}{asset}", "--on", day)
        b.check(done.status == status and words in done.text,
                f"{store}: status {asset} on {day}: {done.status} {done.text!r} {done.error_text!r}")

    files = b.run("history", *paths["OVER"])
    stored = b.run("history", "--store", store, "--asset", f"{prefix}OVER")
    b.check(stored.status == 0 and stored.text == files.text, f"{store}: history --asset differs from the files'")
    out_files, out_store = b.folder / f"{prefix}c1.html", b.folder / f"{prefix}c2.html"
    made = b.run("certificate", "--as-found", paths["OVER"][3], "--as-left", paths["OVER"][4], "--out", str(out_files))
    taken = b.run("certificate", "--store", store, "--asset", f"{prefix}OVER", "--on", "2025-06-01", "--out",
                  str(out_store))
    # Without a lab file both are drafts (exit 1): the same page either way.
    b.check(made.status in (0, 1) and taken.status == made.status and out_store.exists() and
            out_files.read_bytes() == out_store.read_bytes(),
            f"{store}: the certificate from the store is not the files': {made.status} {taken.status} "
            f"{taken.error_text!r}")
    none = b.run("certificate", "--store", store, "--asset", f"{prefix}OVER", "--on", "2025-06-02", "--out",
                 str(b.folder / f"{prefix}c3.html"))
    b.check(none.status == 3 and "no as-left record" in none.error_text and
            not (b.folder / f"{prefix}c3.html").exists(), f"{store}: a day without an as left: {none.error_text!r}")


def binomial_at_most(x, n, p):
    return sum(math.comb(n, k) * p ** k * (1 - p) ** (n - k) for k in range(x + 1))


def check_intervals(bench, store, prefix):
    """12 Vantrel Apex devices, each with intervals of 91, 182 and 365 days
    (an as found that many days after an as left, then the next as left an
    hour later), 11, 9 and 7 of the 12 in tolerance at each length (the
    others an as found with a 10 mV error on option 3). A3 pooled: 27 of
    36, the mean interval 212.67 days, shortened by ln 0.95 / ln(the
    Clopper-Pearson upper limit); S2: the three groups, fitted by
    s2_example_test's own code."""
    b = bench
    lengths = [(91, 11), (182, 9), (365, 7)]
    paths = []
    for device in range(12):
        asset = f"{prefix}APEX-{device:02d}"
        date = records.later("2023-01-02T09:00:00Z", device * 86400)
        made = [records.record(kind="as left", asset=asset, date=date, apex=True)]
        for days, inside in lengths:
            found = records.later(date, days * 86400)
            errors = None if device < inside else {3: 0.01}
            made.append(records.record(kind="as found", asset=asset, date=found, apex=True, errors=errors))
            date = records.later(found, 3600)
            made.append(records.record(kind="as left", asset=asset, date=date, apex=True))
        paths += [b.write(f"{asset}-{i}.json", r) for i, r in enumerate(made)]
    done = b.run("store", "import", "--store", store, *paths)
    if not b.check(done.status == 0, f"{store}: the Apex fleet: {done.error_text!r}"):
        return
    done = b.run("intervals", "--store", store, "--model", "Vantrel Apex")
    text = done.text
    b.check(done.status == 0 and "36 intervals (an as left and the next as found) of 12 devices" in text,
            f"{store}: intervals: {done.status} {text!r} {done.error_text!r}")
    # Clopper-Pearson's upper limit of 27 of 36 at 95 %: P(X <= 27) = 0.025.
    low, high = 27 / 36, 1.0
    for _ in range(200):
        middle = (low + high) / 2
        if binomial_at_most(27, 36, middle) > 0.025:
            low = middle
        else:
            high = middle
    mean = (91 + 182 + 365) / 3
    shortened = mean * math.log(0.95) / math.log(high)
    wanted = f"A3, pooled: 27 of 36 in tolerance (75.0 %)"
    b.check(wanted in text and f"shorten the mean interval, {mean:.0f} days, to {shortened:.0f} days" in text,
            f"{store}: A3 pooled, wanted {wanted} and {mean:.0f} to {shortened:.0f} days: {text!r}")
    fit = own_fit([(91, 12, 11), (182, 12, 9), (365, 12, 7)], 0.95, 0.95)
    if fit["chance"] >= 0.05:
        line = (f"S2: the interval that keeps 95 % in tolerance: {fit['interval']:.0f} days (95 % limits "
                f"{fit['interval_low']:.0f} to {fit['interval_high']:.0f} days)")
        b.check(line in text and f"S2: lambda {fit['lambda']:.6f} per day" in text,
                f"{store}: S2, wanted {line!r}: {text!r}")
    else:
        b.check("S2: insufficient data: the exponential model fits poorly" in text, f"{store}: S2: {text!r}")


def typed(readings):
    return ("\n\n" + "".join(r + "\n" for r in readings) + "25.00\n").encode()


def check_verify(bench, store, unreachable, stored_bytes, prefix):
    b = bench
    settings = {"VANTREL_SIM_PROFILE": "ideal", "VANTREL_SIM_STATE": str(b.folder / f"{prefix}device.state")}
    record = b.folder / f"{prefix}verified.json"
    done = b.run("verify", "--as-left", "--asset", f"{prefix}V-1", "--record", str(record), "--store", store,
                 env=settings, typed=typed(READINGS))
    b.check(done.status == 0 and "Filed: record " in done.text, f"{store}: verify --store: {done.status} "
                                                                 f"{done.text[-300:]!r} {done.error_text!r}")
    if record.exists():
        kept = stored_bytes(f"{prefix}V-1")
        b.check(kept == [record.read_bytes()], f"{store}: the store keeps other bytes than the record file's")
    lost = b.folder / f"{prefix}lost.json"
    done = b.run("verify", "--as-left", "--asset", f"{prefix}V-2", "--record", str(lost), "--store", unreachable,
                 env=settings, typed=typed(READINGS))
    b.check(done.status == 4 and lost.exists() and "is written; filing it failed" in done.error_text and
            "store import" in done.error_text, f"{store}: verify with no store: {done.status} {done.error_text!r}")
    if lost.exists():
        done = b.run("store", "import", "--store", store, str(lost))
        b.check(done.status == 0 and "1 filed" in done.text, f"{store}: the record filed later: {done.text!r}")


def check_bad_input(bench, sqlite_folder):
    b = bench
    done = b.run("due", "--store", "mysql://lab@db/records")
    b.check(done.status == 2 and "is no store's address" in done.error_text, f"--store mysql://: {done.status}")
    done = b.run("due", env={"VANTREL_STORE": "ftp://records"})
    b.check(done.status == 3 and "is no store's address" in done.error_text,
            f"VANTREL_STORE ftp://: {done.status} {done.error_text!r}")
    done = b.run("store", "import", str(b.folder / "x.json"))
    b.check(done.status == 3 and "empty" in done.error_text, f"no store at all: {done.status} {done.error_text!r}")
    foreign = sqlite_folder / "patients.db"
    with sqlite3.connect(foreign) as db:
        db.execute("CREATE TABLE patients (name TEXT)")
    before = foreign.read_bytes()
    done = b.run("due", "--store", str(foreign))
    b.check(done.status == 3 and "not a Vantrel store's ('patients' among them)" in done.error_text and
            foreign.read_bytes() == before, f"a foreign database: {done.status} {done.error_text!r}")
    newer = sqlite_folder / "newer.db"
    b.run("store", "import", "--store", str(newer), b.write("first.json", records.record()))
    db = sqlite3.connect(newer)
    with db:
        db.execute("UPDATE vantrel_store SET value = '9' WHERE key = 'schema_version'")
    done = b.run("store", "import", "--store", str(newer), b.write("any.json", records.record(asset="B-2")))
    b.check(done.status == 3 and "version 9, newer than this tool's 2" in done.error_text,
            f"a newer schema: {done.status} {done.error_text!r}")
    b.check(db.execute("SELECT count(*) FROM vantrel_records").fetchone()[0] == 1, "a newer store was filed into")
    db.close()
    # A reading verb makes no store of a mistyped path.
    missing = sqlite_folder / "lab.bd"
    done = b.run("due", "--store", str(missing))
    b.check(done.status == 3 and "makes no store" in done.error_text and not missing.exists(),
            f"due of a path with no store: {done.status} {done.error_text!r}")


def many_records(bench, prefix, count):
    paths = []
    for i in range(count):
        date = records.later("2025-01-01T08:00:00Z", i * 3 * 86400)
        paths.append(bench.write(f"{prefix}{i}.json", records.record(
            kind="as found" if i % 2 else "as left", asset=f"{prefix}{i % 7}", date=date)))
    return paths


def check_concurrent(bench, store, count_records, prefix):
    """16 filers at once: each the 40 shared records in its own order, and
    10 of its own."""
    b = bench
    shared = many_records(b, f"{prefix}shared-", 40)
    processes = []
    for filer in range(16):
        own = many_records(b, f"{prefix}own{filer}-", 10)
        order = shared[filer:] + shared[:filer] + own
        processes.append(subprocess.Popen([b.device, "store", "import", "--store", store, *order],
                                          env=harness.environment({"VANTREL_DEVICE_NOW": NOW}),
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE))
    statuses = []
    for p in processes:
        out, err = p.communicate(timeout=300)
        statuses.append((p.returncode, err.decode(errors="replace")))
    b.check(all(s == 0 for s, _ in statuses), f"{store}: concurrent filers exited {statuses}")
    filed = count_records(prefix)
    b.check(filed == 40 + 16 * 10, f"{store}: {filed} records after 16 concurrent filers, not {40 + 160}")


def check_killed(bench, store, kind, check_whole, prefix):
    """SIGKILL at the Nth write, sync or send of an import of three
    records, for every N until the import ends by itself."""
    b = bench
    paths = many_records(b, f"{prefix}", 3)
    calls = "pwrite64,write,fdatasync,fsync" if kind == "sqlite" else "sendto,write"
    killed = 0
    for n in range(1, 400):
        command = ["strace", "-f", "-o", "/dev/null", "-e", f"trace={calls}", "-e",
                   f"inject={calls}:signal=SIGKILL:when={n}", b.device, "store", "import", "--store", store, *paths]
        done = subprocess.run(command, env=harness.environment(traced({"VANTREL_DEVICE_NOW": NOW})),
                              capture_output=True, timeout=120)
        problem = check_whole(paths)
        if problem:
            b.check(False, f"{store}: killed at call {n}: {problem}")
            return
        if done.returncode == 0:
            break
        killed += 1
    b.check(killed >= 10, f"{store}: the import was killed only {killed} times")
    done = b.run("store", "import", "--store", store, *paths)
    b.check(done.status == 0, f"{store}: the import after the kills: {done.status} {done.error_text!r}")
    b.check(check_whole(paths, all_there=True) is None, f"{store}: after the kills {check_whole(paths, True)}")


def whole_check(query, paths, all_there=False):
    """None when every record in the store (of these files) is one file's
    bytes with its verdicts, each at most once; with all_there, each once."""
    texts = {pathlib.Path(p).read_bytes(): p for p in paths}
    rows = query()
    seen = set()
    for id_, data, verdicts in rows:
        if bytes(data) not in texts:
            return f"record {id_} is no file's bytes"
        if bytes(data) in seen:
            return f"record {id_} filed twice"
        seen.add(bytes(data))
        if verdicts != QUANTITIES:
            return f"record {id_} has {verdicts} verdicts"
    if all_there and len(seen) != len(texts):
        return f"{len(seen)} of {len(texts)} records filed"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--device", required=True)
    parser.add_argument("--cal", required=True)
    parser.add_argument("--sim", required=True)
    args = parser.parse_args()
    reason = postgres_fixture.missing() or (None if shutil.which("strace") else "strace is missing")
    if reason:
        return postgres_fixture.unavailable(reason, "the store on both databases")
    with tempfile.TemporaryDirectory(prefix="vantrel-store-verbs-") as folder, \
            postgres_fixture.PostgresServer() as server:
        bench = Bench(os.path.abspath(args.device), os.path.abspath(args.cal), os.path.abspath(args.sim), folder)
        lite = os.path.join(folder, "lab.db")
        pg = server.create("lab")

        def sqlite_rows(where=""):
            with sqlite3.connect(lite) as db:
                return db.execute("SELECT r.id, r.bytes, (SELECT count(*) FROM vantrel_verdicts v WHERE "
                                  f"v.record = r.id) FROM vantrel_records r {where}").fetchall()

        def pg_rows(where=""):
            out = server.sql("SELECT r.id, encode(r.bytes, 'hex'), (SELECT count(*) FROM vantrel_verdicts v "
                             f"WHERE v.record = r.id) FROM vantrel_records r {where}", "lab")
            rows = []
            for line in out.splitlines():
                id_, data, verdicts = line.split("|")
                rows.append((int(id_), bytes.fromhex(data), int(verdicts)))
            return rows

        stores = [("sqlite", lite, sqlite_rows), ("postgresql", pg, pg_rows)]
        for kind, store, rows in stores:
            prefix = f"{kind[:2]}-"
            check_reading(bench, store, prefix)
            check_intervals(bench, store, prefix)
            check_verify(bench, store, os.path.join(folder, "no such folder", "lab.db") if kind == "sqlite"
                         else f"postgresql://{postgres_fixture.USER}@/lab?host={folder}&port=1",
                         lambda asset, rows=rows: [d for _, d, _ in rows(f"WHERE r.asset = '{asset}'")], prefix)
            check_concurrent(bench, store,
                             lambda p, rows=rows: len(rows(f"WHERE r.asset LIKE '{p}%'")), f"{prefix}c-")
            kill_store = os.path.join(folder, "killed.db") if kind == "sqlite" else server.create("killed")

            def killed_rows(where="", kind=kind):
                if kind == "sqlite":
                    path = os.path.join(folder, "killed.db")
                    if not os.path.exists(path):
                        return []
                    with sqlite3.connect(path) as db:
                        if db.execute("PRAGMA integrity_check").fetchone()[0] != "ok":
                            raise RuntimeError("integrity_check fails")
                        if not db.execute("SELECT name FROM sqlite_master WHERE name = 'vantrel_records'").fetchone():
                            return []
                        return db.execute("SELECT r.id, r.bytes, (SELECT count(*) FROM vantrel_verdicts v WHERE "
                                          "v.record = r.id) FROM vantrel_records r").fetchall()
                if not server.sql("SELECT to_regclass('vantrel_records')", "killed").strip():
                    return []
                out = server.sql("SELECT r.id, encode(r.bytes, 'hex'), (SELECT count(*) FROM vantrel_verdicts v "
                                 "WHERE v.record = r.id) FROM vantrel_records r", "killed")
                return [(int(a), bytes.fromhex(b), int(c)) for a, b, c in (l.split("|") for l in out.splitlines())]

            check_killed(bench, kill_store, kind,
                         lambda paths, all_there=False, q=killed_rows: whole_check(q, paths, all_there),
                         f"{prefix}k-")
        check_bad_input(bench, pathlib.Path(folder))
        check_server_gone(bench, server, folder)
    for failure in bench.failures:
        print("FAIL", failure)
    print(f"the store's verbs: {len(bench.failures)} failures")
    return 1 if bench.failures else 0


def check_server_gone(bench, server, folder):
    """The server stopped during an import of 120 records: the import
    says which file it stopped at (exit 4); what it filed is whole; the
    next import, the server back, files the rest."""
    b = bench
    store = server.create("gone")
    paths = many_records(b, "gone-", 120)
    process = subprocess.Popen([b.device, "store", "import", "--store", store, *paths],
                               env=harness.environment({"VANTREL_DEVICE_NOW": NOW}), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    # Stopped once some are filed.
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        try:
            if int(server.sql("SELECT count(*) FROM vantrel_records", "gone").strip() or 0) >= 5:
                break
        except RuntimeError:
            pass
        time.sleep(0.05)
    server.crash()
    out, err = process.communicate(timeout=120)
    err = err.decode(errors="replace")
    b.check(process.returncode == 4 and ": not filed:" in err, f"the server gone: exit {process.returncode}, {err!r}")
    server.start()
    store = server.address("gone")
    out = server.sql("SELECT r.id, encode(r.bytes, 'hex'), (SELECT count(*) FROM vantrel_verdicts v "
                     "WHERE v.record = r.id) FROM vantrel_records r", "gone")
    rows = [(int(a), bytes.fromhex(c), int(d)) for a, c, d in (l.split("|") for l in out.splitlines())]
    problem = whole_check(lambda: rows, paths)
    b.check(problem is None and 5 <= len(rows) < 120, f"after the server went: {len(rows)} records, {problem}")
    done = b.run("store", "import", "--store", store, *paths)
    b.check(done.status == 0 and f"{120 - len(rows)} filed, {len(rows)} already" in done.text,
            f"the import after: {done.status} {done.text[-100:]!r} {done.error_text!r}")


if __name__ == "__main__":
    sys.exit(main())
