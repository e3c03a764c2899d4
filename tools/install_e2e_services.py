#!/usr/bin/env python3
"""Loopback stand-ins for running the real installer end to end, in one
process and behind one port (a test program may name one server only):

- the maker's services of tools/quorvex_services.py, unchanged (namespaces
  /t/<ns>, scenarios, request log, control interface);
- component archives: GET or HEAD /files/<name> (also /t/<ns>/files/<name>)
  that no scenario or PUT file covers is served from --root with byte ranges,
  shaped by query switches (offsets are positions in the file):
    throttle=B      bytes per second
    drop=X          the connection closes once the answer reached offset X
    stall=X         nothing more is sent from offset X on; the connection is
                    held for stallfor=S seconds (default 30), then closed
    droptimes=T, stalltimes=T, throttletimes=T
                    the switch holds for the first T requests of the file in
                    the namespace only (for drop and stall: the first T whose
                    range holds the offset)
  Every such request lands in the namespace's request log with its headers
  (so a test sees the Range a resumed download asked for);
- the analytics collector of tools/vantor_collector.py, whose control port
  GET /_control/info reports as "collector_port".

  install_e2e_services.py --port-file F --root DIR [--port N]
"""
import argparse
import os
import socket
import sys
import threading
import time
import urllib.parse
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quorvex_services as qs  # noqa: E402
import vantor_collector as vc  # noqa: E402
from run_server import write_port_file  # noqa: E402

ROOT = [None]
COUNTS = {}
COUNTS_LOCK = threading.Lock()


def parse_range(header, size):
    if not header or not header.startswith("bytes="):
        return None
    first, _, last = header[6:].split(",")[0].partition("-")
    try:
        if first == "":
            n = int(last)
            return max(0, size - n), size - 1
        first = int(first)
        last = int(last) if last else size - 1
    except ValueError:
        return None
    return first, min(last, size - 1)


class Handler(qs.Handler):
    def do_HEAD(self):
        self.dispatch()

    def answer(self, path, response):
        name = path[len("/files/"):] if path.startswith("/files/") else None
        if (name and self.command in ("GET", "HEAD") and response.get("default")
                and name not in self.ns.files and ROOT[0]):
            return self.serve_root_file(name)
        return super().answer(path, response)

    def switch(self, q, name, file_key, first=None, end=None):
        if name not in q:
            return None
        if first is not None and not first <= int(q[name]) < end:
            return None  # a request that never reaches the offset uses up no time
        times = int(q.get(name + "times", "-1"))
        if times >= 0 and self.command == "GET":
            with COUNTS_LOCK:
                key = (id(self.ns), file_key, name)
                COUNTS[key] = COUNTS.get(key, 0) + 1
                if COUNTS[key] > times:
                    return None
        return int(q[name])

    def serve_root_file(self, name):
        path = os.path.join(ROOT[0], *[p for p in name.split("/") if p not in ("", ".", "..")])
        q = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query))
        try:
            f = open(path, "rb")
        except OSError:
            return self.send(404, b"no such file", None, "text/plain")
        with f:
            size = os.fstat(f.fileno()).st_size
            wanted = parse_range(self.headers.get("Range"), size) if self.command == "GET" else None
            if wanted and wanted[0] >= size:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if wanted:
                first, last = wanted
                self.send_response(206)
                self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
            else:
                first, last = 0, size - 1
                self.send_response(200)
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(last - first + 1))
            self.end_headers()
            if self.command == "HEAD":
                return
            throttle = self.switch(q, "throttle", name) or 0
            drop_at = self.switch(q, "drop", name, first, last + 1)
            stall_at = self.switch(q, "stall", name, first, last + 1)
            f.seek(first)
            pos, end = first, last + 1
            chunk = 65536 if not throttle else max(1, min(65536, throttle // 20))
            started = time.time()
            try:
                while pos < end:
                    n = min(chunk, end - pos)
                    for limit in (drop_at, stall_at):
                        if limit is not None and pos < limit < pos + n:
                            n = limit - pos
                    if drop_at is not None and pos >= drop_at:
                        self.wfile.flush()
                        self.close_connection = True
                        self.connection.shutdown(socket.SHUT_RDWR)
                        return
                    if stall_at is not None and pos >= stall_at:
                        self.wfile.flush()
                        time.sleep(float(q.get("stallfor", "30")))
                        self.close_connection = True
                        return
                    self.wfile.write(f.read(n))
                    pos += n
                    if throttle:
                        ahead = (pos - first) / throttle - (time.time() - started)
                        if ahead > 0:
                            time.sleep(ahead)
            except OSError:
                self.close_connection = True


def start_collector():
    vc._self_check()
    collector = vc.Collector()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(64)

    def loop():
        while True:
            conn, _ = server.accept()
            threading.Thread(target=collector.control, args=(conn,), daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()
    return server.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--root")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    ROOT[0] = args.root
    # The listen backlog is fixed when the socket starts listening, so it is
    # set before that: with Python's default of 5 the connections that a
    # downloader opens at once overflow it now and then, and each dropped
    # connection waits a second for its retry.
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler, bind_and_activate=False)
    server.daemon_threads = True
    server.request_queue_size = 128
    try:
        server.server_bind()
        server.server_activate()
    except OSError:
        server.server_close()
        raise
    qs.INFO["port"] = server.server_address[1]
    qs.INFO["collector_port"] = start_collector()
    write_port_file(args.port_file, server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
