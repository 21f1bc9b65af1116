#!/usr/bin/env python3
"""The designer as a person starts it, on the X display the test runs under
(testkit/run_under_xvfb.sh with a desktop-sized screen and a window manager),
from a private copy of the suite whose configuration the program writes
itself, with a fresh home folder and no printer (CUPS_SERVER names no server):

- the first start says once that there is no printer, in one box, and no
  other box; the favourites panel shows the favourites (lines of text where
  the tree is);
- the next start shows no box at all;
- a batch run ("Format=PDF") on the real display, for a user never told
  about the printer, shows no box and ends with its PDF;
- a report given alone on the command line opens; maximised, its Fichier
  menu opened, Fichier > Fermer closes it and the program stays, showing the
  favourites; it ends with Alt+F4.

Screenshots in the X run folder (LUMI_SCREENSHOT_RUN): start_first_box.png,
start_first.png, start_second.png, start_report.png, start_report_file_menu.png,
start_report_closed.png.

Usage: check_start_window.py SUITE_FOLDER DEMO_FOLDER WORK_FOLDER"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testkit"))
from desktop import (check, failures, geometry, maximise, press, shot,  # noqa: E402
                     text_lines, wait, windows)

suite_from, demo, work = sys.argv[1:4]


# The private suite: the program and its libraries, the languages, a copy of
# the favourites (their reports are links to the demo's), no configuration.
shutil.rmtree(work, ignore_errors=True)
suite = os.path.join(work, "suite")
bin_folder = os.path.join(suite, "bin")
os.makedirs(bin_folder)
for name in os.listdir(os.path.join(suite_from, "bin")):
    if name == "quillory" or name.endswith(".so"):
        shutil.copy2(os.path.join(suite_from, "bin", name), bin_folder)
shutil.copytree(os.path.join(suite_from, "lang"), os.path.join(suite, "lang"))
shutil.copytree(os.path.join(suite_from, "Favorites"), os.path.join(suite, "Favorites"),
                symlinks=True)
reports = os.path.join(work, "reports")
shutil.copytree(demo, reports, ignore=shutil.ignore_patterns("out"))
runtime = os.path.join(work, "runtime")
os.makedirs(runtime, mode=0o700)
program = os.path.join(bin_folder, "quillory")
period = ["PARAM_Du=01/01/2024", "PARAM_Au=30/06/2024"]


def main_window(pid):
    for window in windows(pid):
        if window["name"].startswith("Quillory 4"):
            return window
    return None


def favourites_lines(window):
    # The panel is the window's first 300 pixels, below the menu bar and the
    # panel's title; the status bar is left out.
    return text_lines(window, 8, 290, 60, 35)


def document_lines(window):
    """Lines of dark text right of the favourites' place, below the menu bar:
    a document window's toolbar and tabs; none on the empty grey area."""
    width = geometry(window)[2]
    return text_lines(window, 310, width - 10, 28, 28)


def start(home, *args):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_RUNTIME_DIR=runtime, CUPS_SERVER=os.path.join(work, "no-cups.sock"))
    os.makedirs(home, exist_ok=True)
    log = open(os.path.join(work, "quillory-%d.log" % time.monotonic_ns()), "w")
    return subprocess.Popen([program, *args], env=env, stdout=log, stderr=subprocess.STDOUT)


def end(process, window, what):
    press(window, "alt+F4")
    try:
        status = process.wait(timeout=60)
        check(status == 0, "%s: exit status %d" % (what, status))
    except subprocess.TimeoutExpired:
        check(False, "%s: still running 60 s after Alt+F4" % what)
        process.kill()
        process.wait()


def interactive_start(home, what, boxes_expected, first_shot, shot_name):
    """Starts without arguments; answers the boxes (Return) and counts them
    until the welcome page, the last window of the start, shows."""
    process = start(home)
    boxes = set()

    def started():
        shown = windows(process.pid)
        for window in shown:
            if window["modal"] and window["id"] not in boxes:
                boxes.add(window["id"])
                print("%s: box %r" % (what, window["name"]))
                if first_shot:
                    shot(first_shot)
                press(window, "Return")
        main = main_window(process.pid)
        others = [w for w in shown if main and w["id"] != main["id"] and not w["modal"]]
        return main if main and others else None

    main = wait(started, 120, process)
    if not check(main is not None, "%s: no main window with its welcome page" % what):
        process.kill()
        process.wait()
        return
    # What the start might still put up after the welcome page.
    time.sleep(1)
    started()
    check(len(boxes) == boxes_expected,
          "%s: %d boxes, %d expected" % (what, len(boxes), boxes_expected))
    shot(shot_name)
    lines = favourites_lines(main)
    check(lines >= 4, "%s: the favourites panel shows %d lines of text" % (what, lines))
    end(process, main, what)


home = os.path.join(work, "home")
# 1. The first start: the missing printer, said once; nothing else.
interactive_start(home, "first start", 1, "start_first_box.png", "start_first.png")
config = os.path.join(bin_folder, "Lumidesk.ini")
text = open(config, encoding="utf-8", errors="replace").read()
check(not re.search(r"(?im)^WorkingLog\s*=\s*1", text), "the written configuration keeps a log")
# 2. The next start: no box.
interactive_start(home, "second start", 0, None, "start_second.png")

# The demo's database, for the reports.
with open(config, "a", encoding="utf-8") as f:
    f.write("\n[DataConnectors\\TextFile\\Databases]\nDemo=%s\n" % os.path.join(reports, "data"))
sales = os.path.join(reports, "SalesByRegion.qnd")

# 3. A batch run on the display, by a user never told about the printer.
process = start(os.path.join(work, "home-batch"), sales, "Format=PDF", *period)
seen = []


def batch_done():
    seen.extend(w["name"] for w in windows(process.pid) if w["modal"])
    return process.poll() is not None


if not check(wait(batch_done, 300), "batch run: still running after 300 s"):
    process.kill()
    process.wait()
check(process.returncode == 0, "batch run: exit status %s" % process.returncode)
check(not seen, "batch run: boxes %s" % sorted(set(seen)))
check(os.path.exists(os.path.join(reports, "SalesByRegion.pdf")), "batch run: no PDF")

# 4. A report given alone: opened; Fichier > Fermer closes it, the program
# stays with its favourites.
process = start(home, sales, *period)
main = wait(lambda: main_window(process.pid), 120, process)
if check(main is not None, "report start: no main window"):
    shown = wait(lambda: document_lines(main) >= 2, 120, process)
    check(shown, "report start: the report's window never showed")
    check(not [w for w in windows(process.pid) if w["modal"]], "report start: a box")
    check(maximise(main), "report start: the window was not maximised")
    shot("start_report.png")
    press(main, "alt+f")
    shot("start_report_file_menu.png")
    press(main, "f")
    closed = wait(lambda: favourites_lines(main) >= 4 and document_lines(main) == 0, 30, process)
    shot("start_report_closed.png")
    check(process.poll() is None, "report start: Fichier > Fermer ended the program")
    check(closed, "report start: after Fermer, no favourites (%d lines) or the page still shown"
          % (favourites_lines(main) if process.poll() is None else 0))
    if process.poll() is None:
        end(process, main, "report start")
if process.poll() is None:
    process.kill()
    process.wait()

sys.exit(1 if failures else 0)
