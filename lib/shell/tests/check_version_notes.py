#!/usr/bin/env python3
"""Every ELF program and library in the suite's bin folder carries the
suite's version note ("Lumidesk", type 1, four 16-bit numbers), as readelf
shows it; test programs and benchmarks left there by the build are skipped."""
import os
import re
import subprocess
import sys

version, folder = sys.argv[1], sys.argv[2]
expected = "".join("%02x %02x " % (int(n) & 0xFF, int(n) >> 8) for n in version.split(".")).strip()
failures, checked = [], 0
for name in sorted(os.listdir(folder)):
    path = os.path.join(folder, name)
    if not os.path.isfile(path) or re.search(r"(_tests|_bench)$", name):
        continue
    with open(path, "rb") as f:
        if f.read(4) != b"\x7fELF":
            continue
    notes = subprocess.run(["readelf", "-Wn", path], capture_output=True, text=True).stdout
    block = re.search(r"Lumidesk\s+0x00000008\s+\S+.*?description data:\s*([0-9a-f ]+)", notes, re.S)
    checked += 1
    if not block or block.group(1).strip() != expected:
        failures.append(name)
print("%d files checked" % checked)
if failures:
    print("without the version note %s: %s" % (version, ", ".join(failures)))
    sys.exit(1)
sys.exit(0 if checked else 1)
