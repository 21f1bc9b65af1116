#!/usr/bin/env python3
"""Runs the demo program on a copy of demo/ and checks its paged archives and
page images with outside tools: each ".rsl" passes the archive checker
(struct and zlib, report/run/tests/check_archive.py) with as many pages as
the run laid out, every page's metafile converts with emf2svg-conv, the
JPEG page images open with Pillow at 794 x 1123 pixels (A4 at 96 dots per
inch), one a page; where the suite has the viewer's body, the
self-displaying program of the sales report ("SalesByRegion.exe") may be
run and holds an archive the checker reads with the same pages. The first page image of each
report is left as a PNG beside the copy.

Usage: check_archives.py LUMIDEMO DEMO_FOLDER WORK_FOLDER"""
import os
import re
import shutil
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "report", "run", "tests"))
import check_archive  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def main():
    lumidemo, demo, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    copy = os.path.join(work, "demo")
    shutil.copytree(demo, copy, ignore=shutil.ignore_patterns("out"))
    run = subprocess.run([lumidemo, copy], capture_output=True, text=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    check(run.returncode == 0, "lumidemo: " + run.stderr)
    out = os.path.join(copy, "out")
    archives = dict(re.findall(r"^(.+\.rsl): (\d+) pages$", run.stdout, re.M))
    images = dict(re.findall(r"^(.+) Page 1\.jpg: (\d+) pages(?:, a file each)?$", run.stdout, re.M))
    check(len(archives) >= 2 and len(archives) == len(images), "an archive and page images of each report")
    programs = dict(re.findall(r"^(.+\.exe): (\d+) pages$", run.stdout, re.M))
    if os.path.exists(os.path.join(os.path.dirname(lumidemo), "slidereel.dat")):
        check([os.path.basename(p) for p in programs] == ["SalesByRegion.exe"],
              "a self-displaying program of the sales report")
    for path, pages in programs.items():
        check(os.access(path, os.X_OK), f"{path}: may be run")
        with open(path, "rb") as f:
            try:
                summary = check_archive.parse(f.read(), None)
            except check_archive.Fault as e:
                check(False, f"{path}: {e}")
                continue
        check(summary["pages"] == int(pages), f"{path}: {summary['pages']} pages, run {pages}")
    for path, pages in archives.items():
        name = os.path.basename(path)[:-4]
        folder = os.path.join(work, name + "_pages")
        os.makedirs(folder)
        with open(path, "rb") as f:
            try:
                summary = check_archive.parse(f.read(), folder)
            except check_archive.Fault as e:
                check(False, f"{name}.rsl: {e}")
                continue
        check(summary["pages"] == int(pages), f"{name}.rsl: {summary['pages']} pages, run {pages}")
        check(summary["paper"] == 9 and summary["landscape"] == 0, f"{name}.rsl: A4 portrait")
        # The chart report has one page per chart and no group of its own to index.
        grouped = name != "SalesChart"
        check((len(summary["groups"]) > 1 or not grouped) and summary["words"],
              f"{name}.rsl: groups and words indexed")
        for n in range(1, summary["pages"] + 1):
            emf = os.path.join(folder, f"page{n}.emf")
            svg = subprocess.run(["emf2svg-conv", "-i", emf, "-o", emf[:-4] + ".svg"], capture_output=True)
            check(svg.returncode == 0 and os.path.getsize(emf[:-4] + ".svg") > 1000,
                  f"{name}.rsl page {n}: emf2svg-conv")
    for prefix, pages in images.items():
        name = os.path.basename(prefix)
        files = sorted(f for f in os.listdir(out) if f.startswith(name + " Page ") and f.endswith(".jpg"))
        check(len(files) == int(pages), f"{name}: {len(files)} page images, {pages} pages")
        for file in files:
            with Image.open(os.path.join(out, file)) as image:
                check(image.format == "JPEG" and image.size == (794, 1123), f"{file}: {image.format} {image.size}")
        with Image.open(os.path.join(out, name + " Page 1.jpg")) as image:
            image.save(os.path.join(work, name + "_page1.png"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
