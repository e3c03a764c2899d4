#!/usr/bin/env python3
"""Extraction speed of our archive code (arc_tool under Wine) beside Debian's
7zz on Linux and beside a bare create+write+close loop under Wine
(bare_write), on the same archives, in one run:

    bench_archive_extract.py BUILD_DIR [--large-mib N] [--small-files N] [--runs N]
                             [--disk] [--keep] [--tool EXE]

Builds (once, kept under BUILD_DIR/bench-archive) one large LZMA2 archive of
about N MiB unpacked (default 1100, half random and half text) and one of many
small files, then times `7zz x`, `arc_tool unpack` and `bare_write` (the same
folders and files of the same sizes, made with nothing but CreateFileW,
WriteFile and CloseHandle) on each, round after round, and prints the medians
of --runs and our peak working set. All write into the same folder, in
memory (/dev/shm) unless --disk is given, so the disk's write-back noise of a
shared machine stays out of the figures. "ours s" and "bare s" are whole Wine
program runs, "in-process s" and "bare in-proc s" the work alone as each
program measures it. --tool times another arc_tool (an older build, say).
Needs the build's arc_tool.exe, bare_write.exe and 7za.dll.
"""
import argparse
import os
import random
import shutil
import statistics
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


def write_listing(tree, listing):
    """The folders and files under tree, parents first, for bare_write."""
    lines = []
    for folder, dirs, files in os.walk(tree):
        dirs.sort()
        rel = os.path.relpath(folder, tree)
        if rel != ".":
            lines.append("D " + rel.replace("/", "\\"))
        for name in sorted(files):
            path = os.path.join(folder, name)
            lines.append("F %d %s" % (os.path.getsize(path),
                                      os.path.relpath(path, tree).replace("/", "\\")))
    with open(listing, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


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
    parser.add_argument("--tool", help="the arc_tool to time (default: the build's own)")
    opts = parser.parse_args()
    build = os.path.abspath(opts.build)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    wine_run = os.path.join(root, "scripts", "wine-run")
    tool = os.path.abspath(opts.tool) if opts.tool else os.path.join(build, "tests", "bin",
                                                                         "arc_tool.exe")
    bare = os.path.join(build, "tests", "bin", "bare_write.exe")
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
    print(f"{'archive':8} {'packed MiB':>10} {'unpacked MiB':>12} {'7zz x s':>8} "
          f"{'ours s':>7} {'ours/7zz':>8} {'in-process s':>12} {'bare s':>7} "
          f"{'bare in-proc s':>14} {'ours/bare':>9} {'in-proc/bare':>12} {'peak MiB':>8}")
    def win(path):
        return "C:\\build\\" + os.path.relpath(path, build).replace("/", "\\")

    for label, archive in archives:
        out_linux = os.path.join(out_root, label + "-7zz")
        out_ours = os.path.join(out_root, label + "-ours")
        out_bare = os.path.join(out_root, label + "-bare")
        listing = os.path.join(work, label + ".listing")
        times = {"7zz": [], "ours": [], "inner": [], "bare": [], "bare inner": []}
        peak = 0
        for _ in range(opts.runs):
            t, _ = timed(["7zz", "x", "-y", "-o" + out_linux, archive], out_linux)
            times["7zz"].append(t)
            if not os.path.exists(listing):
                write_listing(out_linux, listing)
            t, stdout = timed([wine_run, "--build-dir", build, tool, "unpack",
                               "C:\\build\\tests\\bin\\7za.dll", win(archive), win(out_ours)],
                              out_ours)
            times["ours"].append(t)
            fields = dict(kv.split("=") for kv in stdout.split())
            times["inner"].append(float(fields["seconds"]))
            peak = max(peak, int(fields["peak_working_set_bytes"]))
            t, stdout = timed([wine_run, "--build-dir", build, bare, win(listing), win(out_bare)],
                              out_bare)
            times["bare"].append(t)
            times["bare inner"].append(float(stdout.split("=")[1]))
        m = {k: statistics.median(v) for k, v in times.items()}
        unpacked = sum(os.path.getsize(os.path.join(d, f))
                       for d, _, files in os.walk(out_ours) for f in files)
        print(f"{label:8} {os.path.getsize(archive) / MIB:10.1f} {unpacked / MIB:12.1f} "
              f"{m['7zz']:8.2f} {m['ours']:7.2f} {m['ours'] / m['7zz']:8.2f} "
              f"{m['inner']:12.2f} {m['bare']:7.2f} {m['bare inner']:14.2f} "
              f"{m['ours'] / m['bare']:9.2f} {m['inner'] / m['bare inner']:12.2f} "
              f"{peak / MIB:8.1f}", flush=True)
        if not opts.keep:
            for folder in (out_linux, out_ours, out_bare):
                shutil.rmtree(folder, ignore_errors=True)
    if not opts.keep:
        if ram:
            os.unlink(out_root)
            shutil.rmtree(ram, ignore_errors=True)
        else:
            shutil.rmtree(out_root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
