#!/usr/bin/env python3
"""Builds self-displaying programs from the viewer's body: archives of header
versions 0 to 4 (compressed ones, groups, keywords, areas, a version-3 title
"Sales|§more", groups out of key order, a key too long for the viewer)
written with struct and zlib and appended after the marker, and damaged ones. Each is read back with slidereel_dump; what it shows must be
what was written.

Usage: make_programs.py BODY DUMP FOLDER"""
import json
import os
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "viewer", "tests"))
import make_archives as ma  # noqa: E402

SALES = {"version": 3, "paper": 9, "landscape": 0, "compress": True,
         "title": b"Sales" + ma.SEP + b"more",
         "levels": [(ma.STRING, "Region", ""), (ma.INTEGER, "Year", "0")],
         "pages": ma.pages(3, 3),
         "groups": [(["Nord", 2023], 1), (["Nord", 2024], 2), (["Sud", 2024], 3)],
         # A word met again is left out; the order ignores case.
         "keywords": [("Nord", [1]), ("alpha", [2]), ("beta", [1, 2]), ("alpha", [3])]}
SALES["pages"][1]["areas"] = [
    ma.area((10, 20, 200, 40), (12, 22), 10, 4, "Arial", "web", "https://example.org/a?b=1;c")]

# The viewer's own ways of reading: groups walked in the order the file holds
# them (not in key order); a string key above 30 characters ends the group
# index there, the pages staying readable; a version 0 title is taken from the
# first 150 bytes read.
VIEWER_WAYS = {
    "file_order.rsl": {"version": 2, "paper": 9, "landscape": 0,
                       "title": b"Ordre" + ma.SEP + b"du fichier",
                       "levels": [(ma.STRING, "Region", ""), (ma.INTEGER, "Year", "0")],
                       "pages": ma.pages(2, 3),
                       "groups": [(["Sud", 2024], 1), (["Nord", 2023], 2), (["Nord", 2024], 3)]},
    "long_key.rsl": {"version": 4, "paper": 9, "landscape": 0, "compress": False,
                     "title": b"Cl\xe9s", "levels": [(ma.STRING, "Client", "")],
                     "pages": ma.pages(4, 3),
                     "groups": [(["Dupont"], 1), (["x" * 30], 2), (["y" * 31], 3)]},
    "long_title.rsl": {"version": 0, "paper": 9, "landscape": 0,
                       "title": b"T" * 200, "levels": [], "pages": ma.pages(0, 2)},
}
HEADER_READ = 150


def expected_areas(page):
    areas = []
    for raw in page.get("areas", []):
        fixed = struct.unpack_from("<6ihB", raw)
        texts = raw[struct.calcsize("<6ihB"):].split(b"\0")[:3]
        areas.append(list(fixed) + [t.decode() for t in texts])
    return areas


def expected(archive):
    # Only versions 3 and 4 cut the title field at its first separator.
    title = archive["title"]
    if archive["version"] >= 3:
        title = title.split(ma.SEP)[0]
    elif archive["version"] == 0:
        title = title[:HEADER_READ - 28]
    title = title.decode("cp1252")
    groups = []
    for keys, page in archive.get("groups", []):
        if any(isinstance(v, str) and len(v) > 30 for v in keys):
            break
        groups.append([[int(v) if isinstance(v, bool) else v for v in keys], page])
    words = {}
    for word, pages in archive.get("keywords", []):
        words.setdefault(word.lower(), (word, pages))
    return {
        "version": archive["version"],
        "compressed": 1 if archive.get("compress") else 0,
        "title": title,
        "pages": [{"text": p["text"],
                   "orientation": p.get("landscape", 0) if archive["version"] == 4
                   else archive["landscape"],
                   "areas": expected_areas(p)} for p in archive["pages"]],
        "keys": [[kind, name, fmt] for kind, name, fmt in archive["levels"]],
        "groups": groups,
        "keywords": [[w, p] for _, (w, p) in sorted(words.items())],
    }


def program(body, archive_bytes):
    return body + ma.MARKER + archive_bytes


def damaged(v4):
    """Programs whose archive the reader must refuse, with the message."""
    header_length, pages_at = struct.unpack_from("<Hi", v4, 22)
    first_page, = struct.unpack_from("<i", v4, pages_at)
    bomb = zlib.compress(bytes(200 << 20))
    bomb_archive = bytearray(v4[:first_page]) + bomb
    bomb_pages_at = len(bomb_archive)
    bomb_archive += struct.pack("<i", first_page)
    struct.pack_into("<iii", bomb_archive, 24, bomb_pages_at, len(bomb_archive), 0)
    huge_table = bytearray(v4)
    struct.pack_into("<i", huge_table, 24, 0x7FFFFFF0)
    bad_zlib = bytearray(v4)
    bad_zlib[first_page:first_page + 8] = b"notzlib!"
    return {
        "bare.exe": (b"", 1268),
        "version5.exe": (v4[:21] + bytes([5]) + v4[22:], 1293),
        "cut_header.exe": (v4[:40], 1268),
        "huge_page_table.exe": (bytes(huge_table), 1268),
        "bad_page.exe": (bytes(bad_zlib), 3),
        "zlib_bomb.exe": (bytes(bomb_archive), 3),
    }


def read_back(dump, path):
    out = subprocess.run([dump, path], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def same(got, want):
    if isinstance(want, float):
        return isinstance(got, (int, float)) and abs(got - want) <= 1e-9 * max(1, abs(want))
    if isinstance(want, list):
        return isinstance(got, list) and len(got) == len(want) and all(
            same(g, w) for g, w in zip(got, want))
    if isinstance(want, dict):
        return all(same(got.get(k), w) for k, w in want.items())
    return got == want


def main(body_path, dump, folder):
    os.makedirs(folder, exist_ok=True)
    body = open(body_path, "rb").read()
    archives = dict(ma.ARCHIVES, **{"sales.rsl": SALES}, **VIEWER_WAYS)
    failures = 0
    made = {}
    for name, archive in archives.items():
        made[name] = ma.archive_bytes(archive)
        path = os.path.join(folder, name.replace(".rsl", ".exe"))
        ma.put(folder, os.path.basename(path), program(body, made[name]))
        got, want = read_back(dump, path), expected(archive)
        if not same(got, want):
            failures += 1
            print("%s read back as\n  %s\nnot\n  %s" % (path, got, want))
    for name, (archive, message) in damaged(made["v4.rsl"]).items():
        path = os.path.join(folder, name)
        ma.put(folder, name, program(body, archive) if archive else body)
        got = read_back(dump, path)
        if got.get("error") != message:
            failures += 1
            print("%s: %s, not message %d" % (path, got, message))
    print("%d programs checked, %d wrong" % (len(archives) + 6, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
