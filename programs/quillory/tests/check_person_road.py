#!/usr/bin/env python3
"""A person's road through the suite, on the X display the test runs under
(testkit/run_under_xvfb.sh, 1600x1000 with a window manager), with a fresh
home folder and no printer:

1. the suite is installed with the installer's pages (Return on each, the
   licence accepted, the folder typed) into a new folder;
2. the installed designer starts (one box: no printer); its main window
   opens inside the screen, at most of it;
3. "Ventes par région" is opened from the favourites (the folder
   "Démonstration", then the report): the prompt asks "Du" and "Au", the
   period is typed;
4. the preview shows page 1, page 2 after Page Down, and still a page once
   the window is maximised;
5. Fichier > Imprimer dans un fichier writes every page to a PDF, asking no
   period again: the same pages (count and text, the print date aside) as
   the batch run of the installed designer on that period.

Screenshots in the X run folder (LUMI_SCREENSHOT_RUN): road_*.png.

Usage: check_person_road.py SUITE_FOLDER DEMO_FOLDER INSTALLER WORK_FOLDER
(the built suite is packaged as ./suite.sh package does, the installer beside
its package)."""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testkit"))
from desktop import (bands, check, click_in, failures, geometry, inside_screen,  # noqa: E402
                     maximise, press, screen_size, share_of, shot, type_text, wait,
                     window_named, windows)

suite, demo, installer_program, work = sys.argv[1:5]
here = os.path.dirname(os.path.abspath(__file__))


def stop_here(what):
    check(False, what)
    for process in started:
        if process.poll() is None:
            process.kill()
            process.wait()
    sys.exit(1)


shutil.rmtree(work, ignore_errors=True)
home = os.path.join(work, "home")
runtime = os.path.join(work, "runtime")
os.makedirs(home)
os.makedirs(runtime, mode=0o700)
prefix = os.path.join(work, "Lumidesk")
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
           XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_RUNTIME_DIR=runtime,
           CUPS_SERVER=os.path.join(work, "no-cups.sock"))
started = []


def start(program, *args):
    log = open(os.path.join(work, os.path.basename(program) + "-%d.log" % time.monotonic_ns()),
               "w")
    process = subprocess.Popen([program, *args], env=env, stdout=log, stderr=subprocess.STDOUT)
    started.append(process)
    return process


# 1. The package, and the installer's pages.
package = os.path.join(work, "package")
os.makedirs(package)
shutil.copy2(installer_program, os.path.join(package, "install"))
subprocess.run(["/usr/bin/python3", os.path.join(here, "..", "..", "install", "package",
                                                 "make_package.py"),
                suite, demo, os.path.join(package, "install.pak")], check=True,
               stdout=subprocess.DEVNULL)
installer = start(os.path.join(package, "install"))
wizard = wait(lambda: window_named("", installer.pid), 60, installer)
if not wizard:
    stop_here("the installer shows no window")
shot("road_install_first.png")
check(inside_screen(wizard), "the installer's window is not inside the screen")
press(wizard, "Return")  # the welcome page
press(wizard, "Return")  # the components: as proposed
shot("road_install_contract.png")
click_in(wizard, 162, 243)  # J'accepte ces conditions
press(wizard, "Return")
click_in(wizard, 285, 60, repeat=3)  # the folder
press(wizard, "ctrl+a")
type_text(wizard, prefix)
shot("road_install_folder.png")
press(wizard, "Return")
create = wait(lambda: window_named("", installer.pid, modal=True), 20, installer)
if not create:
    stop_here("no question to create the folder")
press(create, "Return")  # Créer le répertoire : Oui
time.sleep(1)
shot("road_install_options.png")
press(wizard, "Return")  # Installer (launchers on the desktop, the machine's settings)
program = os.path.join(prefix, "bin", "quillory")
if not wait(lambda: os.path.exists(os.path.join(prefix, "Demo", "SalesByRegion.qnd")), 180,
            installer):
    stop_here("the installer installed nothing")
time.sleep(3)
shot("road_install_end.png")
click_in(wizard, 162, 268)  # Lancer Quillory en quittant l'installateur: not from here
press(wizard, "Return")  # Fermer
try:
    check(installer.wait(timeout=60) == 0, "the installer's exit status")
except subprocess.TimeoutExpired:
    stop_here("the installer still runs after Fermer")

# 2. The installed designer.
designer = start(program)
boxes = set()


def main_window():
    return window_named("Quillory 4", designer.pid)


def settled():
    """Answers the start's boxes; the main window once its welcome page is up."""
    for window in windows(designer.pid):
        if window["modal"] and window["id"] not in boxes:
            boxes.add(window["id"])
            print("start: box %r" % window["name"])
            shot("road_start_box.png")
            press(window, "Return")
    main = main_window()
    others = [w for w in windows(designer.pid) if main and w["id"] != main["id"]]
    return main if main and others else None


main = wait(settled, 120, designer)
if not main:
    stop_here("the installed designer shows no main window with its welcome page")
time.sleep(1)
settled()
check(len(boxes) <= 1, "start: %d boxes" % len(boxes))
shot("road_start.png")
_, _, width, height = geometry(main)
screen_width, screen_height = screen_size()
check(inside_screen(main), "the main window is not inside the screen")
check(width >= screen_width * 3 // 4 and height >= screen_height * 3 // 4,
      "the main window opens at %dx%d on %dx%d" % (width, height, screen_width, screen_height))


# 3. The favourites: the folder, then the report.
def favourite_rows():
    """The favourites tree's lines (a highlighted one too): their middles."""
    found = bands(main, 8, 290, 45, 35, dark_only=False)
    return [(first + last) // 2 for first, last in found if last - first >= 8]


def click_row(index):
    rows = favourite_rows()
    if len(rows) <= index:
        stop_here("the favourites show %d lines, line %d wanted" % (len(rows), index + 1))
    wx, wy, _, _ = geometry(main)
    click_in(main, 160, rows[index] - wy)


# Rapports actifs, Démonstration, ...: the demo's folder opens on a click.
click_row(1)
time.sleep(1)
shot("road_favourites.png")
# Rapports actifs, Démonstration, Nouveau rapport, Factures, Ventes par région.
click_row(4)
period = {"Du": "01/01/2024", "Au": "30/06/2024"}
for name in ("Du", "Au"):
    prompt = wait(lambda: window_named("Ventes par r", designer.pid, modal=True), 60, designer)
    if not prompt:
        stop_here("no prompt for %s" % name)
    shot("road_prompt_%s.png" % name)
    # Above every other window: the welcome page hides nothing.
    type_text(prompt, period[name])
    press(prompt, "Return")
    wait(lambda: not window_named("Ventes par r", designer.pid, modal=True), 10, designer)


# 4. The preview.
def page_shown():
    """A page is drawn: the middle of the document area is mostly white."""
    _, _, w, h = geometry(main)
    return share_of(main, (w // 2 - 150, h // 3, 300, 200), (255, 255, 255)) > 0.5


preview = wait(lambda: main_window() and "Ventes par r" in main_window()["name"] and page_shown(),
               120, designer)
shot("road_page1.png")
if not check(preview, "the preview shows no page"):
    stop_here("no preview")
press(main, "Next")
time.sleep(2)
shot("road_page2.png")
check(page_shown(), "no page after Page Down")
check(maximise(main), "the window was not maximised")
time.sleep(1)
shot("road_maximised.png")
check(page_shown(), "no page in the maximised window")

# 5. Fichier > Imprimer dans un fichier: every page, to a PDF. The dialog
# proposes PDF, pages 1 to the end (the end left empty) and the report's name
# beside the report (the favourites' copy): Return takes them.


def exported_file():
    for folder, _, files in os.walk(prefix):
        if "SalesByRegion.pdf" in files:
            return os.path.join(folder, "SalesByRegion.pdf")
    return None


# Two items take the key "h" (fic&hier, &HTML): the first is chosen, Return runs it.
press(main, "alt+f", "h", "Return")
dialog = wait(lambda: window_named("Impression en fichier", designer.pid), 30, designer)
if not dialog:
    stop_here("no export dialog")
shot("road_export.png")
press(dialog, "Return")
asked = []


def written():
    for window in windows(designer.pid):
        if window["modal"] and window["id"] not in asked:
            asked.append(window["id"])
            print("export: box %r" % window["name"])
            shot("road_export_box.png")
            # "Voulez-vous le voir ?": no.
            press(window, "Escape")
    return exported_file() and not window_named("Impression", designer.pid)


check(wait(written, 120, designer), "no PDF written")
time.sleep(1)
written()
check(len(asked) == 1, "export: %d boxes (the period asked again?)" % len(asked))
press(main, "alt+F4")
try:
    check(designer.wait(timeout=60) == 0, "the designer's exit status")
except subprocess.TimeoutExpired:
    stop_here("the designer still runs 60 s after Alt+F4")

# The same pages as the installed designer's batch run, which writes to the
# same name.
exported = os.path.join(work, "Ventes.pdf")
os.replace(exported_file(), exported)
batch_pdf = os.path.join(prefix, "Demo", "SalesByRegion.pdf")
batch = start(os.path.join(prefix, "bin", "quillory"),
              os.path.join(prefix, "Demo", "SalesByRegion.qnd"), "Format=PDF",
              "PARAM_Du=" + period["Du"], "PARAM_Au=" + period["Au"])
check(batch.wait(timeout=300) == 0, "the batch run's exit status")


def pages(pdf):
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True,
                          text=True).stdout
    # The print date aside (a run across midnight).
    return [re.sub(r"Imprimé le \S+", "", page) for page in text.split("\f")]


if check(os.path.exists(batch_pdf), "the batch run wrote no PDF"):
    road, expected = pages(exported), pages(batch_pdf)
    check(len(road) == len(expected) and len(road) > 10,
          "%d pages exported, %d in the batch run" % (len(road), len(expected)))
    check(road == expected, "the exported pages differ from the batch run's")
    check("Du 01/01/2024 au 30/06/2024" in road[0], "page 1 does not show the period")

for process in started:
    if process.poll() is None:
        process.kill()
        process.wait()
sys.exit(1 if failures else 0)
