#!/usr/bin/env python3
"""Component archives of a sample client for the install-flow tests and demo.

  make_install_fixtures.py OUT_DIR SETUP_STUB_EXE [--payload-mib N]

Each component is a folder packed with Debian's 7zz into OUT_DIR/<name>.7z;
every folder holds the stand-in Setup.exe. OUT_DIR/manifest.json lists the
components (name, type, size, md5) in install order, "failing" one whose setup
ends with 1, "slow" one whose setup takes 15 s (far longer than a stop waits for
the install task), "no_uninstall" an application component (type 1) without
its Uninstall.exe, "corrupt" an archive whose packed data is damaged (its
MD5 is that of the damaged bytes, so only unpacking finds it) and "large" one
of 16 MiB of incompressible bytes (an image component, above the size that
the downloader fetches in one slice). --payload-mib adds N
MiB of incompressible bytes spread over the components (the demo's sample
client).
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

COMPONENTS = [
    # name, type, extra files
    ("Application", 1, {"QuorvexLauncher.exe": b"launcher", "Uninstall.exe": b"uninstall",
                        "resources/icon/apk.ico": b"icon", "QuorvexStore.exe": b"store",
                        "Quorvex.exe": b"client"}),
    ("Engine", 2, {"engine.bin": b"engine"}),
    ("Image", 3, {"image.bin": b"image"}),
]
FAILING = ("BadSetup", 3, {"exit_code.txt": b"1"})
SLOW = ("SlowSetup", 3, {"wait_ms.txt": b"15000"})
NO_UNINSTALL = ("NoUninstall", 1, {k: v for k, v in COMPONENTS[0][2].items() if k != "Uninstall.exe"})
LARGE = ("Large", 3, {"image.bin": b"image"})
LARGE_PAYLOAD = 16 << 20


def pack(out_dir, stub, name, ctype, files, payload_bytes, rng):
    work = tempfile.mkdtemp()
    try:
        for rel, data in files.items():
            path = os.path.join(work, *rel.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        shutil.copy(stub, os.path.join(work, "Setup.exe"))
        if payload_bytes:
            with open(os.path.join(work, "payload.bin"), "wb") as f:
                left = payload_bytes
                while left:
                    n = min(left, 1 << 20)
                    f.write(rng.randbytes(n))
                    left -= n
        archive = os.path.join(out_dir, name + ".7z")
        if os.path.exists(archive):
            os.remove(archive)
        subprocess.run(["7zz", "a", "-t7z", "-mx=1", archive, "."], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(work)
    with open(archive, "rb") as f:
        digest = hashlib.md5(f.read()).hexdigest().upper()
    return {"name": name, "type": ctype, "size": os.path.getsize(archive), "md5": digest}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out_dir")
    parser.add_argument("setup_stub")
    parser.add_argument("--payload-mib", type=int, default=0)
    args = parser.parse_args()
    args.out_dir = os.path.abspath(args.out_dir)
    os.makedirs(args.out_dir, exist_ok=True)
    rng = random.Random(12)
    per_component = args.payload_mib * (1 << 20) // len(COMPONENTS)
    manifest = [pack(args.out_dir, args.setup_stub, n, t, f, per_component, rng)
                for n, t, f in COMPONENTS]
    failing = pack(args.out_dir, args.setup_stub, *FAILING, 0, rng)
    corrupt = damage(args.out_dir, manifest[1], "Corrupt")
    slow = pack(args.out_dir, args.setup_stub, *SLOW, 0, rng)
    no_uninstall = pack(args.out_dir, args.setup_stub, *NO_UNINSTALL, 0, rng)
    large = pack(args.out_dir, args.setup_stub, *LARGE, LARGE_PAYLOAD, random.Random(16))
    with open(os.path.join(args.out_dir, "manifest.json"), "w") as f:
        json.dump({"components": manifest, "failing": failing, "corrupt": corrupt, "slow": slow,
                   "no_uninstall": no_uninstall, "large": large}, f, indent=1)


def damage(out_dir, source, name):
    with open(os.path.join(out_dir, source["name"] + ".7z"), "rb") as f:
        data = bytearray(f.read())
    # The header at the end stays readable; the packed stream after the
    # signature header does not.
    for i in range(64, min(len(data) // 2, 64 + 4096)):
        data[i] ^= 0x5A
    with open(os.path.join(out_dir, name + ".7z"), "wb") as f:
        f.write(data)
    return {"name": name, "type": source["type"], "size": len(data),
            "md5": hashlib.md5(data).hexdigest().upper()}


if __name__ == "__main__":
    sys.exit(main())
