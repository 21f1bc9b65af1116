#!/usr/bin/env python3
"""Kills the demo program with SIGKILL at random moments of its run and checks
after each kill that every output file is either the previous whole file
(qpdf --check on a PDF, a workbook's or Word document's zip read whole, the
line count of a whole run for the text files; picture folders are not
judged) or absent; after
a last whole run, no temporary is left beside the outputs.

Usage: kill_demo.py LUMIDEMO DEMO_FOLDER WORK_FOLDER [KILLS]
LUMI_KILLS in the environment, when set, is the number of kills instead (the
soak of "./suite.sh bench")."""
import os
import random
import shutil
import signal
import subprocess
import sys
import time
import zipfile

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

run_whole()
left = sorted(set(os.listdir(out)) - set(outputs))
if left:
    failures.append("left beside the outputs after a whole run: " + ", ".join(left))
for failure in failures[:20]:
    print("FAILED:", failure)
print(f"{kills} kills, {len(failures)} failures")
sys.exit(1 if failures else 0)
