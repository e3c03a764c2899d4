#!/usr/bin/env python3
"""Appends an install JSON with its 40-byte trailer to a copy of a program, or
reads it back.

  install_config_trailer.py append IN OUT (--json TEXT | --json-file FILE)
                            [--lower-md5] [--magic N] [--length N] [--md5 HEX]
                            [--pad N]
  install_config_trailer.py read FILE

The trailer: 16-bit magic 0x0EF4 and 32-bit JSON length (little-endian), then
the JSON's MD5 as 32 hex digits with a NUL, padded to 40 bytes. The last four
append options write damaged trailers for tests; --pad adds NUL bytes after
the JSON inside its length.
"""
import argparse
import hashlib
import struct
import sys

MAGIC = 0x0EF4
TRAILER_SIZE = 40


def make_trailer(payload, magic=MAGIC, length=None, md5=None, lower=False):
    digest = md5 if md5 is not None else hashlib.md5(payload).hexdigest()
    digest = digest.lower() if lower else digest.upper()
    field = digest.encode("ascii")[:33] + b"\0"
    trailer = struct.pack("<HI", magic, len(payload) if length is None else length)
    trailer += field.ljust(34, b"\0")
    assert len(trailer) == TRAILER_SIZE
    return trailer


def append(program_bytes, json_bytes, pad=0, **trailer_options):
    payload = json_bytes + b"\0" * pad
    return program_bytes + payload + make_trailer(payload, **trailer_options)


def read(data):
    """Returns the JSON text, or raises ValueError naming what is wrong."""
    if len(data) < TRAILER_SIZE:
        raise ValueError("shorter than a trailer")
    trailer = data[-TRAILER_SIZE:]
    magic, length = struct.unpack("<HI", trailer[:6])
    if magic != MAGIC or length == 0:
        raise ValueError("no trailer")
    if length > len(data) - TRAILER_SIZE:
        raise ValueError("length beyond the file")
    payload = data[-TRAILER_SIZE - length:-TRAILER_SIZE]
    expected = trailer[6:40].split(b"\0", 1)[0].decode("ascii", "replace")
    if hashlib.md5(payload).hexdigest().lower() != expected.lower():
        raise ValueError("md5 mismatch")
    return payload.split(b"\0", 1)[0].decode("utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    a = sub.add_parser("append")
    a.add_argument("input")
    a.add_argument("output")
    source = a.add_mutually_exclusive_group(required=True)
    source.add_argument("--json")
    source.add_argument("--json-file")
    a.add_argument("--lower-md5", action="store_true")
    a.add_argument("--magic", type=lambda s: int(s, 0), default=MAGIC)
    a.add_argument("--length", type=int)
    a.add_argument("--md5")
    a.add_argument("--pad", type=int, default=0)
    r = sub.add_parser("read")
    r.add_argument("file")
    args = parser.parse_args()

    if args.command == "append":
        if args.json is not None:
            json_bytes = args.json.encode("utf-8")
        else:
            with open(args.json_file, "rb") as f:
                json_bytes = f.read()
        with open(args.input, "rb") as f:
            program = f.read()
        out = append(program, json_bytes, pad=args.pad, magic=args.magic, length=args.length,
                     md5=args.md5, lower=args.lower_md5)
        with open(args.output, "wb") as f:
            f.write(out)
        return 0

    with open(args.file, "rb") as f:
        data = f.read()
    try:
        sys.stdout.write(read(data) + "\n")
    except ValueError as e:
        sys.stderr.write("%s: %s\n" % (args.file, e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
