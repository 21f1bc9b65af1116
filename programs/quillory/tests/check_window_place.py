#!/usr/bin/env python3
"""Where the designer's windows open on a desktop, as a person meets them, on
the X display the test runs under (testkit/run_under_xvfb.sh with
LUMI_XVFB_SIZE=1600x1000 LUMI_XVFB_WM=1), a dock keeping the screen's right
edge, from a private copy of the suite with a fresh home folder:

- the main window maximised, Fichier > Nouveau opens the report wizard
  inside the work area, over the main window; from page to page (the data
  source, the selection, the processing, the document) it stays inside at
  the size it opened with; the join dialog of the data source page opens
  over the wizard, inside the work area;
- the demo's invoices on the Conception tab: the tool box floats over the
  sheet, clear of the tree on the left and of the tabs under the document.

Screenshots in the X run folder (LUMI_SCREENSHOT_RUN): place_maximised.png,
place_wizard_*.png, place_join.png, place_toolbox.png.

Usage: check_window_place.py SUITE_FOLDER DEMO_FOLDER WORK_FOLDER"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testkit"))
from desktop import (centre_distance, check, check_inside_work_area, click_in,  # noqa: E402
                     digest, failures, frame, geometry, managed_named, panel, press,
                     private_suite, shot, start_designer, stop_designer, wait, x)

suite_from, demo, work = sys.argv[1:4]

# The private suite: the program and its libraries, the languages, models,
# favourites and the rest; the program writes its configuration at its
# first start.
place = private_suite(suite_from, demo, work)
suite, bin_folder, reports = place.suite, place.bin, place.reports
home = place.home
processes = []


def start(*args):
    """The designer started, its start's boxes answered, its main window
    maximised: the process and the main window."""
    return start_designer(place, processes, *args)


def key(name):
    """A key to whatever has the keyboard (an open menu)."""
    x("xdotool", "key", "--clearmodifiers", name)
    time.sleep(0.3)


def stop(process, main=None):
    """Ends the designer: Alt+F4 on its main window, else killed."""
    stop_designer(process, main, 60)


def finish():
    for process in processes:
        if process.poll() is None:
            stop(process)
    if dock:
        dock.kill()
    sys.exit(1 if failures else 0)


dock = panel("right", 48)
# A first start writes the configuration; the demo's database goes into it.
process, main = start()
if not check(main is not None, "the designer did not start"):
    finish()
stop(process, main)
with open(os.path.join(bin_folder, "Lumidesk.ini"), "a", encoding="utf-8") as config:
    config.write("\n[DataConnectors\\TextFile\\Databases]\nDemo=%s\n" %
                 os.path.join(reports, "data"))

# 1. The wizard of Fichier > Nouveau (the menu's first item), the main window
# maximised.
process, main = start()
if not check(main is not None, "the designer did not start again"):
    finish()
check_inside_work_area(main, "the maximised main window")
shot("place_maximised.png")
wizard = None
for _ in range(3):  # a busy machine may open the menu late
    press(main, "alt+f")
    key("Return")  # to the menu: activating the window would close it
    wizard = wait(lambda: managed_named("^Assistant de conception"), 10)
    if wizard:
        break
    key("Escape")
if not check(wizard is not None, "Fichier > Nouveau opened no wizard"):
    finish()
time.sleep(1)
shot("place_wizard_folder.png")
check_inside_work_area(wizard, "the wizard as it opens")
opening = geometry(wizard)[2:]
dx, dy = centre_distance(wizard, main)
check(dx <= 60 and dy <= 60, "the wizard %s is not over the main window %s" %
      (frame(wizard), frame(main)))


def same_size(page):
    now = geometry(wizard)[2:]
    check(now == opening, "the wizard went from %s to %s on %s" % (opening, now, page))


def next_page(page):
    """Suivant >, the third of the four buttons from the right."""
    before = digest(wizard)
    wx, wy, ww, wh = geometry(wizard)
    click_in(wizard, ww - 222, wh - 24)
    time.sleep(1.5)
    check(digest(wizard) != before, "Suivant > showed no %s page" % page)
    shot("place_wizard_%s.png" % page)
    check_inside_work_area(wizard, "the wizard on its %s page" % page)
    same_size("the %s page" % page)


press(wizard, "Return")  # the folder page's Suivant
time.sleep(1.5)
shot("place_wizard_source.png")
check_inside_work_area(wizard, "the wizard on its data source page")
same_size("the data source page")
# A table (the list's third row, well inside its first rows), then Créer
# jointure... (two tabs on): the join dialog over the wizard.
click_in(wizard, 300, 130)
press(wizard, "Tab", "Tab", "space")
join = wait(lambda: managed_named("^Définition de jointure"), 10)
if check(join is not None, "no join dialog"):
    time.sleep(0.5)
    shot("place_join.png")
    check_inside_work_area(join, "the join dialog")
    dx, dy = centre_distance(join, wizard)
    check(dx <= 60 and dy <= 60, "the join dialog %s is not over the wizard %s" %
          (frame(join), frame(wizard)))
    press(join, "Escape")
    check(wait(lambda: not managed_named("^Définition de jointure"), 10),
          "the join dialog did not close")
for page in ("select", "process", "document"):
    next_page(page)
stop(process)

# 2. A copy of the demo's invoices on the Conception tab, the third of the
# tabs under the document.
process, main = start(os.path.join(reports, "Invoices.qnd"))
if not check(main is not None, "the designer did not open the invoices"):
    finish()
box = None
for _ in range(3):
    mx, my, mw, mh = geometry(main)
    click_in(main, 325, mh - 39)
    box = wait(lambda: managed_named("^Boîte à outils"), 10)
    if box:
        break
if check(box is not None, "the Conception tab showed no tool box"):
    time.sleep(1)
    shot("place_toolbox.png")
    check_inside_work_area(box, "the tool box")
    bx, by, bw, bh = frame(box)
    mx, my, mw, mh = geometry(main)
    # Clear of the tree (the window's left fifth) and of the tabs and the
    # status bar along the bottom.
    check(bx > mx + mw // 4, "the tool box %s is over the tree" % ((bx, by, bw, bh),))
    check(by + bh <= my + mh - 45, "the tool box %s is over the document's tabs (window %s)" %
          ((bx, by, bw, bh), (mx, my, mw, mh)))
finish()
