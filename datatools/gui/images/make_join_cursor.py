"""Draws qyjoin.png, the cursor shown while a FROM panel's "+" is dragged
towards another table: an arrow (its tip the hot spot, at 0, 0) above two
linked rings.

  /usr/bin/python3 make_join_cursor.py qyjoin.png
"""
import sys

from PIL import Image, ImageDraw

cursor = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
draw = ImageDraw.Draw(cursor)
arrow = [(0, 0), (0, 16), (4, 12), (7, 19), (10, 18), (7, 11), (12, 11)]
draw.polygon(arrow, fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
# Two rings of a chain, navy and red, overlapping like a join.
draw.ellipse((12, 18, 23, 27), outline=(0, 0, 128, 255), width=2)
draw.ellipse((19, 18, 30, 27), outline=(176, 0, 0, 255), width=2)
cursor.save(sys.argv[1], optimize=True)
