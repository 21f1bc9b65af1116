"""Draws the report wizard's pictures: the product picture shown on the
first pages (product.png) and the three document styles stretched into the
sheet thumbnail's printable area (thumb_list.png, thumb_form.png,
thumb_invoice.png). Grey bars stand for text, blue for titles and headers.

  /usr/bin/python3 make_wizard_pictures.py FOLDER
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
BLUE = (40, 80, 160)
GREY = (150, 150, 150)
LIGHT = (215, 225, 240)


def thumb_list(path):
    image = Image.new("RGB", (120, 170), "white")
    draw = ImageDraw.Draw(image)
    draw.rectangle((10, 6, 110, 14), fill=BLUE)          # title
    draw.rectangle((6, 22, 114, 29), fill=LIGHT)          # column headers
    for x in (6, 50, 84):
        draw.rectangle((x + 2, 24, x + 24, 27), fill=BLUE)
    y = 34
    for row in range(18):
        draw.rectangle((8, y, 44, y + 3), fill=GREY)
        draw.rectangle((52, y, 76, y + 3), fill=GREY)
        draw.rectangle((96, y, 112, y + 3), fill=GREY)
        y += 7
    draw.line((84, y + 1, 114, y + 1), fill=BLUE)
    draw.rectangle((96, y + 4, 112, y + 7), fill=BLUE)    # total
    image.save(path)


def thumb_form(path):
    image = Image.new("RGB", (120, 170), "white")
    draw = ImageDraw.Draw(image)
    for top in (8, 92):                                   # two records a page
        draw.rectangle((8, top, 112, top + 70), outline=BLUE)
        draw.rectangle((14, top + 6, 70, top + 12), fill=BLUE)
        for i in range(5):
            y = top + 20 + i * 10
            draw.rectangle((14, y, 40, y + 4), fill=GREY)
            draw.rectangle((46, y, 46 + 20 + (i * 13) % 40, y + 4), fill=GREY)
    image.save(path)


def thumb_invoice(path):
    image = Image.new("RGB", (120, 170), "white")
    draw = ImageDraw.Draw(image)
    draw.rectangle((8, 8, 50, 26), fill=LIGHT)            # sender
    draw.rectangle((66, 30, 112, 52), outline=BLUE)       # address
    for i in range(3):
        draw.rectangle((70, 34 + i * 6, 104, 37 + i * 6), fill=GREY)
    draw.rectangle((8, 60, 112, 66), fill=BLUE)           # lines header
    for i in range(9):
        y = 72 + i * 7
        draw.rectangle((10, y, 60, y + 3), fill=GREY)
        draw.rectangle((94, y, 110, y + 3), fill=GREY)
    draw.rectangle((70, 140, 112, 152), outline=BLUE)     # totals
    draw.rectangle((94, 144, 110, 148), fill=BLUE)
    image.save(path)


def product(path):
    image = Image.new("RGB", (180, 260), "white")
    draw = ImageDraw.Draw(image)
    # A stack of three sheets with a bar chart on the front one.
    for i, shade in enumerate(((200, 210, 230), (170, 185, 215), (255, 255, 255))):
        x, y = 30 + i * 12, 40 + i * 14
        draw.rectangle((x, y, x + 100, y + 140), fill=shade, outline=BLUE)
    x, y = 54, 68
    for i, h in enumerate((40, 70, 55, 90)):
        draw.rectangle((x + 8 + i * 20, y + 110 - h, x + 22 + i * 20, y + 110), fill=BLUE)
    font = ImageFont.truetype(FACE, 22)
    draw.text((90, 236), "Lumidesk", fill=BLUE, font=font, anchor="ms")
    image.save(path)


folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
thumb_list(os.path.join(folder, "thumb_list.png"))
thumb_form(os.path.join(folder, "thumb_form.png"))
thumb_invoice(os.path.join(folder, "thumb_invoice.png"))
product(os.path.join(folder, "product.png"))
