#!/usr/bin/env python3
"""Writes the install-configuration trailer fixtures into a folder:

  make_install_config_fixtures.py OUT_DIR

Each file is a few bytes standing for a program, an install JSON and a
trailer, good or damaged in one way.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from install_config_trailer import append  # noqa: E402

PROGRAM = b"MZ" + bytes(range(256)) * 2
GOOD_JSON = b'{"channel_id":2001,"version":"2.3.4.5","app_id":"com.example.game"}'


def fixtures():
    yield "good.bin", append(PROGRAM, GOOD_JSON)
    yield "lower_md5.bin", append(PROGRAM, GOOD_JSON, lower=True)
    yield "nul_padded.bin", append(PROGRAM, GOOD_JSON, pad=7)
    yield "no_trailer.bin", PROGRAM
    yield "wrong_magic.bin", append(PROGRAM, GOOD_JSON, magic=0x0EF5)
    yield "zero_length.bin", append(PROGRAM, GOOD_JSON, length=0)
    yield "wrong_md5.bin", append(PROGRAM, GOOD_JSON, md5="0" * 32)
    yield "length_beyond_file.bin", append(PROGRAM, GOOD_JSON, length=len(PROGRAM) + 200)
    yield "length_huge.bin", append(PROGRAM, GOOD_JSON, length=0xFFFFFFF0)
    yield "short.bin", b"\xf4\x0e\x05\x00"
    yield "wrong_type.bin", append(PROGRAM, b'{"version":"9.9","channel_id":"2001"}')


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in fixtures():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
