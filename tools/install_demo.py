#!/usr/bin/env python3
"""The installer's main job on this machine: serves a sample client of several
components from a loopback stand-in of the maker's services, runs the
installer under Wine in silent mode, shows its progress as a host application
sees it and prints what it did. Run it twice to see the cached archives reused.

  tools/install_demo.py [--payload-mib N] [--build-dir DIR] [--port P]
                        [--throttle-mib M] [--bench]

It runs the installer of the build that scripts/test made (DIR, default
$BUILD_DIR or build/): the loopback hook takes the services' port at run time,
so nothing is compiled for the demo; only targets that are missing or out of
date are built, through the same compiler cache. A build folder that was never
configured is configured as scripts/test does it.

While the installer runs, a stand-in host application (install_ipc_peer host)
receives its install-state documents over IPC, and the progress line shows
what they carry: the bytes of the archive being downloaded and of the whole
client, the percentage and the speed. --throttle-mib limits each archive
connection to M MiB/s (default 8, 0 for as fast as loopback goes) so that the
line can be followed within each archive.

--bench then runs tools/install_bench.py on the same build: the installer and
the raw pipeline (curl download, 7zz x, each setup run under Wine), each from a
clean state, side by side.
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from install_bench import open_collector, run_wine_program, wine_path, wine_run  # noqa: E402


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def build(build_dir):
    """Brings the installer's targets up to date in the test command's build."""
    deps = os.environ.get("QUORVEX_DEPS_CACHE", "/var/cache/quorvex-deps")
    env = dict(os.environ, CCACHE_DIR=os.environ.get("CCACHE_DIR", os.path.join(deps, "ccache")),
               CCACHE_MAXSIZE=os.environ.get("CCACHE_MAXSIZE", "5G"), CCACHE_BASEDIR=ROOT,
               CCACHE_NOHASHDIR="1")
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        # The same configuration as scripts/test, so the two share one build.
        run([os.path.join(ROOT, "scripts/setup")])
        prefix = subprocess.check_output([os.path.join(ROOT, "scripts/setup"), "--prefix"],
                                         text=True).strip()
        run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja",
             "-DCMAKE_C_COMPILER_LAUNCHER=ccache", "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache",
             "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(ROOT, "cmake/mingw-w64-x86_64.cmake"),
             "-DQUORVEX_DEPS_PREFIX=" + prefix, "-DQUORVEX_LOOPBACK_HOOK=ON"], stdout=subprocess.DEVNULL, env=env)
    run(["cmake", "--build", build_dir, "-j", os.environ.get("JOBS", str(os.cpu_count() or 2)),
         "--target", "quorvex_install", "install_setup_stub", "install_ipc_peer"],
        stdout=subprocess.DEVNULL, env=env)


def control(port, method, path, body):
    req = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=body, method=method)
    with urllib.request.urlopen(req) as r:
        return r.read()


def reg_query(build_dir, key):
    """The key and its sub-keys with their values, one per line.

    reg.exe is Wine's own program, outside the build folder that
    scripts/wine-run runs programs from, so it runs in the build's prefix
    directly; its "query" prints every REG_QWORD as "(null)", so the key is
    exported and the export read instead."""
    out_file = os.path.join(build_dir, "wine-state", "demo-export.reg")
    if os.path.exists(out_file):
        os.remove(out_file)
    run_wine_program(build_dir, ["reg.exe", "export", key, "C:\\build\\wine-state\\demo-export.reg",
                                 "/y"])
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


class HostProgress:
    """The install-state documents a host application gets, as one live line.

    install_ipc_peer plays the host application (VezozIve) under Wine and
    writes each document it receives as a JSON line; this follows that file.
    The documents carry the bytes done of the whole client; the archive being
    downloaded is found from the component sizes in download order."""

    def __init__(self, path, components):
        self.path = path
        self.components = components
        self.offset = 0
        self.samples = []  # (time, bytes done) of the last few documents
        self.live = sys.stdout.isatty()
        self.width = 0

    def show(self, text, final=False):
        if self.live and not final:
            sys.stdout.write("\r   " + text.ljust(self.width))
            self.width = len(text)
        else:
            if self.live and self.width:
                sys.stdout.write("\r" + " " * self.width + "\r")
            sys.stdout.write("   " + text + "\n")
            self.width = 0
        sys.stdout.flush()

    def archive_of(self, done):
        start = 0
        for i, c in enumerate(self.components):
            if done < start + c["size"] or i == len(self.components) - 1:
                return i, c, min(max(done - start, 0), c["size"])
            start += c["size"]
        return None

    def speed(self, now, done):
        # Over the last few seconds, so each archive's own speed shows.
        self.samples = [(t, d) for t, d in self.samples if now - t < 3.0 and d <= done]
        self.samples.append((now, done))
        (t0, d0), (t1, d1) = self.samples[0], self.samples[-1]
        return (d1 - d0) / (t1 - t0) if t1 > t0 else 0.0

    def document(self, doc, now):
        status = doc.get("status", "")
        done, whole = int(doc.get("completedLength") or 0), int(doc.get("totalLength") or 0)
        if status == "INIT":
            self.samples = [(now, 0)]  # the downloads start here
        if status == "active" and whole:
            found = self.archive_of(done)
            line = "downloading"
            if found:
                i, c, in_archive = found
                line += " %s (%d/%d): %.1f of %.1f MiB (%.0f%%)" % (
                    c["name"], i + 1, len(self.components), in_archive / 2**20, c["size"] / 2**20,
                    100.0 * in_archive / c["size"] if c["size"] else 100.0)
            line += ", all %.0f of %.0f MiB (%.0f%%), %.1f MiB/s" % (
                done / 2**20, whole / 2**20, 100.0 * done / whole, self.speed(now, done) / 2**20)
            self.show(line, final=done >= whole)
        else:
            percent = doc.get("percent") or ""
            self.show("state %s%s" % (status, " %.0f%%" % float(percent) if percent else ""),
                      final=True)

    def poll(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                f.seek(self.offset)
                text = f.read()
        except OSError:
            return
        complete = text[:text.rfind("\n") + 1]
        self.offset += len(complete.encode("utf-8"))
        now = time.monotonic()
        for line in complete.splitlines():
            try:
                doc = json.loads(line)
            except ValueError:
                continue
            if isinstance(doc, dict) and "status" in doc:
                self.document(doc, now)


def start_host(build_dir, out):
    """The stand-in host application; returns once its channel listens."""
    if os.path.exists(out):
        os.remove(out)
    host = subprocess.Popen([os.path.join(ROOT, "scripts/wine-run"), "--build-dir", build_dir,
                             os.path.join(build_dir, "tests", "bin", "install_ipc_peer.exe"),
                             "host", wine_path(build_dir, out), "quorvex-demo-host-ready",
                             "quorvex-demo-host-quit"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    deadline = time.monotonic() + 30
    while not os.path.exists(out) and host.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    return host


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--payload-mib", type=int, default=300)
    ap.add_argument("--build-dir", default=os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--throttle-mib", type=float, default=8)
    ap.add_argument("--bench", action="store_true")
    args = ap.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    os.makedirs(build_dir, exist_ok=True)

    print("== bringing the installer in %s up to date" % build_dir, flush=True)
    started = time.monotonic()
    build(build_dir)
    print("   (%.1f s)" % (time.monotonic() - started), flush=True)
    # The display and Wine server the test command stops at its end.
    display_pid = os.path.join(build_dir, "wine-state", "xvfb.pid")
    was_running = os.path.exists(display_pid) and subprocess.run(
        ["kill", "-0", open(display_pid).read().strip()], stderr=subprocess.DEVNULL).returncode == 0
    wine_run(build_dir, ["--prepare"], check=True)
    try:
        return demo(args, build_dir)
    finally:
        if not was_running:
            wine_run(build_dir, ["--stop"])


def demo(args, build_dir):
    demo_dir = os.path.join(build_dir, "demo")
    fixtures = os.path.join(demo_dir, "client-%d" % args.payload_mib)
    manifest_path = os.path.join(fixtures, "manifest.json")
    stub = os.path.join(build_dir, "tests", "bin", "install_setup_stub.exe")
    if not os.path.exists(manifest_path):
        print("== packing a sample client of %d MiB" % args.payload_mib, flush=True)
        run([sys.executable, os.path.join(ROOT, "tools/make_install_fixtures.py"), fixtures, stub,
             "--payload-mib", str(args.payload_mib)])
    manifest = json.load(open(manifest_path))

    print("== starting the loopback services", flush=True)
    port_file = os.path.join(demo_dir, "services.port")
    if os.path.exists(port_file):
        os.remove(port_file)
    services = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools/install_e2e_services.py"),
                                 "--port", str(args.port), "--root", fixtures, "--port-file", port_file],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file) and services.poll() is None:
            if time.monotonic() > deadline:
                sys.exit("the loopback services did not start")
            time.sleep(0.05)
        port = int(open(port_file).read().strip())
        query = "?throttle=%d" % int(args.throttle_mib * 2**20) if args.throttle_mib else ""
        components = []
        for c in manifest["components"]:
            components.append({"size": c["size"], "type": c["type"], "name": c["name"],
                               "url": "http://127.0.0.1:%d/files/%s.7z%s" % (port, c["name"], query),
                               "md5": c["md5"].lower(), "version": "1.0.0"})
        scenario = {"channels": {"2000": {"version": "5.2.0.1", "exp_id": "demo",
                                          "components": components}}}
        control(port, "POST", "/_control/default/scenario", json.dumps(scenario).encode())

        data_dir = os.path.join(demo_dir, "install")
        os.makedirs(data_dir, exist_ok=True)
        download_dir = os.path.join(data_dir, "Component")
        exe = os.path.join(build_dir, "bin", "quorvex_install.exe")
        config = {"install_mode": 2, "channel_id": 2000, "pullup_type": 0,
                  "create_desktop_link": 0, "create_start_menu_link": 0}
        demo_exe = os.path.join(demo_dir, "quorvex_install_demo.exe")
        run([sys.executable, os.path.join(ROOT, "tools/install_config_trailer.py"), "append", exe,
             demo_exe, "--json", json.dumps(config)])
        total = sum(c["size"] for c in manifest["components"])

        print("== running the installer silently (%d archives, %.0f MiB)"
              % (len(components), total / 2**20), flush=True)
        progress = HostProgress(os.path.join(demo_dir, "host-documents.jsonl"), components)
        host = start_host(build_dir, progress.path)
        env = dict(os.environ, QUORVEX_LOOPBACK_SERVICES=str(port),
                   QUORVEX_LOOPBACK_COLLECTOR=str(open_collector(port)))
        started = time.time()
        installer = subprocess.Popen(
            [os.path.join(ROOT, "scripts/wine-run"), "--build-dir", build_dir, demo_exe,
             "--disable-self-update=1", "--engine-type=1",
             "--download-directory=" + wine_path(build_dir, download_dir)], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while installer.poll() is None:
            progress.poll()
            time.sleep(0.1)
        time.sleep(0.3)  # the last documents on their way
        progress.poll()
        # scripts/wine-run and the host program under it, which ends only
        # when its quit event is set, go together.
        os.killpg(host.pid, signal.SIGTERM)
        host.wait()
        result = installer
        wall = time.time() - started
        print("== exit code: %d (%.1f s)" % (result.returncode, wall))
        print("== downloaded archives:")
        for name in sorted(os.listdir(download_dir)) if os.path.isdir(download_dir) else []:
            print("   " + name)
        product = reg_query(build_dir, "HKLM\\SOFTWARE\\Morvath\\Quorvex")
        data = next((line.split(" = ", 1)[1] for line in product.splitlines()
                     if line.strip().startswith("QuorvexData = ")), "")
        print("== installed folders (%s\\Component):" % data)
        if data[1:3] == ":\\":
            components = os.path.join(build_dir, "wine-prefix", "drive_%s" % data[0].lower(),
                                      *data[3:].split("\\"), "Component")
            for name in sorted(os.listdir(components)) if os.path.isdir(components) else []:
                print("   " + name)
        print("== registry:")
        print(product)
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
