"""A person's hands and eyes on the private X display of a test
(testkit/run_under_xvfb.sh, best with LUMI_XVFB_SIZE=1600x1000 and
LUMI_XVFB_WM=1): the programs' windows as the window manager shows them,
keys and clicks sent with xdotool, and the screen read from the server's
frame buffer."""
import os
import re
import shutil
import subprocess
import time
from types import SimpleNamespace

RUN = os.environ.get("LUMI_SCREENSHOT_RUN", "")
XVFB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xvfb.sh")
failures = []


def check(condition, what):
    """Notes a failed check (the script goes on and ends with status 1)."""
    if not condition:
        failures.append(what)
        print("FAILED:", what)
    return condition


def x(*args):
    return subprocess.run(args, capture_output=True, text=True,
                          env=dict(os.environ, LC_ALL="C.UTF-8"))


def windows(pid=None):
    """The windows on the screen (of one process when pid is given): id,
    title, modal."""
    search = ["xdotool", "search", "--onlyvisible"]
    search += ["--pid", str(pid)] if pid is not None else ["--name", "."]
    found = []
    for window in x(*search).stdout.split():
        props = x("xprop", "-id", window, "_NET_WM_NAME", "_NET_WM_STATE").stdout
        name = re.search(r'_NET_WM_NAME\(\w+\) = "(.*)"', props)
        found.append({"id": window, "name": name.group(1) if name else "",
                      "modal": "_NET_WM_STATE_MODAL" in props})
    return found


def window_named(prefix, pid=None, modal=None):
    for window in windows(pid):
        if window["name"].startswith(prefix) and (modal is None or window["modal"] == modal):
            return window
    return None


def stacking():
    """The managed windows from the bottom to the top, as the window manager
    stacks them."""
    out = x("xprop", "-root", "_NET_CLIENT_LIST_STACKING").stdout
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]


def wait(condition, seconds, process=None):
    """The condition's first true value within the time, else None (at once
    when the process ended)."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        if process is not None and process.poll() is not None:
            return condition()
        time.sleep(0.2)
    return None


def shot(name):
    if RUN:
        subprocess.run([XVFB, "shot", RUN, os.path.join(RUN, name)], check=False)


def screen():
    """The screen's pixels: (width, height, RGB bytes), the mouse pointer
    moved out of the way first (the frame buffer holds it)."""
    x("xdotool", "mousemove", "0", "0")
    with open(os.path.join(RUN, "Xvfb_screen0"), "rb") as fb:
        data = subprocess.run(["xwdtopnm"], stdin=fb, capture_output=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:]


def screen_size():
    width, height, _ = screen()
    return width, height


def geometry(window):
    """The window's inside on the screen: x, y, width, height."""
    info = x("xwininfo", "-id", window["id"]).stdout
    value = lambda name: int(re.search(name + r":\s*(-?\d+)", info).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
            value("Height"))


def bands(window, left, right, top, bottom, dark_only=True):
    """The horizontal bands of the rectangle of the window (offsets from its
    inside) that hold ink: (first row, last row) in screen rows. Ink is dark
    pixels, or with dark_only false anything but white (a highlighted line)."""
    wx, wy, ww, wh = geometry(window)
    width, _, pixels = screen()
    found, start = [], None
    for y in range(wy + top, wy + wh - bottom):
        ink = False
        for px in range(wx + left, min(wx + right, wx + ww)):
            i = 3 * (y * width + px)
            r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
            if (0.3 * r + 0.59 * g + 0.11 * b < 110) if dark_only else (r, g, b) != (255, 255, 255):
                ink = True
                break
        if ink and start is None:
            start = y
        if not ink and start is not None:
            found.append((start, y - 1))
            start = None
    if start is not None:
        found.append((start, wy + wh - bottom - 1))
    return found


def text_lines(window, left, right, top, bottom):
    """How many lines of dark text the rectangle of the window holds."""
    return len(bands(window, left, right, top, bottom))


def share_of(window, rect, colour):
    """The share of the pixels of the rectangle (offsets from the window's
    inside: x, y, width, height) that have the colour."""
    wx, wy, _, _ = geometry(window)
    width, _, pixels = screen()
    rx, ry, rw, rh = rect
    hits = total = 0
    for y in range(wy + ry, wy + ry + rh, 2):
        for px in range(wx + rx, wx + rx + rw, 2):
            i = 3 * (y * width + px)
            total += 1
            hits += tuple(pixels[i:i + 3]) == colour
    return hits / max(total, 1)


def press(window, *keys):
    x("xdotool", "windowactivate", "--sync", window["id"])
    for key in keys:
        x("xdotool", "key", "--clearmodifiers", key)
        time.sleep(0.3)


def type_text(window, text):
    x("xdotool", "windowactivate", "--sync", window["id"])
    x("xdotool", "type", "--delay", "30", text)
    time.sleep(0.3)


def click(sx, sy, repeat=1):
    """A click of the left button at a point of the screen."""
    x("xdotool", "mousemove", str(sx), str(sy), "click", "--repeat", str(repeat), "--delay", "80",
      "1")
    time.sleep(0.3)


def click_in(window, ox, oy, repeat=1):
    """A click at a point of the window's inside."""
    wx, wy, _, _ = geometry(window)
    click(wx + ox, wy + oy, repeat)


def maximise(window):
    """Maximised as a person does it: a double click on the title bar."""
    wx, wy, ww, _ = geometry(window)
    click(wx + ww // 2, max(wy - 10, 0), repeat=2)
    return wait(lambda: geometry(window)[2] > screen_size()[0] - 100, 10)


def inside_screen(window):
    wx, wy, ww, wh = geometry(window)
    sw, sh = screen_size()
    return wx >= 0 and wy >= 0 and wx + ww <= sw and wy + wh <= sh


def managed():
    """The windows the window manager manages and shows, bottom to top: id,
    title, modal (some programs' main windows escape xdotool's search)."""
    found = []
    for window in stacking():
        if "IsViewable" not in x("xwininfo", "-id", str(window)).stdout:
            continue
        props = x("xprop", "-id", str(window), "_NET_WM_NAME", "WM_NAME", "_NET_WM_STATE").stdout
        name = (re.search(r'_NET_WM_NAME\(\w+\) = "(.*)"', props) or
                re.search(r'WM_NAME\(\w+\) = "(.*)"', props))
        found.append({"id": str(window), "name": name.group(1) if name else "",
                      "modal": "_NET_WM_STATE_MODAL" in props})
    return found


def managed_named(pattern):
    """The first managed window on screen whose title matches the regular
    expression."""
    for window in managed():
        if re.search(pattern, window["name"]):
            return window
    return None


def frame(window):
    """The window's frame as the window manager draws it around its inside
    (_NET_FRAME_EXTENTS): x, y, width, height."""
    wx, wy, ww, wh = geometry(window)
    extents = x("xprop", "-id", window["id"], "_NET_FRAME_EXTENTS").stdout
    numbers = [int(n) for n in re.findall(r"\d+", extents.split("=")[-1])] if "=" in extents else []
    left, right, top, bottom = numbers if len(numbers) == 4 else (0, 0, 0, 0)
    return wx - left, wy - top, ww + left + right, wh + top + bottom


def work_area():
    """The screen less its panels and docks (_NET_WORKAREA): x, y, width,
    height."""
    numbers = [int(n) for n in re.findall(r"\d+", x("xprop", "-root", "_NET_WORKAREA").stdout)]
    return tuple(numbers[:4]) if len(numbers) >= 4 else (0, 0) + screen_size()


def inside(rect, area):
    rx, ry, rw, rh = rect
    ax, ay, aw, ah = area
    return rx >= ax and ry >= ay and rx + rw <= ax + aw and ry + rh <= ay + ah


def check_inside_work_area(window, what):
    """Checks that all of the window's frame lies inside the work area."""
    rect, area = frame(window), work_area()
    message = "%s: frame %s is not inside the work area %s" % (what, rect, area)
    if check(inside(rect, area), message):
        print("ok: %s inside the work area (%s in %s)" % (what, rect, area))


def centre_distance(window, other):
    """How far the frame's centre is from the other window's, across and
    down."""
    a, b = frame(window), frame(other)
    return abs(a[0] + a[2] // 2 - b[0] - b[2] // 2), abs(a[1] + a[3] // 2 - b[1] - b[3] // 2)


def digest(window):
    """A digest of what the window shows, to tell that its content changed."""
    return hash(subprocess.run(["xwd", "-id", window["id"], "-silent"], capture_output=True).stdout)


def panel(side, size):
    """A panel along one side of the screen ("left", "right", "top" or
    "bottom") that keeps `size` pixels of it, as a dock or a task bar does: a
    small X program's window asking the window manager for that strip
    (_NET_WM_STRUT_PARTIAL). The process, once the work area has shrunk."""
    sw, sh = screen_size()
    strut, at = {
        "left": ([size, 0, 0, 0, 0, sh - 1, 0, 0, 0, 0, 0, 0], (0, sh // 2)),
        "right": ([0, size, 0, 0, 0, 0, 0, sh - 1, 0, 0, 0, 0], (sw - size, sh // 2)),
        "top": ([0, 0, size, 0, 0, 0, 0, 0, 0, sw - 1, 0, 0], (sw // 2, 0)),
        "bottom": ([0, 0, 0, size, 0, 0, 0, 0, 0, 0, 0, sw - 1], (sw // 2, sh - size)),
    }[side]
    process = subprocess.Popen(["xlogo", "-title", "lumi test panel", "-geometry",
                                "%dx%d+%d+%d" % (size, size, at[0], at[1])],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = wait(lambda: managed_named("^lumi test panel$"), 10)
    if window:
        x("xprop", "-id", window["id"], "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
          "_NET_WM_STRUT_PARTIAL", ",".join(map(str, strut)))
    if not check(window and wait(lambda: work_area() != (0, 0, sw, sh), 10),
                 "the panel took no room from the screen"):
        process.kill()
        return None
    return process


def private_suite(suite_from, demo, work, programs=("quillory",)):
    """A private copy of the suite in `work` (emptied first): the programs
    named and every library of its bin folder, its other folders (languages,
    models, favourites...), and the demo's reports beside it (without their
    out folder). The programs write their configuration at their first start.
    Its folders: suite, bin, reports, runtime (for XDG_RUNTIME_DIR) and home
    (not made)."""
    shutil.rmtree(work, ignore_errors=True)
    place = SimpleNamespace(suite=os.path.join(work, "suite"), reports=os.path.join(work, "reports"),
                            runtime=os.path.join(work, "runtime"), home=os.path.join(work, "home"),
                            work=work)
    place.bin = os.path.join(place.suite, "bin")
    os.makedirs(place.bin)
    for name in os.listdir(os.path.join(suite_from, "bin")):
        if name in programs or name.endswith(".so"):
            shutil.copy2(os.path.join(suite_from, "bin", name), place.bin)
    for name in os.listdir(suite_from):
        if name != "bin" and os.path.isdir(os.path.join(suite_from, name)):
            shutil.copytree(os.path.join(suite_from, name), os.path.join(place.suite, name),
                            symlinks=True)
    shutil.copytree(demo, place.reports, ignore=shutil.ignore_patterns("out"))
    os.makedirs(place.runtime, mode=0o700)
    return place


def designer_env(place, **more):
    """The environment of a designer of the private suite: its own home and
    runtime folder, and no print server."""
    return dict(os.environ, HOME=place.home, XDG_CONFIG_HOME=os.path.join(place.home, ".config"),
                XDG_RUNTIME_DIR=place.runtime,
                CUPS_SERVER=os.path.join(place.work, "no-cups.sock"), **more)


def start_designer(place, processes, *args, **more_env):
    """The private suite's designer started (added to `processes`), its
    start's boxes answered (Return), its main window maximised: the process
    and the main window (None when it did not open)."""
    os.makedirs(place.home, exist_ok=True)
    log = open(os.path.join(place.work, "quillory-%d.log" % time.monotonic_ns()), "w")
    process = subprocess.Popen([os.path.join(place.bin, "quillory"), *args],
                               env=designer_env(place, **more_env), stdout=log,
                               stderr=subprocess.STDOUT)
    processes.append(process)

    def started():
        for window in managed():
            if window["modal"]:
                press(window, "Return")
        return managed_named("^Quillory 4")

    main = wait(started, 120, process)
    if not main:
        return process, None
    time.sleep(1)
    started()
    check(maximise(main), "the main window was not maximised")
    return process, main


def stop_designer(process, main=None, seconds=60):
    """Ends a designer: Alt+F4 on its main window, else (or after `seconds`)
    killed."""
    if main:
        press(main, "alt+F4")
        try:
            process.wait(timeout=seconds)
            return
        except subprocess.TimeoutExpired:
            check(False, "the designer still runs %d s after Alt+F4" % seconds)
    process.kill()
    process.wait()
