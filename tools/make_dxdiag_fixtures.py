#!/usr/bin/env python3
"""Writes small dxdiag text reports (CRLF, as dxdiag writes them) for the
display-adapter tests: make_dxdiag_fixtures.py <output folder>."""
import os
import sys

HEADER = [
    "------------------",
    "System Information",
    "------------------",
    "      Time of this report: 1/2/2026, 10:11:12",
    "             Machine name: TESTBOX",
    "        Card name: Not an adapter (before the section)",
]


def card(name=None, manufacturer=None, version=None, date=None):
    lines = []
    if name is not None:
        lines.append("           Card name:" + name)
    if manufacturer is not None:
        lines.append("        Manufacturer:" + manufacturer)
    lines.append("           Chip type: Test Chip")
    if version is not None:
        lines.append("      Driver Version:" + version)
    lines.append("        Driver Model: WDDM 3.0")
    if date is not None:
        lines.append("    Driver Date/Size:" + date)
    lines.append("")
    return lines


INTEL = card(" Intel(R) UHD Graphics 630", " Intel Corporation", " 31.0.101.2111",
             " 7/29/2022 8:00:00 PM, 44800 bytes")
NVIDIA = card(" NVIDIA GeForce RTX 3060", " NVIDIA", " 31.0.15.3623",
              " 6/14/2023 8:00:00 PM, 1153928 bytes")
AMD = card(" AMD Radeon RX 6600", " Advanced Micro Devices, Inc.", " 31.0.21001.45002",
           " 1/31/2023 8:00:00 PM, 2291712 bytes")
BASIC = card(" Microsoft Basic Render Driver", " Microsoft", " 10.0.19041.1",
             " 6/21/2006 8:00:00 PM, 0 bytes")
VIRTUAL = card(" Virtual Display Adapter", " Contoso", " 1.2.3.4",
               " 2/2/2020 8:00:00 PM, 10 bytes")


def section(*cards):
    lines = ["---------------", "Display Devices", "---------------"]
    for c in cards:
        lines += c
    lines += ["-------------", "Sound Devices", "-------------",
              "            Description: Speakers",
              "           Card name: Sound card after the section",
              "    Driver Date/Size: 1/1/2020, 1 bytes"]
    return lines


FIXTURES = {
    "intel_then_nvidia.txt": HEADER + section(INTEL, NVIDIA),
    "nvidia_then_intel.txt": HEADER + section(NVIDIA, INTEL),
    "amd_single.txt": HEADER + section(AMD),
    "three_cards.txt": HEADER + section(VIRTUAL, INTEL, BASIC),
    # A manufacturer before any card, a block without a manufacturer line
    # after one that had it, and a date without a comma.
    "quirks.txt": HEADER + section(
        ["        Manufacturer: Stray"],
        card(" First", " Maker One", " 1.0", " 3/3/2021"),
        card(" Second", None, " 2.0", " 4/4/2022 8:00:00 PM, 9 bytes")),
    "no_section.txt": HEADER + ["Nothing else here"],
    "no_date.txt": HEADER + section(card(" Undated", " Someone", " 9.9", None)),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, lines in FIXTURES.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


if __name__ == "__main__":
    main()
