#!/usr/bin/env python3
"""Builds the installer's skin zip (resource "ZIPRES" 102) from the skin XML
files of a folder. Every image a skin names ("img/....png") and every image
listed in the folder's images.txt (images that only the code names) is drawn
here, most at their real size and the rest as small flat squares, so the
tree holds no binary files.

It also draws the windows' icon (resource ICON 101) when given a third
path: an .ico with the sizes Windows asks for, as uncompressed 32-bit images.

  make_skin_zip.py SKIN_DIR OUTPUT_ZIP [OUTPUT_ICO]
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


def png(width, height, pixel):
    """A 32-bit RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes(pixel(x, y))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def rgb(value, alpha=255):
    return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, alpha)


def solid(width, height, colour):
    c = rgb(colour)
    return png(width, height, lambda x, y: c)


def rounded(width, height, colour, radius=4, border=None):
    """A filled rectangle with cut corners; an optional 1-pixel border."""
    fill, edge, clear = rgb(colour), rgb(border if border is not None else colour), (0, 0, 0, 0)

    def pixel(x, y):
        dx = max(radius - x, x - (width - 1 - radius), 0)
        dy = max(radius - y, y - (height - 1 - radius), 0)
        if dx * dx + dy * dy > radius * radius:
            return clear
        if x in (0, width - 1) or y in (0, height - 1):
            return edge
        return fill
    return png(width, height, pixel)


def vertical_gradient(width, height, top, bottom):
    t, b = rgb(top), rgb(bottom)
    rows = [tuple(t[i] + (b[i] - t[i]) * y // max(height - 1, 1) for i in range(4)) for y in range(height)]
    return png(width, height, lambda x, y: rows[y])


def cross(size, colour):
    c, clear = rgb(colour), (0, 0, 0, 0)
    return png(size, size, lambda x, y: c if abs(x - y) <= 1 or abs(x + y - size + 1) <= 1 else clear)


def dash(size, colour):
    c, clear = rgb(colour), (0, 0, 0, 0)
    return png(size, size, lambda x, y: c if abs(y - size // 2) <= 1 and 2 <= x < size - 2 else clear)


def arrow(size, colour, up):
    c, clear = rgb(colour), (0, 0, 0, 0)

    def pixel(x, y):
        row = (size - 1 - y) if up else y
        return c if abs(x - size // 2) <= row // 2 and size // 4 <= row < 3 * size // 4 else clear
    return png(size, size, pixel)


def check_box(size, selected):
    edge, fill, mark, clear = rgb(0x2F7CF6), rgb(0x2F7CF6), rgb(0xFFFFFF), rgb(0xFFFFFF)

    def pixel(x, y):
        if x in (0, size - 1) or y in (0, size - 1):
            return edge if selected else rgb(0xA0A0A0)
        if not selected:
            return clear
        if abs((size - 1 - x) - (y - 4)) <= 1 and x >= size // 3 and 4 <= y < size - 3:
            return mark
        if abs(x - y) <= 1 and x < size // 2 and y >= size // 2:
            return mark
        return fill
    return png(size, size, pixel)


def dot(size, colour, alpha=255):
    c, clear = rgb(colour, alpha), (0, 0, 0, 0)
    r = (size - 1) / 2
    return png(size, size, lambda x, y: c if (x - r) ** 2 + (y - r) ** 2 <= r * r + 0.5 else clear)


def drawn_images():
    """The images drawn at their real size; the others are flat squares."""
    blue, blue_hot, grey = 0x2F7CF6, 0x1E66D6, 0xD8DCE3
    app, app_hot = 0x19B36B, 0x12975A
    carousel = [(0x3E6FD8, 0x79A6F7), (0x2A9D8F, 0x8FD8CF), (0xE07A2F, 0xF5C18F), (0x8E5BD8, 0xC9A9F4)]
    out = {
        "img/bkg_main.png": vertical_gradient(664, 480, 0xF3F7FF, 0xFFFFFF),
        "img/bkg_custom_install.png": vertical_gradient(664, 588, 0xF3F7FF, 0xFFFFFF),
        "img/bkg_message.png": rounded(474, 220, 0xFFFFFF, radius=4, border=0xE3E6EB),
        "img/logo.png": rounded(64, 64, blue, radius=12),
        "img/mini_btn_normal.png": dash(16, 0x808080),
        "img/mini_btn_hover.png": dash(16, 0x303030),
        "img/close_btn_normal.png": cross(16, 0x808080),
        "img/close_btn_hover.png": cross(16, 0x303030),
        "img/main_btn_normal.png": rounded(240, 48, blue, radius=6),
        "img/main_btn_hover.png": rounded(240, 48, blue_hot, radius=6),
        "img/main_btn_disable.png": rounded(240, 48, grey, radius=6),
        "img/main_app_btn_normal.png": rounded(240, 48, app, radius=6),
        "img/main_app_btn_hover.png": rounded(240, 48, app_hot, radius=6),
        "img/main_app_btn_disable.png": rounded(240, 48, grey, radius=6),
        "img/expand_down_btn_normal.png": arrow(16, 0x808080, up=False),
        "img/expand_down_btn_hover.png": arrow(16, 0x303030, up=False),
        "img/expand_up_btn_normal.png": arrow(16, 0x808080, up=True),
        "img/expand_up_btn_hover.png": arrow(16, 0x303030, up=True),
        "img/normal_opt.png": check_box(16, False),
        "img/select_opt.png": check_box(16, True),
        "img/browse_btn_normal.png": rounded(72, 32, 0xFFFFFF, radius=4, border=0xC8CDD6),
        "img/browse_btn_hover.png": rounded(72, 32, 0xF0F4FB, radius=4, border=blue),
        "img/path_edit_bkg.png": rounded(420, 32, 0xF5F6F8, radius=4, border=0xC8CDD6),
        "img/carousel_enable_btn.png": dot(8, 0xFFFFFF),
        "img/carousel_disable_btn.png": dot(8, 0xFFFFFF, alpha=110),
        "img/feedback_icon.png": dot(14, blue),
        "img/progress_bkg.png": rounded(600, 6, 0xE3E6EB, radius=2),
        "img/progress_fore.png": rounded(600, 6, blue, radius=2),
        "img/confirm_btn_normal.png": rounded(112, 40, blue, radius=4),
        "img/confirm_btn_hover.png": rounded(112, 40, blue_hot, radius=4),
        "img/cancel_btn_normal.png": rounded(112, 40, 0xFFFFFF, radius=4, border=0xC8CDD6),
        "img/cancel_btn_hover.png": rounded(112, 40, 0xF0F4FB, radius=4, border=blue),
    }
    for i, (top, bottom) in enumerate(carousel):
        out[f"img/carousel_{i}.png"] = vertical_gradient(664, 400, top, bottom)
    return out


ICON_SIZES = (16, 32, 48)


def icon_pixel(size, x, y):
    """The program's mark: a white ring on a rounded blue square."""
    blue, white, clear = rgb(0x2F7CF6), rgb(0xFFFFFF), (0, 0, 0, 0)
    radius = max(size // 5, 2)
    dx = max(radius - x, x - (size - 1 - radius), 0)
    dy = max(radius - y, y - (size - 1 - radius), 0)
    if dx * dx + dy * dy > radius * radius:
        return clear
    c = (size - 1) / 2
    d2 = (x - c) ** 2 + (y - c) ** 2
    outer, inner = size * 0.32, size * 0.32 - max(size / 8, 2)
    return white if inner * inner <= d2 <= outer * outer else blue


def icon_image(size):
    """One icon image: a bottom-up 32-bit DIB with its 1-bit AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(size)):
        row_mask = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = icon_pixel(size, x, y)
            colour += bytes((b, g, r, a))
            if a == 0:
                row_mask[x // 8] |= 0x80 >> (x % 8)
        mask += row_mask
    return header + bytes(colour) + bytes(mask)


def icon_file(sizes=ICON_SIZES):
    images = [icon_image(size) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def write_atomically(path, data):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def colour_for(name):
    base = os.path.basename(name)
    for part, colour in COLOURS:
        if part in base:
            return colour
    digest = zlib.crc32(base.encode())
    return ((digest >> 16) & 0xFF, (digest >> 8) & 0xFF, digest & 0xFF, 0xFF)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    skin_dir, out = sys.argv[1], sys.argv[2]
    if len(sys.argv) == 4:
        write_atomically(sys.argv[3], icon_file())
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
    drawn = drawn_images()
    images.update(drawn)
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for name in skins:
            z.writestr(name, texts[name].encode("utf-8"))
        for image in sorted(images):
            data = drawn.get(image)
            if data is None:
                colour = colour_for(image)
                data = png(16, 16, lambda x, y: colour)
            z.writestr(image, data)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
