#!/usr/bin/env python3
"""The store against the files, side by side in one run: N verification
records of N / 5 assets (as left, as found, as left, as found, as left,
six months apart, as verify writes them at its own test points, about
41 KB each) filed into an SQLite file and into a PostgreSQL database of
its own (tests/store/postgres_fixture), then read back:

- filing: `store import` of every record (5,000 files per process, one
  after the other), records a second: in asset order, and (up to 10,000
  records) shuffled;
- `due` over every asset, from each store;
- `history --asset` of one asset and `status` of it, from each store;
- against the files: `history` of each asset's files, the way to every
  asset's next due date without a store, and `history` of one asset's.

Each reading is the median of five runs (the history of every asset over
the files: of one run). Goals: `due` over 2,000 assets under 0.5 s from
either store and at least 10 times faster than reading the files; filing
at least 200 records a second.

    python3 -m bench.store                          # 1,000 and 10,000 records
    python3 -m bench.store --sizes 1000,10000,100000
    python3 -m bench.store --build build-release

(from the source root; the records take about 4 KB on disk per 100 records
in each place: the files, the SQLite file and the PostgreSQL database)
"""
import argparse
import json
import os
import pathlib
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench.vantrel_run import REPO, BenchError, run_main
from tests.store import postgres_fixture
from tests.support import records

NOW = "2026-12-01T00:00:00Z"
PER_ASSET = 5
CHUNK = 5000
RUNS = 5
SHUFFLED_UP_TO = 10000


def make_records(folder, count):
    """count record files of count / PER_ASSET assets, from two templates
    with their asset, dates and serial put in (no figure depends on them)."""
    kinds = ["as left", "as found", "as left", "as found", "as left"]
    template = {kind: records.record(kind=kind, asset="ASSET", date="2024-01-01T08:00:00Z", serial="SERIAL",
                                     verify_points=True) for kind in ("as left", "as found")}
    texts = {kind: records.text(value) for kind, value in template.items()}
    paths = []
    assets = count // PER_ASSET
    for a in range(assets):
        asset = f"A-{a:06d}"
        start = records.later("2024-01-01T08:00:00Z", (a % 1440) * 60)
        for i, kind in enumerate(kinds):
            date = records.later(start, i * 182 * 86400)
            text = texts[kind].replace('"ASSET"', f'"{asset}"').replace('"SERIAL"', f'"SN-{a:06d}"')
            text = text.replace('"2024-01-01T08:00:00Z"', f'"{date}"')
            text = text.replace('"2024-01-01T08:20:00Z"', f'"{records.later(date, 1200)}"')
            path = folder / f"{asset}-{i}.json"
            path.write_text(text, encoding="utf-8")
            paths.append(path)
    return paths


def run(device, *args, check=True):
    env = {k: v for k, v in os.environ.items() if k != "VANTREL_STORE"}
    env["VANTREL_DEVICE_NOW"] = NOW
    begun = time.perf_counter()
    done = subprocess.run([device, *map(str, args)], capture_output=True, text=True, env=env, timeout=3600)
    seconds = time.perf_counter() - begun
    if check and done.returncode not in (0, 1):
        raise BenchError(f"{' '.join(map(str, args[:4]))}: exit {done.returncode}: {done.stderr[-400:]}")
    return seconds, done


def median_seconds(device, *args):
    return statistics.median(run(device, *args)[0] for _ in range(RUNS))


def file_all(device, store, paths):
    begun = time.perf_counter()
    for i in range(0, len(paths), CHUNK):
        _, done = run(device, "store", "import", "--store", store, *paths[i:i + CHUNK])
        if done.returncode != 0:
            raise BenchError(f"import: {done.stderr[-400:]}")
    return time.perf_counter() - begun


def measure(device, folder, server, count):
    files = folder / f"records-{count}"
    files.mkdir()
    paths = make_records(files, count)
    assets = count // PER_ASSET
    by_asset = {}
    for p in paths:
        by_asset.setdefault(p.name.rsplit("-", 1)[0], []).append(p)
    one = sorted(by_asset)[assets // 2]
    result = {"records": count, "assets": assets}
    # Without a store: history of every asset's files in turn.
    begun = time.perf_counter()
    due_from_files = {}
    for asset, group in by_asset.items():
        _, done = run(device, "history", *group)
        line = next((l for l in done.stdout.splitlines() if l.startswith("Next due: ")), "")
        due_from_files[asset] = line[10:20]
    result["files_all"] = time.perf_counter() - begun
    result["files_one"] = median_seconds(device, "history", *by_asset[one])
    for kind in ("sqlite", "postgresql"):
        store = str(folder / f"store-{count}.db") if kind == "sqlite" else server.create(f"bench{count}")
        result[f"{kind}_filing"] = file_all(device, store, paths)
        if count <= SHUFFLED_UP_TO:
            # The same records in no order: each filing reads its asset's
            # records afresh, none held from the filing before.
            other = str(folder / f"shuffled-{count}.db") if kind == "sqlite" else server.create(f"shuffled{count}")
            shuffled = list(paths)
            random.Random(count).shuffle(shuffled)
            result[f"{kind}_shuffled"] = file_all(device, other, shuffled)
        result[f"{kind}_due"] = median_seconds(device, "due", "--store", store)
        result[f"{kind}_history"] = median_seconds(device, "history", "--asset", one, "--store", store)
        result[f"{kind}_status"] = median_seconds(device, "status", "--asset", one, "--on", "2026-06-01",
                                                  "--store", store)
        _, done = run(device, "due", "--store", store, "--json")
        listed = {a["asset"]: a["due"] for a in json.loads(done.stdout)["assets"]}
        if listed != due_from_files:
            wrong = [a for a in listed if listed[a] != due_from_files.get(a)][:3]
            raise BenchError(f"{kind}: due differs from history over the files for {wrong}")
    shutil.rmtree(files)
    return result


def shuffled(r, kind):
    key = f"{kind}_shuffled"
    return f"{r['records'] / r[key]:.0f} a second" if key in r else "-"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(REPO / "build"))
    parser.add_argument("--sizes", default="1000,10000")
    args = parser.parse_args()
    device = pathlib.Path(args.build).resolve() / "vantrel-device"
    if not device.is_file():
        raise BenchError(f"{device} is missing: build first")
    reason = postgres_fixture.missing()
    if reason:
        raise BenchError(reason)
    sizes = [int(s) for s in args.sizes.split(",")]
    results = []
    with tempfile.TemporaryDirectory(prefix="vantrel-bench-store-") as folder, \
            postgres_fixture.PostgresServer() as server:
        for count in sizes:
            free = shutil.disk_usage(folder).free
            if free < count * 41000 * 4:
                print(f"{count} records: skipped, {free / 1e9:.1f} GB free of the {count * 41000 * 4 / 1e9:.1f} "
                      "they need", flush=True)
                continue
            r = measure(str(device), pathlib.Path(folder), server, count)
            results.append(r)
            print(json.dumps(r), flush=True)
    print()
    print("| records | assets | filing, SQLite | filing, PostgreSQL | shuffled, SQLite / PostgreSQL | due, SQLite | due, PostgreSQL | history of every "
          "asset's files | ratio, SQLite | ratio, PostgreSQL | history --asset, SQLite / PostgreSQL / files | "
          "status, SQLite / PostgreSQL |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |")
    for r in results:
        n = r["records"]
        print(f"| {n:,} | {r['assets']:,} | {n / r['sqlite_filing']:.0f} a second ({r['sqlite_filing']:.1f} s) | "
              f"{n / r['postgresql_filing']:.0f} a second ({r['postgresql_filing']:.1f} s) | "
              f"{shuffled(r, 'sqlite')} / {shuffled(r, 'postgresql')} | "
              f"{r['sqlite_due'] * 1000:.1f} ms | {r['postgresql_due'] * 1000:.1f} ms | {r['files_all']:.1f} s | "
              f"{r['files_all'] / r['sqlite_due']:.0f} | {r['files_all'] / r['postgresql_due']:.0f} | "
              f"{r['sqlite_history'] * 1000:.0f} / {r['postgresql_history'] * 1000:.0f} / "
              f"{r['files_one'] * 1000:.0f} ms | {r['sqlite_status'] * 1000:.0f} / "
              f"{r['postgresql_status'] * 1000:.0f} ms |")
    goals = []
    for r in results:
        if r["assets"] >= 2000:
            for kind in ("sqlite", "postgresql"):
                goals.append((f"{kind} due over {r['assets']} assets under 0.5 s", r[f"{kind}_due"] < 0.5))
                goals.append((f"{kind} due 10 times faster than the files", r["files_all"] / r[f"{kind}_due"] >= 10))
        for kind in ("sqlite", "postgresql"):
            goals.append((f"{kind} filing of {r['records']} at 200 a second or more",
                          r["records"] / r[f"{kind}_filing"] >= 200))
            if f"{kind}_shuffled" in r:
                goals.append((f"{kind} filing of {r['records']} shuffled at 200 a second or more",
                              r["records"] / r[f"{kind}_shuffled"] >= 200))
    for what, met in goals:
        print(f"{'meets' if met else 'MISSES'}: {what}")
    return 0


if __name__ == "__main__":
    run_main("bench.store", main)
