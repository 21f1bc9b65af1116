#!/usr/bin/env python3
"""A person designs, saves and reopens a report on the X display the test
runs under (testkit/run_under_xvfb.sh with LUMI_XVFB_SIZE=1600x1000
LUMI_XVFB_WM=1), from a private copy of the suite with a fresh home folder,
on a desktop whose locale writes decimals with a dot:

1. the demo's sales report opens with its period; the main window is
   maximised and the Conception tab shown;
2. a right click on the Detail band, "Créer champ" in its menu, and a click
   further right on the band: a field "Field1" there;
3. the field dragged a little; "4,0" typed in its width box (the comma read
   as the decimal separator: 4 cm, not 40); Ctrl+Z undoes the width,
   Ctrl+Shift+Z makes it again;
4. Fichier > Enregistrer sous...: a new name typed in the save dialog writes
   the report there, the demo's copy untouched;
5. the field dragged again, then Alt+F4: the program asks whether to save,
   Oui writes the change under the new name and the program ends;
6. the new file opened again and saved under a third name: the same report,
   statement by statement; and the saved report keeps what the demo's had
   (the logo's file, every field's type, every length).

Screenshots in the X run folder (LUMI_SCREENSHOT_RUN): design_*.png.

Usage: check_design_road.py SUITE_FOLDER DEMO_FOLDER WORK_FOLDER"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testkit"))
from desktop import (check, failures, geometry, managed, managed_named, press,  # noqa: E402
                     private_suite, share_of, shot, start_designer, stop_designer, type_text, wait, x)

suite_from, demo, work = sys.argv[1:4]
PERIOD = ["PARAM_Du=01/01/2024", "PARAM_Au=30/06/2024"]

# The private suite: the program and its libraries, the languages, models,
# favourites and the rest, the demo's reports beside it.
place = private_suite(suite_from, demo, work)
suite, bin_folder, reports = place.suite, place.bin, place.reports
original = os.path.join(reports, "SalesByRegion.qnd")
saved = os.path.join(reports, "MesVentes.qnd")
again = os.path.join(reports, "MesVentes2.qnd")
home = place.home
processes = []


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def start(*args):
    """The designer started (in the C locale), its start's boxes answered,
    its main window maximised: the process and the main window."""
    return start_designer(place, processes, *args, LANG="C.UTF-8", LC_ALL="C.UTF-8")


def stop(process, main=None):
    """Ends the designer: Alt+F4 on its main window, else killed."""
    stop_designer(process, main, 30)


def finish():
    for process in processes:
        if process.poll() is None:
            stop(process)
    sys.exit(1 if failures else 0)


def stop_here(what):
    check(False, what)
    finish()


def mouse(*args):
    x("xdotool", *map(str, args))
    time.sleep(0.2)


def at(main, ox, oy):
    """A point of the main window's inside, on the screen."""
    wx, wy, _, _ = geometry(main)
    return wx + ox, wy + oy


def page_shown(main):
    """A page is drawn: the middle of the document area is mostly white."""
    _, _, w, h = geometry(main)
    return share_of(main, (w // 2 - 150, h // 3, 300, 200), (255, 255, 255)) > 0.5


def statements(text):
    """The report's statements as (section path, statement) pairs, in order:
    each line with the headers of the sections it lies in."""
    found, path = [], []
    for line in text.splitlines():
        if not line.strip():
            continue
        depth = len(line) - len(line.lstrip("\t"))
        path = path[:depth]
        found.append((tuple(path), line.strip()))
        path.append(line.strip())
    return found


def field_statement(text, block, field):
    """The lines of a field's statement ("X=2.1"...) as a dictionary, none
    when the block has no such field."""
    lines = None
    for path, line in statements(text):
        if lines is None:
            if line.startswith("Field=%s," % field) and "Block=%s" % block in path[-1:]:
                lines = {"": line}
        elif len(path) >= 1 and path[-1].startswith("Field=%s," % field):
            name, _, value = line.partition("=")
            lines[name] = value
        else:
            break
    return lines


def length(statement, name):
    value = statement.get(name, "0") if statement else "0"
    return float(value.replace(",", "."))


# ----- Where things are on the screen, the main window maximised (1600x1000
# less the title bar): the Conception tab among the tabs under the document;
# on the Detail band (the bands beside the report tree, the fixed ones
# collapsed) the left edge of its fields (X=0) and their top (Y=0), at 96
# design pixels to the inch; the gap between Region (0 to 2 cm) and Client
# (from 5.5 cm); the "Position et dimensions" page of a field and its
# width box.
DESIGN_TAB = (325, -39)          # of the window's inside, from its bottom
FIELDS_LEFT, FIELDS_TOP = 432, 452
PX_PER_CM = 96 / 2.54
GAP = (545, 460)                 # a right click there finds no field
CREATE_FIELD = (65, 170)           # "Créer champ" in the band's menu, from the right click
PLACE = (520, 456)               # where the new field goes
BOUNDS_TAB = (553, 112)
WIDTH_BOX = (700, 172)


def cm(pixels):
    return pixels / PX_PER_CM


# A first start writes the configuration; the demo's database goes into it.
process, main = start()
if not check(main is not None, "the designer did not start"):
    finish()
stop(process, main)
with open(os.path.join(bin_folder, "Lumidesk.ini"), "a", encoding="utf-8") as config:
    config.write("\n[DataConnectors\\TextFile\\Databases]\nDemo=%s\n" %
                 os.path.join(reports, "data"))
demo_text = read(original)

# 1. The report with its period, on the Conception tab.
process, main = start(original, *PERIOD)
if not main:
    stop_here("the designer did not open the report")
if not check(wait(lambda: page_shown(main), 60, process), "the preview shows no page"):
    finish()
shot("design_preview.png")
_, _, mw, mh = geometry(main)
mouse("mousemove", *at(main, DESIGN_TAB[0], mh + DESIGN_TAB[1]), "click", 1)
time.sleep(2)
shot("design_tab.png")

# 2. "Créer champ" from the band's menu, then a click where it goes.
mouse("mousemove", *GAP, "click", 3)
time.sleep(1)
shot("design_menu.png")
mouse("mousemove", GAP[0] + CREATE_FIELD[0], GAP[1] + CREATE_FIELD[1], "click", 1)
time.sleep(0.5)
mouse("mousemove", *PLACE, "click", 1)
time.sleep(1.5)
shot("design_created.png")


def drag(start_at, by):
    mouse("mousemove", *start_at, "mousedown", 1)
    for step in (1, 2, 3):
        mouse("mousemove", start_at[0] + by[0] * step // 3, start_at[1] + by[1] * step // 3)
    mouse("mouseup", 1)
    time.sleep(0.5)


# 3. Moved 30 pixels right, its width typed with a comma, undone and redone.
drag((PLACE[0] + 20, PLACE[1] + 6), (30, 0))
shot("design_moved.png")
mouse("mousemove", *BOUNDS_TAB, "click", 1)
time.sleep(0.5)
mouse("mousemove", *WIDTH_BOX, "click", "--repeat", 3, 1)
x("xdotool", "key", "ctrl+a")
x("xdotool", "type", "--delay", "60", "4,0")
time.sleep(2)  # the typed value's delay
shot("design_width.png")
mouse("mousemove", PLACE[0] + 50, PLACE[1] + 6, "click", 1)  # the keys back to the band
press(main, "ctrl+z")
time.sleep(1)
shot("design_undone.png")
press(main, "ctrl+shift+z")
time.sleep(1)
shot("design_redone.png")

# 4. Fichier > Enregistrer sous...: a new name.
press(main, "alt+f", "s")
dialog = wait(lambda: managed_named("^Enregistrer le rapport"), 20, process)
if not dialog:
    stop_here("Fichier > Enregistrer sous... showed no save dialog")
time.sleep(0.5)
shot("design_save_as.png")
press(dialog, "ctrl+a")
type_text(dialog, saved)
press(dialog, "Return")
check(wait(lambda: os.path.exists(saved), 20, process),
      "Fichier > Enregistrer sous... wrote no %s" % os.path.basename(saved))
time.sleep(1)
shot("design_saved_as.png")
check(read(original) == demo_text, "Enregistrer sous... changed the demo's report")
first_save = read(saved) if os.path.exists(saved) else ""

# 5. One more move, 20 pixels right, then Alt+F4: the question, Oui.
drag((PLACE[0] + 50, PLACE[1] + 6), (20, 0))
shot("design_moved_again.png")
press(main, "alt+F4")
question = wait(lambda: next((w for w in managed() if w["modal"]), None), 20, process)
if check(question is not None, "Alt+F4 with a changed design asked nothing"):
    shot("design_question.png")
    press(question, "Return")  # Oui
try:
    check(process.wait(timeout=30) == 0, "the designer's exit status")
except subprocess.TimeoutExpired:
    stop_here("the designer still runs 30 s after Oui")
left = read(saved) if os.path.exists(saved) else ""
check(left != first_save, "Oui did not save the last move")
check(read(original) == demo_text, "quitting changed the demo's report")

field = field_statement(left, "Detail", "Field1")
if check(field is not None, "the saved report has no Field1 in its Detail block"):
    print("saved Field1:", field)
    check(abs(length(field, "Width") - 4.0) < 0.001,
          "Field1 is %s wide, 4 typed as \"4,0\"" % field.get("Width"))
    # Where the click put it, moved by the two drags.
    expected_x, expected_y = cm(PLACE[0] + 30 + 20 - FIELDS_LEFT), cm(PLACE[1] - FIELDS_TOP)
    check(abs(length(field, "X") - expected_x) < 0.05, "Field1 at X=%s, %.2f expected" %
          (field.get("X"), expected_x))
    check(abs(length(field, "Y") - expected_y) < 0.05, "Field1 at Y=%s, %.2f expected" %
          (field.get("Y"), expected_y))

# 6. Opened again: the field on the band; saved again under a third name,
# the same report.
process, main = start(saved, *PERIOD)
if not main:
    stop_here("the designer did not open the saved report")
check(wait(lambda: page_shown(main), 60, process), "the saved report shows no page")
_, _, mw, mh = geometry(main)
mouse("mousemove", *at(main, DESIGN_TAB[0], mh + DESIGN_TAB[1]), "click", 1)
time.sleep(2)
shot("design_reopened.png")
press(main, "alt+f", "s")
dialog = wait(lambda: managed_named("^Enregistrer le rapport"), 20, process)
if check(dialog is not None, "no save dialog on the reopened report"):
    press(dialog, "ctrl+a")
    type_text(dialog, again)
    press(dialog, "Return")
    check(wait(lambda: os.path.exists(again), 20, process), "the reopened report was not saved")
stop(process, main)

# The reopened report saved again: the same report, statement by statement.
if os.path.exists(again):
    first, second = statements(left), statements(read(again))
    check(first == second, "the reopened report saved again differs: %s missing, %s extra" %
          ([t for t in first if t not in second][:5], [t for t in second if t not in first][:5]))


def elements(text):
    """The blocks and fields of a report: (block, field or "") -> its header
    line and its X, Y, Width and Height."""
    found = {}
    for path, line in statements(text):
        if line.startswith(("Block=", "Field=")):
            block = line if line.startswith("Block=") else path[-1]
            name = "" if line.startswith("Block=") else line.split(",")[0]
            found[(block.split(",")[0], name)] = {"": line}
        elif path and path[-1].startswith(("Block=", "Field=")):
            block = path[-1] if path[-1].startswith("Block=") else path[-2]
            name = "" if path[-1].startswith("Block=") else path[-1].split(",")[0]
            key, _, value = line.partition("=")
            found.setdefault((block.split(",")[0], name), {"": ""})[key] = value
    return found


# The saved report keeps what the demo's had: the logo's file, every field's
# type, every length.
lost, types, lengths = [], [], []
demo_elements, saved_elements = elements(demo_text), elements(left)
logo = saved_elements.get(("Block=PageHeader", "Field=Logo"), {})
if not any("logo.png" in value for value in logo.values()):
    lost.append("the logo's file is gone: %s" % logo)
for key, demo_element in demo_elements.items():
    element = saved_elements.get(key)
    if element is None:
        lost.append("%s is gone" % (key,))
        continue
    if key[1] and demo_element[""].split(",")[1:2] != element[""].split(",")[1:2]:
        types.append("%s: %r became %r" % (key, demo_element[""], element[""]))
    for name in ("X", "Y", "Width", "Height"):
        if name in demo_element and abs(length(demo_element, name) -
                                        length(element, name)) > 0.0005:
            lengths.append("%s %s=%s became %s" % (key, name, demo_element[name],
                                                  element.get(name)))
lost += types + lengths
for message in lost[:12]:
    check(False, message)
if lost:
    print("%d differences in all" % len(lost))
finish()
