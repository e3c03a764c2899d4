#!/usr/bin/env python3
"""Packs a file list with our compressor (arc_tool under Wine) and checks that
Debian's 7zz lists exactly the expected names and contents.

    check_archive_listing.py WINE_RUN BUILD_DIR
"""
import os
import shutil
import subprocess
import sys


def main():
    wine_run, build = sys.argv[1], os.path.abspath(sys.argv[2])
    work = os.path.join(build, "fixtures", "archive-listing")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "logs"))
    os.makedirs(os.path.join(work, "sys", "folder"))
    files = {"logs/install.log": b"log line\n" * 100, "sys/report.txt": b"report\n",
             "sys/empty.bin": b""}
    for name, data in files.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    win = lambda rel: "C:\\build\\fixtures\\archive-listing\\" + rel.replace("/", "\\")
    args = [wine_run, "--build-dir", build, os.path.join(build, "tests", "bin", "arc_tool.exe"),
            "pack", "C:\\build\\tests\\bin\\7za.dll", win("bundle.7z")]
    args += [win(name) for name in files] + [win("sys/folder")]
    subprocess.run(args, check=True)

    listing = subprocess.run(["7zz", "l", "-slt", os.path.join(work, "bundle.7z")], check=True,
                             capture_output=True, text=True).stdout
    paths = sorted(line[len("Path = "):] for line in listing.splitlines()
                   if line.startswith("Path = ") and not line.endswith("bundle.7z"))
    expected = sorted(os.path.basename(name) for name in files)
    if paths != expected:
        print(f"listing {paths} != expected {expected}")
        return 1
    out = os.path.join(work, "out")
    subprocess.run(["7zz", "x", "-o" + out, os.path.join(work, "bundle.7z")], check=True,
                   stdout=subprocess.DEVNULL)
    for name, data in files.items():
        if open(os.path.join(out, os.path.basename(name)), "rb").read() != data:
            print(f"content of {name} differs")
            return 1
    print("listing:", paths)
    return 0


if __name__ == "__main__":
    sys.exit(main())
