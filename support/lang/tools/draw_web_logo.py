"""Draws the sample web site's logo (Sample_Template_Logo.gif, 120 x 32):
three sheets with a bar chart beside the name, white on the banner's blue.

  /usr/bin/python3 draw_web_logo.py OUTPUT.gif
"""
import sys

from PIL import Image, ImageDraw, ImageFont

BLUE = (40, 80, 159)
image = Image.new("RGB", (120, 32), BLUE)
draw = ImageDraw.Draw(image)
for i in range(3):
    x, y = 3 + i * 3, 3 + i * 3
    draw.rectangle((x, y, x + 16, y + 22), fill=(255, 255, 255) if i == 2 else (170, 185, 215),
                   outline=(255, 255, 255))
for i, h in enumerate((6, 11, 8, 14)):
    draw.rectangle((11 + i * 3, 28 - h, 12 + i * 3, 27), fill=BLUE)
font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 15)
draw.text((30, 16), "Lumidesk", fill=(255, 255, 255), font=font, anchor="lm")
image.convert("P", palette=Image.ADAPTIVE, colors=32).save(sys.argv[1])
