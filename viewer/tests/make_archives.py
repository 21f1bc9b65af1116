#!/usr/bin/env python3
"""Writes paged archives of header versions 0 to 4 with struct and zlib, as
the archive reader's tests expect them, and two self-displaying programs
carrying one archive each after byte 400,000 (in the first the marker
straddles the border of two 10,000-byte blocks).

Usage: make_archives.py FOLDER [--check-svg]
With --check-svg, page 1 of v4.rsl is inflated again from the file and
converted with emf2svg-conv; its text must be in the SVG."""
import math
import os
import struct
import subprocess
import sys
import zlib

MAGIC = b"Corvalen Leafcabinet\0"
SEP = b"|\xa7"
# The marker of a program file, from two halves as the reader builds it.
MARKER = b"$$Data" + b"Start$$"
BODY_START = 400000

# Level types: 0 string, 1 integer, 2 float, 3 date-time, 4 boolean.
STRING, INTEGER, FLOAT, DATETIME, BOOLEAN = range(5)


def extended(value):
    """The 10 bytes of an x87 extended real, made explicitly (no long double)."""
    if value == 0:
        return bytes(10)
    sign = 0x8000 if value < 0 else 0
    mantissa, exponent = math.frexp(abs(value))  # value = m * 2**e, 0.5 <= m < 1
    return struct.pack("<QH", int(mantissa * 2 ** 64), sign | (exponent - 1 + 16383))


def emf_page(text, width_mm=210, height_mm=297):
    """An enhanced metafile of one page at 96 dpi showing one line of text."""
    dev_x, dev_y = round(width_mm / 25.4 * 96), round(height_mm / 25.4 * 96)
    utf16 = text.encode("utf-16-le")
    padded = utf16 + bytes((4 - len(utf16) % 4) % 4)
    ext = struct.pack("<II4iIff", 84, 0, 0, 0, dev_x, dev_y, 1, 1.0, 1.0)
    ext += struct.pack("<iiIII4iI", 96, 96, len(text), 76, 0, 0, 0, 0, 0, 0)
    record = ext[8:] + padded
    text_record = struct.pack("<II", 84, 8 + len(record)) + record
    eof = struct.pack("<IIIII", 14, 20, 0, 16, 20)
    records = [None, text_record, eof]
    total = 88 + len(text_record) + len(eof)
    header = struct.pack("<II4i4i", 1, 88, 0, 0, dev_x, dev_y,
                         0, 0, width_mm * 100, height_mm * 100)
    header += struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, total, len(records), 1, 0, 0, 0, 0)
    header += struct.pack("<iiii", dev_x, dev_y, width_mm, height_mm)
    return header + text_record + eof


def wmf_page(text, width_in=8, height_in=11):
    """A placeable Windows metafile at 1440 units an inch showing one line of
    text, as drawing programs save them: the window, a font, the text."""
    def record(function, words=b""):
        return struct.pack("<IH", 3 + len(words) // 2, function) + words
    ansi = text.encode("cp1252")
    font = struct.pack("<5h8B", -240, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0)
    font += b"Liberation Sans".ljust(32, b"\0")
    records = [
        record(0x020B, struct.pack("<hh", 0, 0)),
        record(0x020C, struct.pack("<hh", height_in * 1440, width_in * 1440)),
        record(0x02FB, font),
        record(0x012D, struct.pack("<H", 0)),
        record(0x0521, struct.pack("<h", len(ansi)) + ansi + bytes(len(ansi) % 2) +
               struct.pack("<hh", 1440, 1440)),
        record(0x0000),
    ]
    body = b"".join(records)
    largest = max(len(r) for r in records) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(body)) // 2, 1, largest, 0)
    placeable = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, 0, 0, width_in * 1440, height_in * 1440,
                            1440, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", placeable):
        checksum ^= word
    return placeable + struct.pack("<H", checksum) + header + body


def area(rect, xy, size, style, font, text, link):
    return (struct.pack("<6ihB", *rect, *xy, size, style) + font.encode() + b"\0" +
            text.encode() + b"\0" + link.encode() + b"\0")


def key_bytes(kind, value):
    if kind == INTEGER:
        return struct.pack("<i", value)
    if kind == FLOAT:
        return extended(value)
    if kind == DATETIME:
        return struct.pack("<d", value)
    if kind == BOOLEAN:
        return bytes([1 if value else 0])
    return value.encode("cp1252") + b"\0"


def tables(archive):
    """Page records (from `start`), then the page table, groups and keywords."""
    records, offsets = b"", []
    for page in archive["pages"]:
        record = b""
        if archive["version"] == 4:
            record += bytes([page.get("landscape", 0)])
        record += emf_page(page["text"]) + b"".join(page.get("areas", []))
        if archive.get("compress"):
            record = zlib.compress(record)
        offsets.append(archive["start"] + len(records))
        records += record
    page_table = archive["start"] + len(records)
    groups = b""
    for keys, page in archive.get("groups", []):
        groups += b"".join(key_bytes(kind, k) for (kind, _, _), k in zip(archive["levels"], keys))
        groups += struct.pack("<i", page)
    words = b""
    for word, pages in archive.get("keywords", []):
        words += word.encode() + b"\0" + struct.pack("<H%di" % len(pages), len(pages), *pages)
    group_at = page_table + 4 * len(offsets)
    word_at = group_at + len(groups)
    body = records + struct.pack("<%di" % len(offsets), *offsets) + groups + words
    return body, page_table, group_at, word_at if archive.get("keywords") else 0


def level_bytes(levels):
    out = bytes([len(levels)])
    for kind, name, fmt in levels:
        out += bytes([kind]) + name.encode("cp1252") + b"\0" + fmt.encode("cp1252") + b"\0"
    return out


def archive_bytes(a):
    title = a["title"]
    v = a["version"]
    if v == 0:
        head = MAGIC + bytes([0]) + struct.pack("<i", 0) + bytes([a["paper"], a["landscape"]])
        head += title + b"\0"
        head += bytes(max(0, 50 - len(head)))
        a["start"] = len(head)
        body, pages_at, _, _ = tables(a)
        return head[:22] + struct.pack("<i", pages_at) + head[26:] + body
    if v == 1:
        name, kind, fmt = ("", 0, "") if not a["levels"] else (a["levels"][0][1], a["levels"][0][0],
                                                               a["levels"][0][2])
        def head_with(pages_at, groups_at):
            h = MAGIC + bytes([1]) + struct.pack("<ii", pages_at, groups_at)
            h += name.encode().ljust(31, b"\0") + bytes([kind]) + fmt.encode().ljust(31, b"\0")
            return h + bytes([a["paper"], a["landscape"]]) + title + b"\0"
        a["start"] = len(head_with(0, 0))
        body, pages_at, groups_at, _ = tables(a)
        return head_with(pages_at, groups_at) + body
    if v == 2:
        def head_with(pages_at, groups_at, length):
            h = MAGIC + bytes([2]) + struct.pack("<iiH", pages_at, groups_at, length)
            return h + bytes([a["paper"], a["landscape"]]) + title + b"\0" + level_bytes(a["levels"])
        length = len(head_with(0, 0, 0))
        a["start"] = length
        body, pages_at, groups_at, _ = tables(a)
        return head_with(pages_at, groups_at, length) + body
    # 3 and 4
    rest = title + b"\0" + level_bytes(a["levels"])
    length = 55 + len(rest)
    a["start"] = length
    body, pages_at, groups_at, words_at = tables(a)
    head = MAGIC + bytes([v]) + struct.pack("<Hiii", length, pages_at, groups_at, words_at)
    head += bytes(16) + bytes([1 if a.get("compress") else 0, a["paper"], a["landscape"]])
    return head + rest + body


def pages(version, count, landscapes=None):
    return [{"text": "Page %d of v%d" % (n + 1, version),
             "landscape": (landscapes or [0] * count)[n]} for n in range(count)]


ARCHIVES = {
    "v0.rsl": {"version": 0, "paper": 9, "landscape": 0, "title": b"Ventes 2019",
               "levels": [], "pages": pages(0, 3)},
    "v1.rsl": {"version": 1, "paper": 9, "landscape": 1, "title": b"Titre" + SEP + b"Sous-titre",
               "levels": [(STRING, "Region", "")], "pages": pages(1, 2),
               "groups": [(["Nord"], 1), (["Sud"], 2)]},
    "v2.rsl": {"version": 2, "paper": 8, "landscape": 0,
               "title": b"Ventes" + SEP + b"Par r\xe9gion" + SEP + b"Ann\xe9e = 2019",
               "levels": [(STRING, "Region", ""), (INTEGER, "Year", "0")], "pages": pages(2, 4),
               "groups": [(["Est", 2018], 1), (["Est", 2019], 2), (["Ouest", 2018], 3),
                          (["Ouest", 2019], 4)]},
    "v3.rsl": {"version": 3, "paper": 9, "landscape": 1, "compress": True,
               "title": b"Mesures", "levels": [(FLOAT, "Value", "0.00")], "pages": pages(3, 3),
               "groups": [([1.5], 1), ([2.25], 2), ([1000.0], 3)],
               "keywords": [("alpha", [1, 3]), ("beta", [2]), ("betamax", [2, 3]),
                            ("elan", [3])]},
    "v4.rsl": {"version": 4, "paper": 9, "landscape": 0, "compress": True,
               "title": b"Journal" + SEP + SEP + b"Du = 01/01/2020",
               "levels": [(DATETIME, "Day", "dd/mm/yyyy"), (BOOLEAN, "Closed", "")],
               "pages": pages(4, 5, [0, 1, 0, 1, 0]),
               "groups": [([43831.0, False], 1), ([43831.0, True], 2), ([43832.0, False], 4)],
               "keywords": [("janvier", [1, 2, 3, 4, 5]), ("lundi", [1]), ("mardi", [4])]},
}
ARCHIVES["v4.rsl"]["pages"][0]["areas"] = [
    area((100, 200, 300, 230), (102, 204), 10, 4, "Arial", "site", "https://example.org/"),
    area((100, 240, 300, 270), (102, 244), 12, 1, "Arial", "", "mailto:someone@example.org"),
    area((100, 280, 300, 310), (102, 284), 10, 0, "Arial", "outil", "file:///bin/sh")]

# Program bodies: the first puts the marker across the border of the first
# two blocks; the second far later. Each body holds the marker's first half.
PROGRAMS = {"straddle.exe": (BODY_START + 10000 - 6, "v4.rsl"),
            "late.exe": (BODY_START + 123457, "v2.rsl")}


def put(folder, name, data):
    """Written whole under another name, then renamed: tests running side by
    side that write the same folder never read a file half written."""
    temporary = os.path.join(folder, ".%s.%d" % (name, os.getpid()))
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, os.path.join(folder, name))


def write_all(folder):
    os.makedirs(folder, exist_ok=True)
    made = {}
    for name, archive in ARCHIVES.items():
        made[name] = archive_bytes(archive)
        put(folder, name, made[name])
    put(folder, "single.emf", emf_page("Single page"))
    put(folder, "single.wmf", wmf_page("Single WMF page"))
    for name, (body, inner) in PROGRAMS.items():
        program = bytearray(b"\x7fELF" + bytes(body - 4))
        program[BODY_START + 100:BODY_START + 106] = b"$$Data"
        put(folder, name, bytes(program) + MARKER + made[inner])


def check_svg(folder):
    data = open(os.path.join(folder, "v4.rsl"), "rb").read()
    length, pages_at = struct.unpack_from("<Hi", data, 22)
    first, = struct.unpack_from("<i", data, pages_at)
    second, = struct.unpack_from("<i", data, pages_at + 4)
    record = zlib.decompress(data[first:second])
    emf_length, = struct.unpack_from("<I", record, 1 + 48)
    emf = os.path.join(folder, "v4_page1.emf")
    with open(emf, "wb") as f:
        f.write(record[1:1 + emf_length])
    svg = os.path.join(folder, "v4_page1.svg")
    subprocess.run(["emf2svg-conv", "-i", emf, "-o", svg], check=True)
    text = open(svg, encoding="utf-8").read()
    if "Page 1 of v4" not in text:
        print("page 1 text missing from the SVG of its metafile")
        return 1
    wmf_svg = os.path.join(folder, "single_wmf.svg")
    subprocess.run(["wmf2svg", "-o", wmf_svg, os.path.join(folder, "single.wmf")], check=True)
    if ">Single WMF page<" not in open(wmf_svg, encoding="latin-1").read():
        print("the text missing from the SVG of the Windows metafile")
        return 1
    return 0


if __name__ == "__main__":
    write_all(sys.argv[1])
    sys.exit(check_svg(sys.argv[1]) if "--check-svg" in sys.argv else 0)
