#!/usr/bin/env python3
"""Makes the package of a build with CPack, unpacks it into an empty
folder and runs whole sessions from there, as a technician who downloaded
it would.

    python3 -m tests.packages.package_test --build BUILD --edition simulator|driver
        --version V [--wine-run WINE_RUN] [--sim VANTREL_SIM] [--driver-folder DIR]
        [--device] SESSION...

The package must be the only one CPack makes, named for its version,
edition and platform, and hold the programs, the guide and the README. A
simulator package holds the simulated driver and vantrel-sim; a driver
package holds no DLL at all: the maker's installer puts morvaneio.dll in
place, which --driver-folder stands for (Wine finds it through WINEPATH,
as Windows finds an installed driver on its search path), and --sim is the
vantrel-sim of a simulator build that looks at that device.
"""
import argparse
import os
import pathlib
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[2]


def fail(message):
    print(f"FAIL {message}")
    sys.exit(1)


def make_package(build, out):
    done = subprocess.run(["cpack", "--config", str(build / "CPackConfig.cmake"), "-B", str(out)],
                          cwd=build, capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        fail(f"cpack failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    packages = [p for p in out.iterdir() if p.is_file() and p.name.endswith((".zip", ".tar.gz"))]
    if len(packages) != 1:
        fail(f"cpack made {[p.name for p in packages]}, not one package")
    return packages[0]


def unpack(package, into):
    """The names in the package, and the folder it unpacked to."""
    if package.name.endswith(".zip"):
        with zipfile.ZipFile(package) as archive:
            names = [n for n in archive.namelist() if not n.endswith("/")]
            archive.extractall(into)
    else:
        with tarfile.open(package) as archive:
            names = [m.name for m in archive.getmembers() if m.isfile()]
            for member in archive.getmembers():
                if member.name.startswith("/") or ".." in pathlib.PurePosixPath(member.name).parts:
                    fail(f"{package.name}: {member.name} lies outside the package's folder")
            archive.extractall(into)
    tops = {pathlib.PurePosixPath(n).parts[0] for n in names}
    if tops != {package.name.removesuffix(".zip").removesuffix(".tar.gz")}:
        fail(f"{package.name}: the files do not lie in one folder named as the package: {sorted(tops)}")
    return sorted(names), into / tops.pop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--edition", required=True, choices=("simulator", "driver"))
    parser.add_argument("--version", required=True)
    parser.add_argument("--wine-run", default="")
    parser.add_argument("--sim", default="")
    parser.add_argument("--driver-folder", default="")
    parser.add_argument("--device", action="store_true", help="the build has vantrel-device")
    parser.add_argument("sessions", nargs="+")
    args = parser.parse_args()
    windows = bool(args.wine_run)
    exe = ".exe" if windows else ""

    with tempfile.TemporaryDirectory(prefix="vantrel-package-") as work:
        work = pathlib.Path(work)
        (work / "out").mkdir()
        package = make_package(args.build.resolve(), work / "out")
        arch = r"win(32|64)" if windows else r"linux-[A-Za-z0-9_]+"
        edition = "-simulator" if args.edition == "simulator" else ""
        extension = r"\.zip" if windows else r"\.tar\.gz"
        pattern = f"vantrel-cal-{re.escape(args.version)}{edition}-{arch}{extension}"
        if not re.fullmatch(pattern, package.name):
            fail(f"the package is named {package.name}, not as {pattern}")

        (work / "unpacked").mkdir()
        names, top = unpack(package, work / "unpacked")
        inside = {str(pathlib.PurePosixPath(*pathlib.PurePosixPath(n).parts[1:])) for n in names}
        wanted = {f"bin/vantrel-cal{exe}", "share/doc/vantrel-cal/README.md"}
        if args.device:
            wanted.add(f"bin/vantrel-device{exe}")
        if args.edition == "simulator":
            wanted |= {f"bin/vantrel-sim{exe}", "share/doc/vantrel-cal/simulator/README.md",
                       "README-Simulator.txt" if windows else "share/doc/vantrel-cal/README-Simulator.txt"}
            if windows:
                wanted.add("bin/morvaneio.dll")
        else:
            wanted.add("README-Windows.txt")
            dlls = [n for n in names if n.lower().endswith(".dll")]
            if dlls:
                fail(f"{package.name} holds {dlls}: a DLL beside the programs would stand in for the maker's driver")
        missing = sorted(wanted - inside)
        if missing:
            fail(f"{package.name} lacks {missing}; it holds {sorted(inside)}")
        print(f"{package.name}: {len(names)} files, {', '.join(sorted(wanted))} among them")

        # The package's README is its own: what it links to is in the package.
        readme = top / "share" / "doc" / "vantrel-cal" / "README.md"
        absent = [link for link in re.findall(r"\]\(([^)#]+)", readme.read_text(encoding="utf-8"))
                  if not (readme.parent / link).exists()]
        if absent:
            fail(f"the README of {package.name} links to {absent}, which the package does not hold")

        bin_dir = top / "bin"
        sim = args.sim or str(bin_dir / f"vantrel-sim{exe}")
        command = [sys.executable, "-B", "-m", "tests.sessions.run_sessions",
                   "--cal", str(bin_dir / f"vantrel-cal{exe}"), "--sim", sim]
        if args.device:
            command += ["--program", f"vantrel-device={bin_dir / f'vantrel-device{exe}'}"]
        if windows:
            command += ["--wrapper", args.wine_run, "--crlf", "--wine-paths"]
        env = dict(os.environ)
        if args.driver_folder:
            env["WINEPATH"] = "Z:" + str(pathlib.Path(args.driver_folder).resolve()).replace("/", "\\")
        # The runner starts each program in a folder of the session's own.
        done = subprocess.run(command + args.sessions, cwd=ROOT, env=env, capture_output=True, text=True,
                              timeout=900)
        print(done.stdout, end="")
        if done.returncode != 0:
            fail(f"sessions from the unpacked {package.name} failed:\n{done.stderr}")
        if not re.search(r"\b[1-9][0-9]* passed, 0 failed", done.stdout):
            fail("no session ran")

        # The program's own version is the package's.
        banner = subprocess.run([str(bin_dir / "vantrel-cal")] if not windows
                                else [args.wine_run, str(bin_dir / "vantrel-cal.exe")],
                                cwd=work, env=env, input="", capture_output=True, text=True, timeout=60)
        first = banner.stdout.splitlines()[:1]
        if first != [f"Vantrel User Calibration Program V{args.version}"]:
            fail(f"vantrel-cal of {package.name} starts with {first}, not version {args.version}")


if __name__ == "__main__":
    main()
