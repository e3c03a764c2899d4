#!/usr/bin/env python3
"""Loopback stand-in of the maker's log-upload service (127.0.0.1 only).

POST /upload/callback_log?remote_path=P takes a multipart form and keeps what
it held under P; a remote path containing "missing" is answered with 404.
GET /received?remote_path=P answers the kept parts as JSON: for each part its
name, file name and size, and the text of short plain fields; a file that is a
7z archive also gets the listing of Debian's 7zz: "entries", each with its
"path", "size" and "crc" (upper-case hex, as 7zz prints it).
"""
import email.parser
import email.policy
import json
import os
import subprocess
import sys
import tempfile
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_server import QuietHandler, serve  # noqa: E402

RECEIVED = {}
LOCK = threading.Lock()
SEVEN_ZIP_SIGNATURE = b"7z\xbc\xaf\x27\x1c"


def list_archive(payload):
    with tempfile.TemporaryDirectory() as work:
        archive = os.path.join(work, "received.7z")
        with open(archive, "wb") as f:
            f.write(payload)
        listing = subprocess.run(["7zz", "l", "-slt", archive], capture_output=True, text=True)
    if listing.returncode != 0:
        return None
    # Entries follow the archive's own block, after the dashed line; each is
    # a block of "Key = value" lines.
    entries, entry = [], None
    for line in listing.stdout.split("----------", 1)[-1].splitlines():
        key, sep, value = line.partition(" = ")
        if key == "Path" and sep:
            entry = {"path": value}
            entries.append(entry)
        elif entry is not None and key == "Size" and sep:
            entry["size"] = int(value)
        elif entry is not None and key == "CRC" and sep:
            entry["crc"] = value
    return entries


def parse_parts(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    parts = []
    for part in message.iter_parts():
        payload = part.get_payload(decode=True) or b""
        entry = {"name": part.get_param("name", header="content-disposition"),
                 "filename": part.get_filename(), "size": len(payload)}
        if entry["filename"] is None:
            entry["text"] = payload.decode("utf-8", "replace")
        else:
            entry["head"] = payload[:6].hex()
            entries = list_archive(payload) if payload.startswith(SEVEN_ZIP_SIGNATURE) else None
            if entries is not None:
                entry["entries"] = entries
        parts.append(entry)
    return parts


class Handler(QuietHandler):
    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if url.path != "/upload/callback_log" or "remote_path" not in query:
            return self.reply(400)
        remote_path = query["remote_path"][0]
        if "missing" in remote_path:
            return self.reply(404)
        parts = parse_parts(self.headers.get("Content-Type", ""), body)
        with LOCK:
            RECEIVED[remote_path] = parts
        self.reply(200, b'{"code":0}')

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        remote_path = urllib.parse.parse_qs(url.query).get("remote_path", [""])[0]
        with LOCK:
            parts = RECEIVED.get(remote_path)
        if url.path != "/received" or parts is None:
            return self.reply(404)
        self.reply(200, json.dumps(parts).encode())


def main():
    serve(Handler)


if __name__ == "__main__":
    main()
