"""Draws the suite's tool button pictures: one PNG of 24 x 24 pixels and its
double-size twin (name@2x.png) for each command, in the suite's colours, and
their resource list suite_icons.qrc.

/usr/bin/python3 draw_icons.py   (writes the files beside this script)

Each picture is drawn on a grid of 24 units, eight times larger than the
file, and scaled down: the edges come out smooth at both sizes.
"""
import math
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SCALE = 8  # pixels a unit while drawing

INK = (31, 59, 99)  # outlines
BLUE = (59, 125, 216)
LIGHT = (196, 221, 250)
GREEN = (58, 154, 72)
RED = (192, 57, 43)
YELLOW = (242, 193, 78)
ORANGE = (230, 126, 34)
GREY = (128, 138, 150)
PAPER = (255, 255, 255)


class Pen:
    """Drawing in units of the 24-unit grid."""

    def __init__(self):
        self.image = Image.new("RGBA", (24 * SCALE, 24 * SCALE), (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.image)

    @staticmethod
    def pts(points):
        return [(x * SCALE, y * SCALE) for x, y in points]

    @staticmethod
    def box(x0, y0, x1, y1):
        return [x0 * SCALE, y0 * SCALE, x1 * SCALE, y1 * SCALE]

    def rect(self, x0, y0, x1, y1, fill=None, outline=INK, width=1.5, radius=0):
        w = int(width * SCALE) if outline else 0
        if radius:
            self.draw.rounded_rectangle(self.box(x0, y0, x1, y1), radius * SCALE, fill=fill,
                                        outline=outline, width=w)
        else:
            self.draw.rectangle(self.box(x0, y0, x1, y1), fill=fill, outline=outline, width=w)

    def ellipse(self, x0, y0, x1, y1, fill=None, outline=INK, width=1.5):
        self.draw.ellipse(self.box(x0, y0, x1, y1), fill=fill, outline=outline,
                          width=int(width * SCALE) if outline else 0)

    def line(self, points, fill=INK, width=1.5):
        self.draw.line(self.pts(points), fill=fill, width=int(width * SCALE), joint="curve")
        r = width * SCALE / 2
        for x, y in (points[0], points[-1]):  # round caps
            self.draw.ellipse([x * SCALE - r, y * SCALE - r, x * SCALE + r, y * SCALE + r],
                              fill=fill)

    def polygon(self, points, fill=INK, outline=None, width=1.5):
        self.draw.polygon(self.pts(points), fill=fill)
        if outline:
            self.line(list(points) + [points[0]], fill=outline, width=width)

    def pie(self, x0, y0, x1, y1, start, end, fill):
        self.draw.pieslice(self.box(x0, y0, x1, y1), start, end, fill=fill)

    def arc(self, x0, y0, x1, y1, start, end, fill=INK, width=1.5):
        self.draw.arc(self.box(x0, y0, x1, y1), start, end, fill=fill, width=int(width * SCALE))


# ----- Pieces shared by several pictures

def page(p, x0=5, y0=2, x1=19, y1=22, lines=True):
    p.polygon([(x0, y0), (x1 - 4, y0), (x1, y0 + 4), (x1, y1), (x0, y1)], fill=PAPER, outline=INK)
    p.polygon([(x1 - 4, y0), (x1 - 4, y0 + 4), (x1, y0 + 4)], fill=LIGHT, outline=INK, width=1)
    if lines:
        for i, y in enumerate(range(int(y0) + 7, int(y1) - 2, 3)):
            p.line([(x0 + 3, y), (x1 - 3 - (i % 2) * 3, y)], fill=GREY, width=1)


def magnifier(p, cx, cy, r, handle=True):
    if handle:
        d = r * 0.72
        p.line([(cx + d, cy + d), (cx + d + 5, cy + d + 5)], fill=INK, width=3)
    p.ellipse(cx - r, cy - r, cx + r, cy + r, fill=LIGHT, outline=INK, width=2)


def arrow_right(p, x0, y, x1, fill=BLUE, width=2.5):
    p.line([(x0, y), (x1 - 2, y)], fill=fill, width=width)
    p.polygon([(x1 - 4, y - 3.5), (x1 + 0.5, y), (x1 - 4, y + 3.5)], fill=fill)


def triangle(p, direction, cx, cy, size, fill=BLUE):
    s = size / 2
    shapes = {
        "left": [(cx + s * 0.8, cy - s), (cx - s * 0.8, cy), (cx + s * 0.8, cy + s)],
        "right": [(cx - s * 0.8, cy - s), (cx + s * 0.8, cy), (cx - s * 0.8, cy + s)],
        "up": [(cx - s, cy + s * 0.8), (cx, cy - s * 0.8), (cx + s, cy + s * 0.8)],
        "down": [(cx - s, cy - s * 0.8), (cx, cy + s * 0.8), (cx + s, cy - s * 0.8)],
    }
    p.polygon(shapes[direction], fill=fill, outline=INK, width=1)


def plus(p, cx, cy, r=3.5, fill=GREEN):
    p.ellipse(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, fill=PAPER, outline=None)
    p.line([(cx - r, cy), (cx + r, cy)], fill=fill, width=2.2)
    p.line([(cx, cy - r), (cx, cy + r)], fill=fill, width=2.2)


def minus(p, cx, cy, r=3.5, fill=RED):
    p.ellipse(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, fill=PAPER, outline=None)
    p.line([(cx - r, cy), (cx + r, cy)], fill=fill, width=2.2)


def question(p, cx, cy, size=1.0, fill=BLUE):
    s = size
    p.arc(cx - 3.5 * s, cy - 6 * s, cx + 3.5 * s, cy + 1 * s, 180, 400, fill=fill, width=2.2 * s)
    p.line([(cx + 2.3 * s, cy - 0.2 * s), (cx, cy + 1.5 * s), (cx, cy + 3 * s)], fill=fill,
           width=2.2 * s)
    p.ellipse(cx - 1.3 * s, cy + 4.6 * s, cx + 1.3 * s, cy + 7.2 * s, fill=fill, outline=None)


def pencil(p, x0, y0, x1, y1):
    # From its tip (x0, y0) to its end (x1, y1).
    dx, dy = x1 - x0, y1 - y0
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    nx, ny = -uy * 1.8, ux * 1.8
    t = 3.5  # the tip's length
    body = [(x0 + ux * t + nx, y0 + uy * t + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny),
            (x0 + ux * t - nx, y0 + uy * t - ny)]
    p.polygon(body, fill=YELLOW, outline=INK, width=1)
    p.polygon([(x0, y0), body[0], body[3]], fill=(250, 224, 180), outline=INK, width=1)
    p.polygon([(x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x1 - nx - ux * 2, y1 - ny - uy * 2),
               (x1 + nx - ux * 2, y1 + ny - uy * 2)], fill=RED)


def cylinder(p, x0, y0, x1, y1, fill=LIGHT):
    h = 3
    p.rect(x0, y0 + h / 2, x1, y1 - h / 2, fill=fill, outline=None)
    p.ellipse(x0, y1 - h, x1, y1, fill=fill, outline=INK)
    p.rect(x0 + 0.75, y0 + h / 2, x1 - 0.75, y1 - h / 2, fill=fill, outline=None)
    p.line([(x0 + 0.75, y0 + h / 2), (x0 + 0.75, y1 - h / 2)], width=1.5)
    p.line([(x1 - 0.75, y0 + h / 2), (x1 - 0.75, y1 - h / 2)], width=1.5)
    p.ellipse(x0, y0, x1, y0 + h, fill=PAPER, outline=INK)


def disk(p, x0=3, y0=3, x1=21, y1=21):
    p.rect(x0, y0, x1, y1, fill=BLUE, outline=INK, radius=1.5)
    p.rect(x0 + 3.5, y0 + 1, x1 - 3.5, y0 + 7, fill=PAPER, outline=None)
    p.rect(x1 - 7, y0 + 2, x1 - 5, y0 + 6, fill=INK, outline=None)
    p.rect(x0 + 3, y1 - 8, x1 - 3, y1 - 1, fill=LIGHT, outline=None)


def grid_table(p, x0, y0, x1, y1, rows=3, cols=2):
    p.rect(x0, y0, x1, y1, fill=PAPER, outline=INK)
    p.rect(x0 + 0.75, y0 + 0.75, x1 - 0.75, y0 + (y1 - y0) / (rows + 1), fill=LIGHT, outline=None)
    for r in range(1, rows + 1):
        y = y0 + (y1 - y0) * r / (rows + 1)
        p.line([(x0, y), (x1, y)], width=1)
    for c in range(1, cols):
        x = x0 + (x1 - x0) * c / cols
        p.line([(x, y0), (x, y1)], width=1)


def axes(p):
    p.line([(3, 3), (3, 21), (21, 21)], fill=INK, width=1.5)


# ----- The pictures

def icons():
    def make(name, paint):
        pen = Pen()
        paint(pen)
        return name, pen.image

    def bar_end(p, x):
        p.rect(x - 1, 6, x + 1, 18, fill=BLUE, outline=INK, width=1)

    yield make("first", lambda p: (bar_end(p, 6), triangle(p, "left", 14, 12, 12)))
    yield make("previous", lambda p: triangle(p, "left", 12, 12, 13))
    yield make("next", lambda p: triangle(p, "right", 12, 12, 13))
    yield make("last", lambda p: (triangle(p, "right", 10, 12, 12), bar_end(p, 18)))
    yield make("up", lambda p: triangle(p, "up", 12, 12, 14))
    yield make("down", lambda p: triangle(p, "down", 12, 12, 14))

    yield make("search", lambda p: magnifier(p, 10, 10, 6))

    def search_next(p):
        magnifier(p, 9, 9, 5.5)
        arrow_right(p, 12, 19, 22, fill=GREEN)
    yield make("search-next", search_next)

    def language(p):
        p.ellipse(2, 2, 22, 22, fill=LIGHT, outline=INK)
        p.ellipse(7.5, 2, 16.5, 22, outline=INK, width=1.2)
        p.line([(12, 2.5), (12, 21.5)], width=1.2)
        for y in (7.5, 16.5):
            p.line([(4, y), (20, y)], width=1.2)
        p.line([(2.5, 12), (21.5, 12)], width=1.2)
    yield make("language", language)

    def zoom(p):
        magnifier(p, 10, 10, 6.5)
        plus(p, 10, 10, 3.2, fill=INK)
    yield make("zoom", zoom)

    def undo_zoom(p):
        magnifier(p, 10, 10, 6.5)
        p.line([(7, 10), (13, 10)], fill=INK, width=2)
        p.arc(14, 12, 23, 21, 180, 90, fill=RED, width=2)
        p.polygon([(12.5, 14), (16.5, 17.5), (13, 18.5)], fill=RED)
    yield make("undo-zoom", undo_zoom)

    def hand(p):
        fingers = [(6.5, 9), (9.5, 4.5), (12.5, 3.5), (15.5, 5)]
        for x, top in fingers:
            p.rect(x - 1.3, top, x + 1.3, 14, fill=(250, 224, 180), outline=INK, width=1,
                   radius=1.3)
        p.polygon([(17, 11), (20.5, 8.5), (21.5, 10), (17.5, 16)], fill=(250, 224, 180),
                  outline=INK, width=1)
        p.rect(5.2, 11, 18, 20.5, fill=(250, 224, 180), outline=INK, width=1, radius=3)
        p.rect(6, 11, 17.2, 14.5, fill=(250, 224, 180), outline=None)
    yield make("hand", hand)

    def split_vertical(p):
        for x0 in (2, 13):
            p.rect(x0, 3, x0 + 9, 21, fill=PAPER, outline=INK)
            for y in (8, 11, 14):
                p.line([(x0 + 2, y), (x0 + 7, y)], fill=GREY, width=1)
    yield make("split-vertical", split_vertical)

    def split_horizontal(p):
        for y0 in (2, 13):
            p.rect(3, y0, 21, y0 + 9, fill=PAPER, outline=INK)
            for y in (y0 + 3, y0 + 6):
                p.line([(6, y), (18, y)], fill=GREY, width=1)
    yield make("split-horizontal", split_horizontal)

    def printer(p):
        p.rect(7, 2, 17, 9, fill=PAPER, outline=INK)
        p.rect(2.5, 8, 21.5, 17, fill=GREY, outline=INK, radius=1.5)
        p.ellipse(17, 10, 19, 12, fill=GREEN, outline=None)
        p.rect(6.5, 14, 17.5, 22, fill=PAPER, outline=INK)
        for y in (17, 19.5):
            p.line([(8.5, y), (15.5, y)], fill=GREY, width=1)
    yield make("print", printer)

    def send(p):
        p.rect(2, 5, 22, 19, fill=PAPER, outline=INK)
        p.line([(2.5, 5.5), (12, 13), (21.5, 5.5)], width=1.5)
        p.line([(2.5, 18.5), (9, 11.5)], width=1)
        p.line([(21.5, 18.5), (15, 11.5)], width=1)
    yield make("send", send)

    def print_to_file(p):
        page(p, 3, 2, 16, 21)
        arrow_right(p, 10, 16, 22, fill=GREEN, width=3)
    yield make("print-to-file", print_to_file)

    def save_data(p):
        grid_table(p, 2, 2, 16, 14, rows=3, cols=2)
        disk(p, 11, 11, 22, 22)
    yield make("save-data", save_data)

    def inspection(p):
        page(p, 3, 2, 17, 22)
        p.rect(6, 9, 13, 13, fill=YELLOW, outline=ORANGE, width=1)
        magnifier(p, 15, 14, 4.5)
    yield make("inspection", inspection)

    def retouch(p):
        page(p, 3, 2, 17, 22)
        pencil(p, 9, 17, 20, 6)
    yield make("retouch", retouch)

    def query(p):
        cylinder(p, 3, 3, 15, 21)
        p.rect(12, 10, 22, 20, fill=YELLOW, outline=INK, width=1.2, radius=1)
        question(p, 17, 13.5, 0.6, fill=INK)
    yield make("query", query)

    def wizard(p):
        p.line([(4, 20), (15, 9)], fill=INK, width=3)
        p.line([(13.5, 10.5), (15.5, 8.5)], fill=PAPER, width=2.2)
        for cx, cy, r in ((18, 5, 2.6), (20.5, 12, 1.6), (11, 4, 1.4)):
            p.polygon([(cx, cy - r * 1.6), (cx + r * 0.45, cy - r * 0.45), (cx + r * 1.6, cy),
                       (cx + r * 0.45, cy + r * 0.45), (cx, cy + r * 1.6),
                       (cx - r * 0.45, cy + r * 0.45), (cx - r * 1.6, cy),
                       (cx - r * 0.45, cy - r * 0.45)], fill=YELLOW, outline=ORANGE, width=0.8)
    yield make("wizard", wizard)

    yield make("save", lambda p: disk(p))

    def save_as(p):
        disk(p, 2, 2, 18, 18)
        pencil(p, 12, 21, 22, 11)
    yield make("save-as", save_as)

    def whats_this(p):
        p.polygon([(3, 2), (3, 17), (6.5, 13.5), (9, 19), (11, 18), (8.7, 12.5), (13, 12.5)],
                  fill=PAPER, outline=INK, width=1.2)
        question(p, 17.5, 9, 0.95)
    yield make("whats-this", whats_this)

    def close(p):
        p.ellipse(2, 2, 22, 22, fill=RED, outline=(128, 32, 24), width=1.2)
        p.line([(8, 8), (16, 16)], fill=PAPER, width=2.6)
        p.line([(16, 8), (8, 16)], fill=PAPER, width=2.6)
    yield make("close", close)

    def undo(p):
        p.arc(5, 6, 21, 20, 200, 90, fill=BLUE, width=2.8)
        p.polygon([(2, 9), (9.5, 5.5), (8.5, 13.5)], fill=BLUE)
    yield make("undo", undo)

    def redo(p):
        p.arc(3, 6, 19, 20, 90, 340, fill=BLUE, width=2.8)
        p.polygon([(22, 9), (14.5, 5.5), (15.5, 13.5)], fill=BLUE)
    yield make("redo", redo)

    def band(p, y0, h, fill=LIGHT):
        p.rect(2, y0, 22, y0 + h, fill=fill, outline=INK, width=1.2)

    def hide_blocks(p):
        for y in (3, 9, 15):
            band(p, y, 4)
            p.line([(4, y + 2), (8, y + 2)], fill=INK, width=1)
        triangle(p, "up", 18, 21, 5, fill=INK)
    yield make("hide-blocks", hide_blocks)

    def arrange_blocks(p):
        for i, y in enumerate((2.5, 9, 15.5)):
            band(p, y, 5, fill=[LIGHT, (220, 236, 214), (250, 234, 200)][i])
            p.rect(2.6, y + 0.6, 6, y + 4.4, fill=INK, outline=None)
    yield make("arrange-blocks", arrange_blocks)

    def toolbox(p):
        p.rect(2, 9, 22, 21, fill=ORANGE, outline=INK, radius=1.5)
        p.rect(8, 5, 16, 9.5, fill=None, outline=INK, width=1.8, radius=1)
        p.rect(2, 13, 22, 14.5, fill=INK, outline=None)
        p.rect(10.5, 12, 13.5, 16, fill=YELLOW, outline=INK, width=1)
    yield make("toolbox", toolbox)

    def properties(p):
        p.rect(3, 2, 21, 22, fill=PAPER, outline=INK)
        for y in (7, 12, 17):
            p.rect(5.5, y - 1.5, 8.5, y + 1.5, fill=BLUE, outline=None)
            p.line([(10.5, y), (18.5, y)], fill=GREY, width=1.5)
    yield make("properties", properties)

    def constant_values(p):
        p.rect(2, 6, 22, 18, fill=PAPER, outline=INK, width=1.2)
        p.rect(3.5, 7.5, 11, 16.5, fill=LIGHT, outline=None)
        p.line([(5.5, 10), (9, 10)], fill=INK, width=1.5)
        p.line([(5.5, 14), (9, 14)], fill=INK, width=1.5)
        for x in (14, 17.5):
            p.rect(x - 1.2, 9.5, x + 1.2, 14.5, fill=GREY, outline=None)
    yield make("constant-values", constant_values)

    def translation_mode(p):
        p.rect(2, 3, 14, 12, fill=LIGHT, outline=INK, width=1.2, radius=2)
        p.polygon([(5, 11.5), (5, 15), (8.5, 11.5)], fill=LIGHT, outline=INK, width=1)
        p.rect(10, 10, 22, 19, fill=(250, 234, 200), outline=INK, width=1.2, radius=2)
        p.polygon([(19, 18.5), (19, 22), (15.5, 18.5)], fill=(250, 234, 200), outline=INK, width=1)
        p.line([(5, 7.5), (11, 7.5)], fill=BLUE, width=1.5)
        p.line([(13, 14.5), (19, 14.5)], fill=ORANGE, width=1.5)
    yield make("translation-mode", translation_mode)

    def stop_loading(p):
        o = 6.5
        pts = [(12 + o * math.cos(math.radians(22.5 + 45 * i)) * 1.45,
                12 + o * math.sin(math.radians(22.5 + 45 * i)) * 1.45) for i in range(8)]
        p.polygon(pts, fill=RED, outline=(128, 32, 24), width=1)
        p.rect(7, 10.5, 17, 13.5, fill=PAPER, outline=None)
    yield make("stop-loading", stop_loading)

    def spotlight(p):
        p.polygon([(6, 3), (10, 3), (20, 19), (2, 19)], fill=(253, 240, 190))
        p.ellipse(2, 17, 20, 22, fill=YELLOW, outline=ORANGE, width=1)
        p.rect(5, 1.5, 11, 5, fill=INK, outline=None, radius=1)
    yield make("spotlight", spotlight)

    def explorer(p):
        p.rect(2, 2, 22, 22, fill=PAPER, outline=INK, width=1.2)
        p.line([(6, 6), (6, 18)], fill=GREY, width=1)
        for y, x in ((6, 4), (10.5, 8), (14, 8), (18, 4)):
            if x > 4:
                p.line([(6, y), (x, y)], fill=GREY, width=1)
            p.rect(x, y - 1.5, x + 3, y + 1.5, fill=YELLOW if x == 4 else BLUE, outline=None)
            p.line([(x + 4.5, y), (19, y)], fill=INK, width=1.2)
    yield make("explorer", explorer)

    def record_pane(p):
        p.rect(3, 2, 21, 22, fill=PAPER, outline=INK, width=1.2, radius=1)
        for y in (6, 10.5, 15):
            p.line([(5.5, y), (9, y)], fill=GREY, width=1.2)
            p.rect(10.5, y - 1.6, 18.5, y + 1.6, fill=LIGHT, outline=INK, width=0.8)
        p.rect(10.5, 18, 14.5, 20, fill=BLUE, outline=None)
    yield make("record-pane", record_pane)

    def chart_bars(p, bars=((5, 12), (9.5, 7), (14, 14), (18.5, 9))):
        axes(p)
        colors = (BLUE, GREEN, ORANGE, RED)
        for (x, top), color in zip(bars, colors):
            p.rect(x, top, x + 3, 20.5, fill=color, outline=None)

    def fewer_points(p):
        chart_bars(p, ((5, 12), (9.5, 7)))
        minus(p, 17.5, 7)
    yield make("fewer-points", fewer_points)

    def more_points(p):
        chart_bars(p, ((5, 12), (9.5, 7)))
        plus(p, 17.5, 7)
    yield make("more-points", more_points)

    def design_bar(p):
        p.rect(2, 3, 22, 21, fill=PAPER, outline=INK, width=1.2)
        p.rect(2.6, 3.6, 9, 20.4, fill=LIGHT, outline=None)
        p.line([(9, 3), (9, 21)], width=1.2)
        for y in (7, 11, 15):
            p.rect(4, y - 1, 7.5, y + 1, fill=BLUE, outline=None)
        for x, top in ((11.5, 13), (14.5, 8), (17.5, 11)):
            p.rect(x, top, x + 2.2, 19, fill=ORANGE, outline=None)
    yield make("design-bar", design_bar)

    def chart_lines(p):
        axes(p)
        p.line([(5, 17), (9, 11), (13, 14), (20, 5)], fill=BLUE, width=2.2)
    yield make("chart-lines", chart_lines)

    def chart_areas(p):
        axes(p)
        p.polygon([(4, 20.2), (4, 15), (9, 10), (13, 13), (20, 5), (20, 20.2)], fill=LIGHT,
                  outline=None)
        p.line([(4, 15), (9, 10), (13, 13), (20, 5)], fill=BLUE, width=1.8)
    yield make("chart-areas", chart_areas)

    yield make("chart-vbars", chart_bars)

    def chart_hbars(p):
        axes(p)
        for (y, right), color in zip(((4.5, 14), (9, 19), (13.5, 10), (18, 16)),
                                     (BLUE, GREEN, ORANGE, RED)):
            p.rect(3.5, y, right, y + 2.6, fill=color, outline=None)
    yield make("chart-hbars", chart_hbars)

    def chart_pie(p):
        p.pie(2, 2, 22, 22, -90, 30, BLUE)
        p.pie(2, 2, 22, 22, 30, 150, GREEN)
        p.pie(2, 2, 22, 22, 150, 270, ORANGE)
        p.ellipse(2, 2, 22, 22, outline=INK, width=1.2)
    yield make("chart-pie", chart_pie)

    def chart_points(p):
        axes(p)
        for x, y in ((6, 16), (9, 10), (12, 14), (15, 7), (18, 11), (19, 4.5)):
            p.ellipse(x - 1.6, y - 1.6, x + 1.6, y + 1.6, fill=BLUE, outline=None)
    yield make("chart-points", chart_points)

    def percent_bars(p, horizontal):
        if horizontal:
            for y, color in ((4, BLUE), (10, GREEN), (16, ORANGE)):
                p.rect(2, y, 22, y + 4, fill=PAPER, outline=INK, width=1)
                p.rect(2.5, y + 0.5, 2 + (y + 4) * 0.8, y + 3.5, fill=color, outline=None)
        else:
            for x, color in ((4, BLUE), (10, GREEN), (16, ORANGE)):
                p.rect(x, 2, x + 4, 22, fill=PAPER, outline=INK, width=1)
                p.rect(x + 0.5, 22 - (x + 4) * 0.8, x + 3.5, 21.5, fill=color, outline=None)

    yield make("vert-percent", lambda p: percent_bars(p, False))
    yield make("horz-percent", lambda p: percent_bars(p, True))

    def divide_by_1000(p):
        for i, y in enumerate((4, 9, 14)):
            p.rect(3 + i * 2, y, 15 + i * 2, y + 4, fill=LIGHT, outline=INK, width=1)
        p.line([(9, 21), (21, 21)], fill=RED, width=2)
        p.ellipse(13.8, 17, 16.2, 19.4, fill=RED, outline=None)
        p.line([(13, 3), (21, 13)], fill=RED, width=1.6)
    yield make("divide-by-1000", divide_by_1000)

    def rounding(p):
        p.arc(3, 5, 21, 27, 200, 340, fill=BLUE, width=2.5)
        p.polygon([(17, 7), (22.5, 8.5), (19, 13)], fill=BLUE)
        for x in (5, 12, 19):
            p.ellipse(x - 1.6, 17, x + 1.6, 20.2, fill=INK if x != 19 else GREEN, outline=None)
    yield make("round", rounding)

    def font_colors(p):
        grid_table(p, 2, 2, 22, 22, rows=3, cols=2)
        p.rect(2.8, 8, 11.5, 12.5, fill=(250, 200, 190), outline=None)
        p.rect(12.5, 13.5, 21.2, 17.5, fill=(200, 236, 200), outline=None)
        p.rect(2.8, 18.2, 11.5, 21.2, fill=(253, 240, 190), outline=None)
    yield make("font-colors", font_colors)

    def show_null(p):
        grid_table(p, 2, 2, 22, 22, rows=3, cols=2)
        p.ellipse(13.5, 8, 20, 13, outline=RED, width=1.4)
        p.line([(13.5, 13), (20, 8)], fill=RED, width=1.2)
    yield make("show-null", show_null)

    def edit(p):
        p.rect(2, 3, 17, 21, fill=PAPER, outline=INK, width=1.2)
        for y in (7, 10, 13, 16):
            p.line([(4.5, y), (14, y)], fill=GREY, width=1)
        pencil(p, 10, 20, 21, 9)
    yield make("edit", edit)

    def test(p):
        p.rect(2, 3, 17, 21, fill=PAPER, outline=INK, width=1.2)
        for y in (7, 10, 13):
            p.line([(4.5, y), (14, y)], fill=GREY, width=1)
        p.ellipse(11, 11, 22, 22, fill=GREEN, outline=(30, 86, 49), width=1)
        p.line([(13.5, 16.5), (16, 19), (19.8, 14)], fill=PAPER, width=1.8)
    yield make("test", test)


def main():
    files = []
    for name, image in icons():
        for size, suffix in ((24, ""), (48, "@2x")):
            files.append(name + suffix + ".png")
            image.resize((size, size), Image.LANCZOS).save(os.path.join(HERE, files[-1]),
                                                           optimize=True)
    # The resource list, prefix /suite-icons (":/suite-icons/first.png").
    with open(os.path.join(HERE, "suite_icons.qrc"), "w") as qrc:
        qrc.write('<RCC>\n  <qresource prefix="/suite-icons">\n')
        for file in files:
            qrc.write("    <file>%s</file>\n" % file)
        qrc.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
