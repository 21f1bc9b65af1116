#!/usr/bin/env python3
"""Writes the GIFs the picture reader's tests decode, with Pillow, and what
Pillow decodes from each: <name>.gif, <name>.rgba (every frame's RGBA bytes,
frame after frame) and a line "<name> <width> <height> <frames> <delays in
hundredths, comma-separated>" in cases.txt.
    make_gifs.py <output folder>
"""
import os
import random
import sys

from PIL import Image

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
rng = random.Random(36)


def palette_image(width, height, palette, pixels):
    im = Image.new("P", (width, height))
    flat = [c for rgb in palette for c in rgb]
    im.putpalette(flat + [0] * (768 - len(flat)))
    im.putdata(pixels)
    return im


def random_palette(count):
    return [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(count)]


def noise(width, height, colours):
    return [rng.randrange(colours) for _ in range(width * height)]


def blocks(width, height, colours, size):
    return [((x // size) + (y // size) * 3) % colours for y in range(height) for x in range(width)]


cases = []


def save(name, frames, **options):
    path = os.path.join(OUT, name + ".gif")
    frames[0].save(path, save_all=len(frames) > 1, append_images=frames[1:], **options)
    decoded = Image.open(path)
    delays, raw = [], bytearray()
    for i in range(decoded.n_frames):
        decoded.seek(i)
        delays.append(str(decoded.info.get("duration", 0) // 10))
        raw += decoded.convert("RGBA").tobytes()
    with open(os.path.join(OUT, name + ".rgba"), "wb") as f:
        f.write(raw)
    cases.append(f"{name} {decoded.width} {decoded.height} {decoded.n_frames} {','.join(delays)}")


# One frame of 16 colours; odd sizes.
pal16 = random_palette(16)
save("still", [palette_image(41, 29, pal16, blocks(41, 29, 16, 5))], interlace=False)
# Interlaced, with heights that leave passes empty or short.
for h in (1, 2, 5, 9, 53):
    save(f"interlaced_{h}", [palette_image(37, h, pal16, blocks(37, h, 16, 3))], interlace=True)
# 256 colours of noise: the code table fills, codes reach 12 bits, the
# encoder clears the table.
pal256 = random_palette(256)
save("noise256", [palette_image(160, 120, pal256, noise(160, 120, 256))], interlace=False)
# Two colours: the smallest code size.
save("two_colours", [palette_image(23, 17, [(0, 0, 0), (255, 255, 255)], noise(23, 17, 2))],
     interlace=False)
# Several frames, each with its own palette: local colour tables, and frames
# cut to the part that changed.
frames = []
for i in range(4):
    pal = random_palette(8)
    px = blocks(48, 32, 8, 4 + i)
    frames.append(palette_image(48, 32, pal, px))
save("local_tables", frames, duration=[100, 50, 20, 70], loop=0, interlace=False)
# Transparency: frames whose see-through pixels let the frame before show.
pal = [(200, 30, 30), (30, 200, 30), (30, 30, 200), (240, 240, 0)]
frames = []
for i in range(3):
    px = [(0 if (x + y + i * 3) % 7 < 2 else (x // 6 + i) % 3 + 1) for y in range(30) for x in range(40)]
    frames.append(palette_image(40, 30, pal, px))
save("transparency", frames, transparency=0, duration=40, disposal=1, interlace=False)
save("transparency_interlaced", frames, transparency=0, duration=40, disposal=1, interlace=True)
# Restore to background, opaque and see-through.
frames = []
for i in range(3):
    px = [(1 + ((x // (3 + i)) + y // 4) % 3 if 5 * i <= x < 20 + 5 * i and (x + y) % 5 else 0)
          for y in range(24) for x in range(36)]
    frames.append(palette_image(36, 24, pal, px))
save("dispose_background", frames, duration=30, disposal=2, interlace=False)
save("dispose_background_transparent", frames, transparency=0, duration=30, disposal=2, interlace=False)
# Restore to previous.
save("dispose_previous", frames, duration=30, disposal=[1, 3, 1], interlace=False)

with open(os.path.join(OUT, "cases.txt"), "w") as f:
    f.write("\n".join(cases) + "\n")
