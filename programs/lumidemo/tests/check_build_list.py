#!/usr/bin/env python3
"""The builder's list ("lumidemo DEMO build list"): no column's text runs into
the next one's. On every page of the PDF no two words' boxes (pdftotext
-bbox) overlap, no word joins an amount to what follows it or a date to what
precedes it, and each detail line shows its amount and its date apart.

Usage: check_build_list.py LUMIDEMO DEMO_FOLDER WORK_FOLDER"""
import html
import os
import re
import shutil
import subprocess
import sys

lumidemo, demo, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
shutil.copytree(os.path.join(demo, "data"), os.path.join(work, "data"))
result = subprocess.run([lumidemo, work, "build", "list"], capture_output=True)
pdf = os.path.join(work, "out", "List.pdf")
if result.returncode != 0 or not os.path.exists(pdf):
    sys.exit(f"build list: exit {result.returncode}, {result.stdout[-300:]!r} {result.stderr[-300:]!r}")

words = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>')
bbox = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True, check=True).stdout
failures = []
for number, page in enumerate(bbox.split("<page ")[1:], 1):
    boxes = [(float(a), float(b), float(c), float(d), html.unescape(t)) for a, b, c, d, t in words.findall(page)]
    for i, (x0, y0, x1, y1, text) in enumerate(boxes):
        if re.search(r"\d,\d\d\S", text) or re.search(r"\S\d\d/\d\d/\d{4}", text):
            failures.append(f"page {number}: {text!r} runs two columns together")
        for u0, v0, u1, v1, other in boxes[i + 1:]:
            # Boxes that share more than a hair of both directions overprint.
            if min(x1, u1) - max(x0, u0) > 0.5 and min(y1, v1) - max(y0, v0) > 0.5:
                failures.append(f"page {number}: {text!r} and {other!r} overlap")

# The detail lines: an order's number, its amount, its date, apart.
layout = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True, check=True).stdout
details = [l for l in layout.splitlines() if re.search(r"\d,\d\d +\d\d/\d\d/\d{4}\s*$", l)]
if len(details) < 100:
    failures.append(f"{len(details)} detail lines show an amount and a date apart")

for failure in failures[:20]:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
