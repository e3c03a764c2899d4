#!/usr/bin/env python3
"""Builds the archive fixtures of the archive tests with Debian's 7zz.

    make_archive_fixtures.py OUT_DIR

Everything is made afresh into OUT_DIR (under the build folder); nothing here
is committed. File contents are deterministic so the tests can compare them.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

# 2021-03-04 05:06:07 UTC, a time the tests look for after extraction.
FIXED_MTIME = 1614834367


def sevenzip(*args, cwd):
    subprocess.run(["7zz", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def write(path, data, mtime=FIXED_MTIME, mode=None):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)
    os.utime(path, (mtime, mtime))


def basic(out, work):
    src = os.path.join(work, "basic")
    write(os.path.join(src, "top.txt"), b"top level\n")
    write(os.path.join(src, "dir", "sub", "inner.txt"), b"inner file\n" * 50)
    write(os.path.join(src, "readonly.txt"), b"read only\n", mode=0o444)
    os.makedirs(os.path.join(src, "emptydir"))
    sevenzip("a", "-mx1", os.path.join(out, "basic.7z"), "top.txt", "dir", "readonly.txt",
             "emptydir", cwd=src)


def crc(out, work):
    # Stored (copy), not solid: each item's bytes lie in the archive as they are,
    # so one byte of the second item can be flipped under its CRC.
    src = os.path.join(work, "crc")
    for name, fill in (("a.txt", b"A"), ("b.txt", b"B"), ("c.txt", b"C")):
        write(os.path.join(src, name), fill * 4000)
    path = os.path.join(out, "crc.7z")
    sevenzip("a", "-mx0", "-ms=off", path, "a.txt", "b.txt", "c.txt", cwd=src)
    data = bytearray(open(path, "rb").read())
    at = data.index(b"B" * 4000) + 1000
    data[at] ^= 0xFF
    open(path, "wb").write(data)


def other_formats(out, work):
    src = os.path.join(work, "other")
    write(os.path.join(src, "data.bin"), bytes(range(256)) * 64)
    sevenzip("a", "-txz", os.path.join(out, "data.bin.xz"), "data.bin", cwd=src)
    sevenzip("a", "-tzip", os.path.join(out, "plain.zip"), "data.bin", cwd=src)


def encrypted(out, work):
    src = os.path.join(work, "enc")
    write(os.path.join(src, "secret.txt"), b"hidden content\n")
    sevenzip("a", "-pSesame", os.path.join(out, "encrypted.7z"), "secret.txt", cwd=src)
    sevenzip("a", "-pSesame", "-mhe=on", os.path.join(out, "encrypted_headers.7z"), "secret.txt",
             cwd=src)


def malicious(out, work):
    """One archive per way out of the target folder, each after a harmless item."""
    src = os.path.join(work, "evil", "inner")
    os.makedirs(src)
    write(os.path.join(src, "ok.txt"), b"harmless\n")
    write(os.path.join(work, "evil", "escaped_dotdot.txt"), b"escaped\n")
    sevenzip("a", "-spf", os.path.join(out, "evil_dotdot.7z"), "ok.txt", "../escaped_dotdot.txt",
             cwd=src)
    absolute = os.path.join(work, "evil", "escaped_absolute.txt")
    write(absolute, b"escaped\n")
    sevenzip("a", "-spf", os.path.join(out, "evil_absolute.7z"), "ok.txt", absolute, cwd=src)
    # Names 7zz will not take from a Linux disk are written as zip entries.
    for name, entry in (("evil_drive.zip", "C:/escaped_drive.txt"),
                        ("evil_drive_relative.zip", "C:escaped_drive_relative.txt"),
                        ("evil_stream.zip", "ok.txt:escaped_stream"),
                        ("evil_zip_dotdot.zip", "sub/../../escaped_zip_dotdot.txt"),
                        ("evil_device.zip", "sub/NUL.txt")):
        with zipfile.ZipFile(os.path.join(out, name), "w") as z:
            z.writestr("ok.txt", b"harmless\n")
            z.writestr(entry, b"escaped\n")


# Item names that Windows does not keep as written, each after a harmless
# item: (archive, entry).
UNKEPT_NAMES = (
    ("unkept_point.zip", "sub/dropped_point.txt."),
    ("unkept_blank.zip", "dropped_blank.txt "),
    ("unkept_folder_point.zip", "sub./kept.txt"),
    ("unkept_less.zip", "a<b.txt"),
    ("unkept_greater.zip", "a>b.txt"),
    ("unkept_quote.zip", 'a"b.txt'),
    ("unkept_bar.zip", "a|b.txt"),
    ("unkept_question.zip", "a?b.txt"),
    ("unkept_star.zip", "a*b.txt"),
)


def unkept_names(out):
    for name, entry in UNKEPT_NAMES:
        with zipfile.ZipFile(os.path.join(out, name), "w") as z:
            z.writestr("ok.txt", b"harmless\n")
            z.writestr(entry, b"renamed\n")


def main():
    out = os.path.abspath(sys.argv[1])
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    with tempfile.TemporaryDirectory() as work:
        basic(out, work)
        crc(out, work)
        other_formats(out, work)
        encrypted(out, work)
        malicious(out, work)
        unkept_names(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
