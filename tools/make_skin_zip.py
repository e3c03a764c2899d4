#!/usr/bin/env python3
"""Builds the installer's skin zip (resource "ZIPRES" 102) from the skin XML
files of a folder. Every image a skin names ("img/....png") and every image
listed in the folder's images.txt (images that only the code names) is drawn
here as a small flat PNG, so the tree holds no binary files.

  make_skin_zip.py SKIN_DIR OUTPUT_ZIP
"""
import os
import re
import struct
import sys
import zipfile
import zlib

IMAGE_REF = re.compile(r"img/[A-Za-z0-9_./-]+\.png")

# Flat colours (r, g, b, a) by a part of the image name, first match wins.
COLOURS = [
    ("close_btn_hover", (0xE8, 0x45, 0x45, 0xFF)),
    ("close_btn", (0x99, 0x99, 0x99, 0xFF)),
    ("mini_btn", (0x99, 0x99, 0x99, 0xFF)),
    ("cancel_btn_hover", (0xE0, 0xE0, 0xE0, 0xFF)),
    ("cancel_btn", (0xF0, 0xF0, 0xF0, 0xFF)),
    ("disable", (0xC8, 0xC8, 0xC8, 0xFF)),
    ("hover", (0x3D, 0x8B, 0xFF, 0xFF)),
    ("btn_normal", (0x16, 0x6F, 0xF0, 0xFF)),
    ("select_opt", (0x16, 0x6F, 0xF0, 0xFF)),
    ("normal_opt", (0xDD, 0xDD, 0xDD, 0xFF)),
    ("process_light", (0x16, 0x6F, 0xF0, 0xFF)),
    ("process_normal", (0xE5, 0xE5, 0xE5, 0xFF)),
    ("carousel_enable", (0x16, 0x6F, 0xF0, 0xFF)),
    ("carousel_disable", (0xCC, 0xCC, 0xCC, 0xFF)),
    ("carousel_0", (0x3A, 0x6E, 0xA5, 0xFF)),
    ("carousel_1", (0x5A, 0x9E, 0x6F, 0xFF)),
    ("carousel_2", (0xC0, 0x7A, 0x3A, 0xFF)),
    ("carousel_3", (0x8A, 0x5A, 0xA8, 0xFF)),
    ("bkg", (0xFF, 0xFF, 0xFF, 0xFF)),
    ("icon_background", (0xFF, 0xFF, 0xFF, 0x00)),
    ("feedback", (0x16, 0x6F, 0xF0, 0xFF)),
]


def png(width, height, rgba):
    row = b"\x00" + bytes(rgba) * width
    raw = row * height

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def colour_for(name):
    base = os.path.basename(name)
    for part, colour in COLOURS:
        if part in base:
            return colour
    digest = zlib.crc32(base.encode())
    return ((digest >> 16) & 0xFF, (digest >> 8) & 0xFF, digest & 0xFF, 0xFF)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    skin_dir, out = sys.argv[1], sys.argv[2]
    skins = sorted(f for f in os.listdir(skin_dir) if f.endswith(".xml"))
    images = set()
    texts = {}
    for name in skins:
        with open(os.path.join(skin_dir, name), encoding="utf-8") as f:
            texts[name] = f.read()
        images.update(IMAGE_REF.findall(texts[name]))
    listed = os.path.join(skin_dir, "images.txt")
    if os.path.exists(listed):
        with open(listed, encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                if line:
                    images.add(line)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for name in skins:
            z.writestr(name, texts[name].encode("utf-8"))
        for image in sorted(images):
            z.writestr(image, png(16, 16, colour_for(image)))
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
