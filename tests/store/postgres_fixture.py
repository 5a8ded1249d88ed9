"""A PostgreSQL server of a test's own: initdb and pg_ctl from Debian's
postgresql-15 in a temporary folder, listening on a free loopback port and
on a Unix socket in that folder, stopped and removed when the block ends.
The server refuses to run as root: run as root, the test runs it as
`nobody`, the folder owned by it. Any harness may use it (python3 -m from
the source root):

    from tests.store.postgres_fixture import PostgresServer, missing
    with PostgresServer() as server:
        address = server.address("labdb")   # postgresql://... for --store

missing() says why no server can be started here (None when one can);
under CI=true a test must fail, not skip, on it. Python 3 standard
library only.
"""
import os
import pathlib
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

BIN = pathlib.Path("/usr/lib/postgresql/15/bin")
START_SECONDS = 60
USER = "vantrel"


def missing():
    for tool in ("initdb", "pg_ctl", "postgres"):
        if not (BIN / tool).exists():
            return f"{BIN / tool} is missing (Debian: apt-get install postgresql-15)"
    return None


def unavailable(reason, what):
    """A skip (77) for CTest without the server; under CI=true, a failure."""
    if os.environ.get("CI") == "true":
        print(f"FAIL: {reason}; CI must test {what}")
        return 1
    print(f"SKIP: {reason}")
    return 77


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PostgresServer:
    def __init__(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="vantrel-pg-"))
        self.data = self.folder / "data"
        self.socket = self.folder
        self.port = None
        self.started = False
        self.as_user = None
        if os.geteuid() == 0:
            entry = pwd.getpwnam("nobody")
            self.as_user = (entry.pw_uid, entry.pw_gid)
            os.chown(self.folder, *self.as_user)
            os.chmod(self.folder, 0o755)

    def _run(self, command, **options):
        def drop():
            if self.as_user is not None:
                os.setgid(self.as_user[1])
                os.setuid(self.as_user[0])
        return subprocess.run(command, preexec_fn=drop, capture_output=True, text=True, cwd=self.folder,
                              env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C",
                                   "TZ": "UTC"}, **options)

    def __enter__(self):
        # A harness stopped by SIGTERM (CTest's timeout) leaves the block,
        # and stops its server, as on any other exit.
        if signal.getsignal(signal.SIGTERM) is signal.SIG_DFL:
            signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
        done = self._run([str(BIN / "initdb"), "-D", str(self.data), "-U", USER, "--auth=trust", "-E", "UTF8",
                          "--no-sync"], timeout=START_SECONDS)
        if done.returncode != 0:
            self.remove()
            raise RuntimeError(f"initdb failed: {done.stderr}")
        return self.start()

    def start(self):
        """Starts the server, on its port again after a stop; a new port
        taken between free_port() and the start is tried again."""
        for _ in range(5):
            port = self.port or free_port()
            options = (f"-c listen_addresses=127.0.0.1 -c port={port} -c unix_socket_directories={self.socket} "
                       f"-c max_connections=200")
            done = self._run([str(BIN / "pg_ctl"), "-D", str(self.data), "-l", str(self.folder / "log"), "-w",
                              "-t", str(START_SECONDS), "-o", options, "start"], timeout=START_SECONDS + 10)
            if done.returncode == 0:
                self.port = port
                self.started = True
                return self
            if self.started is False and self.port:
                break
        log = (self.folder / "log").read_text(errors="replace") if (self.folder / "log").exists() else ""
        self.remove()
        raise RuntimeError(f"pg_ctl start failed: {done.stderr} {log}")

    def crash(self):
        """Stops the server at once, as a machine that goes away would."""
        self._run([str(BIN / "pg_ctl"), "-D", str(self.data), "-m", "immediate", "-w", "stop"], timeout=START_SECONDS)
        self.started = False

    def __exit__(self, *exception):
        self.stop()
        self.remove()
        return False

    def stop(self):
        if self.started:
            self._run([str(BIN / "pg_ctl"), "-D", str(self.data), "-m", "fast", "-w", "stop"], timeout=START_SECONDS)
            self.started = False

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def address(self, database="postgres"):
        """A libpq URI to the database through the folder's socket."""
        return f"postgresql://{USER}@/{database}?host={self.socket}&port={self.port}"

    def tcp_address(self, database="postgres"):
        return f"postgresql://{USER}@127.0.0.1:{self.port}/{database}"

    def sql(self, statement, database="postgres"):
        """psql's answer to statement, unaligned, or an exception."""
        done = subprocess.run(["psql", "-X", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d", self.address(database),
                               "-c", statement], capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError(f"psql: {statement}: {done.stderr}")
        return done.stdout

    def create(self, database):
        self.sql(f"CREATE DATABASE {database}")
        return self.address(database)
