#!/usr/bin/env python3
"""Loopback stand-in of the image host behind the install window's carousel
(127.0.0.1 only).

GET /img/<name>          a small PNG (its bytes name the path)
GET /missing/<name>      404
GET /flaky/<key>/<name>  500 the first time a key is asked, a PNG afterwards
                         (libcurl fails, the WinHttp retry succeeds)
GET /count/<key>         how many requests the key's flaky path has seen
GET /moved/<name>        302 to /img/<name>, with a body of its own
"""
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_server import QuietHandler, serve  # noqa: E402

COUNTS = {}
LOCK = threading.Lock()


class Handler(QuietHandler):
    def do_GET(self):
        parts = self.path.split("?")[0].strip("/").split("/")
        image = b"\x89PNG\r\n\x1a\n" + self.path.encode()
        if parts[0] == "img" and len(parts) == 2:
            return self.reply(200, image)
        if parts[0] == "flaky" and len(parts) == 3:
            with LOCK:
                COUNTS[parts[1]] = COUNTS.get(parts[1], 0) + 1
                first = COUNTS[parts[1]] == 1
            return self.reply(500, b"try again") if first else self.reply(200, image)
        if parts[0] == "moved" and len(parts) == 2:
            body = b"moved"
            self.send_response(302)
            self.send_header("Location", "http://%s/img/%s" % (self.headers.get("Host"), parts[1]))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            return self.wfile.write(body)
        if parts[0] == "count" and len(parts) == 2:
            with LOCK:
                return self.reply(200, str(COUNTS.get(parts[1], 0)).encode())
        return self.reply(404, b"not here")


def main():
    serve(Handler)


if __name__ == "__main__":
    main()
