#!/usr/bin/env python3
"""A report the builder made, on the designer's Conception tab in a
maximised window, on the X display the test runs under
(testkit/run_under_xvfb.sh with LUMI_XVFB_SIZE=1600x1000 LUMI_XVFB_WM=1),
from a private copy of the suite with a fresh home folder:

- lumidemo builds the list (demo/out/List.qnd) over a copy of the demo;
- the designer opens it, its period typed in the prompt, the preview
  maximised;
- on the Conception tab the designer stays alive, its bands are painted
  (their ground and the Detail's fields), also once the window was made
  smaller and maximised again; its log has no paint ended under an active
  painter.

Screenshots in the X run folder (LUMI_SCREENSHOT_RUN): builder_*.png.

Usage: check_builder_design.py SUITE_FOLDER DEMO_FOLDER WORK_FOLDER"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testkit"))
from desktop import (bands, check, click_in, designer_env, failures, geometry,  # noqa: E402
                     managed, managed_named, maximise, press, private_suite, share_of, shot,
                     type_text, wait, window_named, x)

suite_from, demo, work = sys.argv[1:4]

# The private suite: the programs and their libraries, the languages, models
# and the rest; the designer writes its configuration at its first start.
place = private_suite(suite_from, demo, work, ("quillory", "lumidemo"))
suite, bin_folder, reports = place.suite, place.bin, place.reports
home = place.home
os.makedirs(home)
env = designer_env(place)
processes = []
logs = []

# The band's ground of the design view (its default colour).
BAND = (255, 240, 192)
TITLE = "Commandes par r"


def start(*args):
    log_name = os.path.join(work, "quillory-%d.log" % len(logs))
    logs.append(log_name)
    process = subprocess.Popen([os.path.join(bin_folder, "quillory"), *args], env=env,
                               stdout=open(log_name, "w"), stderr=subprocess.STDOUT)
    processes.append(process)
    return process


def stop(process, main=None):
    if main and process.poll() is None:
        press(main, "alt+F4")
        try:
            process.wait(timeout=60)
            return
        except subprocess.TimeoutExpired:
            check(False, "the designer still runs 60 s after Alt+F4")
    if process.poll() is None:
        process.kill()
        process.wait()


def finish():
    for running in processes:
        stop(running)
    for name in logs:
        with open(name, encoding="utf-8", errors="replace") as log:
            text = log.read()
        check("active painter" not in text, "%s: %s" % (os.path.basename(name), text[-2000:]))
    sys.exit(1 if failures else 0)


# The list, built by the demo program over the copy of the demo.
built = subprocess.run([os.path.join(bin_folder, "lumidemo"), reports, "build", "list"], env=env,
                       capture_output=True, text=True)
report = os.path.join(reports, "out", "List.qnd")
if not check(built.returncode == 0 and os.path.exists(report),
             "lumidemo built no list: %s %s" % (built.stdout, built.stderr)):
    finish()

# A first start answers its boxes (no printer) and writes the configuration.
process = start()
main = None


def first_window():
    for window in managed():
        if window["modal"]:
            press(window, "Return")
    return managed_named("^Quillory 4")


main = wait(first_window, 120, process)
if not check(main is not None, "the designer did not start"):
    finish()
time.sleep(1)
first_window()
stop(process, main)

# The list opened: its period typed in the prompt, the preview maximised.
process = start(report)
for value in ("01/01/2024", "30/06/2024"):
    prompt = wait(lambda: window_named(TITLE, process.pid, modal=True), 120, process)
    if not check(prompt is not None, "no prompt for the period"):
        finish()
    type_text(prompt, value)
    press(prompt, "Return")
    wait(lambda: not window_named(TITLE, process.pid, modal=True), 10, process)
main = wait(lambda: managed_named("^Quillory 4"), 60, process)
if not check(main is not None, "no main window with the list"):
    finish()
time.sleep(2)
check(maximise(main), "the main window was not maximised")
time.sleep(1)
shot("builder_document.png")


def design_area():
    """The design surface's part of the window: right of the tree, between
    the tool bars and the tabs under the document."""
    _, _, w, h = geometry(main)
    return (w // 4, h // 4, w * 2 // 3, h // 2)


def alive():
    return process.poll() is None


def bands_painted():
    return alive() and share_of(main, design_area(), BAND) > 0.15


def fields_drawn():
    """Dark ink (the fields' texts) on the band ground of the design area."""
    left, top, width, height = design_area()
    return alive() and len(bands(main, left, left + width, top,
                                 geometry(main)[3] - top - height)) > 0


# The Conception tab, the last of the tabs under the document.
_, _, mw, mh = geometry(main)
for tab in range(5, 1, -1):
    click_in(main, 150 * tab + 75, mh - 39)
    if wait(bands_painted, 10, process) or not alive():
        break
time.sleep(2)
shot("builder_design_maximised.png")
if not check(alive(), "the designer ended on the Conception tab (status %s)" %
             process.returncode):
    finish()
if not check(bands_painted(), "the Conception tab shows no bands"):
    finish()
check(fields_drawn(), "the bands show no fields")

# Smaller (the title bar's double click again), then maximised once more.
wx, wy, ww, _ = geometry(main)
x("xdotool", "mousemove", str(wx + ww // 2), str(max(wy - 10, 0)), "click", "--repeat", "2",
  "--delay", "80", "1")
time.sleep(2)
check(maximise(main), "the main window was not maximised again")
time.sleep(2)
shot("builder_design_again.png")
if not check(alive(), "the designer ended once the window changed size (status %s)" %
             process.returncode):
    finish()
check(bands_painted(), "no bands once the window changed size")
check(fields_drawn(), "no fields once the window changed size")
stop(process, main)
finish()
