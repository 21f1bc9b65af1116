"""Draws sql_operators.png: one 14 x 12 icon a filter operator, the icon of
operator code c at x = 15 * c, in the order of TSQLOperator; the last code
(no filter) is blank.

  /usr/bin/python3 make_sql_operators.py sql_operators.png
"""
import sys

from PIL import Image, ImageDraw, ImageFont

SIGNS = ["=", "\u2260", "\u2265", ">", "\u2264", "<", "\u2205", "!\u2205", "[\u2194]", "]\u2194[",
         "\u2208", "\u2209", "a\u2026", "!a", "\u2026a", "!\u2026", "~", "!~", ""]
FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"


def fitted(draw, sign):
    """The largest size up to 10 points at which the sign fits 13 x 12."""
    for size in range(10, 4, -1):
        font = ImageFont.truetype(FACE, size)
        left, top, right, bottom = draw.textbbox((0, 0), sign, font=font)
        if right - left <= 13 and bottom - top <= 12:
            return font
    return font


strip = Image.new("RGBA", (15 * len(SIGNS), 12), (0, 0, 0, 0))
draw = ImageDraw.Draw(strip)
for code, sign in enumerate(SIGNS):
    if not sign:
        continue
    # Negations in red, the rest in navy, centred in the 14 x 12 cell.
    colour = (176, 0, 0, 255) if sign.startswith(("!", "\u2260", "\u2209", "]")) else (0, 0, 128, 255)
    font = fitted(draw, sign)
    left, top, right, bottom = draw.textbbox((0, 0), sign, font=font)
    x = 15 * code + (14 - (right - left)) / 2 - left
    y = (12 - (bottom - top)) / 2 - top
    draw.text((x, y), sign, font=font, fill=colour)
strip.save(sys.argv[1], optimize=True)
