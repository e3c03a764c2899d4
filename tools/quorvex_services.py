#!/usr/bin/env python3
"""Loopback stand-in of the maker's services (update info, downloader policy,
recall, app detail, log upload, file downloads), for tests and the demo.

Listens on 127.0.0.1 only, on a port the system picks (written to the
--port-file; --port N asks for a fixed one, for a demo run by hand: a build
configured with -DQUORVEX_UPDATE_ORIGIN=http://127.0.0.1:N and the other
origin settings of src/common/remote then talks to it). With --tls-dir it also makes a test CA, a rogue CA and one
server certificate from each (openssl command-line tool) and listens with
HTTPS twice: "trusted" (certificate from the test CA) and "untrusted" (from
the rogue CA); both answer exactly like the plain listener.

Namespaces. Parallel tests share one stand-in, so every service path may be
prefixed with /t/<ns> (any name without "/"); each namespace has its own
scenario, files and request log. Paths without the prefix use namespace
"default". Service paths:
  POST /v3/pckvq_client_update             update info for "supply_channel"
  POST /pc_kvq/pckvq_get_downloader_policy self-update policy
  POST /pckvqopen/pckvq_recall             recall (support group)
  POST /pc_kvq_client/pckvq_get_app_detail app detail for "pkg_name"
  POST /upload/callback_log                diagnosis upload
  GET  /files/<name>                       a file put through the control path

Control interface (JSON over HTTP, plain listener):
  POST /_control/<ns>/scenario   body: {"responses": {PATH: [RESPONSE, ...]},
                                        "channels": {"2000": DATA, ...}}
        replaces the namespace's scenario. The RESPONSE list of a path is used
        in order, one per request; the last one repeats. A RESPONSE is an
        object, every key optional:
          "status": 200          HTTP status
          "body": "text"         raw body (default: the built-in answer)
          "body_latin1": "text"  raw body, one byte per character (0-255)
          "json": {...}          body as compact JSON
          "headers": {"K": "V"}  extra response headers
          "delay": 0.5           seconds before answering
          "stall": 5             accept, read the request, then send nothing
                                 for that many seconds and close
          "close": true          close the connection without any answer
          "default": true        the built-in answer (useful in a sequence)
          "no_length": true      no Content-Length; the body ends with the
                                 connection
          "split": 100           send the body's first 100 bytes, pause
                                 ("pause", seconds, default 0.3), then the rest
        "channels" replaces the "data" of the built-in update answer per
        channel id (text key).
  PUT  /_control/<ns>/files/<name>  body: the file's bytes
  GET  /_control/<ns>/requests      every request of the namespace so far:
        [{"seq", "method", "path" (without the /t/<ns> prefix), "headers":
          [[name, value], ...] in arrival order, "body" (UTF-8, invalid bytes
          replaced), "body_size", "listener" ("http", "trusted", "untrusted")}]
  POST /_control/<ns>/reset         forgets scenario, files and requests
  GET  /_control/info               {"port", "trusted_port", "untrusted_port"}
  GET  /_control/tls/ca.crt         the test CA certificate (PEM)

Extend it by adding a path to DEFAULTS (a function of the request giving the
built-in answer); scenarios then work for the new path as for the others.
"""
import argparse
import hashlib
import json
import os
import shutil
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_server import write_port_file  # noqa: E402

LOCK = threading.Lock()
NAMESPACES = {}
INFO = {}
SEQ = [0]


class Namespace:
    def __init__(self):
        self.responses = {}
        self.cursor = {}
        self.channels = {}
        self.files = {}
        self.requests = []


def namespace(name):
    with LOCK:
        if name not in NAMESPACES:
            NAMESPACES[name] = Namespace()
        return NAMESPACES[name]


def compact(obj):
    return json.dumps(obj, separators=(",", ":"), sort_keys=True, ensure_ascii=False)


def parse_json(body):
    try:
        return json.loads(body.decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        return {}


def default_update(req):
    channel = str(parse_json(req.body).get("supply_channel", 2000))
    ns = req.ns
    if channel in ns.channels:
        data = ns.channels[channel]
    else:
        content = ns.files.get("engine.7z", b"")
        data = {
            "version": "5.1.0." + channel,
            "exp_id": "exp_" + channel,
            "components": [{
                "size": len(content),
                "type": 1,
                "name": "engine",
                "url": req.origin + "/files/engine.7z",
                "md5": hashlib.md5(content).hexdigest(),
                "version": "5.1.0",
            }],
        }
    return {"code": 0, "msg": "SUCCESS", "data": data}


def default_policy(req):
    return {"msg": "SUCCESS", "data": {
        "need_update": 0, "policy_id": 1, "supply_id": 1,
        "download_url": req.origin + "/files/quorvex_installer.exe"}}


def default_recall(req):
    content = [{"wumo_number": 246813579, "wumo_group_link": "http://wumo.invalid/join?group=246813579"}]
    return {"queue": [{"items": [{"fieldS": {"content": compact(content)}}]}]}


def default_app_detail(req):
    pkg = parse_json(req.body).get("pkg_name", "")
    return {"data": {"apps": {pkg: {
        "pkg_name": pkg, "app_name": "App " + pkg, "icon": req.origin + "/files/icon.png",
        "downloader_icon": req.origin + "/files/downloader_icon.png", "game_type": 1,
        "developer": "Stand-in Studio"}}}}


def default_upload(req):
    return {"code": 0, "msg": "SUCCESS"}


DEFAULTS = {
    "/v3/pckvq_client_update": default_update,
    "/pc_kvq/pckvq_get_downloader_policy": default_policy,
    "/pckvqopen/pckvq_recall": default_recall,
    "/pc_kvq_client/pckvq_get_app_detail": default_app_detail,
    "/upload/callback_log": default_upload,
}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    listener = "http"

    def log_message(self, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send(self, status, body, headers=None, content_type="application/json; charset=utf-8",
             no_length=False, split=0, pause=0.3):
        self.send_response(status)
        headers = dict(headers or {})
        if "Content-Type" in headers:
            content_type = headers.pop("Content-Type")
        if content_type:
            self.send_header("Content-Type", content_type)
        for key, value in headers.items():
            self.send_header(key, value)
        if no_length:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command == "HEAD":
            return
        if 0 < split < len(body):
            self.wfile.write(body[:split])
            self.wfile.flush()
            time.sleep(pause)
            body = body[split:]
        self.wfile.write(body)

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def do_PUT(self):
        self.dispatch()

    def dispatch(self):
        self.body = self.read_body()
        path = self.path.split("?", 1)[0]
        if path.startswith("/_control/"):
            return self.control(path[len("/_control/"):])
        ns_name = "default"
        prefix = ""
        if path.startswith("/t/"):
            rest = path[3:]
            ns_name, _, tail = rest.partition("/")
            prefix = "/t/" + ns_name
            path = "/" + tail
        self.ns = namespace(ns_name)
        scheme = "http" if self.listener == "http" else "https"
        self.origin = "%s://%s%s" % (scheme, self.headers.get("Host", "127.0.0.1"), prefix)
        with LOCK:
            SEQ[0] += 1
            self.ns.requests.append({
                "seq": SEQ[0], "method": self.command, "path": path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": self.body.decode("utf-8", "replace"), "body_size": len(self.body),
                "listener": self.listener})
            plan = self.ns.responses.get(path)
            response = None
            if plan:
                index = self.ns.cursor.get(path, 0)
                response = plan[min(index, len(plan) - 1)]
                self.ns.cursor[path] = index + 1
        self.answer(path, response or {"default": True})

    def answer(self, path, response):
        if response.get("delay"):
            time.sleep(float(response["delay"]))
        if response.get("close"):
            self.close_connection = True
            return
        if response.get("stall"):
            time.sleep(float(response["stall"]))
            self.close_connection = True
            return
        status = int(response.get("status", 200))
        headers = response.get("headers")
        shape = {"no_length": bool(response.get("no_length")),
                 "split": int(response.get("split", 0)), "pause": float(response.get("pause", 0.3))}
        if "json" in response:
            return self.send(status, compact(response["json"]).encode("utf-8"), headers, **shape)
        if "body" in response:
            return self.send(status, response["body"].encode("utf-8"), headers, **shape)
        if "body_latin1" in response:
            return self.send(status, response["body_latin1"].encode("latin-1"), headers, **shape)
        if self.command == "GET" and path.startswith("/files/"):
            content = self.ns.files.get(path[len("/files/"):])
            if content is None:
                return self.send(404, b"no such file", headers, "text/plain")
            return self.send(status, content, headers, "application/octet-stream")
        builder = DEFAULTS.get(path)
        if builder is None:
            return self.send(404, b'{"code":404,"msg":"unknown path"}', headers)
        return self.send(status, compact(builder(self)).encode("utf-8"), headers)

    def control(self, rest):
        if rest == "info":
            return self.send(200, compact(INFO).encode())
        if rest == "tls/ca.crt":
            try:
                with open(INFO.get("ca_path", ""), "rb") as f:
                    return self.send(200, f.read(), content_type="application/x-pem-file")
            except OSError:
                return self.send(404, b"no tls")
        ns_name, _, command = rest.partition("/")
        ns = namespace(ns_name)
        if command == "scenario" and self.command == "POST":
            scenario = parse_json(self.body)
            with LOCK:
                ns.responses = scenario.get("responses", {})
                ns.cursor = {}
                ns.channels = scenario.get("channels", {})
            return self.send(200, b"{}")
        if command.startswith("files/") and self.command in ("PUT", "POST"):
            with LOCK:
                ns.files[command[len("files/"):]] = self.body
            return self.send(200, b"{}")
        if command == "requests":
            with LOCK:
                text = json.dumps(ns.requests, ensure_ascii=False)
            return self.send(200, text.encode("utf-8"))
        if command == "reset":
            with LOCK:
                NAMESPACES[ns_name] = Namespace()
            return self.send(200, b"{}")
        return self.send(404, b'{"error":"unknown control"}')


def make_certificates(folder):
    """A test CA and a rogue CA, each with a server certificate for 127.0.0.1."""
    if not shutil.which("openssl"):
        return None
    folder = os.path.abspath(folder)
    os.makedirs(folder, exist_ok=True)

    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n")
    for ca in ("ca", "rogue_ca"):
        run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "30",
            "-keyout", ca + ".key", "-out", ca + ".crt",
            "-subj", "/CN=Quorvex Stand-in %s" % ("Test CA" if ca == "ca" else "Rogue CA"),
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        server = "server" if ca == "ca" else "rogue_server"
        run("req", "-newkey", "rsa:2048", "-nodes", "-sha256", "-keyout", server + ".key",
            "-out", server + ".csr", "-subj", "/CN=127.0.0.1")
        run("x509", "-req", "-in", server + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key",
            "-CAcreateserial", "-days", "30", "-sha256", "-extfile", "server.ext",
            "-out", server + ".crt")
        # Servers send their issuer along, as real ones do.
        with open(os.path.join(folder, server + ".crt"), "ab") as chain, \
                open(os.path.join(folder, ca + ".crt"), "rb") as issuer:
            chain.write(issuer.read())
    return folder


def tls_server(folder, cert, listener):
    handler = type("TlsHandler", (Handler,), {"listener": listener})
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, cert + ".crt"), os.path.join(folder, cert + ".key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--tls-dir")
    # Tests always take a free port; a hand-run demo may want a known one.
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    INFO["port"] = server.server_address[1]
    if args.tls_dir:
        folder = make_certificates(args.tls_dir)
        if folder:
            INFO["ca_path"] = os.path.join(folder, "ca.crt")
            INFO["trusted_port"] = tls_server(folder, "server", "trusted")
            INFO["untrusted_port"] = tls_server(folder, "rogue_server", "untrusted")
    write_port_file(args.port_file, server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
