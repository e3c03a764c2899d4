#!/usr/bin/env python3
"""The loopback range server of the tests and benchmarks: byte ranges and the
behaviours a downloader meets in the field, as query switches. It runs on its
own (below) and serves the component archives of tools/install_e2e_services.py
through serve_ranged().

Files on its own: generated ones at /f/<size>/<name>?<switches> (byte i of
version v is B[(i + 7*(i>>16) + 4099*(v-1)) & 0xFFFF], where B is 65,536 bytes
of the LCG x = (x*1103515245 + 12345) mod 2^31 from x = 1, each byte
(x >> 16) & 0xFF; tests/download rebuild the same bytes), and real files at
/files/<name> under --root.

Range headers: "bytes=a-b", "bytes=a-" and "bytes=-N" (the last N bytes); of
several ranges only the first is served.

Each request is logged as "<METHOD> <path> range=<Range or -> status=<code>
sending=<n>", where n counts the key's GET requests being answered at that
moment, this one included: how many transfers a client runs at once.

Switches (query parameters). Offsets are positions in the file; a switch
with a "times" partner holds only for the first T requests that meet it,
counted per file (and per key):
  key=K          names the request log <log-dir>/K.log and the counters
  nolength=1     no Content-Length; bodies end by closing the connection
  ranges=none    "Accept-Ranges: none" and Range headers ignored (200, full body)
  ranges=ignore  no "Accept-Ranges" header and Range headers ignored: 200 with
                 the whole body (as python3 -m http.server does)
  ranges=wrong   every Range request answered 206 with the whole body and
                 "Content-Range: bytes 0-<size-1>/<size>", whatever was asked
  ignoreon=H     generated files only: as ranges=ignore once key has seen H
                 HEAD requests (a mirror that stopped honouring ranges)
  ignoreafter=G  as ranges=ignore from the key's GET number G+1 on (a mirror
                 that stops honouring ranges in the middle of a download)
  full200=1      Range requests answered 200 with the full body ("Accept-Ranges:
                 bytes" is still sent)
  shift=D        Range requests answered 206 with the asked range moved D bytes
                 on (shiftat=X: only requests from offset X)
  redirect=N     N redirects (302) before the file (location=URL: the last
                 one points at URL, of any scheme, instead)
  status=N       every request answered with status N and a short body
  headstatus=N   only HEAD requests answered with status N
  stallhead=1    HEAD requests are never answered
  throttle=B     bodies sent at B bytes per second (throttletimes=T;
                 throttleat=X: only bodies that start at offset X)
  drop=X         the connection closes once the body reached offset X
                 (droptimes=T: the first T bodies that reach X)
  stall=X        nothing more is sent from offset X on (stalltimes=T); the
                 connection is held until the client closes it or stallfor=S
                 seconds (default 60) have passed
  stallafter=N   as stall, after the first N bytes of each body instead
  overlong=N     206 bodies carry N garbage bytes past the asked range
                 (overlongtimes=T)
  r416=1         every Range request answered 416
  failfrom=X     Range requests from offset X on answered 500 (failtimes=T)
  md5=1          Content-MD5 (hex) of the current content on every answer
  md5bytes=HEX   a Content-MD5 header of these raw bytes instead (any byte,
                 invalid UTF-8 included)
  changeon=H     generated files only: the content becomes version 2 once key
                 has seen H HEAD requests; sizedelta=D: version 2 is D bytes longer
  getdelta=D     generated files only: GET requests are answered from version
                 2, D bytes longer (negative: shorter), while HEAD requests
                 still describe version 1 (a file replaced between the two):
                 range answers name the new size, and bodies end cleanly

  rangedl_server.py --port-file F [--log-dir DIR] [--root DIR] [--quiet]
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


def parse_range(header, size):
    """(first, last) of the first range of a "bytes=" header, None when absent
    or unusable. "a-b", "a-" and "-N" (the last N bytes) are understood; a
    first offset past the end is returned as is (the caller answers 416)."""
    if not header or not header.strip().startswith("bytes="):
        return None
    first, sep, last = header.strip()[6:].split(",")[0].strip().partition("-")
    if not sep:
        return None
    try:
        if first == "":
            n = int(last)
            if n <= 0:
                return None
            return max(0, size - n), size - 1
        first = int(first)
        last = int(last) if last else size - 1
    except ValueError:
        return None
    if first < 0 or last < first:
        return None
    return first, min(last, size - 1)


class Counters:
    """Per-scope counters of the "times" switches and the HEAD requests."""

    def __init__(self):
        self.lock = threading.Lock()
        self.values = {}

    def add(self, scope, name, delta):
        with self.lock:
            value = self.values.get((scope, name), 0) + delta
            self.values[(scope, name)] = value
            return value

    def bump(self, scope, name):
        with self.lock:
            value = self.values.get((scope, name), 0) + 1
            self.values[(scope, name)] = value
            return value

    def get(self, scope, name):
        with self.lock:
            return self.values.get((scope, name), 0)


class Source:
    """What serve_ranged() sends: a size and a reader of byte ranges. A
    source with a `file` attribute (an open file) is sent with sendfile when
    no switch shapes the body."""

    def __init__(self, size, read, file=None, md5=None):
        self.size = size
        self.read = read
        self.file = file
        self.md5 = md5


def generated_source(size, version, md5_cache):
    def md5():
        key = (size, version)
        if key not in md5_cache:
            h = hashlib.md5()
            pos = 0
            while pos < size:
                n = min(1 << 20, size - pos)
                h.update(content(pos, n, version))
                pos += n
            md5_cache[key] = h.hexdigest()
        return md5_cache[key]
    return Source(size, lambda offset, n: content(offset, n, version), md5=md5)


def file_source(f):
    size = os.fstat(f.fileno()).st_size

    def read(offset, n):
        f.seek(offset)
        return f.read(n)

    def md5():
        h = hashlib.md5()
        f.seek(0)
        for piece in iter(lambda: f.read(1 << 20), b""):
            h.update(piece)
        return h.hexdigest()
    return Source(size, read, file=f, md5=md5)


def allowed(q, counters, scope, name):
    """A switch with a "<name>times" limit holds for its first T uses."""
    times = int(q.get(name + "times", "-1"))
    if times < 0:
        return True
    return counters.bump(scope, name) <= times


def wait_for_close(handler, limit):
    """Says nothing until the client goes away (or the limit passes)."""
    deadline = time.time() + limit
    while time.time() < deadline:
        readable, _, _ = select.select([handler.connection], [], [], 0.2)
        if readable:
            try:
                if not handler.connection.recv(1024):
                    break
            except OSError:
                break
    handler.close_connection = True


def plain(handler, status, text, head, extra=()):
    body = text.encode()
    handler.send_response(status)
    for name, value in extra:
        handler.send_header(name, value)
    handler.send_header("Content-Type", "text/plain")
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    if not head:
        handler.wfile.write(body)


def redirect_location(path, q):
    """The same path with one redirect fewer."""
    rest = {k: v for k, v in q.items() if k != "redirect"}
    n = int(q["redirect"]) - 1
    if n == 0 and "location" in q:
        return q["location"]
    if n:
        rest["redirect"] = str(n)
    return path + ("?" + urllib.parse.urlencode(rest) if rest else "")


def answer_before_body(handler, head, q, path, log):
    """The switches that answer without the file: redirect (to `path` with
    one redirect fewer), status, headstatus and stallhead. True when one of
    them answered."""
    if "redirect" in q and int(q["redirect"]) > 0:
        log(302)
        plain(handler, 302, "", head, [("Location", redirect_location(path, q))])
        return True
    if "status" in q:
        log(int(q["status"]))
        plain(handler, int(q["status"]), "error " + q["status"], head)
        return True
    if head and "headstatus" in q:
        log(int(q["headstatus"]))
        plain(handler, int(q["headstatus"]), "error", head)
        return True
    if head and q.get("stallhead") == "1":
        log("stall")
        wait_for_close(handler, 60)
        return True
    return False


def serve_ranged(handler, head, source, q, counters, scope, log):
    """Answers one GET or HEAD of `source` as shaped by the switches `q`.
    `scope` keys the counters (a file, a key, a namespace); `log(status)` is
    called once with the status of the answer. The switches that answer
    without the file are answer_before_body()'s."""
    size = source.size
    range_header = None if head else handler.headers.get("Range")
    mode = q.get("ranges", "")
    ignores_ranges = mode in ("none", "ignore")
    extra = []
    if mode == "none":
        extra.append(("Accept-Ranges", "none"))
    elif mode != "ignore":
        extra.append(("Accept-Ranges", "bytes"))
    if "md5bytes" in q:
        # send_header writes a text as Latin-1: one byte per character.
        extra.append(("Content-MD5", bytes.fromhex(q["md5bytes"]).decode("latin-1")))
    elif q.get("md5") == "1" and source.md5:
        extra.append(("Content-MD5", source.md5()))

    wanted = None
    if range_header and not ignores_ranges:
        wanted = parse_range(range_header, size)
        if q.get("r416") == "1" or (wanted and wanted[0] >= size):
            log(416)
            return plain(handler, 416, "range not satisfiable", head, [("Content-Range", f"bytes */{size}")])
        if "failfrom" in q and wanted and wanted[0] >= int(q["failfrom"]) and allowed(q, counters, scope, "fail"):
            log(500)
            return plain(handler, 500, "server error", head)

    garbage = 0
    if wanted and mode == "wrong":
        offset, length = 0, size
        log(206)
        handler.send_response(206)
        handler.send_header("Content-Range", f"bytes 0-{size - 1}/{size}")
    elif wanted and q.get("full200") != "1":
        first, last = wanted
        shift = int(q.get("shift", "0")) if int(q.get("shiftat", first)) == first else 0
        first, last = min(first + shift, size - 1), min(last + shift, size - 1)
        offset, length = first, last - first + 1
        if "overlong" in q and allowed(q, counters, scope, "overlong"):
            garbage = int(q["overlong"])
        log(206)
        handler.send_response(206)
        handler.send_header("Content-Range", f"bytes {first}-{last}/{size}")
    else:
        offset, length = 0, size
        log(200)
        handler.send_response(200)
    for name, value in extra:
        handler.send_header(name, value)
    handler.send_header("Content-Type", "application/octet-stream")
    if q.get("nolength") == "1":
        handler.send_header("Connection", "close")
        handler.close_connection = True
    else:
        handler.send_header("Content-Length", str(length + garbage))
    handler.end_headers()
    if not head:
        send_body(handler, source, offset, length, garbage, q, counters, scope)


def send_body(handler, source, offset, length, garbage, q, counters, scope):
    end = offset + length

    def holds(name):
        """The offset of a drop or stall switch, when this body reaches it."""
        if name not in q:
            return None
        at = int(q[name])
        if not offset <= at < end:
            return None  # a body that never reaches the offset uses up no time
        return at if allowed(q, counters, scope, name) else None

    throttle = 0
    if "throttle" in q and int(q.get("throttleat", offset)) == offset and allowed(q, counters, scope, "throttle"):
        throttle = int(q["throttle"])
    drop_at = holds("drop")
    stall_at = holds("stall")
    if stall_at is None and "stallafter" in q and int(q["stallafter"]) < length:
        if allowed(q, counters, scope, "stall"):
            stall_at = offset + int(q["stallafter"])
    try:
        if source.file is not None and not (throttle or garbage or drop_at is not None or stall_at is not None):
            handler.wfile.flush()
            handler.connection.sendfile(source.file, offset=offset, count=length)
            return
        pos = offset
        chunk = 65536 if not throttle else max(1, min(65536, throttle // 20))
        started = time.time()
        while pos < end:
            n = min(chunk, end - pos)
            for limit in (drop_at, stall_at):
                if limit is not None and pos < limit < pos + n:
                    n = limit - pos
            if drop_at is not None and pos >= drop_at:
                handler.wfile.flush()
                handler.close_connection = True
                handler.connection.shutdown(socket.SHUT_RDWR)
                return
            if stall_at is not None and pos >= stall_at:
                handler.wfile.flush()
                wait_for_close(handler, float(q.get("stallfor", "60")))
                return
            handler.wfile.write(source.read(pos, n))
            pos += n
            if throttle:
                ahead = (pos - offset) / throttle - (time.time() - started)
                if ahead > 0:
                    time.sleep(ahead)
        if garbage:
            handler.wfile.write(b"\xee" * garbage)
    except (BrokenPipeError, ConnectionResetError, OSError):
        handler.close_connection = True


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

    def log_line(self, key, line):
        log_dir = self.server.log_dir
        if not log_dir or not key:
            return
        with self.server.log_lock:
            with open(os.path.join(log_dir, key + ".log"), "a") as f:
                f.write(line + "\n")

    def serve(self, head):
        url = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(url.query))
        key = q.get("key", "")
        counters = self.server.counters
        if head:
            return self.answer(head, url, q, key)
        gets = counters.bump(key, "get")
        if "ignoreafter" in q and gets > int(q["ignoreafter"]):
            q["ranges"] = "ignore"
        counters.add(key, "sending", 1)
        try:
            self.answer(head, url, q, key)
        finally:
            counters.add(key, "sending", -1)

    def answer(self, head, url, q, key):
        range_header = self.headers.get("Range")
        method = "HEAD" if head else "GET"
        parts = url.path.strip("/").split("/")
        counters = self.server.counters

        def log(status):
            sending = counters.get(key, "sending")
            self.log_line(key, f"{method} {url.path} range={range_header or '-'} status={status} sending={sending}")

        is_file = parts[0] == "files" and self.server.root
        if not is_file and (len(parts) < 3 or parts[0] not in ("f", "r") or not parts[1].isdigit()):
            log(404)
            return plain(self, 404, "no such file", head)
        scope = (url.path if is_file else "/".join(parts[1:]), key)
        if head:
            counters.bump(key, "head")

        if is_file:
            location = url.path
        else:
            # Generated files redirect through /r/ and end at /f/.
            last = int(q.get("redirect", "0")) <= 1
            location = "/" + "/".join(["f" if last else "r"] + parts[1:])
        if answer_before_body(self, head, q, location, log):
            return

        if is_file:
            path = os.path.join(self.server.root, *[p for p in parts[1:] if p not in ("", ".", "..")])
            try:
                f = open(path, "rb")
            except OSError:
                log(404)
                return plain(self, 404, "no such file", head)
            with f:
                return serve_ranged(self, head, file_source(f), q, counters, scope, log)

        version = 1
        if "changeon" in q and counters.get(key, "head") >= int(q["changeon"]):
            version = 2
        size = int(parts[1]) + (int(q.get("sizedelta", "0")) if version == 2 else 0)
        if not head and "getdelta" in q:
            version = 2
            size = int(parts[1]) + int(q["getdelta"])
        source = generated_source(size, version, self.server.md5_cache)
        if "ignoreon" in q and counters.get(key, "head") >= int(q["ignoreon"]):
            q["ranges"] = "ignore"
        serve_ranged(self, head, source, q, counters, scope, log)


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
    server.counters = Counters()
    server.md5_cache = {}
    server.log_dir = args.log_dir
    server.log_lock = threading.Lock()
    server.root = args.root
    server.quiet = args.quiet
    write_port_file(args.port_file, server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
