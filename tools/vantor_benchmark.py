#!/usr/bin/env python3
"""Prints the analytics SDK's throughput against the loopback test collector.

  tools/vantor_benchmark.py [BUILD_DIR] [EVENTS]

Starts tools/vantor_collector.py, opens an upload port that accepts every
event and one that refuses connections, and runs
build/tests/bin/vantor_benchmark.exe under scripts/wine-run.
"""
import os
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def control(port, line):
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(line.encode() + b"\n")
        data = b""
        while True:
            piece = s.recv(4096)
            if not piece:
                return data.decode()
            data += piece


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    events = sys.argv[2] if len(sys.argv) > 2 else "100"
    with tempfile.TemporaryDirectory() as state:
        port_file = os.path.join(state, "port")
        collector = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "vantor_collector.py"),
                                      "--port-file", port_file])
        try:
            while not os.path.exists(port_file):
                time.sleep(0.05)
            control_port = int(open(port_file).read())
            upload_port = control(control_port, "listen ok").strip()
            refusing_port = control(control_port, "listen refuse").strip()
            db = os.path.join(build, "benchmark-db")
            os.makedirs(db, exist_ok=True)
            for name in os.listdir(db):
                os.remove(os.path.join(db, name))
            subprocess.run([os.path.join(ROOT, "scripts", "wine-run"), "--build-dir", build,
                            os.path.join(build, "tests", "bin", "vantor_benchmark.exe"),
                            upload_port, refusing_port, "C:\\build\\benchmark-db", events],
                           check=True)
        finally:
            collector.terminate()


if __name__ == "__main__":
    main()
