"""The simulated meter for a test: vantrel-sim meter-server started on a
free port and stopped, and a SCPI client for its socket. Any harness may
use it (python3 -m from the source root):

    from tests.simulator.meter_fixture import MeterServer
    with MeterServer(sim, outputs, ["--serial", "BM17-0001"]) as meter:
        settings = {"VANTREL_SIM_OUTPUTS": outputs}    # for the program too
        env = {"VANTREL_METER": meter.address, ...}     # tcp:127.0.0.1:PORT

Leaving the block stops the server with SIGTERM and fails unless it exits
with 0. With a wrapper (the Windows vantrel-sim.exe under BUILD/wine-run)
the server runs in a process group of its own and is stopped as Ctrl+C at
a terminal stops it: SIGINT to the whole group, which Wine hands to the
Windows program as CTRL_C_EVENT (Windows has no SIGTERM, and the process
the wrapper starts is Wine's start.exe, which passes no signal on).
Python 3 standard library only.
"""
import os
import select
import signal
import socket
import subprocess
import time

from tests.support import harness

START_SECONDS = 10
REPLY_SECONDS = 5
# An exact meter: the readings are the device's truth, rounded.
EXACT = ["--gain-ppm", "0", "--offset-uv", "0", "--noise-uv", "0", "--thermometer-error", "0"]


class Failed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)


class MeterServer:
    """One meter-server, where it listens from its first line; address is
    what VANTREL_METER and --meter take. With line, it serves a
    pseudo-terminal of its own in place of a socket (--line pty), and
    address is serial:PATH (at baud, as the client sets its side)."""

    def __init__(self, sim, outputs, options=(), listen="127.0.0.1:0", wrapper=(), line=False, baud=None):
        where = ["--line", "pty"] if line else ["--listen", listen]
        command = [*wrapper, sim, "meter-server", *where, "--outputs", outputs, *options]
        self.wrapped = bool(wrapper)
        self.line = line
        self.stop_signal = signal.SIGINT if self.wrapped else signal.SIGTERM
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=harness.environment({}),
                                        start_new_session=self.wrapped)
        ready, _, _ = select.select([self.process.stdout], [], [], START_SECONDS)
        first = self.process.stdout.readline().decode() if ready else ""
        said = "serving on " if line else "listening on "
        if not first.startswith(said):
            self.process.kill()
            raise Failed(f"{' '.join(command)}: first line {first!r}, {self.process.stderr.read()!r}")
        self.where = first[len(said):].strip()
        if line:
            check(self.where.startswith("/dev/"), f"serves on {self.where}")
            self.path = self.where
            self.address = f"serial:{self.where}" + (f",{baud}" if baud else "")
            return
        host, _, port = self.where.rpartition(":")
        self.host = host.strip("[]")
        self.port = int(port)
        check(self.port > 0, f"listens on port {self.port}")
        self.address = f"tcp:{self.where}"

    def client(self):
        return LineClient(self.path) if self.line else Client(self.host, self.port)

    def stop(self, which=None):
        """The exit status after the signal (stop_signal by default), at
        most START_SECONDS later."""
        which = self.stop_signal if which is None else which
        signal_process(self.process, which, self.wrapped)
        try:
            status = self.process.wait(START_SECONDS)
        except subprocess.TimeoutExpired:
            signal_process(self.process, signal.SIGKILL, self.wrapped)
            self.process.wait()
            raise Failed(f"still running {START_SECONDS} s after signal {which}")
        self.errors = self.process.stderr.read().decode(errors="replace")
        self.process.stdout.close()
        self.process.stderr.close()
        return status

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        if self.process.poll() is None:
            status = self.stop()
            if failure[0] is None:
                check(status == 0, f"exit status {status} after signal {self.stop_signal}, not 0")


def signal_process(process, which, group):
    """which to the process, or to its whole process group (one of its own)."""
    if group:
        os.killpg(process.pid, which)
    else:
        process.send_signal(which)


class Client:
    line_end = b"\n"

    def __init__(self, host, port):
        self.socket = socket.create_connection((host, port), timeout=REPLY_SECONDS)
        self.pending = b""

    def send(self, line):
        self.write(line if isinstance(line, bytes) else line.encode() + self.line_end)

    def write(self, data):
        self.socket.sendall(data)

    def receive(self, seconds):
        """Some bytes within seconds, None when none come; b"" closed."""
        self.socket.settimeout(seconds)
        try:
            return self.socket.recv(65536)
        except socket.timeout:
            return None

    def reply(self, seconds=REPLY_SECONDS):
        """One reply line without its line end (a CR before it dropped);
        None when none comes in time; closed is told as EOFError."""
        end = time.monotonic() + seconds
        while b"\n" not in self.pending:
            left = end - time.monotonic()
            if left <= 0:
                return None
            chunk = self.receive(left)
            if chunk is None:
                return None
            if not chunk:
                raise EOFError("closed")
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line.removesuffix(b"\r").decode(errors="replace")

    def ask(self, line, seconds=REPLY_SECONDS):
        self.send(line)
        reply = self.reply(seconds)
        check(reply is not None, f"no reply to {line!r} in {seconds} s")
        return reply

    def errors(self):
        found = []
        while True:
            error = self.ask("SYST:ERR?")
            if error == '+0,"No error"':
                return found
            found.append(error)
            check(len(found) < 20, "the error queue never empties")

    def close(self):
        self.socket.close()


class LineClient(Client):
    """The same over the server's serial line: its terminal opened raw, CR
    LF after each command, and SYST:REM first, as a meter on its serial
    port needs."""
    line_end = b"\r\n"

    def __init__(self, path, remote=True):
        import termios
        import tty
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        termios.tcflush(self.fd, termios.TCIOFLUSH)
        self.pending = b""
        if remote:
            self.send("SYST:REM")

    def write(self, data):
        while data:
            data = data[os.write(self.fd, data):]

    def receive(self, seconds):
        ready, _, _ = select.select([self.fd], [], [], seconds)
        return os.read(self.fd, 65536) if ready else None

    def close(self):
        os.close(self.fd)
