"""Runs store_postgres_tests against a PostgreSQL server of its own
(postgres_fixture): a database made for it, named in VANTREL_TEST_POSTGRES.
Exits 77 (skipped) without PostgreSQL 15's server, except under CI=true,
where that is a failure.

    python3 -m tests.store.postgres_gtest --program build/tests/store_postgres_tests
"""
import argparse
import os
import subprocess
import sys

from tests.store import postgres_fixture


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    reason = postgres_fixture.missing()
    if reason:
        return postgres_fixture.unavailable(reason, "the store on PostgreSQL")
    with postgres_fixture.PostgresServer() as server:
        address = server.create("store_tests")
        env = dict(os.environ, VANTREL_TEST_POSTGRES=address)
        done = subprocess.run([args.program], env=env, timeout=240)
    return done.returncode


if __name__ == "__main__":
    sys.exit(main())
