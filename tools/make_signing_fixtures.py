#!/usr/bin/env python3
"""Signed and unsigned copies of a program for the self-update tests:

    make_signing_fixtures.py OUT_DIR PROGRAM

Makes a test CA and a rogue CA (openssl), code-signing certificates from them,
and Authenticode-signs copies of PROGRAM with osslsigncode (Debian's package):

  unsigned.exe   PROGRAM as it is
  signed_a.exe   signed by "Quorvex Test Publisher A" (test CA)
  signed_b.exe   signed by "Quorvex Test Publisher B" (test CA)
  rogue_a.exe    signed by a certificate named like A, from the rogue CA
  tampered_a.exe signed_a.exe with one byte of its code changed afterwards
  ca.crt         the test CA (PEM), which the tests trust as a root

Nothing here is committed; the build makes it afresh.
"""
import os
import shutil
import subprocess
import sys


def run(folder, *args):
    subprocess.run(list(args), check=True, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_ca(folder, name, subject):
    run(folder, "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "30",
        "-keyout", name + ".key", "-out", name + ".crt", "-subj", subject,
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")


def make_signer(folder, name, subject, ca):
    with open(os.path.join(folder, "signer.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=codeSigning\n")
    run(folder, "openssl", "req", "-newkey", "rsa:2048", "-nodes", "-sha256", "-keyout", name + ".key",
        "-out", name + ".csr", "-subj", subject)
    run(folder, "openssl", "x509", "-req", "-in", name + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key",
        "-CAcreateserial", "-days", "30", "-sha256", "-extfile", "signer.ext", "-out", name + ".crt")
    # The signature carries the issuer along, as a real publisher's does.
    with open(os.path.join(folder, name + ".chain.pem"), "wb") as chain:
        for part in (name + ".crt", ca + ".crt"):
            with open(os.path.join(folder, part), "rb") as f:
                chain.write(f.read())


def sign(folder, signer, source, target):
    if os.path.exists(target):
        os.remove(target)
    run(folder, "osslsigncode", "sign", "-certs", signer + ".chain.pem", "-key", signer + ".key",
        "-h", "sha256", "-n", "Quorvex installer", "-in", source, "-out", target)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    out, program = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = os.path.join(out, "keys")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(work)
    make_ca(work, "ca", "/CN=Quorvex Signing Test CA")
    make_ca(work, "rogue_ca", "/CN=Quorvex Signing Rogue CA")
    make_signer(work, "a", "/O=Quorvex Test/CN=Quorvex Test Publisher A", "ca")
    make_signer(work, "b", "/O=Quorvex Test/CN=Quorvex Test Publisher B", "ca")
    make_signer(work, "rogue_a", "/O=Quorvex Test/CN=Quorvex Test Publisher A", "rogue_ca")
    shutil.copyfile(program, os.path.join(out, "unsigned.exe"))
    for signer, name in (("a", "signed_a.exe"), ("b", "signed_b.exe"), ("rogue_a", "rogue_a.exe")):
        sign(work, signer, program, os.path.join(out, name))
    with open(os.path.join(out, "signed_a.exe"), "rb") as f:
        data = bytearray(f.read())
    # A byte inside the first section's code (headers end well before 0x400).
    data[0x480] ^= 0xFF
    with open(os.path.join(out, "tampered_a.exe"), "wb") as f:
        f.write(data)
    shutil.copyfile(os.path.join(work, "ca.crt"), os.path.join(out, "ca.crt"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
