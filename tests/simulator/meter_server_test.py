"""vantrel-sim meter-server over its socket: started on a free port (IPv4
and IPv6), its identity, the reading of DAC0 while vantrel-cal drives the
simulated device (the truth from vantrel-sim meter and temperature), its
resolution and error queue, each fault on the wire, several clients in
turn, lines too long and garbage, and SIGTERM and SIGINT.

    python3 -m tests.simulator.meter_server_test --sim build/vantrel-sim --cal build/vantrel-cal

The Windows build's vantrel-sim.exe and vantrel-cal.exe run the same under
Wine (--wrapper BUILD/wine-run --wine-paths), served to this Linux client
over the loopback; there the stop is Ctrl+C (SIGINT to the server's process
group, as a terminal sends it, which Wine makes CTRL_C_EVENT), since
Windows has no SIGTERM.
"""
import argparse
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

from tests.simulator.meter_fixture import EXACT, REPLY_SECONDS, START_SECONDS, Failed, check
from tests.simulator.meter_fixture import Client, LineClient, MeterServer, signal_process
from tests.support import harness


def started(programs, outputs, options=(), listen="127.0.0.1:0"):
    """vantrel-sim meter-server as built (through the programs' wrapper),
    reading the outputs file at the Linux path outputs."""
    return MeterServer(programs.sim, programs.path(outputs), options, listen, programs.wrapper)


def closed_without_reply(client, line):
    """True when the server closes (or resets) the connection in place of
    answering line."""
    try:
        client.send(line)
        client.reply()
    except (EOFError, ConnectionResetError, BrokenPipeError):
        return True
    return False


def test_identity_and_addresses(programs, outputs):
    with started(programs, outputs, ["--serial", "BM17-4711"]) as server:
        check(server.where.startswith("127.0.0.1:"), f"listening on {server.where}")
        client = server.client()
        check(client.ask("*IDN?") == "Simulated,BM-17,BM17-4711,1.0", "the identity")
        check(client.ask("*idn?\r") == "Simulated,BM-17,BM17-4711,1.0", "a line ending in CRLF")
    with started(programs, outputs, ["--seed", "99"]) as server:
        check(server.client().ask("*IDN?") == "Simulated,BM-17,SIM-99,1.0", "the default serial of seed 99")
    try:
        probe = socket.socket(socket.AF_INET6)
        probe.bind(("::1", 0))
        probe.close()
    except OSError:
        print("IPv6 skipped: this machine has no ::1")
        return
    with started(programs, outputs, listen="[::1]:0") as server:
        check(server.where.startswith("[::1]:"), f"listening on {server.where}")
        check(server.client().ask("*IDN?").startswith("Simulated,BM-17,"), "the identity over IPv6")
    # "[::]" takes IPv4 clients as well where Linux does by default, and
    # on Windows always.
    with socket.socket(socket.AF_INET6) as probe:
        dual = programs.wrapper or probe.getsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY) == 0
    with started(programs, outputs, listen="[::]:0") as server:
        check(server.where.startswith("[::]:"), f"listening on {server.where}")
        if dual:
            check(Client("127.0.0.1", server.port).ask("*IDN?").startswith("Simulated,BM-17,"),
                  "an IPv4 client of [::]")


def near(reply, wanted, tolerance):
    return abs(float(reply) - wanted) <= tolerance


def test_readings_of_the_driven_device(programs, outputs):
    """vantrel-cal's option 1 sets DAC0 to uncalibrated voltages and asks
    for the meter's reading; at each of the first three prompts the meters
    read what vantrel-sim meter V says DAC0 gives: the exact one to its
    microvolt, one with +100 ppm and -40 uV that much off, the 5 1/2-digit
    one to 10 uV; the thermometer reads vantrel-sim temperature. The rest
    is answered with the exact meter's reading, the table refused."""
    settings = {"VANTREL_SIM_OUTPUTS": programs.path(outputs)}
    truth_celsius = float(programs.temperature({}))
    with started(programs, outputs, EXACT) as exact, \
            started(programs, outputs, ["--gain-ppm", "100", "--offset-uv", "-40", "--noise-uv", "0"]) as off, \
            started(programs, outputs, EXACT + ["--digits", "5.5"]) as coarse:
        meters = [exact.client(), off.client(), coarse.client()]
        check(meters[0].ask("CONF:VOLT:DC 10,1e-9;VOLT:DC:RES?") == "+1.00000000E-06",
              "6 1/2 digits asked finer than they can: 1e-6 V")
        meters[1].send("CONF:VOLT:DC 10,1e-6")
        check(meters[2].ask("CONF:VOLT:DC 10,1e-6;VOLT:DC:RES?") == "+1.00000000E-05", "5 1/2 digits: 1e-5 V")
        seen = []
        answered = [0]
        menus = [0]

        def answer(output):
            output = output.replace(b"\r\n", b"\n") if programs.crlf else output
            kind = harness.prompt_at_end(output)
            if kind == "menu":
                menus[0] += 1
                return b"1\n" if menus[0] == 1 else b"12\n"
            replies = {"connection": b"1\n", "intro": b"\n", "exit": b"\n", "confirm": b"y\n",
                       "accept": b"n\n"}  # the table refused: nothing written
            if kind in replies:
                return replies[kind]
            if kind != "meter" or output.count(b"your meter reads: ") == answered[0]:
                return None
            answered[0] = output.count(b"your meter reads: ")
            volts = harness.METER_VOLTS.findall(output)[-1].decode()
            if len(seen) == 3:
                return meters[0].ask("READ?").encode() + b"\n"
            readings = [m.ask("READ?") for m in meters]
            seen.append((volts, readings, meters[0].ask("MEAS:TEMP?")))
            return readings[0].encode() + b"\n"

        run = programs.converse(settings, answer)
    check(run.status == 0 and not run.problem, f"vantrel-cal: exit {run.status} {run.problem}")
    check(len(seen) == 3, f"three meter prompts, not {len(seen)}")
    for volts, (exact_reading, off_reading, coarse_reading), celsius in seen:
        truth = float(programs.meter({}, volts))
        check(near(exact_reading, truth, 0.5e-6), f"DAC0 at {volts}: the exact meter reads {exact_reading}, "
                                                  f"vantrel-sim meter {truth}")
        wanted = truth * (1 + 100e-6) - 40e-6
        check(near(off_reading, wanted, 1.0e-6), f"DAC0 at {volts}: the meter with errors reads {off_reading}, "
                                                 f"not about {wanted:.6f}")
        check(near(coarse_reading, truth, 5.0e-6) and abs(float(coarse_reading) * 1e5 -
                                                          round(float(coarse_reading) * 1e5)) < 1e-6,
              f"DAC0 at {volts}: the 5 1/2-digit meter reads {coarse_reading}")
        check(near(celsius, truth_celsius, 0.005), f"the thermometer reads {celsius}, the device is at {truth_celsius}")
    check(len({s[0] for s in seen}) == 3, f"three voltages asked: {[s[0] for s in seen]}")


def test_queue_and_inputs(programs, outputs, folder):
    """The error queue on the wire; no outputs file reads about 0 V, a
    damaged one no reading at all."""
    absent = os.path.join(folder, "absent")
    with started(programs, absent, EXACT) as server:
        client = server.client()
        client.send("FOO:BAR?")
        client.send("SAMP:COUN 1001")
        check(client.errors() == ['-113,"Undefined header"', '-222,"Data out of range"'], "the queue in order")
        check(client.ask("MEAS:VOLT:DC?") == "+0.00000000E+00", "nothing on the input reads 0 V")
        check(client.ask("MEAS:TEMP?") == "+9.91000000E+37", "no device: no temperature")
        check(client.errors() == ['-230,"Data corrupt or stale;no simulated device publishes its outputs"'],
              "no device: the thermometer's error")
        with open(absent, "w") as f:
            f.write("vantrel-sim outputs 1\ndac0 1\ncelsius 20\nend fnv1a64 0000000000000000\n")
        check(client.ask("SAMP:COUN 2;READ?") == "+9.91000000E+37,+9.91000000E+37", "a damaged file is no reading")
        check(client.errors() == ['-230,"Data corrupt or stale;the outputs file cannot be read"'],
              "a damaged file's error")
    check("checksum does not match" in server.errors, f"the server tells why: {server.errors!r}")


def test_faults(programs, outputs):
    with started(programs, outputs, ["--slow-reply", "600", "--slow-after", "1"]) as server:
        client = server.client()
        begun = time.monotonic()
        client.ask("*IDN?")
        check(time.monotonic() - begun < 0.5, "the first reply is not slow")
        check(client.reply(0.0) is None, "nothing more")
        client.send("*IDN?")
        check(client.reply(0.3) is None, "the slow reply came early")
        check(client.reply(2) is not None, "the slow reply never came")
        check(time.monotonic() - begun >= 0.6, "the slow reply took less than its delay")
    with started(programs, outputs, ["--drop-after", "2"]) as server:
        for turn in range(2):  # each connection counts its own lines
            client = server.client()
            client.ask("*IDN?")
            client.send("*CLS")
            check(closed_without_reply(client, "*IDN?"), f"connection {turn}: the third line did not drop it")
    with started(programs, outputs, EXACT + ["--garble-after", "1"]) as server:
        client = server.client()
        check(client.ask("*IDN?").startswith("Simulated,BM-17,"), "the first reply garbled")
        garbled = client.ask("*IDN?")
        check("," not in garbled and garbled.startswith("Simulated?BM-??"), f"the identity garbled: {garbled!r}")
        garbled = client.ask("MEAS:VOLT:DC?")
        check(not any(c.isdigit() for c in garbled) and "E" in garbled, f"a reading garbled: {garbled!r}")
    with started(programs, outputs, EXACT + ["--overload-after", "1"]) as server:
        client = server.client()
        check(client.ask("MEAS:VOLT:DC?") != "+9.90000000E+37", "the first reading an overload")
        check(client.ask("SAMP:COUN 2;READ?") == "+9.90000000E+37,+9.90000000E+37", "the overload")
        check(client.ask("MEAS:TEMP?") != "+9.90000000E+37", "the thermometer overloaded too")
    with started(programs, outputs, ["--error-after", "1"]) as server:
        client = server.client()
        client.ask("*IDN?")
        check(client.errors() == ['-300,"Device-specific error"'], "the error left in the queue")
        check(client.errors() == [], "the error left twice")
    with started(programs, outputs, ["--refuse"]) as server:
        for turn in range(5):
            try:
                client = server.client()
            except ConnectionError:
                continue  # reset before the connect returned: refused as well
            check(closed_without_reply(client, "*IDN?"), f"connection {turn} was not refused")
            client.close()


def test_clients_in_turn_and_garbage(programs, outputs):
    """A second client waits until the first closes; lines too long and
    bytes of garbage are errors in the queue, never a crash."""
    with started(programs, outputs) as server:
        first = server.client()
        first.ask("*IDN?")
        second = server.client()
        second.send("*IDN?")
        check(second.reply(0.5) is None, "the second client was served while the first was connected")
        check(first.ask("*OPC?") == "1", "the first client lost its service")
        first.close()
        check(second.reply() is not None, "the second client was never served")
        second.close()
        third = server.client()
        third.send(b"A" * 5000 + b"\n")
        third.send(bytes(range(256)) + b"\n" + b"\x00\xff;;,\"?:*\r\n")
        check(third.ask("*IDN?").startswith("Simulated,BM-17,"), "the server no longer answers")
        errors = third.errors()
        check(errors[0] == '-363,"Input buffer overrun"' and len(errors) >= 2, f"the queue after garbage: {errors}")
        third.send(b"*IDN?")  # a line cut short by the close
        third.close()
        check(server.client().ask("*IDN?").startswith("Simulated,BM-17,"), "no service after a cut line")


def test_signals_and_usage(programs, outputs):
    # Under Wine only Ctrl+C: Windows has no SIGTERM.
    for which in (signal.SIGINT,) if programs.wrapper else (signal.SIGTERM, signal.SIGINT):
        server = started(programs, outputs, ["--slow-reply", "30000"])
        client = server.client()
        client.send("*IDN?")
        time.sleep(0.2)
        begun = time.monotonic()
        status = server.stop(which)
        check(status == 0, f"exit status {status} after signal {which} during a slow reply")
        check(time.monotonic() - begun < 2, f"signal {which} took {time.monotonic() - begun:.1f} s")
        client.close()
    server = started(programs, outputs)
    check(server.stop() == 0, "stopped while no client is connected")
    usage = [["--listen", "127.0.0.1"], ["--listen", "::1:0"], ["--listen", "127.0.0.1:70000"],
             ["--listen", "127.0.0.1:0", "--digits", "7"], ["--listen", "127.0.0.1:0", "--serial", "a,b"],
             ["--listen", "127.0.0.1:0", "--noise-uv", "-1"], ["--listen", "127.0.0.1:0", "--gain-ppm", "nan"],
             ["--listen", "127.0.0.1:0", "--bogus", "1"], ["--outputs", outputs], ["--listen", "127.0.0.1:0"]]
    for words in usage:
        args = words if "--outputs" in words or words == ["--listen", "127.0.0.1:0"] else words + ["--outputs", outputs]
        args = [programs.path(a) if a == outputs else a for a in args]
        done = subprocess.run(programs.command(programs.sim, "meter-server", *args), capture_output=True,
                              timeout=START_SECONDS,
                              env=harness.environment({}), stdin=subprocess.DEVNULL)
        check(done.returncode == 2 and b"usage: vantrel-sim meter-server" in done.stderr and not done.stdout,
              f"{words}: exit {done.returncode}, {done.stderr!r}")
    with started(programs, outputs) as server:
        done = subprocess.run(programs.command(programs.sim, "meter-server", "--listen", f"127.0.0.1:{server.port}",
                                               "--outputs", programs.path(outputs)),
                              capture_output=True, timeout=START_SECONDS, env=harness.environment({}))
        check(done.returncode == 1 and f"cannot listen on '127.0.0.1' port {server.port}: Address already in use".encode() in done.stderr,
              f"a port in use: exit {done.returncode}, {done.stderr!r}")
    # VANTREL_SIM_OUTPUTS names the file when --outputs does not.
    wrapped = bool(programs.wrapper)
    process = subprocess.Popen(programs.command(programs.sim, "meter-server", "--listen", "127.0.0.1:0"),
                               stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, start_new_session=wrapped,
                               env=harness.environment({"VANTREL_SIM_OUTPUTS": programs.path(outputs)}))
    check(process.stdout.readline().startswith(b"listening on "), "VANTREL_SIM_OUTPUTS alone")
    signal_process(process, signal.SIGINT if wrapped else signal.SIGTERM, wrapped)
    check(process.wait(START_SECONDS) == 0, "stopped")
    process.stdout.close()


def test_serial_line(programs, outputs):
    """--line pty: the same meter on a pseudo-terminal's line, as on its
    serial port: SYST:REM before remote commands, CR LF after each reply,
    clients in turn on the one line, faults counted from its start, and its
    stop. The Windows build refuses a line with its reason."""
    if programs.wrapper:
        done = subprocess.run(programs.command(programs.sim, "meter-server", "--line", "pty", "--outputs",
                                               programs.path(outputs)),
                              capture_output=True, timeout=START_SECONDS, env=harness.environment({}))
        check(done.returncode == 1 and b"a serial line is served on Linux only" in done.stderr,
              f"a line under Wine: exit {done.returncode}, {done.stderr!r}")
        return
    with MeterServer(programs.sim, outputs, ["--serial", "BM17-0042"], line=True) as server:
        local = LineClient(server.path, remote=False)
        local.send("*IDN?")
        check(local.reply(0.5) is None, "a command before SYST:REM is not answered")
        check(local.ask("SYST:ERR?") == '-221,"Settings conflict;not in remote: SYST:REM first"', "its error")
        local.send("SYST:REM")
        local.send("*IDN?")
        raw = b""
        while not raw.endswith(b"\n"):
            chunk = local.receive(REPLY_SECONDS)
            check(chunk, f"the reply so far {raw!r}")
            raw += chunk
        check(raw == b"Simulated,BM-17,BM17-0042,1.0\r\n", f"a reply ends in CR LF: {raw!r}")
        local.close()
        # The next client on the same line; the meter is still in remote.
        client = server.client()
        check(client.ask("*IDN?") == "Simulated,BM-17,BM17-0042,1.0", "a second client on the line")
        check(client.errors() == [], "no error left")
        client.close()
    # Faults count from the line's start: the meter switched off answers nothing more.
    with MeterServer(programs.sim, outputs, ["--gone-after", "2"], line=True) as server:
        client = server.client()
        check(client.ask("*IDN?").startswith("Simulated,"), "the line's second line answered")
        client.send("*IDN?")
        check(client.reply(0.5) is None, "nothing answered once gone")
        client.close()
        began = time.monotonic()
        check(server.stop() == 0 and time.monotonic() - began < 2, "stopped at once")
    for words, status, said in [
            (["--line", "pty", "--drop-after", "1"], 2, b"need a connection"),
            (["--line", "pty", "--refuse"], 2, b"need a connection"),
            (["--line", "ttyS0"], 2, b"--line cannot take"),
            (["--line", "pty", "--listen", "127.0.0.1:0"], 2, b"one of them"),
            (["--line", "/dev/null"], 1, b"/dev/null: not a serial port"),
            (["--line", "/nonexistent/tty"], 1, b"cannot serve on '/nonexistent/tty'")]:
        done = subprocess.run(programs.command(programs.sim, "meter-server", *words, "--outputs", outputs),
                              capture_output=True, timeout=START_SECONDS, env=harness.environment({}),
                              stdin=subprocess.DEVNULL)
        check(done.returncode == status and said in done.stderr and not done.stdout,
              f"{words}: exit {done.returncode}, {done.stderr!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--cal", required=True)
    parser.add_argument("--wrapper", help="runs each program, as BUILD/wine-run does under Wine")
    parser.add_argument("--wine-paths", action="store_true", help="paths on Wine's drive Z:, line ends CRLF")
    args = parser.parse_args()
    programs = harness.Programs(args.cal, args.sim, [args.wrapper] if args.wrapper else (), args.wine_paths,
                                args.wine_paths)
    failures = []
    with tempfile.TemporaryDirectory(prefix="vantrel-meter-") as folder:
        outputs = os.path.join(folder, "outputs")
        tests = [
            ("identity", lambda: test_identity_and_addresses(programs, outputs)),
            ("readings", lambda: test_readings_of_the_driven_device(programs, outputs)),
            ("queue", lambda: test_queue_and_inputs(programs, outputs, folder)),
            ("faults", lambda: test_faults(programs, outputs)),
            ("clients", lambda: test_clients_in_turn_and_garbage(programs, outputs)),
            ("signals", lambda: test_signals_and_usage(programs, outputs)),
            ("serial line", lambda: test_serial_line(programs, outputs)),
        ]
        for name, test in tests:
            try:
                test()
            except (Failed, OSError, EOFError, ValueError) as failure:
                failures.append(f"{name}: {failure!r}")
    for failure in failures:
        print(failure)
    print(f"{len(tests) - len(failures)} of {len(tests)} groups passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
