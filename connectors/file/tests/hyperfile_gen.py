#!/usr/bin/python3
"""Writes HyperFile databases byte by byte from the documented layouts:
analyses (version 4 and 5, alone, in a library, embedded in an executable),
data files, memo files and index files. Used by the connector's tests.

    hyperfile_gen.py <folder> v5 [subversion] [nokeys]
                                                analysis Boutique.wdd + files (nokeys: the
                                                analysis describes no key)
    hyperfile_gen.py <folder> v4                analysis Ancien.wdd + files
    hyperfile_gen.py <folder> wdl               Boutique.wdl (version 5)
    hyperfile_gen.py <folder> exe [base]        Boutique.exe, its library at `base` (by default
                                                10 bytes before the end of the first block)
"""
import struct
import sys
import os

BLOCK = 65535


def text(s, width):
    b = s.encode("cp1252") if isinstance(s, str) else s
    assert len(b) < width or width == 0
    return b + b"\0" * (width - len(b))


def put(buf, at, data):
    if len(buf) < at + len(data):
        buf.extend(b"\0" * (at + len(data) - len(buf)))
    buf[at:at + len(data)] = data


# ----------------------------------------------------------------- fields
# A field: name, type letter, size, description, options (visible, occ, key,
# align, mask). Value encoders by letter.

def encode(letter, size, value):
    if letter in "AT":
        b = value if isinstance(value, bytes) else value.encode("cp1252")
        return b[:size].ljust(size, b" ") + b"\0"
    if letter == "G":
        return struct.pack("<i", value)
    if letter == "E":
        return struct.pack("<h", value)
    if letter == "S":
        return struct.pack("<B", value)
    if letter == "P":
        return struct.pack("<H", value)
    if letter == "R":
        return struct.pack("<f", value)
    if letter == "D":
        return struct.pack("<d", value)
    if letter == "$":
        return struct.pack("<q", value)
    if letter in "8":
        return value.encode("ascii").ljust(8, b" ") + b"\0"
    if letter == "H":
        return value.encode("ascii").ljust(size, b" ") + b"\0"
    if letter == "F":
        return bytes([value])
    if letter == "B":
        return value.encode("ascii")
    if letter in "MI":
        return struct.pack("<I", value)
    raise ValueError(letter)


def stored_size(letter, size):
    if letter in "MI":
        return 4
    return size + (1 if letter in "AT8H6J" else 0)


# ----------------------------------------------------------------- memos

def memo_file(path, fmt, memos, block_capacity=40, extra_last=False):
    """memos: list of bytes; returns the addresses. Each memo is cut in
    blocks: 100 bytes, then at most `block_capacity` bytes a block. With `extra_last`, the last
    block of the last memo carries 5 bytes more than the memo's size."""
    out = bytearray(b"MMO" if fmt == 1 else b"MM2")
    addresses = []
    for memo in memos:
        # the first block holds an image's header whole
        first = 100
        pieces = [memo[:first]] + [memo[i:i + block_capacity] for i in range(first, len(memo), block_capacity)]
        if extra_last and memo is memos[-1]:
            pieces[-1] += b"XXXXX"
        positions = []
        for piece in pieces:
            at = len(out)
            if fmt == 1:
                at = (at + 511) // 512 * 512
            out.extend(b"\0" * (at - len(out)))
            positions.append(at)
            out.extend(b"\0" * (12 + len(piece)))
        for k, piece in enumerate(pieces):
            at = positions[k]
            nxt = 0 if k + 1 == len(pieces) else positions[k + 1]
            if fmt == 1:
                nxt //= 512
            total = len(memo) if k == 0 else 0
            put(out, at, struct.pack("<IHHI", nxt, len(piece), len(piece), total) + piece)
        addresses.append(positions[0] // 512 if fmt == 1 else positions[0])
    with open(path, "wb") as f:
        f.write(out)
    return addresses


# ----------------------------------------------------------------- data

def data_file(path, record_length, records):
    """records: list of (status, bytes of the fields). The header fills the
    first record place, so a record holds at least 11 bytes."""
    assert record_length >= 11
    out = bytearray(b"\0" * record_length)
    put(out, 5, b"  ")
    put(out, 7, ("%4d" % record_length).encode())
    for status, fields in records:
        rec = bytearray(status.encode() + fields)
        assert len(rec) <= record_length
        rec.extend(b"\0" * (record_length - len(rec)))
        out.extend(rec)
    with open(path, "wb") as f:
        f.write(out)


# ----------------------------------------------------------------- index

def key_part(letter, size, value):
    if letter in "AT":
        b = value if isinstance(value, bytes) else value.encode("cp1252")
        return b[:size].ljust(size, b" ")
    if letter == "G":
        return struct.pack(">I", (value & 0xFFFFFFFF) ^ 0x80000000)
    if letter in "EP":
        return struct.pack(">H", (value & 0xFFFF) ^ 0x8000)
    if letter == "S":
        return bytes([value])
    raise ValueError(letter)


def index_file(path, indexes, per_page=3):
    """indexes: list of (key length, [(key bytes, record number)]). Writes
    a B-tree per index with at most `per_page` items a page."""
    pages = [bytearray(1024)]  # header

    def new_page(level, items, L):
        at = len(pages) * 1024
        page = bytearray(1024)
        put(page, 0, struct.pack("<I", at))
        page[4] = level
        page[8] = len(items)
        for i, (key, ptr) in enumerate(items):
            put(page, 11 + (L + 5) * i, key + b"\0" + struct.pack("<I", ptr))
        pages.append(page)
        return at

    for x, (L, entries) in enumerate(indexes):
        entries = sorted(entries)
        level = 0
        items = entries
        while True:
            groups = [items[i:i + per_page] for i in range(0, len(items), per_page)] or [[]]
            uppers = []
            for g in groups:
                at = new_page(level, g, L)
                uppers.append((g[-1][0] if g else b"\xff" * L, at))
            if len(groups) == 1:
                root = uppers[0][1]
                break
            items = uppers
            level += 1
        put(pages[0], 46 + 4 * x, struct.pack("<I", root))
    with open(path, "wb") as f:
        for p in pages:
            f.write(p)


# ----------------------------------------------------------------- analyses

def analysis_v5(sub, tables, dictionary, base=0):
    """tables: list of dict(name, file, ext, desc, removed, reclen, entries);
    entries: list of (dict index, kind, occurrences, composite list or None).
    dictionary: list of (name, desc, mask, letter, size, hidden, align).
    `base`: the analysis position in the file (composite positions are
    positions in the file)."""
    rec_size = 889 if sub == 1 else 904
    entry_size = 20 if sub == 1 else 33
    out = bytearray(379)
    out[2] = sub
    put(out, 28, text("BOUTIQUE.WD5", 20))
    # dictionary
    dict_pos = len(out)
    out.extend(b"\0\0")
    for name, desc, mask, letter, size, hidden, align in dictionary:
        e = bytearray(108)
        put(e, 0, text(name, 31))
        put(e, 31, text(desc, 31))
        put(e, 62, text(mask, 31))
        e[93] = ord(letter)
        put(e, 97, struct.pack("<H", size))
        e[99] = 1 if hidden else 0
        e[105] = ord(align)
        out.extend(e)
    # field entries and composite descriptions
    entry_pos = []
    for t in tables:
        entry_pos.append(len(out))
        composites = []
        for index, kind, occ, comp in t["entries"]:
            e = bytearray(entry_size)
            put(e, 2, struct.pack("<H", index))
            e[4] = kind
            e[6] = occ
            composites.append((len(out) + 14, comp))
            out.extend(e)
        for where, comp in composites:
            if comp is None:
                continue
            d = bytearray(46)
            put(d, 2, struct.pack("<H", len(comp)))
            for j, c in enumerate(comp[:21]):
                put(d, 4 + 2 * j, struct.pack("<H", c))
            put(out, where, struct.pack("<I", base + len(out)))
            out.extend(d)
    table_pos = len(out)
    for t, epos in zip(tables, entry_pos):
        r = bytearray(rec_size)
        put(r, 2, text(t["name"], 31))
        put(r, 33, text(t["file"], 100))
        put(r, 555, text(t["desc"], 34))
        put(r, 589, text(t["ext"], 10))
        r[870] = 1 if t.get("removed") else 0
        put(r, 873, struct.pack("<H", t["reclen"]))
        put(r, 877, struct.pack("<I", epos))
        put(r, 881, struct.pack("<H", len(t["entries"])))
        out.extend(r)
    put(out, 10, struct.pack("<I", table_pos))
    put(out, 14, struct.pack("<H", len(tables)))
    put(out, 16, struct.pack("<I", dict_pos))
    put(out, 20, struct.pack("<H", len(dictionary)))
    return bytes(out)


def analysis_v4(tables, dictionary):
    """tables: list of dict(name, desc, file, ext, reclen, ansi, fields=[(type, size, dict number)]),
    a name starting with "?" is a removed table. dictionary: (name, desc, align code)."""
    out = bytearray(64)
    names_pos = len(out)
    for t in tables:
        e = bytearray(43)
        put(e, 0, text(t["name"], 9))
        put(e, 9, text(t["desc"], 34))
        out.extend(e)
    out.extend(b"\0" * 43)
    pointers_pos = len(out)
    out.extend(b"\0" * (4 * len(tables)))
    for i, t in enumerate(tables):
        at = len(out)
        put(out, pointers_pos + 4 * i, struct.pack("<I", at))
        d = bytearray(700)
        put(d, 9, text(t["file"], 20))
        put(d, 531, text(t["ext"], 5))
        put(d, 536, struct.pack("<H", t["reclen"]))
        n = len(t["fields"])
        d[539] = n
        d[591] = 2 if t.get("ansi") else 0
        k = 1
        for j, (hf, size, number) in enumerate(t["fields"]):
            put(d, 608 + 5 * j, bytes([size & 0xFF, (hf << 4) | (size >> 8)]) + b"\0\0\0")
        put(d, 608 + 5 * n, struct.pack("<H", k))
        for j, (hf, size, number) in enumerate(t["fields"]):
            put(d, 610 + 5 * n + 34 * k + 2 * j, struct.pack("<H", number + 2))
        out.extend(d)
    dict_pos = len(out)
    for name, desc, align in dictionary:
        e = bytearray(45)
        put(e, 0, text(name, 11))
        put(e, 11, text(desc, 32))
        e[43] = align
        out.extend(e)
    put(out, 19, struct.pack("<I", pointers_pos))
    put(out, 27, struct.pack("<I", names_pos))
    put(out, 35, struct.pack("<I", dict_pos))
    return bytes(out)


def library(members):
    """members: list of (name, bytes); returns the library bytes."""
    out = bytearray(128 + 48 * len(members))
    put(out, 0, b"MTPC SOFT LIB")
    put(out, 116, struct.pack("<H", len(members)))
    for e, (name, data) in enumerate(members):
        at = len(out)
        put(out, 128 + 48 * e, text(name, 23) + struct.pack("<I", at))
        out.extend(data)
    return bytes(out)


# ----------------------------------------------------------------- the shop

OEM = bytes([0x82])  # é in code page 850

DICT5 = [
    ("ID", "Identifiant", "999 999", "G", 4, False, "D"),                 # 0
    ("NOM", "Nom du client", "", "A", 20, False, "G"),                   # 1
    ("VILLE", "Ville", "", "A", 12, False, "G"),                         # 2
    ("SOLDE", "Solde", "9\xa0999,99", "$", 8, False, "D"),               # 3
    ("NE", "Date de naissance", "", "8", 8, False, "C"),                 # 4
    ("ACTIF", "Actif", "", "F", 1, False, "C"),                          # 5
    ("NOTE", "Remarque", "", "M", 4, False, "G"),                        # 6
    ("SECRET", "Cach\xe9", "", "A", 6, True, "G"),                       # 7
    ("TEL2", "T\xe9l\xe9phone", "", "A", 10, False, "G"),                # 8
    ("NUM", "Num\xe9ro", "", "G", 4, False, "D"),                        # 9
    ("CLIENT", "Client", "", "G", 4, False, "D"),                        # 10
    ("MONTANT", "Montant", "", "D", 8, False, "D"),                      # 11
    ("HEURE", "Heure", "", "H", 4, False, "C"),                          # 12
    ("QTE", "Quantit\xe9", "", "E", 2, False, "D"),                      # 13
    ("PHOTO", "Photo", "", "I", 4, False, "G"),                          # 14
]

CLIENTS = [
    # id, nom, ville, solde (millionths), ne, actif, note, secret, tels
    (1, b"Zo" + OEM, "Paris", 12500000, "20240203", 1, "Bon client", "xx", ["0102", "", "0304"]),
    (2, b"L" + OEM + b"on", "Lyon", -3000000, "20230615", 0, "", "yy", ["", "", ""]),
    (3, b"Ana" + bytes([0x8B]) + b"s", "paris", 0, "20240101", 1, "Note " * 30, "zz", ["0506", "", ""]),
    (4, b"Bob", "Lyon", 250000, "2003ab31", 0, "", "", ["", "", ""]),
    (5, b"Fran" + bytes([0x87]) + b"ois", "Nice", 1234560000, "20031231", 1, "", "", ["", "", ""]),
]


def clients_record(c, note_address, photo_address=0):
    id_, nom, ville, solde, ne, actif, note, secret, tels = c
    b = encode("G", 4, id_) + encode("A", 20, nom) + encode("A", 12, ville) + encode("$", 8, solde)
    b += encode("8", 8, ne) + encode("F", 1, actif) + encode("M", 4, note_address)
    b += encode("A", 6, secret)
    for t in tels:
        b += encode("A", 10, t)
    return b + encode("I", 4, photo_address)


CLIENT_RECLEN = 1 + 4 + 21 + 13 + 8 + 9 + 1 + 4 + 7 + 33 + 4 + 5


def bitmap():
    """A 2 x 2 bitmap of 24-bit pixels."""
    rows = b"\x00\x00\xff\xff\xff\xff\x00\x00" * 2  # 2 pixels + 2 bytes of padding per row
    info = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 14 + len(info)) + info + rows


def image_memo(name):
    return b"\x01" * 73 + name.encode() + b"\0" + bitmap()

VENTES = [(1, 1, 10.5, "0930", 2), (2, 1, 20.0, "1015", -1), (3, 2, 7.25, "2359", 0),
          (4, 5, 1000.0, "0000", 3), (5, 9, 1.0, "1200", 1), (6, 1, 3.0, "1201", 1)]
VENTE_RECLEN = 1 + 4 + 4 + 8 + 5 + 2


def write_shop_files(folder, memo_format=1):
    notes = [c[6].encode("cp1252") for c in CLIENTS]
    memos = [n for n in notes if n] + [image_memo("photo.bmp")]
    addrs = memo_file(os.path.join(folder, "CLIENT.mmo"), memo_format, memos, extra_last=True)
    with open(os.path.join(folder, "photo.bmp"), "wb") as f:
        f.write(bitmap())
    it = iter(addrs)
    records = []
    for c in CLIENTS:
        records.append((" ", clients_record(c, next(it) if c[6] else 0)))
    photo = addrs[-1]
    records[0] = (" ", clients_record(CLIENTS[0], addrs[0], photo))
    # a deleted record between the live ones
    records.insert(2, ("*", clients_record((99, b"Effac", "X", 0, "20000101", 0, "", "", ["", "", ""]), 0)))
    data_file(os.path.join(folder, "CLIENT.FIC"), CLIENT_RECLEN, records)
    vrec = []
    for num, client, montant, heure, qte in VENTES:
        vrec.append((" ", encode("G", 4, num) + encode("G", 4, client) + encode("D", 8, montant)
                     + encode("H", 4, heure) + encode("E", 2, qte)))
    data_file(os.path.join(folder, "VENTE.FIC"), VENTE_RECLEN, vrec)
    # indexes in the order of the tables' keys: CLIENT: ID, NOM; VENTE: NUM, CLIENT, CLIENT;QTE
    ids, noms = [], []
    r = 0
    for c in CLIENTS[:2] + [None] + CLIENTS[2:]:
        r += 1
        if c is None:
            continue
        ids.append((key_part("G", 4, c[0]), r))
        noms.append((key_part("A", 20, c[1]), r))
    index_file(os.path.join(folder, "CLIENT.NDX"), [(4, ids), (20, noms)])
    vc, vn, vcq = [], [], []
    for r, (num, client, montant, heure, qte) in enumerate(VENTES, start=1):
        vc.append((key_part("G", 4, client), r))
        vn.append((key_part("G", 4, num), r))
        vcq.append((key_part("G", 4, client) + key_part("E", 2, qte), r))
    index_file(os.path.join(folder, "VENTE.NDX"), [(4, vn), (4, vc), (6, vcq)], per_page=2)


def without_keys(tables):
    for t in tables:
        t["entries"] = [(index, 0, occ, None) for index, kind, occ, comp in t["entries"]]
    return tables


def shop_v5(sub, base=0, keys=True):
    tables = [
        dict(name="CLIENT", file="CLIENT", ext="FIC", desc="Fichier des clients", reclen=CLIENT_RECLEN,
             entries=[(0, 1, 1, None), (1, 2, 1, None), (2, 0, 1, None), (3, 0, 1, None), (4, 0, 1, None),
                      (5, 0, 1, None), (6, 0, 1, None), (7, 0, 1, None), (8, 0, 3, None),
                      (14, 0, 1, None)]),
        dict(name="ANCIEN", file="ANCIEN", ext="FIC", desc="Retir\xe9", reclen=10, removed=True,
             entries=[(0, 0, 1, None)]),
        dict(name="VENTE", file="VENTE", ext="FIC", desc="", reclen=VENTE_RECLEN,
             entries=[(9, 1, 1, None), (10, 2, 1, None), (11, 0, 1, None), (12, 0, 1, None),
                      (13, 2, 1, [10, 13])]),
    ]
    return analysis_v5(sub, tables if keys else without_keys(tables), DICT5, base)


def shop_v4():
    dictionary = [("ID", "Identifiant", 1), ("NOM", "Nom", 0), ("VILLE", "Ville", 2), ("SOLDE", "Solde", 1),
                  ("NE", "Naissance", 0), ("NOTE", "Note", 0), ("CODE", "Code", 0)]
    tables = [
        dict(name="?VIEUX", desc="", file="VIEUX", ext="FIC", reclen=10, fields=[(5, 4, 0)]),
        dict(name="CLIENT", desc="Clients", file="CLIENT", ext="FIC", reclen=CLIENT4_RECLEN,
             fields=[(5, 4, 0), (2, 21, 1), (2, 13, 2), (15, 10, 3), (14, 9, 4), (15, 1, 5)]),
        dict(name="CODES", desc="Codes", file="CODES", ext="DAT", reclen=1 + 11, ansi=True,
             fields=[(2, 11, 6)]),
    ]
    return analysis_v4(tables, dictionary)


CLIENT4_RECLEN = 1 + 4 + 21 + 13 + 10 + 9 + 4


def write_v4_files(folder):
    notes = [b"Premier", b"Second memo " * 10]
    addrs = memo_file(os.path.join(folder, "CLIENT.mmo"), 2, notes)
    recs = []
    for (id_, nom, ville, solde, ne), note in zip(
            [(1, b"Zo" + OEM, "Paris", 12500000, "20240203"), (2, b"L" + OEM + b"on", "Lyon", -3000000, "20230615"),
             (3, b"Bob", "Nice", 0, "")], addrs + [0]):
        recs.append((" ", encode("G", 4, id_) + encode("A", 20, nom) + encode("A", 12, ville)
                     + struct.pack("<q", solde) + b"\0\0" + encode("8", 8, ne) + struct.pack("<I", note)))
    data_file(os.path.join(folder, "CLIENT.FIC"), CLIENT4_RECLEN, recs)
    data_file(os.path.join(folder, "CODES.DAT"), 12, [(" ", encode("A", 10, b"\xe9t\xe9")), (" ", encode("A", 10, "abc"))])


def main():
    folder, kind = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    if kind == "v5":
        sub = int(sys.argv[3]) if len(sys.argv) > 3 else 1
        with open(os.path.join(folder, "Boutique.wdd"), "wb") as f:
            f.write(shop_v5(sub, keys="nokeys" not in sys.argv[4:]))
        write_shop_files(folder, memo_format=sub)
    elif kind == "v4":
        with open(os.path.join(folder, "Ancien.wdd"), "wb") as f:
            f.write(shop_v4())
        write_v4_files(folder)
    elif kind == "wdl":
        lib_head = 128 + 48 * 2
        lib = library([("PROJET.WDP", b"projet"), ("BOUTIQUE.WDD", shop_v5(2, lib_head + len(b"projet")))])
        with open(os.path.join(folder, "Boutique.wdl"), "wb") as f:
            f.write(lib)
        write_shop_files(folder, memo_format=2)
    elif kind == "exe":
        # The first signature in the program, the second (the library) so
        # that it starts 10 bytes before the end of the first block.
        prefix = bytearray(b"MZ" + b"\x90" * 100)
        put(prefix, 50, b"MTPC SOFT ")
        base = int(sys.argv[3]) if len(sys.argv) > 3 else BLOCK - 10
        prefix.extend(b"\x90" * (base - len(prefix)))
        lib_head = 128 + 48 * 2
        lib = library([("PROJET.WDP", b"projet"), ("BOUTIQUE.WDD", shop_v5(2, base + lib_head + len(b"projet")))])
        with open(os.path.join(folder, "Boutique.exe"), "wb") as f:
            f.write(bytes(prefix) + lib + b"\0" * 70000)
        write_shop_files(folder, memo_format=2)
    else:
        raise SystemExit("unknown kind " + kind)


if __name__ == "__main__":
    main()
