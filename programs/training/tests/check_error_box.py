#!/usr/bin/env python3
"""The training program on a desktop (the X display the test runs under:
testkit/run_under_xvfb.sh with LUMI_XVFB_SIZE=1600x1000 LUMI_XVFB_WM=1): its
windows stay on top of the others; an exercise whose lessons cannot be read
shows an error box, which must come above the training's window, over it and
inside the work area (under it, the program looks frozen). The main window's
ellipse shows whole in training_main.png.

Screenshots in the X run folder (LUMI_SCREENSHOT_RUN): training_main.png,
training_error_box.png.

Usage: check_error_box.py SUITE_FOLDER WORK_FOLDER"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testkit"))
from desktop import (centre_distance, check, check_inside_work_area, click_in,  # noqa: E402
                     failures, frame, managed, press, shot, stacking, wait)

suite_from, work = sys.argv[1:3]

# A suite whose lessons file is no archive: the language's files, and a
# Training.dat made of text; the settings name it and French.
shutil.rmtree(work, ignore_errors=True)
suite = os.path.join(work, "suite")
bin_folder = os.path.join(suite, "bin")
os.makedirs(bin_folder)
shutil.copy2(os.path.join(suite_from, "bin", "training"), bin_folder)
languages = os.path.join(suite, "lang", "fr")
os.makedirs(languages)
for name in os.listdir(os.path.join(suite_from, "lang", "fr")):
    if name != "Training.dat":
        os.symlink(os.path.join(suite_from, "lang", "fr", name), os.path.join(languages, name))
with open(os.path.join(languages, "Training.dat"), "w") as lessons:
    lessons.write("no lessons here\n")
with open(os.path.join(bin_folder, "Lumidesk.ini"), "w") as config:
    config.write("[General]\nPath=%s/\nUserLanguage=fr\n" % suite)
home = os.path.join(work, "home")
os.makedirs(os.path.join(home, ".config"))
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
log = open(os.path.join(work, "training.log"), "w")
process = subprocess.Popen([os.path.join(bin_folder, "training")], env=env, stdout=log,
                           stderr=subprocess.STDOUT)


def finish():
    if process.poll() is None:
        process.kill()
        process.wait()
    sys.exit(1 if failures else 0)


shown = wait(lambda: managed() or None, 30, process)
if not check(shown is not None, "the training window did not open"):
    finish()
main = shown[0]
time.sleep(1)
shot("training_main.png")
# The list's first exercise (its row under the list's top edge).
click_in(main, 320, 165)
box = wait(lambda: next((w for w in managed() if w["id"] != main["id"]), None), 20, process)
if not check(box is not None, "no error box came"):
    finish()
time.sleep(0.5)
shot("training_error_box.png")
print("the box: %r" % box["name"])
order = stacking()
check(order.index(int(box["id"])) > order.index(int(main["id"])),
      "the error box is under the training's window (stacking %s)" % order)
check_inside_work_area(box, "the error box")
dx, dy = centre_distance(box, main)
check(dx <= 60 and dy <= 60, "the error box %s is not over the training's window %s" %
      (frame(box), frame(main)))
press(box, "Return")
check(wait(lambda: not any(w["id"] == box["id"] for w in managed()), 10),
      "the error box did not close")
finish()
