#!/usr/bin/env python3
"""Loopback stand-ins for running the real installer end to end, in one
process and behind one port (a test program may name one server only):

- the maker's services of tools/quorvex_services.py, unchanged (namespaces
  /t/<ns>, scenarios, request log, control interface);
- component archives: GET or HEAD /files/<name> (also /t/<ns>/files/<name>)
  that no scenario or PUT file covers is served from --root by the range
  server of tools/rangedl_server.py, with all of its query switches (ranges,
  throttle, drop, stall, redirects...; the "times" switches count per file
  and namespace). Every such request lands in the namespace's request log
  with its headers (so a test sees the Range a resumed download asked for);
- the analytics collector of tools/vantor_collector.py, whose control port
  GET /_control/info reports as "collector_port".

  install_e2e_services.py --port-file F --root DIR [--port N]
"""
import argparse
import os
import socket
import sys
import threading
import urllib.parse
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quorvex_services as qs  # noqa: E402
import rangedl_server as rs  # noqa: E402
import vantor_collector as vc  # noqa: E402
from run_server import write_port_file  # noqa: E402

ROOT = [None]
COUNTERS = rs.Counters()


class Handler(qs.Handler):
    def do_HEAD(self):
        self.dispatch()

    def answer(self, path, response):
        name = path[len("/files/"):] if path.startswith("/files/") else None
        if (name and self.command in ("GET", "HEAD") and response.get("default")
                and name not in self.ns.files and ROOT[0]):
            return self.serve_root_file(name)
        return super().answer(path, response)

    def serve_root_file(self, name):
        path = os.path.join(ROOT[0], *[p for p in name.split("/") if p not in ("", ".", "..")])
        url = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(url.query))
        head = self.command == "HEAD"
        if rs.answer_before_body(self, head, q, url.path, lambda status: None):
            return
        try:
            f = open(path, "rb")
        except OSError:
            return self.send(404, b"no such file", None, "text/plain")
        with f:
            rs.serve_ranged(self, head, rs.file_source(f), q, COUNTERS, (id(self.ns), name, q.get("key", "")),
                            lambda status: None)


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
