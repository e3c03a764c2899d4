#!/usr/bin/env python3
"""Builds a diagnosis bundle (diagnosis_bundle_tool under Wine) and checks that
Debian's 7zz opens it and finds the staged files at its top level.

    check_diagnosis_bundle.py WINE_RUN BUILD_DIR
"""
import os
import shutil
import subprocess
import sys


def main():
    wine_run, build = sys.argv[1], os.path.abspath(sys.argv[2])
    work = os.path.join(build, "fixtures", "diagnosis-bundle")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "temp"))
    archive = os.path.join(work, "bundle.7z")
    subprocess.run([wine_run, "--build-dir", build,
                    os.path.join(build, "tests", "bin", "diagnosis_bundle_tool.exe"),
                    "C:\\build\\fixtures\\diagnosis-bundle\\temp",
                    "C:\\build\\tests\\bin\\7za.dll",
                    "C:\\build\\fixtures\\diagnosis-bundle\\bundle.7z"], check=True)
    listing = subprocess.run(["7zz", "l", "-slt", archive], check=True, capture_output=True,
                             text=True).stdout
    paths = {line[len("Path = "):] for line in listing.splitlines()
             if line.startswith("Path = ") and not line.endswith("bundle.7z")}
    wanted = {"diagnosis.log", "[temp-launcher]launcher.log"}
    if not wanted <= paths or any("\\" in p or "/" in p for p in paths):
        print(f"listing {sorted(paths)} lacks {sorted(wanted)} or has folders")
        return 1
    if os.path.exists(os.path.join(work, "temp", "Morvath", "Quorvex", "QuorvexDiagnosis")):
        print("staging folder left behind")
        return 1
    out = os.path.join(work, "out")
    subprocess.run(["7zz", "x", "-o" + out, archive], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(out, "[temp-launcher]launcher.log"), "rb") as f:
        if f.read().replace(b"\r", b"") != b"launcher line\n":
            print("launcher log changed in the bundle")
            return 1
    with open(os.path.join(out, "diagnosis.log"), "rb") as f:
        if not f.read().startswith(b"CPU: "):
            print("diagnosis.log does not start with the processor line")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
