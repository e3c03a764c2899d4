#!/usr/bin/env python3
"""Writes the UI framework's test fixtures: small zips (stored, deflated,
prefixed, encrypted, long comment, hostile extra fields) and a test skin zip
with its images. Usage: tesva_fixtures.py OUTPUT_DIR"""
import os
import struct
import sys
import zipfile
import zlib


def png(width, height, pixel):
    """A 32-bit RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def grid_png():
    # 30x30: 10-pixel corners and edges in distinct colours, a blue middle.
    def pixel(x, y):
        col = 0 if x < 10 else (1 if x < 20 else 2)
        row = 0 if y < 10 else (1 if y < 20 else 2)
        colours = {
            (0, 0): (255, 0, 0), (1, 0): (0, 255, 0), (2, 0): (255, 255, 0),
            (0, 1): (255, 0, 255), (1, 1): (0, 0, 255), (2, 1): (0, 255, 255),
            (0, 2): (128, 0, 0), (1, 2): (0, 128, 0), (2, 2): (0, 0, 128),
        }
        return colours[(col, row)] + (255,)
    return png(30, 30, pixel)


def gif(frames, size=8):
    """An animated GIF of solid frames; frames is a list of ((r, g, b),
    delay in hundredths of a second)."""
    palette = [c for c, _ in frames] + [(0, 0, 0)] * (4 - len(frames))
    out = b"GIF89a" + struct.pack("<HHBBB", size, size, 0xF1, 0, 0)
    out += b"".join(bytes(c) for c in palette[:4])
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for index, (_, delay) in enumerate(frames):
        out += b"\x21\xF9\x04\x00" + struct.pack("<H", delay) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        # 3-bit LZW codes with a clear code before every two pixels, so the
        # code table never grows past the width.
        codes = []
        for i in range(size * size):
            if i % 2 == 0:
                codes.append(4)
            codes.append(index)
        codes.append(5)
        bits, nbits, data = 0, 0, bytearray()
        for c in codes:
            bits |= c << nbits
            nbits += 3
            while nbits >= 8:
                data.append(bits & 0xFF)
                bits >>= 8
                nbits -= 8
        if nbits:
            data.append(bits & 0xFF)
        out += b"\x02"
        for i in range(0, len(data), 255):
            chunk = bytes(data[i:i + 255])
            out += bytes([len(chunk)]) + chunk
        out += b"\x00"
    return out + b"\x3B"


def images():
    return {
        "images/red.png": png(20, 20, lambda x, y: (255, 0, 0, 255)),
        "images/half.png": png(10, 10, lambda x, y: (0, 0, 255, 128)),
        "images/grid.png": grid_png(),
        # Magenta pixels in the left half, green on the right: the mask test.
        "images/mask.png": png(10, 10, lambda x, y: (255, 0, 255, 255) if x < 5 else (0, 255, 0, 255)),
        # A 10x4 tile: 0..9 columns with a colour per column stripe.
        "images/stripe.png": png(10, 4, lambda x, y: (x * 25, 100, 0, 255)),
        # Red 50 ms, green with no delay, blue 100 ms; and one still frame.
        "images/anim.gif": gif([((255, 0, 0), 5), ((0, 255, 0), 0), ((0, 0, 255), 10)]),
        "images/still.gif": gif([((255, 0, 0), 0)]),
    }


SKIN_MAIN = """<?xml version="1.0" encoding="utf-8"?>
<!-- test skin of the framework -->
<Window size="320,200" caption="0,0,0,40" showshadow="true" shadowsize="6" shadowsharpness="4" shadowdarkness="120" shadowcolor="#000000">
  <Font id="0" name="Microsoft YaHei" size="16" default="true"/>
  <Image name="images/red.png"/>
  <Default name="TestButton" value="bkcolor=&quot;#FF00AA00&quot;"/>
  <VerticalLayout name="root" bkcolor="#FFF0F0F0">
    <HorizontalLayout name="caption" height="40" bkcolor="#FF3060C0">
      <Control name="spacer"/>
      <TestButton name="closebtn" width="40"/>
    </HorizontalLayout>
    <HorizontalLayout name="body" inset="10,10,10,10" childpadding="10">
      <Control name="redbox" width="40" bkimage="images/red.png"/>
      <Control name="gridbox" width="60" bkimage="file='images/grid.png' corner='10,10,10,10'"/>
      <VerticalLayout name="texts">
        <TestText name="chinese" height="30" text="安装客户端"/>
        <TestText name="latin" height="30" text="Install Quorvex"/>
        <Include source="include_part.xml"/>
      </VerticalLayout>
    </HorizontalLayout>
  </VerticalLayout>
</Window>
"""

SKIN_PART = """<?xml version="1.0" encoding="utf-8"?>
<Window><Control name="included" height="20" bkcolor="#FF804020"/></Window>
"""


class ZipCrypto:
    def __init__(self, password):
        self.k = [0x12345678, 0x23456789, 0x34567890]
        for c in password:
            self.update(c)

    def update(self, c):
        crc = lambda v, b: zlib.crc32(bytes([b]), v ^ 0xFFFFFFFF) ^ 0xFFFFFFFF
        self.k[0] = crc(self.k[0], c)
        self.k[1] = ((self.k[1] + (self.k[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        self.k[2] = crc(self.k[2], (self.k[1] >> 24) & 0xFF)

    def encrypt(self, data):
        out = bytearray()
        for b in data:
            t = (self.k[2] & 0xFFFF) | 2
            out.append(b ^ (((t * (t ^ 1)) >> 8) & 0xFF))
            self.update(b)
        return bytes(out)


def raw_zip(entries, comment=b"", prefix=b""):
    """entries: (name bytes, data, method, flags, extra, crypt password or None)."""
    body = bytearray(prefix)
    central = bytearray()
    for name, data, method, flags, extra, password in entries:
        crc = zlib.crc32(data) & 0xFFFFFFFF
        payload = data
        if method == 8:
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            payload = c.compress(data) + c.flush()
        if password is not None:
            flags |= 1
            zc = ZipCrypto(password)
            header = bytes(range(11)) + bytes([crc >> 24])
            payload = zc.encrypt(header + payload)
        offset = len(body) - len(prefix)
        dos_time, dos_date = (12 << 11) | (30 << 5), ((2020 - 1980) << 9) | (5 << 5) | 17
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, dos_time, dos_date, crc,
                            len(payload), len(data), len(name), len(extra))
        body += local + name + extra + payload
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, dos_time, dos_date,
                               crc, len(payload), len(data), len(name), 0, 0, 0, 0, 0x20, offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                      len(body) - len(prefix), len(comment))
    return bytes(body + central + end + comment)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    hundred = bytes(range(100))
    imgs = images()
    for name, data in imgs.items():
        path = os.path.join(out, "skin", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    with open(os.path.join(out, "zip_stored.zip"), "wb") as f:
        f.write(raw_zip([(b"img/arrow.png", hundred, 0, 0, b"", None),
                         (b"text.txt", b"hello zip", 0, 0, b"", None)]))
    with open(os.path.join(out, "zip_deflated.zip"), "wb") as f:
        f.write(raw_zip([(b"img/arrow.png", hundred, 8, 0, b"", None),
                         (b"big.bin", b"abcdefgh" * 5000, 8, 0, b"", None)]))
    with open(os.path.join(out, "zip_prefixed.zip"), "wb") as f:
        f.write(raw_zip([(b"text.txt", b"hello zip", 8, 0, b"", None)], prefix=b"MZ" + b"\0" * 3000))
    with open(os.path.join(out, "zip_encrypted.zip"), "wb") as f:
        f.write(raw_zip([(b"secret.txt", b"top secret text" * 4, 8, 0, b"", b"secret"),
                         (b"stored.txt", b"plain stored" * 3, 0, 0, b"", b"secret")]))
    with open(os.path.join(out, "zip_comment.zip"), "wb") as f:
        f.write(raw_zip([(b"text.txt", b"hello zip", 0, 0, b"", None)], comment=b"c" * 5000))
    # "UT" records: a well-formed one with all three times, one whose size
    # runs past the field, and one that claims times it does not carry.
    ut_good = struct.pack("<2sHBIII", b"UT", 13, 7, 1000000000, 1100000000, 1200000000)
    ut_long = struct.pack("<2sHB", b"UT", 500, 7) + struct.pack("<I", 1)
    ut_short = struct.pack("<2sHBI", b"UT", 5, 7, 1000000000)
    with open(os.path.join(out, "zip_hostile.zip"), "wb") as f:
        f.write(raw_zip([(b"good.txt", b"g", 0, 0, ut_good, None),
                         (b"long.txt", b"l", 0, 0, ut_long, None),
                         (b"short.txt", b"s", 0, 0, ut_short, None),
                         (b"../../x.png", b"x", 0, 0, b"", None),
                         (b"C:\\a\\b.png", b"y", 0, 0, b"", None),
                         (b"X" * 300, b"n", 0, 0, b"", None)]))

    with zipfile.ZipFile(os.path.join(out, "skin.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("main.xml", SKIN_MAIN)
        z.writestr("include_part.xml", SKIN_PART)
        z.writestr("two_counted.xml", "<Window><Counted/><Counted/></Window>")
        z.writestr("self_include.xml", '<Window><VerticalLayout><Include source="self_include.xml"/></VerticalLayout></Window>')
        for name, data in imgs.items():
            z.writestr(name, data)


if __name__ == "__main__":
    main()
