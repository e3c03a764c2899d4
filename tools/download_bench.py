#!/usr/bin/env python3
"""Throughput and peak memory of the download engine against curl.

Serves one generated file (default 1 GiB) from tools/rangedl_server.py on
127.0.0.1, downloads it once with Linux curl (one stream, written to disk)
with one plain libcurl transfer under Wine (the platform's ceiling), and
with the engine (tests/bin/download_bench.exe under Wine) with 1, 4 and 8
slices, and with 8 slices from the same server switched to ignore ranges
(ranges=ignore: 200 and the whole file for every range, no "Accept-Ranges",
as plain file servers answer), and prints the figures side by side. The engine's peak memory is
also measured on a file a quarter of the size, to show that it does not
grow with the file.

  tools/download_bench.py [--build-dir build] [--size-mib 1024] [--repeat 3]

Each figure is the best of --repeat runs, so that a busy machine disturbs
the comparison less.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def make_file(path, size):
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    block = os.urandom(1 << 20)
    with open(path + ".tmp", "wb") as f:
        for i in range(size >> 20):
            # each MiB differs, so a misplaced block cannot go unnoticed
            f.write(i.to_bytes(8, "little") + block[8:])
    os.replace(path + ".tmp", path)


def best_engine_run(repeat, *args):
    runs = [run_engine(*args) for _ in range(repeat)]
    best = min(runs, key=lambda r: r[1])
    return best[0], best[1], max(r[2] for r in runs), max(r[3] for r in runs)


def run_engine(build, url, target_unix, target_win, threads):
    if os.path.exists(target_unix):
        os.remove(target_unix)
    out = subprocess.run([os.path.join(ROOT, "scripts", "wine-run"), "--build-dir", build,
                          os.path.join(build, "tests", "bin", "download_bench.exe"), url, target_win,
                          str(threads)], capture_output=True, text=True)
    m = re.search(r"threads=(\d+) bytes=(\d+) seconds=([\d.]+) peak_working_set=(\d+) peak_private=(\d+)",
                  out.stdout)
    if out.returncode != 0 or not m:
        sys.exit(f"engine run failed ({out.returncode}): {out.stdout}{out.stderr}")
    return int(m.group(2)), float(m.group(3)), int(m.group(4)), int(m.group(5))


def same_file(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 24), fb.read(1 << 24)
            if x != y:
                return False
            if not x:
                return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    work = os.path.join(build, "bench-download")
    os.makedirs(work, exist_ok=True)
    size = args.size_mib << 20
    small = max(1, args.size_mib // 4) << 20
    make_file(os.path.join(work, "big.bin"), size)
    make_file(os.path.join(work, "small.bin"), small)

    port_file = os.path.join(tempfile.mkdtemp(), "port")
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "rangedl_server.py"), "--port-file", port_file,
                               "--root", work, "--quiet"])
    try:
        for _ in range(100):
            if os.path.exists(port_file):
                break
            time.sleep(0.05)
        port = open(port_file).read().strip()
        base = f"http://127.0.0.1:{port}/files/"
        subprocess.run([os.path.join(ROOT, "scripts", "wine-run"), "--build-dir", build, "--prepare"], check=True)

        curl_out = os.path.join(work, "curl.out")
        curl_seconds = None
        for _ in range(args.repeat):
            begun = time.time()
            subprocess.run(["curl", "-s", "-f", "-o", curl_out, base + "big.bin"], check=True)
            elapsed = time.time() - begun
            curl_seconds = elapsed if curl_seconds is None else min(curl_seconds, elapsed)
            os.remove(curl_out)
        curl_rate = size / curl_seconds / 1e6

        target_unix = os.path.join(work, "engine.out")
        target_win = "C:\\build\\bench-download\\engine.out"
        print(f"file: {size} bytes from 127.0.0.1 (tools/rangedl_server.py, sendfile)")
        print(f"{'client':<22}{'seconds':>9}{'MB/s':>9}{'of curl':>9}{'peak working set':>19}{'peak private':>15}")
        print(f"{'curl (1 stream)':<22}{curl_seconds:>9.2f}{curl_rate:>9.0f}{'100%':>9}")
        for threads in (0, 1, 4, 8):
            got, seconds, peak_ws, peak_private = best_engine_run(args.repeat, build, base + "big.bin", target_unix,
                                                                  target_win, threads)
            if got != size or not same_file(target_unix, os.path.join(work, "big.bin")):
                sys.exit(f"run with {threads} slices produced a wrong file")
            rate = size / seconds / 1e6
            label = f"engine, {threads} slices" if threads else "libcurl under Wine"
            print(f"{label:<22}{seconds:>9.2f}{rate:>9.0f}{rate / curl_rate:>9.0%}"
                  f"{peak_ws / 1048576:>16.1f} MiB{peak_private / 1048576:>11.1f} MiB")
            os.remove(target_unix)
            if threads == 8:
                ranged_seconds = seconds
        got, seconds, peak_ws, peak_private = best_engine_run(args.repeat, build, base + "big.bin?ranges=ignore",
                                                              target_unix, target_win, 8)
        if got != size or not same_file(target_unix, os.path.join(work, "big.bin")):
            sys.exit("run against the server that ignores ranges produced a wrong file")
        rate = size / seconds / 1e6
        print(f"{'8 slices, no ranges':<22}{seconds:>9.2f}{rate:>9.0f}{rate / curl_rate:>9.0%}"
              f"{peak_ws / 1048576:>16.1f} MiB{peak_private / 1048576:>11.1f} MiB"
              f"   {seconds / ranged_seconds:.2f}x the ranged 8 slices")
        os.remove(target_unix)
        got, seconds, peak_ws, peak_private = best_engine_run(args.repeat, build, base + "small.bin", target_unix,
                                                              target_win, 4)
        print(f"{'engine, 4 slices, ' + str(small >> 20) + ' MiB':<22}{seconds:>9.2f}{small / seconds / 1e6:>9.0f}"
              f"{'':>9}{peak_ws / 1048576:>16.1f} MiB{peak_private / 1048576:>11.1f} MiB")
        os.remove(target_unix)
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
