#!/usr/bin/env python3
"""The installer's main job on this machine: builds the installer against the
loopback stand-in of the maker's services, serves a sample client of several
components, runs the installer under Wine in silent mode and prints what it
did. Run it twice to see the cached archives reused.

  tools/install_demo.py [--payload-mib N] [--build-dir DIR] [--port P]
                        [--bench]

--bench then runs tools/install_bench.py on the same build: the installer and
the raw pipeline (curl download, 7zz x, each setup run under Wine), each from a
clean state, side by side.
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
         "-DQUORVEX_UPDATE_TEST_ORIGIN=" + origin, "-DQUORVEX_LOOPBACK_HOOK=ON"],
        stdout=subprocess.DEVNULL)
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


def wine_env(build_dir):
    return dict(os.environ, WINEPREFIX=os.path.join(build_dir, "wine-prefix"), WINEDEBUG="-all",
                DISPLAY=open(os.path.join(build_dir, "wine-state", "display")).read().strip())


def reg_query(build_dir, key):
    """The key and its sub-keys with their values, one per line.

    reg.exe is Wine's own program, outside the build folder that
    scripts/wine-run runs programs from, so it runs in the build's prefix
    directly; its "query" prints every REG_QWORD as "(null)", so the key is
    exported and the export read instead."""
    out_file = os.path.join(build_dir, "wine-state", "demo-export.reg")
    if os.path.exists(out_file):
        os.remove(out_file)
    subprocess.run(["wine", "reg.exe", "export", key, "C:\\build\\wine-state\\demo-export.reg",
                    "/y"], env=wine_env(build_dir),
                   cwd=os.path.join(build_dir, "wine-prefix", "drive_c"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(out_file):
        return "   (nothing under %s)" % key
    raw = open(out_file, "rb").read()
    text = raw.decode("utf-16") if raw[:2] == b"\xff\xfe" else raw.decode("utf-8", "replace")
    lines, pending = [], ""
    for line in text.replace("\r", "").split("\n"):
        if line.endswith("\\"):
            pending += line[:-1].strip()
            continue
        line, pending = pending + line.strip(), ""
        if line.startswith("["):
            lines.append(line)
        elif "=" in line:
            name, _, value = line.partition("=")
            name = "(default)" if name == "@" else json.loads(name)
            if value.startswith("hex(b):"):
                value = str(int.from_bytes(bytes.fromhex(value[7:].replace(",", "")), "little"))
            elif value.startswith("dword:"):
                value = str(int(value[6:], 16))
            elif value.startswith('"'):
                value = json.loads(value)
            lines.append("    %s = %s" % (name, value))
    return "\n".join(lines)


def install_states_db(build_dir):
    found = subprocess.run(["find", os.path.join(build_dir, "wine-prefix", "drive_c"), "-name",
                            "install_states.db"], capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def read_install_state(path):
    import sqlite3
    if not path:
        return None
    try:
        con = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=0.2)
        try:
            row = con.execute("SELECT install_state FROM install_states "
                              "ORDER BY id DESC LIMIT 1").fetchone()
        finally:
            con.close()
        return json.loads(row[0]) if row else None
    except Exception:  # noqa: BLE001 - a busy database just skips a tick
        return None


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
    services = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools/install_e2e_services.py"),
                                 "--port", str(port), "--root", fixtures, "--port-file",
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

        states_db = [install_states_db(build_dir)]
        # What an earlier run left is not this run's progress.
        previous = [read_install_state(states_db[0])]

        def progress():
            # The installer's own install-state documents, as a host
            # application would read them.
            while not done.wait(1.0):
                states_db[0] = states_db[0] or install_states_db(build_dir)
                doc = read_install_state(states_db[0])
                if not doc or doc == previous[0]:
                    continue
                previous[0] = doc
                done_bytes = int(doc.get("completedLength") or 0)
                whole = int(doc.get("totalLength") or 0)
                if whole:
                    print("   downloaded %.0f of %.0f MiB (%.0f%%)" % (
                        done_bytes / 2**20, whole / 2**20, 100.0 * done_bytes / whole), flush=True)
                else:
                    # The stored state is the coarse one a host reads later.
                    print("   state: %s" % doc.get("status", ""), flush=True)

        threading.Thread(target=progress, daemon=True).start()
        started = time.time()
        env = dict(os.environ, QUORVEX_LOOPBACK_SERVICES=str(port))
        result = wine(build_dir, [demo_exe, "--disable-self-update=1", "--engine-type=1",
                                  "--download-directory=" + wine_path(build_dir, download_dir)], env=env,
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.time() - started
        done.set()
        print("== exit code: %d (%.1f s)" % (result.returncode, wall))
        print("== installed folders:")
        for name in sorted(os.listdir(download_dir)) if os.path.isdir(download_dir) else []:
            print("   " + name)
        print("== registry:")
        print(reg_query(build_dir, "HKLM\\SOFTWARE\\Morvath\\Quorvex"))
        print(reg_query(build_dir, "HKCU\\SOFTWARE\\Morvath\\Quorvex"))
        print(reg_query(build_dir, "HKCR\\Quorvex"))
        print(reg_query(build_dir, "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex"))
        log = subprocess.run(["find", os.path.join(build_dir, "wine-prefix"), "-name",
                              "quorvex_install.log"], capture_output=True, text=True).stdout.split()
        if log:
            print("== last log lines (%s):" % log[0])
            lines = open(log[0], encoding="utf-8", errors="replace").read().splitlines()
            for line in lines[-15:]:
                print("   " + line)
        if args.bench:
            services.terminate()
            services.wait()
            subprocess.run([sys.executable, os.path.join(ROOT, "tools/install_bench.py"),
                            "--build-dir", build_dir, "--payload-mib", str(args.payload_mib)])
        return 0
    finally:
        services.terminate()
        services.wait()


if __name__ == "__main__":
    sys.exit(main())
