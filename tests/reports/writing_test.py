"""How certificate and history write their files, as save writes a table:
never over a file without --force (and then neither file), nothing left
behind in a folder they cannot write or on a full disk (a file size limit
stands in for it), and a lost standard output reported after the files are
written. No command writes over a file it reads, or two of its files into
one, however the paths are spelt ("./", "..", "//", absolute, a link);
verify's record is held against its standards file so. The paths written
are shown escaped.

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

from tests.support import device_exit, harness
from tests.support import records as R

NOW = "2026-03-09T08:00:00Z"

# Signed, so that a certificate is whole, not a draft (which is written, and exits 1).
LAB = "name: Morvane Test Laboratory\naddress: 12 Bench Street\nlocation: Bench 2\nauthorised: A. Quality\n"
STANDARDS = """vantrel-device standards 2
meter identification Bench meter BM-17, serial 21-0417
meter certificate C-2026-1183
meter due 2027-06-30
meter range 1 V: 0.004 % of reading + 0.0007 % of range, specification
meter range 10 V: 0.0035 % of reading + 0.0005 % of range, specification
thermometer identification Probe thermometer PT-100, serial 88-12
thermometer certificate C-2026-1184
thermometer due 2027-03-31
thermometer accuracy 0.05 degrees C, expanded uncertainty k = 2
"""
LEFT = ["certificate", "--as-left", "left.json"]
BOTH = ["certificate", "--as-found", "found.json", "--as-left", "left.json"]
VERIFY = ["verify", "--standards", "bench.txt", "--asset", "BENCH-7"]


def refusal(written, other, verb, reads=True, nothing="nothing written"):
    return (f"vantrel-device: {written} is the same file as {other}, which {verb} "
            f"{'reads' if reads else 'also writes'}; {nothing}\n")


# (what, arguments run in the folder, the one line refusing them). The
# folder holds found.json, left.json, lab.txt, bench.txt, sub/, soft.json (a
# symbolic link to left.json), hard.json (a hard link to it) and up.json in
# sub/ (a link to ../left.json); every case must leave all of them as they
# were and add nothing. {top} is the folder's absolute path.
SAME_FILE_CASES = [
    ("--out ./", LEFT + ["--out", "./left.json", "--force"],
     refusal("--out ./left.json", "--as-left left.json", "certificate")),
    ("--out ..", LEFT + ["--out", "sub/../left.json", "--force"],
     refusal("--out sub/../left.json", "--as-left left.json", "certificate")),
    ("--out //", LEFT + ["--out", ".//left.json", "--force"],
     refusal("--out .//left.json", "--as-left left.json", "certificate")),
    ("--out absolute", LEFT + ["--out", "{top}/left.json", "--force"],
     refusal("--out {top}/left.json", "--as-left left.json", "certificate")),
    ("--out the as-found record", BOTH + ["--out", "./found.json", "--force"],
     refusal("--out ./found.json", "--as-found found.json", "certificate")),
    ("--out the lab file", LEFT + ["--lab", "lab.txt", "--out", "{top}//lab.txt", "--force"],
     refusal("--out {top}//lab.txt", "--lab lab.txt", "certificate")),
    ("--json over the record", LEFT + ["--out", "cert.html", "--json", "./left.json", "--force"],
     refusal("--json ./left.json", "--as-left left.json", "certificate")),
    ("--json the page, neither there", LEFT + ["--out", "X", "--json", "./X", "--force"],
     refusal("--json ./X", "--out X", "certificate", reads=False)),
    ("--json the page by ..", LEFT + ["--out", "sub/../X", "--json", "X", "--force"],
     refusal("--json X", "--out sub/../X", "certificate", reads=False)),
    ("--json the page by its name", LEFT + ["--out", "X", "--json", "X", "--force"],
     refusal("--json X", "--out X", "certificate", reads=False)),
    ("--dcc over the record", LEFT + ["--out", "cert.html", "--dcc", "./left.json", "--force"],
     refusal("--dcc ./left.json", "--as-left left.json", "certificate")),
    ("--dcc the lab file by a link", LEFT + ["--lab", "lab.txt", "--out", "cert.html", "--dcc", "sub/lab.xml"],
     refusal("--dcc sub/lab.xml", "--lab lab.txt", "certificate")),
    ("--dcc the page, neither there", LEFT + ["--out", "X", "--dcc", "./X", "--force"],
     refusal("--dcc ./X", "--out X", "certificate", reads=False)),
    ("--dcc the JSON copy", LEFT + ["--out", "X", "--json", "Y", "--dcc", "sub/../Y"],
     refusal("--dcc sub/../Y", "--json Y", "certificate", reads=False)),
    ("--out a link to the record", LEFT + ["--out", "soft.json", "--force"],
     refusal("--out soft.json", "--as-left left.json", "certificate")),
    ("--out a hard link to the record", LEFT + ["--out", "hard.json", "--force"],
     refusal("--out hard.json", "--as-left left.json", "certificate")),
    ("--out the record read through a link", ["certificate", "--as-left", "sub/up.json", "--out", "left.json", "--force"],
     refusal("--out left.json", "--as-left sub/up.json", "certificate")),
    ("without --force, not 'exists'", LEFT + ["--out", "./left.json"],
     refusal("--out ./left.json", "--as-left left.json", "certificate")),
    ("history --html ./", ["history", "--html", "./left.json", "--force", "found.json", "left.json"],
     refusal("--html ./left.json", "the record left.json", "history")),
    ("history --html a link", ["history", "--html", "{top}/soft.json", "--force", "left.json"],
     refusal("--html {top}/soft.json", "the record left.json", "history")),
    ("history --html a hard link", ["history", "--html", "hard.json", "--force", "sub/up.json"],
     refusal("--html hard.json", "the record sub/up.json", "history")),
    ("verify --record the standards", VERIFY + ["--record", "bench.txt", "--force"],
     refusal("--record bench.txt", "--standards bench.txt", "verify", nothing="nothing verified")),
    ("verify --record ./ without --force", VERIFY + ["--record", "./bench.txt"],
     refusal("--record ./bench.txt", "--standards bench.txt", "verify", nothing="nothing verified")),
]


def snapshot(folder):
    """Every name under folder, what a link points to and each file's bytes."""
    seen = {}
    for root, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(root, name)
            if os.path.islink(path):
                seen[path] = ("link", os.readlink(path))
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    seen[path] = ("file", f.read())
            else:
                seen[path] = ("folder",)
    return seen


def same_file_folder(top):
    R.write(os.path.join(top, "found.json"), R.record(kind="as found", date="2026-03-02T09:00:00Z", options=[3, 10]))
    R.write(os.path.join(top, "left.json"), R.record(kind="as left", date="2026-03-02T11:00:00Z", options=[3, 10]))
    for name, text in (("lab.txt", LAB), ("bench.txt", STANDARDS)):
        with open(os.path.join(top, name), "w") as f:
            f.write(text)
    os.mkdir(os.path.join(top, "sub"))
    os.symlink("left.json", os.path.join(top, "soft.json"))
    os.symlink("../left.json", os.path.join(top, "sub", "up.json"))
    os.link(os.path.join(top, "left.json"), os.path.join(top, "hard.json"))
    os.symlink("../lab.txt", os.path.join(top, "sub", "lab.xml"))


def check_same_files(device, expect):
    # Each case in a folder of its own, so that one that eats a file spoils no other.
    for what, arguments, refused in SAME_FILE_CASES:
        with tempfile.TemporaryDirectory(prefix="vantrel-same-file-") as top:
            same_file_folder(top)
            before = snapshot(top)
            arguments = [a.replace("{top}", top) for a in arguments]
            status, out, err = run(device, top, arguments)
            expect(f"{what}:", status == device_exit.NOTHING_DONE and err == refused.replace("{top}", top) and out == "", repr(err))
            expect(f"{what}: a file changed", snapshot(top) == before)

    with tempfile.TemporaryDirectory(prefix="vantrel-same-file-") as top:
        same_file_folder(top)
        # The same files apart: both written and said so; a lab file saved
        # with a byte-order mark, as editors on Windows save one, is read.
        with open(os.path.join(top, "marked.txt"), "wb") as f:
            f.write(b"\xef\xbb\xbf" + LAB.replace("\n", "\r\n").encode())
        status, out, err = run(device, top, LEFT + ["--lab", "marked.txt", "--out", "sub/cert.html", "--json", "cert.json"])
        expect("two files:", status == 0 and out.endswith("Written: sub/cert.html and cert.json\n"), out + err)
        copy = os.path.join(top, "cert.json")
        expect("the marked lab file:", os.path.exists(copy) and '"Morvane Test Laboratory"' in open(copy).read())

        # With the DCC: each of the three named, and the DCC alone beside the page.
        status, out, err = run(device, top, LEFT + ["--lab", "lab.txt", "--out", "three.html", "--json", "three.json",
                                                    "--dcc", "three.xml"])
        expect("three files:", status == 0 and out.endswith("Written: three.html, three.json and three.xml\n"), out + err)
        status, out, err = run(device, top, LEFT + ["--lab", "lab.txt", "--out", "two.html", "--dcc", "sub/two.xml"])
        expect("page and DCC:", status == 0 and out.endswith("Written: two.html and sub/two.xml\n")
               and os.path.exists(os.path.join(top, "sub", "two.xml")), out + err)

        # The paths written are shown escaped, as every message shows them.
        status, out, err = run(device, top, LEFT + ["--lab", "lab.txt", "--out", "new\x1b[2J.html", "--json", "new\n.json"])
        expect("certificate's Written:", status == 0 and out.endswith("Written: new\\x1b[2J.html and new\\n.json\n"),
               repr(out) + err)
        status, out, err = run(device, top, ["history", "--html", "h\u202e.html", "left.json"])
        expect("history's Written:", status == 0 and out.endswith("\nWritten: h\\u202e.html\n"), repr(out) + err)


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
        with open(os.path.join(top, "lab.txt"), "w") as f:
            f.write(LAB)
        certificate = ["certificate", "--as-found", "found.json", "--as-left", "left.json", "--lab", "lab.txt"]

        # An existing JSON copy stops both files, and --force replaces both.
        with open(os.path.join(top, "cert.json"), "w") as f:
            f.write("theirs\n")
        status, out, err = run(device, top, certificate + ["--json", "cert.json", "--out", "cert.html"])
        expect("exists:", status == device_exit.NOTHING_DONE and err == "vantrel-device: cert.json exists; nothing written "
               "(certificate --force replaces it)\n", repr(err))
        expect("exists: the page was written", not os.path.exists(os.path.join(top, "cert.html")))
        expect("exists: the file was changed", open(os.path.join(top, "cert.json")).read() == "theirs\n")
        status, out, err = run(device, top, certificate + ["--json", "cert.json", "--out", "cert.html", "--force"])
        expect("--force:", status == 0 and open(os.path.join(top, "cert.json")).read().startswith("{"), err)
        # An existing DCC stops all three, and --force replaces all three.
        with open(os.path.join(top, "cert.xml"), "w") as f:
            f.write("theirs\n")
        for name in ("cert.html", "cert.json"):
            os.remove(os.path.join(top, name))
        status, out, err = run(device, top, certificate + ["--json", "cert.json", "--dcc", "cert.xml", "--out", "cert.html"])
        expect("DCC exists:", status == device_exit.NOTHING_DONE and err == "vantrel-device: cert.xml exists; nothing written "
               "(certificate --force replaces it)\n", repr(err))
        expect("DCC exists: the page or copy was written",
               not any(os.path.exists(os.path.join(top, n)) for n in ("cert.html", "cert.json")))
        status, out, err = run(device, top, certificate + ["--json", "cert.json", "--dcc", "cert.xml", "--out", "cert.html",
                                                           "--force"])
        expect("DCC --force:", status == 0 and open(os.path.join(top, "cert.xml")).read().startswith("<?xml"), err)
        # What --force replaced is kept beside it, as the page's and the copy's are.
        kept = os.path.join(top, "cert.xml.replaced-" + NOW.replace("-", "").replace(":", ""))
        expect("DCC --force keeps the old one:", "Kept the old cert.xml as cert.xml.replaced-" in out
               and os.path.exists(kept) and open(kept).read() == "theirs\n", out)
        # The DCC, the largest of the three (it carries the page), is the one a
        # disk fills at: the page and the copy are whole, and the message says so.
        sizes = [os.path.getsize(os.path.join(top, n)) for n in ("cert.html", "cert.json", "cert.xml")]
        spill = os.path.join(top, "spill")
        os.mkdir(spill)
        status, out, err = run(device, top, certificate + ["--out", "spill/c.html", "--json", "spill/c.json", "--dcc",
                                                           "spill/c.xml"], limit_bytes=max(sizes[:2]) + 1)
        expect("DCC on a full disk:", status == device_exit.NOT_ALL_GOOD and err.count("\n") == 2 and "spill/c.xml: not written: " in err
               and err.endswith("vantrel-device: the certificate spill/c.html is written and so is its JSON copy, its "
                                "DCC is not\n") and sorted(os.listdir(spill)) == ["c.html", "c.json"], repr(err))
        status, out, err = run(device, top, ["history", "--html", "cert.html", "left.json"])
        expect("history over a file:", status == device_exit.NOTHING_DONE and "cert.html exists; nothing written (history --force" in err, err)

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
        expect("unwritable folder:", status == device_exit.NOTHING_DONE and err.startswith("vantrel-device: locked/cert.html: not written: ")
               and "Permission denied" in err and err.count("\n") == 1, repr(err))
        expect("unwritable folder: something was left", os.listdir(locked) == [], str(os.listdir(locked)))

        # A full disk: the page is larger than the file size limit.
        full = os.path.join(top, "full")
        os.mkdir(full)
        for verb in (certificate + ["--out", "full/cert.html"], ["history", "--html", "full/h.html", "left.json"]):
            status, out, err = run(device, top, verb, limit_bytes=4096)
            expect(f"{verb[0]} on a full disk:", status == device_exit.NOTHING_DONE and ": not written: " in err and err.count("\n") == 1,
                   repr(err))
            expect(f"{verb[0]} on a full disk: something was left", os.listdir(full) == [], str(os.listdir(full)))

        # The certificate is written even when its report cannot be.
        with open("/dev/full", "wb") as lost:
            status, out, err = run(device, top, certificate + ["--out", "lost.html"], stdout=lost)
        expect("output lost:", status == device_exit.NOT_ALL_GOOD and err == "vantrel-device: its output cannot be written: the "
               "certificate is written all the same\n" and os.path.exists(os.path.join(top, "lost.html")), repr(err))
        os.chmod(locked, 0o755)
    check_same_files(device, expect)
    return harness.report(failures, f"writing: {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())
