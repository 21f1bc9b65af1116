"""Writes icon files with Pillow, and beside each the picture Pillow reads
from it (its largest picture laid on white) as "<name>.ref.png".

  make_icons.py <folder>
"""
import sys
from pathlib import Path

from PIL import Image


def pattern(size, half=True):
    """A picture whose every pixel differs from its neighbours, with a
    transparent band, a half-transparent band (unless told not to) and an
    opaque rest."""
    im = Image.new("RGBA", (size, size))
    for y in range(size):
        for x in range(size):
            alpha = 0 if y < size // 4 else 128 if half and y < size // 2 else 255
            im.putpixel((x, y), (x * 255 // size, y * 255 // size, (x * y) % 256, alpha))
    return im


def mask_top_left(path):
    """Sets the transparency mask of a 24-bit icon's only picture over its
    top-left quarter."""
    data = bytearray(path.read_bytes())
    offset = int.from_bytes(data[18:22], "little")
    width = int.from_bytes(data[offset + 4:offset + 8], "little")
    height = int.from_bytes(data[offset + 8:offset + 12], "little") // 2
    stride = (width * 24 + 31) // 32 * 4
    mask_stride = (width + 31) // 32 * 4
    mask_at = offset + 40 + stride * height
    for row in range(height):
        if height - 1 - row < height // 2:  # rows are stored bottom first
            for x in range(width // 2):
                data[mask_at + row * mask_stride + x // 8] |= 0x80 >> (x % 8)
    path.write_bytes(bytes(data))


# Pillow pads the transparency masks it writes to whole bytes, not to 32-bit
# words: only pictures 32 pixels wide have masks as every reader expects.
def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    big = pattern(48)
    # The PNG reader lays half-opaque pixels on white in linear light, Pillow
    # in sRGB values: the PNG pictures are opaque or transparent only.
    pattern(48, half=False).save(out / "png.ico", sizes=[(16, 16), (48, 48), (32, 32)])
    big.save(out / "rgba.ico", sizes=[(16, 16), (32, 32)], bitmap_format="bmp")
    big.convert("RGB").quantize(200).save(out / "palette.ico", sizes=[(16, 16), (32, 32)], bitmap_format="bmp")
    big.convert("1").save(out / "mono.ico", sizes=[(32, 32)], bitmap_format="bmp")
    big.convert("RGB").save(out / "masked.ico", sizes=[(32, 32)], bitmap_format="bmp")
    mask_top_left(out / "masked.ico")
    for name in ("png", "rgba", "palette", "mono", "masked"):
        with Image.open(out / f"{name}.ico") as im:
            rgba = im.convert("RGBA")
            white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
            Image.alpha_composite(white, rgba).convert("RGB").save(out / f"{name}.ref.png")


if __name__ == "__main__":
    main()
