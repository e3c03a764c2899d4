#!/usr/bin/env python3
"""Extraction speed of our archive code (arc_tool under Wine) beside Debian's
7zz on Linux, on the same archives, in one run:

    bench_archive_extract.py BUILD_DIR [--large-mib N] [--small-files N] [--runs N]
                             [--disk] [--keep]

Builds (once, kept under BUILD_DIR/bench-archive) one large LZMA2 archive of
about N MiB unpacked (default 1100, half random and half text) and one of many
small files, then times `7zz x` and `arc_tool unpack` on each (best of
--runs) and prints our peak working set. Both write into the same folder, in
memory (/dev/shm) unless --disk is given, so the disk's write-back noise of a
shared machine stays out of the figures. "ours s" is the whole Wine program
run, "in-process s" the extraction alone as the program measures it. Needs
the build's arc_tool.exe and 7za.dll.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import time

MIB = 1024 * 1024


def make_large(src, mib):
    os.makedirs(src, exist_ok=True)
    rnd = random.Random(7)
    text = b"".join(b"line %08d of a log file with some repeated words in it\n" % i
                    for i in range(10000))
    per_file = 256  # MiB per file: a few big files, as component archives hold
    left = mib
    index = 0
    while left > 0:
        size = min(per_file, left)
        with open(os.path.join(src, f"big{index}.bin"), "wb") as f:
            for _ in range(size):
                f.write(rnd.randbytes(MIB // 2))
                f.write((text * (MIB // 2 // len(text) + 1))[: MIB // 2])
        left -= size
        index += 1


def make_small(src, count):
    rnd = random.Random(11)
    for i in range(count):
        folder = os.path.join(src, f"d{i // 500:03}")
        os.makedirs(folder, exist_ok=True)
        size = rnd.randint(200, 4000)
        with open(os.path.join(folder, f"f{i:05}.txt"), "wb") as f:
            f.write((b"small file %d " % i) * (size // 16 + 1))


def ensure_archive(work, name, maker, arg):
    archive = os.path.join(work, name + ".7z")
    if os.path.exists(archive):
        return archive
    src = os.path.join(work, name + "-src")
    shutil.rmtree(src, ignore_errors=True)
    maker(src, arg)
    subprocess.run(["7zz", "a", "-t7z", "-m0=lzma2", "-mx1", archive, "."], cwd=src, check=True,
                   stdout=subprocess.DEVNULL)
    shutil.rmtree(src)
    return archive


def timed(args, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    start = time.monotonic()
    result = subprocess.run(args, check=True, capture_output=True, text=True)
    return time.monotonic() - start, result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--large-mib", type=int, default=1100)
    parser.add_argument("--small-files", type=int, default=20000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--disk", action="store_true", help="extract under BUILD_DIR instead")
    parser.add_argument("--keep", action="store_true", help="keep the extracted folders")
    opts = parser.parse_args()
    build = os.path.abspath(opts.build)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    wine_run = os.path.join(root, "scripts", "wine-run")
    tool = os.path.join(build, "tests", "bin", "arc_tool.exe")
    work = os.path.join(build, "bench-archive")
    os.makedirs(work, exist_ok=True)
    subprocess.run([wine_run, "--build-dir", build, "--prepare"], check=True)
    # Wine reaches the output through C:\build, so memory is linked in there.
    out_root = os.path.join(work, "out")
    if os.path.islink(out_root):
        os.unlink(out_root)
    shutil.rmtree(out_root, ignore_errors=True)
    ram = None
    if not opts.disk and os.path.isdir("/dev/shm"):
        ram = f"/dev/shm/quorvex-bench-{os.getpid()}"
        os.makedirs(ram)
        os.symlink(ram, out_root)
    else:
        os.makedirs(out_root)

    archives = [("large", ensure_archive(work, "large", make_large, opts.large_mib)),
                ("small", ensure_archive(work, "small", make_small, opts.small_files))]
    # What starting and ending any program under Wine costs here.
    wine_start = float("inf")
    for _ in range(opts.runs):
        start = time.monotonic()
        subprocess.run([wine_run, "--build-dir", build, tool], capture_output=True)
        wine_start = min(wine_start, time.monotonic() - start)
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores; "
          f"an empty program run under Wine takes {wine_start:.2f} s")
    print(f"{'archive':8} {'packed MiB':>10} {'unpacked MiB':>12} {'7zz x s':>9} "
          f"{'ours s':>9} {'ours/7zz':>9} {'in-process s':>12} {'in-proc/7zz':>11} "
          f"{'peak MiB':>9}")
    for label, archive in archives:
        out_linux = os.path.join(out_root, label + "-7zz")
        out_ours = os.path.join(out_root, label + "-ours")
        best_7zz = best_ours = best_inner = float("inf")
        peak = 0
        for _ in range(opts.runs):
            t, _ = timed(["7zz", "x", "-y", "-o" + out_linux, archive], out_linux)
            best_7zz = min(best_7zz, t)
            win_archive = "C:\\build\\" + os.path.relpath(archive, build).replace("/", "\\")
            win_out = "C:\\build\\" + os.path.relpath(out_ours, build).replace("/", "\\")
            t, stdout = timed([wine_run, "--build-dir", build, tool, "unpack",
                               "C:\\build\\tests\\bin\\7za.dll", win_archive, win_out], out_ours)
            best_ours = min(best_ours, t)
            fields = dict(kv.split("=") for kv in stdout.split())
            best_inner = min(best_inner, float(fields["seconds"]))
            peak = max(peak, int(fields["peak_working_set_bytes"]))
        unpacked = sum(os.path.getsize(os.path.join(d, f))
                       for d, _, files in os.walk(out_ours) for f in files)
        print(f"{label:8} {os.path.getsize(archive) / MIB:10.1f} {unpacked / MIB:12.1f} "
              f"{best_7zz:9.2f} {best_ours:9.2f} {best_ours / best_7zz:9.2f} "
              f"{best_inner:12.2f} {best_inner / best_7zz:11.2f} {peak / MIB:9.1f}")
        if not opts.keep:
            shutil.rmtree(out_linux, ignore_errors=True)
            shutil.rmtree(out_ours, ignore_errors=True)
    if not opts.keep:
        if ram:
            os.unlink(out_root)
            shutil.rmtree(ram, ignore_errors=True)
        else:
            shutil.rmtree(out_root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
