#!/usr/bin/env python3
"""The preview of the flat library in windows of a C program (Xlib), on a
private X server: inside the program's window (with its tools, a page turned,
the window resized), painted into a box of another window from the run's
ONSTART event, in a window of its own; a window id or drawable that names
nothing; the page previewed as a metafile (property 226) while a preview
runs. Then, without a display, the preview draws page 1 and ends, and a box
has nothing to paint on (1266).

Then the tools in the program's window on a report in two languages that
counts its pages first: the page count from page 1, the language tool, the
splits, the clicks that zoom, the hand, print through the companion's print dialog (cancelled,
then pages 2 to 3 typed in it, on the private CUPS server's default printer, the job read back
with qpdf, pdfinfo and pdftotext; QyPrint's dialog cancelled), the export tools through their
dialog.

Usage: check_preview.py SUITE_DIR REPORT WORK_DIR SOURCE_DIR [CUPS_RUN]

Run under testkit/run_under_xvfb.sh (DISPLAY and XAUTHORITY set). The
screenshots are kept in WORK_DIR/screenshots."""
import ctypes
import glob
import os
import subprocess
import sys
import time

import private_suite

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def read_ppm(data):
    """Width, height and RGB bytes of a binary PPM."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), int(fields[2]), data[at + 1:]


def shot(window, png, display):
    """The window's picture: saved as PNG, answered as a PPM's fields."""
    xwd = subprocess.run(["xwd", "-id", str(window), "-display", display, "-silent"],
                         capture_output=True, check=True).stdout
    ppm = subprocess.run(["xwdtopnm"], input=xwd, capture_output=True, check=True).stdout
    with open(png, "wb") as f:
        f.write(subprocess.run(["pnmtopng"], input=ppm, capture_output=True, check=True).stdout)
    return read_ppm(ppm)


def shares(picture, box=None):
    """The shares of white (the page), of the view's grey and of dark (ink)
    pixels, within a box (left, top, right, bottom) or the whole picture."""
    width, height, rgb = picture
    left, top, right, bottom = box or (0, 0, width, height)
    white = grey = dark = total = 0
    for y in range(top, bottom, 2):
        row = y * width * 3
        for x in range(left, right, 2):
            r, g, b = rgb[row + 3 * x:row + 3 * x + 3]
            total += 1
            if r > 240 and g > 240 and b > 240:
                white += 1
            elif abs(r - 128) < 6 and abs(g - 128) < 6 and abs(b - 128) < 6:
                grey += 1
            elif r + g + b < 200:
                dark += 1
    return white / total, grey / total, dark / total


class XKeyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int),
                ("y", ctypes.c_int), ("x_root", ctypes.c_int), ("y_root", ctypes.c_int),
                ("state", ctypes.c_uint), ("keycode", ctypes.c_uint), ("same_screen", ctypes.c_int),
                ("pad", ctypes.c_long * 16)]


def x_library():
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(XKeyEvent)]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


def send_events(window, actions):
    """Sends ("key", keysym) and ("click", x, y) to the window, as the X
    server would send them (a button event has the key event's layout, the
    button in place of the key code)."""
    x = x_library()
    display = x.XOpenDisplay(None)
    root = x.XDefaultRootWindow(display)
    for action in actions:
        if action[0] == "key":
            event = XKeyEvent(display=display, window=window, root=root, same_screen=1,
                              keycode=x.XKeysymToKeycode(display, action[1]))
            steps = ((2, 1), (3, 2))  # KeyPress, KeyRelease
        else:
            event = XKeyEvent(display=display, window=window, root=root, same_screen=1,
                              x=action[1], y=action[2], keycode=1)
            steps = ((4, 4), (5, 8))  # ButtonPress, ButtonRelease
        for kind, mask in steps:
            event.type = kind
            event.state = 0x100 if kind == 5 else 0  # Button1Mask on release
            x.XSendEvent(display, window, 1, mask, ctypes.byref(event))
    x.XSync(display, 0)
    x.XCloseDisplay(display)


def window_titled(title):
    """The top-level window of that title; 0 when there is none."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if f'"{title}"' in line:
            return int(line.split()[0], 16)
    return 0


def answer_dialog(title, ok, png, display, actions=()):
    """Waits for the top-level window titled `title`, does the actions in
    it (clicks, typed keys; ("dialog", title, ok, name) answers a dialog it
    opens, then waits until that one is gone), takes its picture once they
    show and presses Return (OK) or Escape (Cancel) in it."""
    window = 0
    for _ in range(400):
        window = window_titled(title)
        if window:
            break
        time.sleep(0.025)
    check(window != 0, f"the dialog {title!r} shows")
    if not window:
        return
    # Its picture once it is drawn (more than a blank, and settled).
    picture, last = None, None
    for _ in range(400):
        picture = shot(window, png, display)
        if len(set(picture[2][::7])) > 3 and picture == last:
            break
        last = picture
        time.sleep(0.025)
    if actions:
        for action in actions:
            if action[0] != "dialog":
                send_events(window, [action])
                continue
            _, inner, inner_ok, name = action
            answer_dialog(inner, inner_ok, os.path.join(os.path.dirname(png), f"dialog_{name}.png"), display)
            for _ in range(400):
                if not window_titled(inner):
                    break
                time.sleep(0.025)
        # The picture once the typing shows (it changed and stays).
        last, changed = picture, False
        for _ in range(400):
            now = shot(window, png, display)
            changed = now[2] != picture[2]
            if changed and now[2] == last[2]:
                break
            last = now
            time.sleep(0.025)
        check(changed, f"the dialog {title!r} shows what was done in it")
    send_events(window, [("key", 0xFF0D if ok else 0xFF1B)])


def run_program(program, library, report, headless, display, shots, extra=()):
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    if headless:
        env.pop("DISPLAY", None)
    process = subprocess.Popen([program, library, report, "headless" if headless else shots, *extra],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
    lines, pictures = [], {}
    for line in process.stdout:
        line = line.rstrip("\n")
        print(line)
        if line.startswith("dialog "):
            _, name, ok = line.split(" ")
            answer_dialog(DIALOG_TITLES[name], ok == "1", os.path.join(shots, f"dialog_{name}.png"), display,
                          DIALOG_ACTIONS.get(name, ()))
        elif line.startswith("shot "):
            _, name, window = line.split(" ")
            pictures[name] = shot(window, os.path.join(shots, name + ".png"), display)
            process.stdin.write("go\n")
            process.stdin.flush()
        else:
            lines.append(line)
    check(process.wait() == 0, f"the program ends well (exit {process.returncode})")
    return lines, pictures


# The visual export dialog's titles (texts 14500 and 14501), the print
# dialog's (3700).
DIALOG_TITLES = {"printtofile": "Impression en fichier", "send": "Envoi du rapport par e-mail",
                 "print_cancel": "Impression", "print_pages": "Impression", "qyprint_cancel": "Impression"}
# In the print dialog: the fast printer's radio (8, 42 in the printer
# group, 105 x 17) before a Cancel; a click on "Options...", the printer's options
# (titled by the private server's printer) cancelled; a click in the first
# page field, "2" typed, a click in the last, "3" typed (the centres: the
# printer group at 8, 8, the button at 280, 45 in it, 80 x 24; the print
# group at 8, 92, the fields at 80 and 169, 40 in it, 48 x 21).
DIALOG_ACTIONS = {"print_cancel": [("click", 68, 58)],  # the fast printer's mode: its drivers listed
                  "print_pages": [("click", 328, 65), ("dialog", "LumiPdf", False, "printer_options"),
                                  ("click", 112, 142), ("key", 0x32), ("click", 201, 142), ("key", 0x33)]}


def values(lines, name):
    return [line[len(name) + 1:] for line in lines if line.split(" ")[0] == name]


def languages_report(report, work):
    """The test report in French and English (the English title its own),
    counting its pages before the preview shows page 1."""
    with open(report, encoding="utf-8", newline="") as f:
        text = f.read()
    text = text.replace("Languages=FR", "Languages=FR, EN", 1)
    # Each page shows its number (the print dialog's range is checked by it).
    bold = "\t\t\tFont=Arial, 24, Black, Bold\n"
    text = text.replace(bold, bold + "\t\tField=Numero, Integer, Calc, PageNumber\n\t\t\tX=12\n"
                        "\t\t\tWidth=2\n\t\t\tHeight=1\n\t\t\tFont=Arial, 14, Black\n", 1)
    title = next(line for line in text.splitlines(True) if line.strip().startswith("Title=FR"))
    text = text.replace(title, title + title.replace("FR, \"Pages\"", "EN, \"Pages (en)\"") +
                        title.replace("Title=FR, \"Pages\"", "NumberOfPagesInPreview=1"), 1)
    path = os.path.join(work, "Languages.qnd")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    # The linked report beside it, as beside the first.
    blocks = os.path.join(os.path.dirname(report), "Blocks.qnd")
    with open(blocks, "rb") as f, open(os.path.join(work, "Blocks.qnd"), "wb") as g:
        g.write(f.read())
    return path


def pdf_text(path):
    return subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout


def check_tools(lines, pictures, jobs, before, languages, opened_log):
    values_of = lambda name: values(lines, name)
    check(values_of("toolpreview")[0].split(" ")[0] == "0", f"the tools' preview starts: {values_of('toolpreview')}")
    check(values_of("pagecount") == ["3"], f"the pages were counted before page 1: {values_of('pagecount')}")
    check(values_of("language") == ["EN", "FR"], f"the language tool gives the default language: {values_of('language')}")
    pages = values_of("toolpage")
    check(pages[:1] == ["2"], f"the page shown stays after the language change: {pages}")
    check(pages[1:2] == ["1"], f"after printing the preview shows page 1: {pages}")
    check(values_of("printcancel")[0].split(" ")[0] == "0",
          f"the print tool's dialog cancelled answers 0: {values_of('printcancel')}")
    check(values_of("print")[0].split(" ")[0] == "0", f"printing answers 0: {values_of('print')}")
    check(values_of("qyprintcancel")[0].split(" ")[0] == "0" and values_of("printstart") == ["1"],
          f"QyPrint's dialog cancelled answers 0, the component unchanged: {values_of('qyprintcancel')}")
    check(values_of("printtofile")[0].split(" ")[0] == "0" and values_of("send")[0].split(" ")[0] == "0",
          f"the export tools answer 0: {values_of('printtofile')} {values_of('send')}")
    # OK in the dialog on the name it proposed: the report's folder and name.
    exported = os.path.join(os.path.dirname(languages), "Languages.pdf")
    check(os.path.exists(exported), f"print-to-file wrote {exported}")
    if os.path.exists(exported):
        qpdf = subprocess.run(["qpdf", "--check", exported], capture_output=True, text=True)
        check(qpdf.returncode == 0, f"the exported file is a sound PDF: {qpdf.stdout[-300:]}")
        info = subprocess.run(["pdfinfo", exported], capture_output=True, text=True).stdout
        check("Pages:           3" in info, f"the exported file holds the 3 pages: {info}")
        check("Ligne de detail" in pdf_text(exported), "the exported file holds the report's texts")
    opened = open(opened_log).read().split("\n") if os.path.exists(opened_log) else []
    check(exported in opened, f"the exported file is shown: {opened}")
    check(values_of("scale") == ["100", "110", "100"], f"clicks on the page zoom in and out: {values_of('scale')}")
    check(values_of("toolrunning") == ["1", "1", "1", "0"], f"the preview runs on until closed: {values_of('toolrunning')}")
    # The splits: two pages' worth of white in the window, a grey splitter
    # between; whole again, the window is as before the splits.
    whole = shares(pictures["window_tools"])
    for name in ("window_hsplit", "window_vsplit"):
        width, height, _ = pictures[name]
        first = (0, 40, width // 2, height) if name == "window_vsplit" else (0, 40, width, height // 2)
        second = (width // 2 + 20, 40, width, height) if name == "window_vsplit" else (0, height // 2 + 20, width, height)
        check(shares(pictures[name], first)[0] > 0.2 and shares(pictures[name], second)[0] > 0.2,
              f"{name}: the page shows in both panes")
        check(pictures[name][2] != pictures["window_tools"][2], f"{name} differs from the whole view")
    check(abs(shares(pictures["window_whole"])[0] - whole[0]) < 0.02, "unsplit, the view is whole again")
    if jobs is None:
        print("skipped the print check: no private CUPS server")
        return
    fresh = []
    for _ in range(800):
        fresh = sorted(set(glob.glob(os.path.join(jobs, "*.pdf"))) - before)
        if fresh and os.path.exists(fresh[0][:-4] + ".title"):
            break
        time.sleep(0.025)
    check(len(fresh) == 1, f"the print tool printed one job (none when cancelled): {fresh}")
    if fresh:
        qpdf = subprocess.run(["qpdf", "--check", fresh[0]], capture_output=True, text=True)
        check(qpdf.returncode == 0, f"the job is a sound PDF: {qpdf.stdout[-300:]}")
        info = subprocess.run(["pdfinfo", fresh[0]], capture_output=True, text=True).stdout
        check("Pages:           2" in info, f"the job holds the 2 pages chosen in the dialog: {info}")
        text = pdf_text(fresh[0])
        check("Pages" in text and "Ligne de detail" in text, f"the job holds the report's texts: {text[:200]!r}")
        # Pages 2 and 3 of the report, by the page number each shows.
        numbers = [subprocess.run(["pdftotext", "-f", str(n), "-l", str(n), fresh[0], "-"],
                                  capture_output=True, text=True).stdout.split() for n in (1, 2)]
        check("2" in numbers[0] and "3" in numbers[1] and "1" not in numbers[0] + numbers[1],
              f"the job's pages are the report's pages 2 and 3: {numbers}")


def main():
    suite, report, work, source = sys.argv[1:5]
    cups_run = sys.argv[5] if len(sys.argv) > 5 else ""
    jobs, before = None, set()
    server_file = os.path.join(cups_run, "cups.server") if cups_run else ""
    if server_file and os.path.exists(server_file):
        os.environ["CUPS_SERVER"] = open(server_file).read().strip()
        jobs = os.path.join(cups_run, "jobs")
        before = set(glob.glob(os.path.join(jobs, "*.pdf")))
    os.makedirs(work, exist_ok=True)
    shots = os.path.join(work, "screenshots")
    os.makedirs(shots, exist_ok=True)
    library = private_suite.make(work, suite)
    # The fast printer installed, with one driver: the print dialog offers
    # its mode.
    brisk = os.path.join(work, "suite", "BriskPrinter")
    os.makedirs(brisk, exist_ok=True)
    with open(os.path.join(brisk, "Texte.bpr"), "w", newline="\r\n") as f:
        f.write("[General]\nDescription=Sortie texte\nPort=FILE\nFileName=\nCPI=10\nLPI=8\n")
    program = os.path.join(work, "preview_window")
    subprocess.run(["gcc", "-std=c11", "-Wall", "-Wextra", "-Werror", "-o", program,
                    os.path.join(source, "preview_window.c"), "-lX11", "-ldl"], check=True)
    display = os.environ["DISPLAY"]

    # The desktop's opener, a stand-in that notes what it is asked to show.
    opener = os.path.join(work, "bin")
    os.makedirs(opener, exist_ok=True)
    opened_log = os.path.join(work, "opened.txt")
    if os.path.exists(opened_log):
        os.remove(opened_log)
    with open(os.path.join(opener, "xdg-open"), "w") as f:
        f.write(f'#!/bin/sh\necho "$1" >> "{opened_log}"\n')
    os.chmod(os.path.join(opener, "xdg-open"), 0o755)
    os.environ["PATH"] = opener + os.pathsep + os.environ["PATH"]
    languages = languages_report(report, work)
    exported = os.path.join(work, "Languages.pdf")
    if os.path.exists(exported):
        os.remove(exported)
    lines, pictures = run_program(program, library, report, False, display, shots, [languages])
    status = lambda name: [v.split(" ")[0] for v in values(lines, name)]
    errors = lambda name: [v.split(" ", 1)[1] if " " in v else "" for v in values(lines, name)]

    # A window id that names nothing: 153 with the id, nothing runs.
    check(status("badwindow") == ["-1"] and "Handle de fenêtre externe invalide" in errors("badwindow")[0],
          f"a gone window gives 153: {values(lines, 'badwindow')}")
    running = values(lines, "running")
    check(running[0] == "0", "nothing runs after the bad window")

    # Inside the program's window: the run goes on while the window shows.
    check(status("setwindow") == ["0"] and status("preview")[0] == "0",
          f"the preview starts in the window: {values(lines, 'preview')}")
    check(running[1] == "1", "the preview runs while its window shows")
    check(status("again") == ["-1"] and "Rapport déjà en cours de sortie" in errors("again")[0],
          "setting the window during the run gives 3719")
    pages = values(lines, "page")
    check(pages[:2] == ["1", "2"], f"page 1, then the next tool shows page 2: {pages}")
    metafiles = values(lines, "metafile")
    check(metafiles[0] == "1 1", f"226 hands an EMF of the page shown: {metafiles}")
    svg = os.path.join(shots, "window_page1.svg")
    subprocess.run(["emf2svg-conv", "-i", os.path.join(shots, "window_page1.emf"), "-o", svg], check=True)
    with open(svg, encoding="utf-8") as f:
        text = f.read()
    check("Pages" in text and "Ligne de detail" in text, "the metafile holds the page's texts (emf2svg)")
    check(status("resize") == ["0"], "resizing answers 0")
    white, grey, dark = shares(pictures["window_page1"])
    check(white > 0.3 and grey > 0.02 and dark > 0.001,
          f"the page shows on the view's grey in the program's window: {white:.2f} {grey:.2f} {dark:.3f}")
    width, height, _ = pictures["window_page2"]
    check((width, height) == (700, 560), f"the window was resized: {width}x{height}")
    white, grey, dark = shares(pictures["window_page2"])
    check(white > 0.3 and dark > 0.001, "page 2 shows after the resize")
    # A click on the page's link: the linked report in the same window, a
    # component with a handle of its own (287).
    check(values(lines, "linked") == ["0"], "287 is 0 before a link was followed")
    linked = values(lines, "linkedname")
    check(linked and linked[0].startswith("1 ") and linked[0].endswith("Blocks.qnd"),
          f"287 is the linked report's handle: {linked}")
    white, grey, dark = shares(pictures["window_linked"])
    check(pictures["window_linked"][2] != pictures["window_page2"][2] and dark > 0.0005,
          "the linked report shows in the window")
    check(status("close")[0] == "0" and running[2] == "0", "closing the preview ends the run")
    check(values(lines, "metafile_after") == ["0"], "226 is 0 once nothing is previewed")

    # Painted into a box of another window from ONSTART.
    check(status("boxpreview")[0] == "0" and values(lines, "boxset") == ["0"],
          f"the box is set from ONSTART: {values(lines, 'boxpreview')}")
    check(running[3] == "1", "a preview in box mode runs until closed")
    check(pages[2] == "1" and int(pages[3]) >= 2, f"the last tool moves the box's page: {pages}")
    check(metafiles[1] == "1 1", "226 in box mode")
    check(status("paint") == ["0"], "painting the box answers 0")
    box = (20, 20, 580, 440)
    outside = (585, 0, 600, 460)
    white, grey, dark = shares(pictures["box_page1"], box)
    check(white > 0.3 and dark > 0.001, f"page 1 is painted in the box: {white:.2f} {dark:.3f}")
    white, grey, dark = shares(pictures["box_page1"], outside)
    check(white > 0.99, "nothing is painted outside the box")
    check(pictures["box_last"][2] != pictures["box_page1"][2], "the last page is painted over the first")
    check(running[4] == "0", "closing the box's preview ends the run")
    check(status("badbox")[0] == "-1" and "Aperçu externe non initialisé" in errors("badbox")[0],
          f"a gone drawable gives 1266: {values(lines, 'badbox')}")
    check(running[5] == "0" and running[6] == "0", "a box that cannot be painted ends its run")

    # A window of its own: its closing tool ends the run.
    check(status("ownpreview") == ["0"] and running[7] == "1", "the preview in a window of its own")
    check(running[8] == "0", "the closing tool ends the run")
    check(values(lines, "done") == ["1"], "the program got to its end")
    check_tools(lines, pictures, jobs, before, languages, opened_log)

    # Without a display.
    lines, _ = run_program(program, library, report, True, display, shots)
    check(values(lines, "preview")[0].split(" ")[0] == "0", "a preview without display runs")
    check(values(lines, "running") == ["0", "0"], "and ends at once")
    check(values(lines, "boxpreview")[0].split(" ")[0] == "-1" and "Aperçu externe non initialisé" in values(lines, "boxpreview")[0],
          f"a box without display gives 1266: {values(lines, 'boxpreview')}")

    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("preview checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
