#!/usr/bin/env python3
"""The installer's main job on this machine: builds the installer against the
loopback stand-in of the maker's services, serves a sample client of several
components, runs the installer under Wine in silent mode and prints what it
did. Run it twice to see the cached archives reused.

  tools/install_demo.py [--payload-mib N] [--build-dir DIR] [--port P]
                        [--bench]

--bench also times the raw pipeline on the same files (curl download, 7zz x,
each setup run under Wine) and prints both figures side by side.
"""
import argparse
import hashlib
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def build(build_dir, port):
    prefix = subprocess.check_output([os.path.join(ROOT, "scripts/setup"), "--prefix"],
                                     text=True).strip()
    origin = "http://127.0.0.1:%d" % port
    run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja",
         "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(ROOT, "cmake/mingw-w64-x86_64.cmake"),
         "-DQUORVEX_DEPS_PREFIX=" + prefix, "-DQUORVEX_UPDATE_ORIGIN=" + origin,
         "-DQUORVEX_UPDATE_TEST_ORIGIN=" + origin], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build_dir, "-j", "8", "--target", "quorvex_install",
         "install_setup_stub"], stdout=subprocess.DEVNULL)


def control(port, method, path, body):
    req = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=body, method=method)
    with urllib.request.urlopen(req) as r:
        return r.read()


def wine(build_dir, args, **kw):
    return subprocess.run([os.path.join(ROOT, "scripts/wine-run"), "--build-dir", build_dir] + args,
                          **kw)


def wine_path(build_dir, unix_path):
    rel = os.path.relpath(unix_path, build_dir)
    return "C:\\build\\" + rel.replace("/", "\\")


def reg_query(build_dir, key):
    out = wine(build_dir, ["reg.exe", "query", key, "/s"], capture_output=True, text=True,
               errors="replace")
    return out.stdout.strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--payload-mib", type=int, default=300)
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build-demo"))
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--bench", action="store_true")
    args = ap.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    os.makedirs(build_dir, exist_ok=True)
    port_file = os.path.join(build_dir, "demo-services.port")
    port = args.port
    if not port and os.path.exists(port_file):
        port = int(open(port_file).read().strip() or 0)
    port = port or free_port()
    with open(port_file, "w") as f:
        f.write(str(port))

    print("== building the installer (update service at 127.0.0.1:%d)" % port, flush=True)
    build(build_dir, port)

    fixtures = os.path.join(build_dir, "demo-client")
    manifest_path = os.path.join(fixtures, "manifest.json")
    stub = os.path.join(build_dir, "tests", "bin", "install_setup_stub.exe")
    if not os.path.exists(manifest_path):
        print("== packing a sample client of %d MiB" % args.payload_mib, flush=True)
        run([sys.executable, os.path.join(ROOT, "tools/make_install_fixtures.py"), fixtures, stub,
             "--payload-mib", str(args.payload_mib)])
    manifest = json.load(open(manifest_path))

    print("== starting the loopback services", flush=True)
    services = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools/quorvex_services.py"),
                                 "--port", str(port), "--port-file",
                                 os.path.join(build_dir, "demo-services.actual")],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            try:
                control(port, "GET", "/_control/info", None)
                break
            except OSError:
                time.sleep(0.1)
        components = []
        for c in manifest["components"]:
            data = open(os.path.join(fixtures, c["name"] + ".7z"), "rb").read()
            control(port, "PUT", "/_control/default/files/%s.7z" % c["name"], data)
            components.append({"size": c["size"], "type": c["type"], "name": c["name"],
                               "url": "http://127.0.0.1:%d/files/%s.7z" % (port, c["name"]),
                               "md5": c["md5"].lower(), "version": "1.0.0"})
        scenario = {"channels": {"2000": {"version": "5.2.0.1", "exp_id": "demo",
                                          "components": components}}}
        control(port, "POST", "/_control/default/scenario", json.dumps(scenario).encode())

        data_dir = os.path.join(build_dir, "demo-install")
        os.makedirs(data_dir, exist_ok=True)
        download_dir = os.path.join(data_dir, "Component")
        exe = os.path.join(build_dir, "bin", "quorvex_install.exe")
        config = {"install_mode": 2, "channel_id": 2000, "pullup_type": 0,
                  "create_desktop_link": 0, "create_start_menu_link": 0}
        demo_exe = os.path.join(build_dir, "bin", "quorvex_install_demo.exe")
        run([sys.executable, os.path.join(ROOT, "tools/install_config_trailer.py"), "append", exe,
             demo_exe, "--json", json.dumps(config)])
        total = sum(c["size"] for c in manifest["components"])

        print("== running the installer silently (%d archives, %.0f MiB)"
              % (len(components), total / 2**20), flush=True)
        done = threading.Event()

        def progress():
            while not done.wait(1.0):
                have = 0
                for c in manifest["components"]:
                    for suffix in ("", ".tmp", ".rangedl", ".td", ".dl"):
                        p = os.path.join(download_dir, c["name"] + ".7z" + suffix)
                        if os.path.exists(p):
                            have += os.path.getsize(p)
                print("   downloaded %.0f of %.0f MiB" % (min(have, total) / 2**20, total / 2**20),
                      flush=True)

        threading.Thread(target=progress, daemon=True).start()
        started = time.time()
        result = wine(build_dir, [demo_exe, "--disable-self-update=1", "--engine-type=1",
                                  "--download-directory=" + wine_path(build_dir, download_dir)])
        wall = time.time() - started
        done.set()
        print("== exit code: %d (%.1f s)" % (result.returncode, wall))
        print("== installed folders:")
        for name in sorted(os.listdir(download_dir)) if os.path.isdir(download_dir) else []:
            print("   " + name)
        print("== registry:")
        print(reg_query(build_dir, "HKLM\\SOFTWARE\\Morvath\\Quorvex"))
        print(reg_query(build_dir, "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex"))
        log = subprocess.run(["find", os.path.join(build_dir, "wine-prefix"), "-name",
                              "quorvex_install.log"], capture_output=True, text=True).stdout.split()
        if log:
            print("== last log lines (%s):" % log[0])
            lines = open(log[0], encoding="utf-8", errors="replace").read().splitlines()
            for line in lines[-15:]:
                print("   " + line)
        if args.bench:
            bench(build_dir, fixtures, port, manifest, wall)
        return 0
    finally:
        services.terminate()
        services.wait()


def bench(build_dir, fixtures, port, manifest, installer_wall):
    work = tempfile.mkdtemp(dir=build_dir)
    try:
        started = time.time()
        for c in manifest["components"]:
            archive = os.path.join(work, c["name"] + ".7z")
            run(["curl", "-s", "-o", archive, "http://127.0.0.1:%d/files/%s.7z" % (port, c["name"])])
            folder = os.path.join(work, c["name"])
            run(["7zz", "x", "-y", "-o" + folder, archive], stdout=subprocess.DEVNULL)
            wine(build_dir, [wine_path(build_dir, os.path.join(folder, "Setup.exe")), "--install",
                             "1"])
        raw = time.time() - started
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("== benchmark: installer %.1f s, raw pipeline %.1f s (%.0f%%)"
          % (installer_wall, raw, 100.0 * installer_wall / raw if raw else 0))


if __name__ == "__main__":
    sys.exit(main())
