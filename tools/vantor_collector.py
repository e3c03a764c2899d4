#!/usr/bin/env python3
"""Loopback stand-in of the analytics collector, for the tests.

Written from the wire format alone (frame, tagged records, RSA-wrapped
session key, AES-128-CBC, gzip), so that it checks the SDK's encoder rather
than repeating it. Standard library only; listens on 127.0.0.1.

The port in --port-file is the control port. One line per control connection:
  listen MODE          opens an upload port with that behaviour; answers "PORT"
  mode PORT MODE       changes the behaviour of an upload port; answers "ok"
  events PORT          answers the JSON list of what that port received
Modes: ok (result code 0), fail (code -1), silent (close without answering),
garbage (bytes that decode to nothing), slow:MS (answer 0 after MS ms),
hang (never answer), refuse (the port is closed; connections are refused),
flood:BYTES (an answer of BYTES zero bytes, then close), trickle:MS (one zero
byte every MS ms for 20 s, then close: an answer that does not end).
Every test opens its own upload port, so tests running side by side do not
see each other's events.
"""
import argparse
import base64
import gzip
import json
import os
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_server import write_port_file  # noqa: E402
from vantor_collector_key import D, N  # noqa: E402

# ---- AES-128 (FIPS-197) ------------------------------------------------------


def _xtime(a):
    a <<= 1
    return (a ^ 0x11B) if a & 0x100 else a


def _gmul(a, b):
    r = 0
    while b:
        if b & 1:
            r ^= a
        a = _xtime(a)
        b >>= 1
    return r


def _make_sbox():
    # The multiplicative inverse in GF(2^8), then the affine map.
    sbox = [0] * 256
    inv = [0] * 256
    for x in range(1, 256):
        for y in range(1, 256):
            if _gmul(x, y) == 1:
                inv[x] = y
                break
    for x in range(256):
        b = inv[x]
        s = b
        for i in range(1, 5):
            s ^= ((b << i) | (b >> (8 - i))) & 0xFF
        sbox[x] = s ^ 0x63
    return sbox


SBOX = _make_sbox()
INV_SBOX = [0] * 256
for _i, _v in enumerate(SBOX):
    INV_SBOX[_v] = _i


def expand_key(key):
    w = [list(key[i:i + 4]) for i in range(0, 16, 4)]
    rcon = 1
    for i in range(4, 44):
        t = list(w[i - 1])
        if i % 4 == 0:
            t = t[1:] + t[:1]
            t = [SBOX[b] for b in t]
            t[0] ^= rcon
            rcon = _xtime(rcon) & 0xFF
        w.append([a ^ b for a, b in zip(w[i - 4], t)])
    return [sum(w[4 * r:4 * r + 4], []) for r in range(11)]


def _shift(state, inverse):
    out = [0] * 16
    for c in range(4):
        for r in range(4):
            if inverse:
                out[4 * ((c + r) % 4) + r] = state[4 * c + r]
            else:
                out[4 * c + r] = state[4 * ((c + r) % 4) + r]
    return out


_MUL = {m: [_gmul(x, m) for x in range(256)] for m in (1, 2, 3, 9, 11, 13, 14)}


def _mix(state, matrix):
    out = []
    for c in range(4):
        col = state[4 * c:4 * c + 4]
        for row in matrix:
            v = 0
            for k in range(4):
                v ^= _MUL[row[k]][col[k]]
            out.append(v)
    return out


MIX = [[2, 3, 1, 1], [1, 2, 3, 1], [1, 1, 2, 3], [3, 1, 1, 2]]
INV_MIX = [[14, 11, 13, 9], [9, 14, 11, 13], [13, 9, 14, 11], [11, 13, 9, 14]]


def aes_encrypt_block(keys, block):
    s = [a ^ b for a, b in zip(block, keys[0])]
    for rnd in range(1, 11):
        s = _shift([SBOX[b] for b in s], False)
        if rnd != 10:
            s = _mix(s, MIX)
        s = [a ^ b for a, b in zip(s, keys[rnd])]
    return bytes(s)


def aes_decrypt_block(keys, block):
    s = [a ^ b for a, b in zip(block, keys[10])]
    for rnd in range(9, -1, -1):
        s = [INV_SBOX[b] for b in _shift(s, True)]
        s = [a ^ b for a, b in zip(s, keys[rnd])]
        if rnd:
            s = _mix(s, INV_MIX)
    return bytes(s)


def cbc_decrypt(key, data):
    if len(data) % 16:
        raise ValueError("ciphertext of %d bytes" % len(data))
    keys, prev, out = expand_key(key), key, bytearray()
    for i in range(0, len(data), 16):
        block = data[i:i + 16]
        out += bytes(a ^ b for a, b in zip(aes_decrypt_block(keys, block), prev))
        prev = block
    return bytes(out)


def cbc_encrypt(key, data):
    keys, prev, out = expand_key(key), key, bytearray()
    for i in range(0, len(data), 16):
        prev = aes_encrypt_block(keys, bytes(a ^ b for a, b in zip(data[i:i + 16], prev)))
        out += prev
    return bytes(out)


def _self_check():
    # FIPS-197 appendix C.1
    keys = expand_key(bytes(range(16)))
    plain = bytes.fromhex("00112233445566778899aabbccddeeff")
    cipher = aes_encrypt_block(keys, plain)
    assert cipher.hex() == "69c4e0d86a7b0430d8cdb78070b4c55a", cipher.hex()
    assert aes_decrypt_block(keys, cipher) == plain


# ---- RSA ---------------------------------------------------------------------


def rsa_unwrap(b64):
    c = int.from_bytes(base64.b64decode(b64, validate=True), "big")
    m = pow(c, D, N).to_bytes(128, "big")
    if m[0] != 0 or m[1] != 2:
        raise ValueError("bad PKCS#1 block")
    sep = m.index(0, 2)
    if sep < 10:
        raise ValueError("short PKCS#1 padding")
    return m[sep + 1:]


# ---- tagged records ----------------------------------------------------------


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("read past the end")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def head(self):
        b = self.take(1)[0]
        typ, tag = b & 15, b >> 4
        if tag == 15:
            tag = self.take(1)[0]
        return typ, tag

    def value(self, typ):
        if typ == 12:
            return 0
        if typ in (0, 1, 2, 3):
            return int.from_bytes(self.take(1 << typ), "big", signed=True)
        if typ == 6:
            return self.take(self.take(1)[0])
        if typ == 7:
            return self.take(struct.unpack(">I", self.take(4))[0])
        if typ == 8:
            n = self.int_field()
            out = []
            for _ in range(n):
                kt, ktag = self.head()
                k = self.value(kt)
                vt, vtag = self.head()
                if ktag != 0 or vtag != 1:
                    raise ValueError("map entry tags %d/%d" % (ktag, vtag))
                out.append((k, self.value(vt)))
            return out
        if typ == 9:
            n = self.int_field()
            out = []
            for _ in range(n):
                t, _tag = self.head()
                out.append(self.value(t))
            return out
        if typ == 10:
            return self.fields(until_end=True)
        if typ == 13:
            if self.take(1) != b"\x00":
                raise ValueError("byte list element head")
            return self.take(self.int_field())
        raise ValueError("type %d" % typ)

    def int_field(self):
        t, tag = self.head()
        if tag != 0 or t not in (0, 1, 2, 3, 12):
            raise ValueError("count field %d/%d" % (t, tag))
        return self.value(t)

    def fields(self, until_end=False):
        out = {}
        while self.pos < len(self.data):
            t, tag = self.head()
            if t == 11:
                if until_end:
                    return out
                raise ValueError("stray struct end")
            out[tag] = (t, self.value(t))
        if until_end:
            raise ValueError("struct without end")
        return out


def enc_head(typ, tag):
    return bytes([(tag << 4) | typ]) if tag < 15 else bytes([0xF0 | typ, tag])


def enc_int(v, tag):
    if v == 0:
        return enc_head(12, tag)
    for typ, n in ((0, 1), (1, 2), (2, 4), (3, 8)):
        if -(1 << (8 * n - 1)) <= v < (1 << (8 * n - 1)):
            return enc_head(typ, tag) + v.to_bytes(n, "big", signed=True)
    raise ValueError(v)


def enc_str(b, tag):
    if len(b) < 256:
        return enc_head(6, tag) + bytes([len(b)]) + b
    return enc_head(7, tag) + struct.pack(">I", len(b)) + b


def enc_bytes(b, tag):
    return enc_head(13, tag) + b"\x00" + enc_int(len(b), 0) + b


def response_frame(session_key, code):
    detail = (enc_head(10, 0) + enc_int(code, 0) + enc_str(b"", 1) +
              enc_int(int(time.time() * 1000), 2) + enc_str(b"", 3) + enc_head(11, 0))
    attributes = enc_head(8, 0) + enc_int(1, 0) + enc_str(b"detail", 0) + enc_bytes(detail, 1)
    envelope = (enc_int(2, 1) + enc_int(0, 4) + enc_str(b"", 5) + enc_str(b"", 6) +
                enc_bytes(attributes, 7))
    plain = gzip.compress(struct.pack(">I", len(envelope)) + envelope)
    pad = 16 - len(plain) % 16
    cipher = cbc_encrypt(session_key, plain + bytes([pad]) * pad)
    payload = enc_int(0, 0) + enc_head(8, 1) + enc_int(0, 0) + enc_bytes(cipher, 2)
    return struct.pack(">H", len(payload) + 4) + payload + b"\r\n"


# ---- requests ----------------------------------------------------------------

ATTRIBUTE_ORDER = ["sdk_platform", "encr_type", "version", "cmd", "vtr_key", "plexo_version",
                   "TYPE_COMPRESS"]


def text(v):
    return v.decode("utf-8")


def decode_request(frame):
    """Returns (record for the test, session key)."""
    if len(frame) < 4:
        raise ValueError("frame of %d bytes" % len(frame))
    length = struct.unpack(">H", frame[:2])[0]
    if length != len(frame):
        raise ValueError("frame length %d for %d bytes" % (length, len(frame)))
    if frame[-2:] != b"\r\n":
        raise ValueError("frame without CR LF")
    outer = Reader(frame[2:-2]).fields()
    if sorted(outer) != [0, 1] or outer[0][0] != 8 or outer[1][0] != 13:
        raise ValueError("socket request fields %r" % sorted(outer))
    attributes = [(text(k), text(v)) for k, v in outer[0][1]]
    if [k for k, _ in attributes] != ATTRIBUTE_ORDER:
        raise ValueError("attributes %r" % attributes)
    attrs = dict(attributes)
    key = rsa_unwrap(attrs["vtr_key"])
    if len(key) != 16:
        raise ValueError("session key of %d bytes" % len(key))
    padded = cbc_decrypt(key, outer[1][1])
    pad = padded[-1]
    if not 1 <= pad <= 16 or padded[-pad:] != bytes([pad]) * pad:
        raise ValueError("bad padding")
    package = Reader(gzip.decompress(padded[:-pad])).fields()
    events = []
    for element in package[4][1]:
        record = element  # the struct's fields
        params = {text(k): text(v) for k, v in record[5][1]}
        events.append({"event_code": text(record[3][1]), "event_time": record[7][1],
                       "params": params, "field8": record[8][1], "field9": record[9][1]})
    return {
        "frame_length": length,
        "attributes": {k: v for k, v in attributes if k != "vtr_key"},
        "session_key": key.decode("ascii"),
        "package": {"0": package[0][1], "app_key": text(package[1][1]),
                    "version": text(package[3][1]), "platform": text(package[10][1])},
        "events": events,
    }, key


class UploadPort:
    def __init__(self, collector, mode):
        self.collector, self.mode, self.records = collector, "ok", []
        self.lock = threading.Lock()
        self.port, self.sock = 0, None
        self.open_socket()
        self.set_mode(mode)

    def open_socket(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", self.port))
        s.listen(64)
        self.port = s.getsockname()[1]
        self.sock = s
        threading.Thread(target=self.accept_loop, args=(s,), daemon=True).start()

    def set_mode(self, mode):
        with self.lock:
            was, self.mode = self.mode, mode
        if mode == "refuse" and was != "refuse":
            # close() alone leaves the port listening while accept() waits on it
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.sock.close()
        elif was == "refuse" and mode != "refuse":
            self.open_socket()

    def accept_loop(self, s):
        while True:
            try:
                conn, _ = s.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        with conn:
            conn.settimeout(30)
            data = b""
            try:
                while True:
                    piece = conn.recv(65536)
                    if not piece:
                        break
                    data += piece
            except OSError:
                return
            with self.lock:
                mode = self.mode
            try:
                record, key = decode_request(data)
            except Exception as e:  # noqa: BLE001 - every fault is a finding
                record, key = {"error": "%s: %s" % (type(e).__name__, e), "bytes": len(data)}, None
            record["mode"] = mode
            with self.lock:
                self.records.append(record)
            try:
                if mode == "ok" and key:
                    conn.sendall(response_frame(key, 0))
                elif mode == "fail" and key:
                    conn.sendall(response_frame(key, -1))
                elif mode == "garbage":
                    conn.sendall(b"\x00\x09garbage\r\n")
                elif mode.startswith("slow:") and key:
                    time.sleep(int(mode[5:]) / 1000.0)
                    conn.sendall(response_frame(key, 0))
                elif mode == "hang":
                    time.sleep(30)
                elif mode.startswith("flood:"):
                    conn.sendall(bytes(int(mode[6:])))
                elif mode.startswith("trickle:"):
                    end = time.monotonic() + 20
                    while time.monotonic() < end:
                        conn.sendall(b"\x00")
                        time.sleep(int(mode[8:]) / 1000.0)
            except OSError:
                pass


class Collector:
    def __init__(self):
        self.ports = {}
        self.lock = threading.Lock()

    def control(self, conn):
        with conn:
            line = b""
            while not line.endswith(b"\n"):
                piece = conn.recv(256)
                if not piece:
                    break
                line += piece
            words = line.decode().split()
            if not words:
                return
            if words[0] == "listen":
                port = UploadPort(self, words[1])
                with self.lock:
                    self.ports[port.port] = port
                conn.sendall(b"%d\n" % port.port)
            elif words[0] == "mode":
                self.ports[int(words[1])].set_mode(words[2])
                conn.sendall(b"ok\n")
            elif words[0] == "events":
                port = self.ports[int(words[1])]
                with port.lock:
                    conn.sendall(json.dumps(port.records).encode())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    _self_check()
    collector = Collector()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(64)
    write_port_file(args.port_file, server.getsockname()[1])
    while True:
        conn, _ = server.accept()
        threading.Thread(target=collector.control, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
