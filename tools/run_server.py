#!/usr/bin/env python3
"""Starts and stops a loopback stand-in for the tests.

  run_server.py start NAME STATE_DIR -- COMMAND [ARGS...]
      runs COMMAND ARGS --port-file STATE_DIR/NAME.port in the background and
      waits until it has written the port it listens on (127.0.0.1 only)
  run_server.py stop NAME STATE_DIR
"""
import argparse
import os
import signal
import subprocess
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def start(name, state, command):
    os.makedirs(state, exist_ok=True)
    port_file = os.path.join(state, name + ".port")
    pid_file = os.path.join(state, name + ".pid")
    stop(name, state)
    log = open(os.path.join(state, name + ".log"), "ab")
    proc = subprocess.Popen(command + ["--port-file", port_file], stdout=log, stderr=log,
                            stdin=subprocess.DEVNULL, start_new_session=True)
    with open(pid_file, "w") as f:
        f.write(str(proc.pid))
    deadline = time.time() + 15
    while time.time() < deadline:
        if proc.poll() is not None:
            sys.exit(f"{name}: exited with {proc.returncode} before listening")
        try:
            with open(port_file) as f:
                port = f.read().strip()
            if port:
                print(f"{name}: listening on 127.0.0.1:{port}")
                return
        except FileNotFoundError:
            pass
        time.sleep(0.05)
    proc.kill()
    sys.exit(f"{name}: did not listen within 15 s")


def stop(name, state):
    pid_file = os.path.join(state, name + ".pid")
    try:
        with open(pid_file) as f:
            pid = int(f.read().strip())
    except (FileNotFoundError, ValueError):
        return
    try:
        os.killpg(pid, signal.SIGTERM)
        for _ in range(50):
            os.kill(pid, 0)
            time.sleep(0.05)
        os.killpg(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    for suffix in (".pid", ".port"):
        try:
            os.remove(os.path.join(state, name + suffix))
        except FileNotFoundError:
            pass


def write_port_file(path, port):
    """For the stand-ins: publish the port atomically once listening."""
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.replace(tmp, path)


class QuietHandler(BaseHTTPRequestHandler):
    """For the stand-ins: a request handler that keeps the test logs clean."""

    def log_message(self, *args):
        pass

    def reply(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def serve(handler):
    """For the stand-ins: serves handler on 127.0.0.1 at a free port, which it
    publishes in --port-file."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    write_port_file(args.port_file, server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) >= 5 and sys.argv[1] == "start" and sys.argv[4] == "--":
        start(sys.argv[2], sys.argv[3], sys.argv[5:])
    elif len(sys.argv) == 4 and sys.argv[1] == "stop":
        stop(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
