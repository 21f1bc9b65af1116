#!/usr/bin/env python3
"""Kills the demo program with SIGKILL at random moments of its run and checks
after each kill that every output file is either the previous whole file
(qpdf --check on a PDF, a workbook's or Word document's zip read whole, the
line count of a whole run for the text files) or absent, that every picture
an HTML page there shows is there and whole (Pillow decodes it), and that
no hidden temporary outlives the two runs started after the one that left
it (each run removes what killed ones left before it writes); after a last
whole run, no temporary is left beside the outputs.

Usage: kill_demo.py LUMIDEMO DEMO_FOLDER WORK_FOLDER [KILLS]
LUMI_KILLS in the environment, when set, is the number of kills instead (the
soak of "./suite.sh bench")."""
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time
import urllib.parse
import zipfile

from PIL import Image

lumidemo, demo, work = sys.argv[1:4]
kills = int(os.environ.get("LUMI_KILLS") or (sys.argv[4] if len(sys.argv) > 4 else 200))
folder = os.path.join(work, "demo")
shutil.rmtree(work, ignore_errors=True)
shutil.copytree(demo, folder, ignore=shutil.ignore_patterns("out"))
out = os.path.join(folder, "out")
failures = []


def run_whole():
    result = subprocess.run([lumidemo, folder], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("the demo failed: " + result.stdout + result.stderr)


def line_count(path):
    with open(path, "rb") as f:
        return f.read().count(b"\n")


run_whole()
start = time.monotonic()
run_whole()
whole_run = time.monotonic() - start
outputs = sorted(os.listdir(out))
ZIPPED = (".xlsx", ".docx")
whole_lines = {name: line_count(os.path.join(out, name)) for name in outputs
               if not name.endswith((".pdf",) + ZIPPED) and os.path.isfile(os.path.join(out, name))}


def zip_whole(path):
    try:
        with zipfile.ZipFile(path) as archive:
            return archive.testzip() is None
    except zipfile.BadZipFile:
        return False
checked = {}  # file name -> (inode, size, mtime) last found whole


def stamp_of(path):
    st = os.stat(path)
    return (st.st_ino, st.st_size, st.st_mtime_ns)


page_pictures = {}  # page name -> (its stamp, the pictures it shows)
pictures_whole = {}  # picture path -> its stamp when last found whole


def broken_pictures(name):
    """The pictures the page `name` shows that are missing or do not decode."""
    path = os.path.join(out, name)
    stamp = stamp_of(path)
    if page_pictures.get(name, (None,))[0] != stamp:
        with open(path, encoding="utf-8", errors="replace") as f:
            sources = re.findall(r'<img src="([^"]+)"', f.read())
        page_pictures[name] = (stamp, [os.path.join(out, urllib.parse.unquote(s)) for s in sources])
    broken = []
    for picture in page_pictures[name][1]:
        try:
            seen = stamp_of(picture)
            if pictures_whole.get(picture) != seen:
                with Image.open(picture) as image:
                    image.load()
                pictures_whole[picture] = seen
        except Exception as error:  # missing, cut short, not a picture
            broken.append(f"{os.path.relpath(picture, out)} ({error})")
    return broken


def temporaries():
    """The hidden temporaries in the output folder (".name.qy-XXXXXX", or as
    earlier versions named them, ".name.XXXXXX")."""
    return {name for name in os.listdir(out) if re.fullmatch(r"\..+\.(qy-)?[A-Za-z0-9]{6}", name)}


left_by = []  # the temporaries found after each kill

random.seed(81)
for kill in range(kills):
    process = subprocess.Popen([lumidemo, folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(random.uniform(0, whole_run))
    process.send_signal(signal.SIGKILL)
    process.wait()
    for name in outputs:
        path = os.path.join(out, name)
        try:
            st = os.stat(path)
        except FileNotFoundError:
            continue
        stamp = (st.st_ino, st.st_size, st.st_mtime_ns)
        if checked.get(name) == stamp or not os.path.isfile(path):
            continue
        if name.endswith(".pdf"):
            whole = subprocess.run(["qpdf", "--check", path], capture_output=True).returncode == 0
        elif name.endswith(ZIPPED):
            whole = zip_whole(path)
        else:
            whole = line_count(path) == whole_lines[name]
        if whole:
            checked[name] = stamp
        else:
            failures.append(f"kill {kill}: {name} cut short ({st.st_size} bytes)")
            os.remove(path)  # the next kills are judged on their own
    for name in outputs:
        if name.endswith(".htm") and os.path.isfile(os.path.join(out, name)):
            broken = broken_pictures(name)
            if broken:
                failures.append(f"kill {kill}: {name} shows " + ", ".join(broken[:3]))
                os.remove(os.path.join(out, name))
    # A run killed before it removed them leaves the previous run's
    # temporaries; two runs in a row killed that soon are too rare to count.
    left_by.append(temporaries())
    if len(left_by) >= 3 and left_by[-1] & left_by[-2] & left_by[-3]:
        outlived = sorted(left_by[-1] & left_by[-2] & left_by[-3])
        failures.append(f"kill {kill}: {len(outlived)} temporaries outlived two runs: "
                        + ", ".join(outlived[:3]))

run_whole()
left = sorted(set(os.listdir(out)) - set(outputs))
if left:
    failures.append("left beside the outputs after a whole run: " + ", ".join(left))
for failure in failures[:20]:
    print("FAILED:", failure)
print(f"{kills} kills, {len(failures)} failures")
sys.exit(1 if failures else 0)
