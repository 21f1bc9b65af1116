"""Draws the installer's pictures: the side pictures of the wizard (the suite,
each program, the end), the programs' small pictures and the language flags.

/usr/bin/python3 draw_images.py   (writes the PNG files beside this script)
"""
import math
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))


def gradient(top, bottom, size=(120, 240)):
    image = Image.new("RGB", size)
    draw = ImageDraw.Draw(image)
    for y in range(size[1]):
        t = y / (size[1] - 1)
        draw.line([(0, y), (size[0], y)],
                  fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))
    return image, draw


def page(draw, box, ink, lines):
    draw.rectangle(box, fill="white", outline=ink, width=2)
    x0, y0, x1, _ = box
    for i, width in enumerate(lines):
        y = y0 + 14 + i * 13
        draw.line([(x0 + 8, y), (x0 + 8 + (x1 - x0 - 16) * width, y)], fill=ink, width=3)


def side_pictures():
    image, draw = gradient((29, 63, 114), (91, 143, 214))
    for shift in (16, 8, 0):
        page(draw, (30 + shift, 70 - shift, 86 + shift, 146 - shift), (29, 63, 114),
             [1, 1, .7, .9] if shift == 0 else [])
    yield "side_suite", image

    image, draw = gradient((13, 92, 99), (63, 184, 175))
    for y in (100, 125, 150):
        points = [(x, y - 10 * math.sin(x / 16)) for x in range(8, 113)]
        draw.line(points, fill="white", width=5)
    yield "side_tidewell", image

    image, draw = gradient((107, 45, 92), (215, 127, 161))
    page(draw, (28, 60, 84, 150), (107, 45, 92), [1, 1, .7, .9, .5])
    draw.line([(100, 50), (62, 128)], fill=(58, 16, 48), width=7)
    draw.polygon([(59, 126), (66, 130), (58, 141)], fill=(242, 193, 78))
    yield "side_quillory", image

    image, draw = gradient((122, 75, 12), (224, 164, 88))
    page(draw, (28, 60, 92, 150), (122, 75, 12), [1, .8])
    draw.rectangle((50, 92, 84, 122), fill=(249, 231, 159), outline=(192, 57, 43), width=2)
    yield "side_pagemend", image

    image, draw = gradient((36, 59, 85), (142, 158, 171))
    draw.ellipse((20, 65, 100, 145), fill="white", outline=(36, 59, 85), width=3)
    draw.ellipse((42, 65, 78, 145), outline=(36, 59, 85), width=2)
    for y in (85, 105, 125):
        draw.line([(24, y), (96, y)], fill=(36, 59, 85), width=2)
    yield "side_pressvane", image

    image, draw = gradient((30, 86, 49), (164, 222, 2))
    draw.ellipse((20, 70, 100, 150), fill="white")
    draw.line([(40, 110), (55, 126), (82, 94)], fill=(30, 86, 49), width=9, joint="curve")
    yield "side_end", image


def flags():
    image = Image.new("RGB", (48, 32), "white")
    draw = ImageDraw.Draw(image)
    draw.rectangle((0, 0, 15, 31), fill=(0, 85, 164))
    draw.rectangle((32, 0, 47, 31), fill=(239, 65, 53))
    draw.rectangle((0, 0, 47, 31), outline=(128, 128, 128))
    yield "flag_fr", image

    image = Image.new("RGB", (48, 32), (1, 33, 105))
    draw = ImageDraw.Draw(image)
    for line in ([(0, 0), (47, 31)], [(47, 0), (0, 31)]):
        draw.line(line, fill="white", width=6)
        draw.line(line, fill=(200, 16, 46), width=2)
    draw.rectangle((19, 0, 28, 31), fill="white")
    draw.rectangle((0, 11, 47, 20), fill="white")
    draw.rectangle((21, 0, 26, 31), fill=(200, 16, 46))
    draw.rectangle((0, 13, 47, 18), fill=(200, 16, 46))
    draw.rectangle((0, 0, 47, 31), outline=(128, 128, 128))
    yield "flag_en", image


def main():
    for name, image in side_pictures():
        image.save(os.path.join(HERE, name + ".png"), optimize=True)
        program = name[len("side_"):]
        if program in ("quillory", "tidewell", "pagemend"):
            image.crop((0, 40, 120, 160)).resize((32, 32), Image.LANCZOS).save(
                os.path.join(HERE, "prog_%s.png" % program), optimize=True)
    for name, image in flags():
        image.save(os.path.join(HERE, name + ".png"), optimize=True)


if __name__ == "__main__":
    main()
