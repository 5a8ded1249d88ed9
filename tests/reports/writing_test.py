"""How certificate and history write their files, as save writes a table:
never over a file without --force (and then neither file), nothing left
behind in a folder they cannot write or on a full disk (a file size limit
stands in for it), and a lost standard output reported after the files are
written.

    python3 -m tests.reports.writing_test --device build/vantrel-device
"""
import argparse
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

from tests.support import records as R

NOW = "2026-03-09T08:00:00Z"


def run(device, folder, args, limit_bytes=None, as_nobody=False, stdout=subprocess.PIPE):
    def prepare():
        if limit_bytes is not None:
            # The write then fails with EFBIG, as a full disk fails it with ENOSPC.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit_bytes, limit_bytes))
        if as_nobody:
            os.setgroups([])  # root's own groups would go with it
            os.setgid(65534)
            os.setuid(65534)
    done = subprocess.run([device, *args], cwd=folder, stdout=stdout, stderr=subprocess.PIPE, timeout=60,
                          env=dict(os.environ, VANTREL_DEVICE_NOW=NOW), preexec_fn=prepare)
    return done.returncode, (done.stdout or b"").decode(), done.stderr.decode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--device", required=True)
    args = parser.parse_args()
    device = os.path.abspath(args.device)
    failures = []

    def expect(what, condition, detail=""):
        if not condition:
            failures.append(f"{what} {detail}".strip())

    with tempfile.TemporaryDirectory(prefix="vantrel-certificate-writing-") as top:
        os.chmod(top, 0o755)
        R.write(os.path.join(top, "found.json"), R.record(kind="as found", date="2026-03-02T09:00:00Z", options=[3, 10]))
        R.write(os.path.join(top, "left.json"), R.record(kind="as left", date="2026-03-02T11:00:00Z", options=[3, 10]))
        for name in ("found.json", "left.json"):
            os.chmod(os.path.join(top, name), 0o644)
        certificate = ["certificate", "--as-found", "found.json", "--as-left", "left.json"]

        # An existing JSON copy stops both files, and --force replaces both.
        with open(os.path.join(top, "cert.json"), "w") as f:
            f.write("theirs\n")
        status, out, err = run(device, top, certificate + ["--json", "cert.json", "--out", "cert.html"])
        expect("exists:", status == 1 and err == "vantrel-device: cert.json exists; nothing written "
               "(certificate --force replaces it)\n", repr(err))
        expect("exists: the page was written", not os.path.exists(os.path.join(top, "cert.html")))
        expect("exists: the file was changed", open(os.path.join(top, "cert.json")).read() == "theirs\n")
        status, out, err = run(device, top, certificate + ["--json", "cert.json", "--out", "cert.html", "--force"])
        expect("--force:", status == 0 and open(os.path.join(top, "cert.json")).read().startswith("{"), err)
        status, out, err = run(device, top, ["history", "--html", "cert.html", "left.json"])
        expect("history over a file:", status == 1 and "cert.html exists; nothing written (history --force" in err, err)

        # A folder the tool may not write: as root, run it as nobody.
        locked = os.path.join(top, "locked")
        os.mkdir(locked)
        os.chmod(locked, 0o555)
        nobody = os.geteuid() == 0
        with tempfile.TemporaryDirectory(prefix="vantrel-certificate-nobody-") as own:
            # A private build folder (mode 0700) is out of nobody's reach, so
            # nobody runs a copy of the tool in a folder that it can enter.
            tool = device
            if nobody:
                os.chmod(own, 0o755)
                tool = shutil.copy(device, own)
                os.chmod(tool, 0o755)
            status, out, err = run(tool, top, certificate + ["--out", "locked/cert.html"], as_nobody=nobody)
        expect("unwritable folder:", status == 1 and err.startswith("vantrel-device: locked/cert.html: not written: ")
               and "Permission denied" in err and err.count("\n") == 1, repr(err))
        expect("unwritable folder: something was left", os.listdir(locked) == [], str(os.listdir(locked)))

        # A full disk: the page is larger than the file size limit.
        full = os.path.join(top, "full")
        os.mkdir(full)
        for verb in (certificate + ["--out", "full/cert.html"], ["history", "--html", "full/h.html", "left.json"]):
            status, out, err = run(device, top, verb, limit_bytes=4096)
            expect(f"{verb[0]} on a full disk:", status == 1 and ": not written: " in err and err.count("\n") == 1,
                   repr(err))
            expect(f"{verb[0]} on a full disk: something was left", os.listdir(full) == [], str(os.listdir(full)))

        # The certificate is written even when its report cannot be.
        with open("/dev/full", "wb") as lost:
            status, out, err = run(device, top, certificate + ["--out", "lost.html"], stdout=lost)
        expect("output lost:", status == 1 and err == "vantrel-device: its output cannot be written: the "
               "certificate is written all the same\n" and os.path.exists(os.path.join(top, "lost.html")), repr(err))
        os.chmod(locked, 0o755)
    for failure in failures:
        print("FAIL", failure)
    print(f"writing: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
