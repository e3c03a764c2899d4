#!/usr/bin/env python3
"""Benchmark of the installer against the raw pipeline on the same files.

  tools/install_bench.py [--build-dir DIR] [--payload-mib N[,N...]] [--repeat R]
                         [--throttle B] [--program EXE]

Needs a build (scripts/test, or cmake --build DIR) with bin/quorvex_install.exe
and tests/bin/install_setup_stub.exe. For each payload (default 100, 300 and
1000 MiB) packs a sample client with tools/make_install_fixtures.py (kept in
DIR/bench-client-<N>), serves it from tools/install_e2e_services.py on
loopback (the installer's analytics go to its stand-in collector), and R
times (default 3):

  installer     a clean state (no product key in either hive, no uninstall
                entry or URL protocol, an empty download folder), then the real
                installer, silent, with its configuration in the trailer: its
                wall time from start to exit, and its stages from the install
                log's time stamps (each archive's digest is made while it
                downloads, so the download stage includes what is left of it);
  raw pipeline  for each component: curl download, `7zz x`, its Setup.exe
                under Wine with the installer's options; and beside it, timed
                on its own, an `md5sum` of each downloaded archive, the check
                the installer makes and the raw pipeline skips.

Prints both side by side with their ratios to the two anchors, the raw
pipeline with and without md5sum, and their medians per payload; the goals
are the installer within 1.15 times the first and 1.5 times the second.
--throttle B limits each archive connection to B
bytes per second for both (0: as fast as loopback goes); --switches S adds
the range server's switches S to every archive URL for both (ranges=ignore:
a server that ignores ranges). --program times
another build of the installer (an older one, say) in the same Wine prefix
against the same raw pipeline.
"""
import argparse
import hashlib
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from install_config_trailer import append  # noqa: E402

NS = "bench"
SETUP_ARGS = ['--install', '1', '--no-create-desktop-link', '1', '--no-create-start-menu-link', '1']
PRODUCT_KEYS = [
    r"HKEY_LOCAL_MACHINE\SOFTWARE\Morvath\Quorvex",
    r"HKEY_CURRENT_USER\SOFTWARE\Morvath\Quorvex",
    r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Quorvex",
    r"HKEY_CLASSES_ROOT\Quorvex",
]
LOG_LINE = re.compile(r"^\[(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3})\] (?:\[[^\]]*\]\[([^\]]*)\]: )?\s*(.*)$")


def wine_run(build_dir, args, **kw):
    return subprocess.run([os.path.join(ROOT, "scripts/wine-run"), "--build-dir", build_dir] + args,
                          **kw)


def wine_path(build_dir, unix_path):
    return "C:\\build\\" + os.path.relpath(unix_path, build_dir).replace("/", "\\")


def run_wine_program(build_dir, args):
    """Runs one of Wine's own programs (regedit, reg.exe) in the build's
    prefix, which scripts/wine-run does not start (it runs only the build's
    programs): as wine-run does, without address randomisation, else Wine
    now and then ends at its start with exit code 1."""
    env = dict(os.environ, WINEPREFIX=os.path.join(build_dir, "wine-prefix"), WINEDEBUG="-all",
               DISPLAY=open(os.path.join(build_dir, "wine-state", "display")).read().strip())
    return subprocess.run(["setarch", platform.machine(), "-R", "wine"] + args, env=env,
                          cwd=os.path.join(build_dir, "wine-prefix", "drive_c"),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def control(port, method, path, body=None):
    req = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=body, method=method)
    with urllib.request.urlopen(req) as r:
        return r.read()


def open_collector(port):
    """An upload port of the stand-in collector, which takes every event.

    The installer's analytics then reach a collector of this run, as they
    reach the maker's in the field, and not whatever listens on the default
    collector port of this shared machine."""
    import socket
    info = json.loads(control(port, "GET", "/_control/info"))
    with socket.create_connection(("127.0.0.1", info["collector_port"])) as s:
        s.sendall(b"listen ok\n")
        answer = b""
        while not answer.endswith(b"\n"):
            piece = s.recv(64)
            if not piece:
                break
            answer += piece
    return int(answer)


def start_services(build_dir, root):
    state = tempfile.mkdtemp(dir=build_dir, prefix="bench-services-")
    port_file = os.path.join(state, "port")
    proc = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools/install_e2e_services.py"),
                             "--root", root, "--port-file", port_file],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    for _ in range(200):
        if os.path.exists(port_file):
            return proc, int(open(port_file).read()), state
        time.sleep(0.05)
    proc.kill()
    sys.exit("the stand-in services did not start")


def clean_state(build_dir, work):
    """A first install: no registration, no download folder, no cached archive."""
    reg = os.path.join(work, "clean.reg")
    text = "Windows Registry Editor Version 5.00\r\n\r\n" + "".join(
        "[-%s]\r\n\r\n" % key for key in PRODUCT_KEYS)
    with open(reg, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))
    if run_wine_program(build_dir, ["regedit", "/S", wine_path(build_dir, reg)]).returncode != 0:
        sys.exit("install_bench: the product's registry could not be cleared")
    shutil.rmtree(os.path.join(work, "dl"), ignore_errors=True)


def log_path(build_dir):
    found = subprocess.run(["find", os.path.join(build_dir, "wine-prefix", "drive_c", "users"),
                            "-name", "quorvex_install.log", "-path", "*Morvath*"],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def stamp(m):
    return (int(m.group(3)) * 3600 + int(m.group(4)) * 60 + int(m.group(5))
            + int(m.group(6)) / 1000.0)


def stages(log_text):
    """Stage durations from the log's time stamps (seconds)."""
    events = []
    for line in log_text.splitlines():
        m = LOG_LINE.match(line)
        if m:
            events.append((stamp(m), m.group(7), m.group(8)))
    if not events:
        return {}

    def first(pred):
        return next((t for t, fn, msg in events if pred(fn, msg)), None)

    def last(pred):
        return next((t for t, fn, msg in reversed(events) if pred(fn, msg)), None)

    t0 = events[0][0]
    marks = {
        "start-up": first(lambda fn, msg: msg == "NotifyStart"),
        "update request": first(lambda fn, msg: msg == "request compinfo success"),
        "download": first(lambda fn, msg: msg == "download success"),
        "install stage start": first(lambda fn, msg: msg == "NotifyInstallStart"),
        "unpack + setups": first(lambda fn, msg: msg == "install comps success"),
        "registry + integration": first(lambda fn, msg: msg == "NotifyInstallEnd"),
        "complete": first(lambda fn, msg: msg == "NotifyComplete"),
        "shut-down": events[-1][0],
    }
    out, prev = {}, t0
    for name, t in marks.items():
        if t is None:
            continue
        out[name] = t - prev
        prev = t
    md5 = sum(t2 - t1 for (t1, _, m1), (t2, _, m2) in zip(events, events[1:])
              if m1.startswith("download ") and m1.endswith("result 0")
              and m2.startswith("download success "))
    # The downloader digests each archive while writing it; what is left here
    # is a digest read from the finished file (after a WinHttp fallback, say).
    out["(of which separate digests)"] = md5
    unpack = sum(t2 - t1 for (t1, _, m1), (t2, _, m2) in zip(events, events[1:])
                 if m1.startswith("start install") and m2 == "extract file success")
    setup = sum(t2 - t1 for (t1, _, m1), (t2, _, m2) in zip(events, events[1:])
                if m1 == "extract file success" and m2 == "execute setup success")
    out["(of which unpacking)"] = unpack
    out["(of which setups)"] = setup
    return out


def run_installer(build_dir, work, exe, port, collector):
    clean_state(build_dir, work)
    dl = os.path.join(work, "dl")
    log = log_path(build_dir)
    offset = os.path.getsize(log) if log and os.path.exists(log) else 0
    env = dict(os.environ, QUORVEX_LOOPBACK_SERVICES="%d/t/%s" % (port, NS),
               QUORVEX_LOOPBACK_COLLECTOR=str(collector))
    started = time.time()
    result = wine_run(build_dir, [exe, "--disable-self-update=1", "--engine-type=1",
                                  "--download-directory=" + wine_path(build_dir, dl)],
                      env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.time() - started
    log = log or log_path(build_dir)
    text = ""
    if log:
        with open(log, encoding="utf-8", errors="replace") as f:
            f.seek(offset)
            text = f.read()
    return result.returncode, wall, stages(text)


def run_raw(build_dir, work, components):
    raw = os.path.join(work, "raw")
    shutil.rmtree(raw, ignore_errors=True)
    os.makedirs(raw)
    timings = {"curl": 0.0, "md5sum": 0.0, "7zz x": 0.0, "setups": 0.0}
    started = time.time()
    for c in components:
        archive = os.path.join(raw, c["name"] + ".7z")
        t = time.time()
        subprocess.run(["curl", "-s", "--noproxy", "*", "-o", archive, c["url"]], check=True)
        timings["curl"] += time.time() - t
        t = time.time()
        subprocess.run(["md5sum", archive], check=True, stdout=subprocess.DEVNULL)
        timings["md5sum"] += time.time() - t
        t = time.time()
        folder = os.path.join(raw, c["name"])
        subprocess.run(["7zz", "x", "-y", "-o" + folder, archive], check=True,
                       stdout=subprocess.DEVNULL)
        timings["7zz x"] += time.time() - t
        t = time.time()
        wine_run(build_dir, [os.path.join(folder, "Setup.exe")] + SETUP_ARGS,
                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        timings["setups"] += time.time() - t
    wall = time.time() - started - timings["md5sum"]
    shutil.rmtree(raw, ignore_errors=True)
    return wall, timings


def bench_payload(args, build_dir, program, stub, mib):
    client = os.path.join(build_dir, "bench-client-%d" % mib)
    manifest_path = os.path.join(client, "manifest.json")
    if not os.path.exists(manifest_path):
        print("== packing a sample client of %d MiB" % mib, flush=True)
        subprocess.run([sys.executable, os.path.join(ROOT, "tools/make_install_fixtures.py"),
                        client, stub, "--payload-mib", str(mib)], check=True)
    manifest = json.load(open(manifest_path))
    total = sum(c["size"] for c in manifest["components"])

    work = tempfile.mkdtemp(dir=build_dir, prefix="bench-work-")
    services, port, state = start_services(build_dir, client)
    try:
        switches = (["throttle=%d" % args.throttle] if args.throttle else []) + (
            [args.switches] if args.switches else [])
        query = "?" + "&".join(switches) if switches else ""
        components = [{"size": c["size"], "type": c["type"], "name": c["name"],
                       "url": "http://127.0.0.1:%d/t/%s/files/%s.7z%s"
                              % (port, NS, c["name"], query),
                       "md5": c["md5"], "version": "1.0.0"} for c in manifest["components"]]
        scenario = {"channels": {"2000": {"version": "5.2.0.1", "exp_id": "bench",
                                          "components": components}}}
        control(port, "POST", "/_control/%s/scenario" % NS, json.dumps(scenario).encode())
        collector = open_collector(port)
        exe = os.path.join(work, "quorvex_install_bench.exe")
        config = {"install_mode": 2, "channel_id": 2000, "pullup_type": 0,
                  "create_desktop_link": 0, "create_start_menu_link": 0}
        with open(program, "rb") as f:
            data = append(f.read(), json.dumps(config).encode())
        with open(exe, "wb") as f:
            f.write(data)

        print("== %d archives, %.0f MiB in all, %d runs each, each from a clean state"
              % (len(components), total / 2**20, args.repeat), flush=True)
        installer_walls, raw_walls, md5_walls = [], [], []
        for i in range(args.repeat):
            code, wall, parts = run_installer(build_dir, work, exe, port, collector)
            raw_wall, raw_parts = run_raw(build_dir, work, components)
            installer_walls.append(wall)
            raw_walls.append(raw_wall)
            md5_walls.append(raw_wall + raw_parts["md5sum"])
            print("run %d: installer %6.2f s (exit %d)   raw pipeline %6.2f s (ratio %.2f), "
                  "with md5sum %6.2f s (ratio %.2f)"
                  % (i + 1, wall, code, raw_wall, wall / raw_wall, md5_walls[-1],
                     wall / md5_walls[-1]), flush=True)
            print("   installer: " + ", ".join("%s %.2f" % kv for kv in parts.items()))
            print("   raw:       " + ", ".join("%s %.2f" % kv for kv in raw_parts.items()))
            if code != 0:
                print("   the installer failed; see its log", flush=True)
        inst = statistics.median(installer_walls)
        raw, md5 = statistics.median(raw_walls), statistics.median(md5_walls)
        print("== %d MiB median: installer %.2f s; raw pipeline with md5sum %.2f s, ratio %.2f "
              "(goal: at most 1.15); without %.2f s, ratio %.2f (goal: at most 1.5)"
              % (mib, inst, md5, inst / md5, raw, inst / raw), flush=True)
        return mib, inst, md5, raw
    finally:
        services.terminate()
        services.wait()
        clean_state(build_dir, work)
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(state, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    ap.add_argument("--payload-mib", default="100,300,1000",
                    help="the payloads, in MiB, separated by commas")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--throttle", type=int, default=0)
    ap.add_argument("--switches", default="",
                    help="more query switches of tools/rangedl_server.py on every archive URL "
                         "(ranges=ignore, say)")
    ap.add_argument("--program", help="the installer to time (default: the build's own)")
    args = ap.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    program = os.path.abspath(args.program) if args.program else os.path.join(
        build_dir, "bin", "quorvex_install.exe")
    stub = os.path.join(build_dir, "tests", "bin", "install_setup_stub.exe")
    for path in (program, stub):
        if not os.path.exists(path):
            sys.exit("%s is missing: build first (scripts/test)" % path)
    wine_run(build_dir, ["--prepare"], check=True)
    print("load average %.1f on %d cores" % (os.getloadavg()[0], os.cpu_count()), flush=True)
    results = [bench_payload(args, build_dir, program, stub, int(mib))
               for mib in args.payload_mib.split(",")]
    print("== %8s %12s %16s %6s %16s %6s" % ("MiB", "installer s", "raw+md5sum s", "ratio",
                                              "raw s", "ratio"))
    for mib, inst, md5, raw in results:
        print("== %8d %12.2f %16.2f %6.2f %16.2f %6.2f" % (mib, inst, md5, inst / md5, raw,
                                                          inst / raw))
    return 0


if __name__ == "__main__":
    sys.exit(main())
