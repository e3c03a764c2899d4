#!/usr/bin/env python3
"""Loopback HTTP file server for the download engine's tests and benchmark.

Generated files: /f/<size>/<name>?<switches>. Byte i of version v is
B[(i + 7*(i>>16) + 4099*(v-1)) & 0xFFFF], where B is 65,536 bytes of the LCG
x = (x*1103515245 + 12345) mod 2^31 from x = 1, each byte (x >> 16) & 0xFF
(tests/download rebuild the same bytes). Real files: /files/<name> under --root.

Switches (query parameters), each a behaviour a downloader meets in the field:
  key=K          names the request log <log-dir>/K.log and the counters below
  nolength=1     no Content-Length; bodies end by closing the connection
  ranges=none    "Accept-Ranges: none" and Range headers ignored (200, full body)
  redirect=N     N redirects (302) before the file, ending at /f/<size>/<name>
  status=N       every request answered with status N and a short body
  headstatus=N   only HEAD requests answered with status N
  throttle=B     bodies sent at B bytes per second (throttletimes=T: first T bodies;
                 throttleat=X: only bodies that start at offset X)
  drop=N         connection closed after N body bytes (droptimes=T: first T times)
  stall=N        after N body bytes nothing more is sent (stalltimes=T)
  stallhead=1    HEAD requests are never answered
  full200=1      Range requests answered 200 with the full body
  shift=D        Range requests answered 206 with the asked range moved D bytes on
                 (shiftat=X: only requests from offset X)
  overlong=N     206 bodies carry N garbage bytes past the asked range (overlongtimes=T)
  r416=1         every Range request answered 416
  failfrom=X     Range requests from offset X on answered 500 (failtimes=T)
  md5=1          Content-MD5 (hex) of the current content on every answer
  changeon=H     the content becomes version 2 once key has seen H HEAD requests;
  sizedelta=D    version 2 is D bytes longer
"""
import argparse
import hashlib
import os
import select
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_server import write_port_file  # noqa: E402


def make_block():
    x = 1
    out = bytearray(65536)
    for i in range(65536):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


BLOCK = make_block()
DOUBLE = BLOCK + BLOCK


def content(offset, length, version):
    """Bytes [offset, offset+length) of the generated file of this version."""
    parts = []
    i = offset
    while length > 0:
        off = i & 0xFFFF
        rot = (7 * (i >> 16) + 4099 * (version - 1)) & 0xFFFF
        take = min(length, 65536 - off)
        start = (off + rot) & 0xFFFF
        parts.append(DOUBLE[start:start + take])
        i += take
        length -= take
    return b"".join(parts)


class State:
    def __init__(self, log_dir):
        self.lock = threading.Lock()
        self.counters = {}
        self.log_dir = log_dir
        self.md5_cache = {}

    def bump(self, key, name):
        with self.lock:
            value = self.counters.get((key, name), 0) + 1
            self.counters[(key, name)] = value
            return value

    def get(self, key, name):
        with self.lock:
            return self.counters.get((key, name), 0)

    def log(self, key, line):
        if not self.log_dir or not key:
            return
        with self.lock:
            with open(os.path.join(self.log_dir, key + ".log"), "a") as f:
                f.write(line + "\n")

    def md5(self, size, version):
        k = (size, version)
        with self.lock:
            if k in self.md5_cache:
                return self.md5_cache[k]
        h = hashlib.md5()
        pos = 0
        while pos < size:
            n = min(1 << 20, size - pos)
            h.update(content(pos, n, version))
            pos += n
        with self.lock:
            self.md5_cache[k] = h.hexdigest()
        return self.md5_cache[k]


def parse_range(header, size):
    """(first, last) of a "bytes=a-b" header, None when absent or unusable."""
    if not header or not header.startswith("bytes="):
        return None
    first_range = header[6:].split(",")[0].strip()
    first, _, last = first_range.partition("-")
    if not first:
        return None
    first = int(first)
    last = int(last) if last else size - 1
    return first, min(last, size - 1)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "rangedl-test"

    def log_message(self, fmt, *args):
        if not self.server.quiet:
            super().log_message(fmt, *args)

    def do_HEAD(self):
        self.serve(head=True)

    def do_GET(self):
        self.serve(head=False)

    # --- helpers ---

    def wait_for_close(self, limit):
        """Says nothing until the client goes away (or the limit passes)."""
        deadline = time.time() + limit
        while time.time() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 0.2)
            if readable:
                try:
                    if not self.connection.recv(1024):
                        break
                except OSError:
                    break
        self.close_connection = True

    def send_body(self, offset, length, version, q, key, garbage=0):
        throttle = 0
        if "throttle" in q and int(q.get("throttleat", offset)) == offset and self.allowed(q, key, "throttle"):
            throttle = int(q["throttle"])
        drop_at = int(q["drop"]) if "drop" in q and self.allowed(q, key, "drop") else None
        stall_at = int(q["stall"]) if "stall" in q and self.allowed(q, key, "stall") else None
        sent = 0
        chunk = 65536 if not throttle else max(1, min(65536, throttle // 10))
        started = time.time()
        try:
            while sent < length:
                n = min(chunk, length - sent)
                if drop_at is not None and sent + n > drop_at:
                    n = drop_at - sent
                if stall_at is not None and sent + n > stall_at:
                    n = stall_at - sent
                if n > 0:
                    self.wfile.write(content(offset + sent, n, version))
                    sent += n
                if drop_at is not None and sent >= drop_at:
                    self.wfile.flush()
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                if stall_at is not None and sent >= stall_at:
                    self.wfile.flush()
                    self.wait_for_close(60)
                    return
                if throttle:
                    ahead = sent / throttle - (time.time() - started)
                    if ahead > 0:
                        time.sleep(ahead)
            if garbage:
                self.wfile.write(b"\xee" * garbage)
        except (BrokenPipeError, ConnectionResetError, OSError):
            self.close_connection = True

    def allowed(self, q, key, name):
        times = int(q.get(name + "times", "-1"))
        if times < 0:
            return True
        return self.server.state.bump(key, name) <= times

    def plain(self, status, text, head, extra=()):
        body = text.encode()
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head:
            self.wfile.write(body)

    # --- the file ---

    def serve(self, head):
        url = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(url.query))
        key = q.get("key", "")
        range_header = self.headers.get("Range")
        method = "HEAD" if head else "GET"
        parts = url.path.strip("/").split("/")
        if parts[0] == "files" and self.server.root:
            return self.serve_file(head, os.path.join(self.server.root, *parts[1:]))
        if len(parts) < 3 or parts[0] not in ("f", "r") or not parts[1].isdigit():
            self.server.state.log(key, f"{method} {url.path} range={range_header or '-'} status=404")
            return self.plain(404, "no such file", head)

        state = self.server.state
        if head:
            state.bump(key, "head")

        def log(status):
            state.log(key, f"{method} {url.path} range={range_header or '-'} status={status}")

        if "redirect" in q and int(q["redirect"]) > 0:
            n = int(q["redirect"]) - 1
            rest = {k: v for k, v in q.items() if k != "redirect"}
            if n:
                rest["redirect"] = str(n)
            target = "/" + "/".join(["f" if n == 0 else "r"] + parts[1:])
            location = target + ("?" + urllib.parse.urlencode(rest) if rest else "")
            log(302)
            return self.plain(302, "", head, [("Location", location)])
        if "status" in q:
            log(int(q["status"]))
            return self.plain(int(q["status"]), "error " + q["status"], head)
        if head and "headstatus" in q:
            log(int(q["headstatus"]))
            return self.plain(int(q["headstatus"]), "error", head)
        if head and q.get("stallhead") == "1":
            log("stall")
            return self.wait_for_close(60)

        version = 1
        if "changeon" in q and state.get(key, "head") >= int(q["changeon"]):
            version = 2
        size = int(parts[1]) + (int(q.get("sizedelta", "0")) if version == 2 else 0)
        nolength = q.get("nolength") == "1"
        no_ranges = q.get("ranges") == "none"
        extra = [("Accept-Ranges", "none" if no_ranges else "bytes")]
        if q.get("md5") == "1":
            extra.append(("Content-MD5", state.md5(size, version)))

        garbage = 0
        wanted = None if (head or no_ranges) else parse_range(range_header, size)
        if range_header and not head and not no_ranges:
            if q.get("r416") == "1" or (wanted and wanted[0] >= size):
                log(416)
                return self.plain(416, "range not satisfiable", head, [("Content-Range", f"bytes */{size}")])
            if "failfrom" in q and wanted and wanted[0] >= int(q["failfrom"]) and self.allowed(q, key, "fail"):
                log(500)
                return self.plain(500, "server error", head)

        if wanted and q.get("full200") != "1":
            first, last = wanted
            shift = int(q.get("shift", "0")) if int(q.get("shiftat", first)) == first else 0
            first, last = min(first + shift, size - 1), min(last + shift, size - 1)
            length = last - first + 1
            if "overlong" in q and self.allowed(q, key, "overlong"):
                garbage = int(q["overlong"])
            log(206)
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {first}-{last}/{size}")
            offset = first
        else:
            offset, length = 0, size
            log(200)
            self.send_response(200)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Type", "application/octet-stream")
        if nolength:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(length + garbage))
        self.end_headers()
        if not head:
            self.send_body(offset, length, version, q, key, garbage)

    def serve_file(self, head, path):
        try:
            f = open(path, "rb")
        except OSError:
            return self.plain(404, "no such file", head)
        with f:
            size = os.fstat(f.fileno()).st_size
            wanted = None if head else parse_range(self.headers.get("Range"), size)
            if wanted:
                first, last = wanted
                if first >= size:
                    return self.plain(416, "range not satisfiable", head, [("Content-Range", f"bytes */{size}")])
                self.send_response(206)
                self.send_header("Content-Range", f"bytes {first}-{last}/{size}")
            else:
                first, last = 0, size - 1
                self.send_response(200)
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(last - first + 1))
            self.end_headers()
            if head:
                return
            self.wfile.flush()
            try:
                self.connection.sendfile(f, offset=first, count=last - first + 1)
            except OSError:
                self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log-dir")
    parser.add_argument("--root")
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    if args.log_dir:
        os.makedirs(args.log_dir, exist_ok=True)
    server = Server(("127.0.0.1", 0), Handler)
    server.state = State(args.log_dir)
    server.root = args.root
    server.quiet = args.quiet
    write_port_file(args.port_file, server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
