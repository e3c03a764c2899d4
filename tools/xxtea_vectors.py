#!/usr/bin/env python3
"""Known-answer vectors for the encrypted rows of the local tables.

  xxtea_vectors.py OUT_JSON

A second implementation of the row cipher, written from its description alone
(key text cut or zero-padded to 16 bytes and read as four little-endian
words; plaintext words followed by a word holding the plaintext length;
Corrected Block TEA with delta 0x9E3779B9 and 6 + 52 / n rounds; standard
Base64), so that the installer's own code is checked against something other
than itself. Standard library only.

OUT_JSON holds:
  "texts":  {key, plain (hex), cipher (hex), base64} for whole rows, both ways;
  "blocks": {key, cipher (hex), base64, plain (hex) or null} for blocks whose
            length word was chosen here: the decryption must give the first
            "plain" bytes, or fail when "plain" is null.
"""
import base64
import json
import os
import struct
import sys

DELTA = 0x9E3779B9
MASK = 0xFFFFFFFF


def key_words(key_text):
    return struct.unpack("<4I", key_text[:16].ljust(16, b"\0"))


def mx(total, y, z, p, e, k):
    left = ((z >> 5) ^ ((y << 2) & MASK)) + ((y >> 3) ^ ((z << 4) & MASK))
    right = (total ^ y) + (k[(p & 3) ^ e] ^ z)
    return ((left & MASK) ^ (right & MASK)) & MASK


def encrypt_words(v, k):
    n = len(v)
    total = 0
    z = v[n - 1]
    for _ in range(6 + 52 // n):
        total = (total + DELTA) & MASK
        e = (total >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            v[p] = (v[p] + mx(total, y, z, p, e, k)) & MASK
            z = v[p]
    return v


def decrypt_words(v, k):
    n = len(v)
    total = ((6 + 52 // n) * DELTA) & MASK
    y = v[0]
    while total:
        e = (total >> 2) & 3
        for p in range(n - 1, -1, -1):
            z = v[p - 1]  # v[-1] is the last word
            v[p] = (v[p] - mx(total, y, z, p, e, k)) & MASK
            y = v[p]
        total = (total - DELTA) & MASK
    return v


def words_of(data):
    padded = data + b"\0" * (-len(data) % 4)
    return list(struct.unpack("<%dI" % (len(padded) // 4), padded))


def bytes_of(words):
    return struct.pack("<%dI" % len(words), *words)


def encrypt_block(words, key_text):
    return bytes_of(encrypt_words(list(words), key_words(key_text)))


def encrypt_text(plain, key_text):
    return encrypt_block(words_of(plain) + [len(plain)], key_text)


DEVICE_ID = b"3f2a9c0e5b7d41a8c6e0f19b2d4a7c53"  # the shape of a device id: 32 hex digits

TEXTS = [
    (DEVICE_ID, b"x"),
    (DEVICE_ID, b"abcd"),
    (DEVICE_ID, b"hello"),
    (DEVICE_ID, b'{"channel_id":2000,"components":[{"name":"Application","type":1}]}'),
    (DEVICE_ID, "\u5b89\u88c5\u4e2d".encode("utf-8") + b"\0tail\xff"),
    (DEVICE_ID[:16], b"only sixteen key bytes count"),
    (b"ab", b"short key"),
    (b"", b"no key at all"),
    (DEVICE_ID, bytes(range(256)) * 2 + b"!"),  # n = 130: six rounds
]


def blocks():
    """Blocks whose length word is chosen here rather than by the encryption."""
    out = []
    payload = words_of(b"0123456789ab")  # three words
    n = len(payload) + 1
    for length, plain_bytes in (
            (4 * n - 4, 12),   # the largest length that fits
            (4 * n - 7, 9),    # the smallest
            (4 * n - 3, None),  # one more than the block holds
            (4 * n - 8, None),  # a whole word unused
            (0, None),
            (0xFFFFFFFF, None)):
        cipher = encrypt_block(payload + [length], DEVICE_ID)
        out.append({
            "what": "length word %d of %d words" % (length, n),
            "key": DEVICE_ID.decode(),
            "cipher": cipher.hex(),
            "base64": base64.b64encode(cipher).decode(),
            "plain": None if plain_bytes is None else b"0123456789ab"[:plain_bytes].hex(),
        })
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    texts = []
    for key_text, plain in TEXTS:
        cipher = encrypt_text(plain, key_text)
        assert len(cipher) == 4 * ((len(plain) + 3) // 4 + 1)
        back = bytes_of(decrypt_words(words_of(cipher), key_words(key_text)))
        assert back[-4:] == struct.pack("<I", len(plain)) and back[:len(plain)] == plain
        texts.append({
            "key": key_text.decode(),
            "plain": plain.hex(),
            "cipher": cipher.hex(),
            "base64": base64.b64encode(cipher).decode(),
        })
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    with open(sys.argv[1], "w") as f:
        json.dump({"texts": texts, "blocks": blocks()}, f, indent=1)


if __name__ == "__main__":
    main()
