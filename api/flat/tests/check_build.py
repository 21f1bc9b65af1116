#!/usr/bin/env python3
"""Rows fed, reports built and batched, the designer started and a report
printed through the flat library, by ctypes: rows pushed and pulled by
callbacks run to CSV read back with Python's csv; the pipe calls out of
order; a report built from an empty one (blocks, fields, borders, colours,
formats, links) run to text; a batch of two reports to one PDF (pdftotext);
a stand-in designer that records its arguments; a report printed on the
private CUPS server's capture printer (pdfinfo), when that server runs.

Usage: check_build.py SUITE_DIR REPORT WORK_DIR SOURCE_DIR CUPS_RUN_DIR"""
import csv
import ctypes
import glob
import re
import shutil
import os
import subprocess
import struct
import sys
import time
import zlib

import private_suite

failures = []
i32, text, pointer = ctypes.c_int32, ctypes.c_char_p, ctypes.c_void_p


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def message_texts(source):
    """The French texts by number, as the library raises them."""
    texts = {}
    with open(os.path.join(source, "support/lang/fr/texts.cat"), encoding="utf-8") as f:
        for line in f:
            number, _, value = line.rstrip("\n").partition("\t")
            if number.isdigit():
                texts[int(number)] = value
    return texts


class Flat:
    def __init__(self, path, texts):
        self.lib = ctypes.CDLL(path)
        self.texts = texts
        for name in ["QyPipeAssign"]:
            getattr(self.lib, name).argtypes = [i32, i32, pointer]

    def __getattr__(self, name):
        function = getattr(self.lib, name)
        function.restype = i32
        return function

    def error(self):
        buffer = ctypes.create_string_buffer(256)
        self.lib.QyGetErrorMsg(buffer)
        return buffer.value.decode()

    def fails(self, result, number, what):
        message = self.error()
        check(result == -1 and message.startswith(self.texts[number]), f"{what}: {result} {message!r}")
        return message

    def component(self, report, channel, params):
        c = self.QyCreate()
        self.QySetNum(c, 110, channel)
        self.QySetNum(c, 208, 0)
        self.QySetStr(c, 5, params.encode())
        if report:
            self.QySetStr(c, 23, report.encode())
        return c


TEXT, PDF, PRINTER = 3, 8, 2
PIPED = ("Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
         "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Piped\"\r\n\tPaperSize=A4\r\n\tFont=Arial, 10, Black\r\n"
         "DATA\r\n\tDataset=Sales\r\n"
         "\tField=Region, String, Data, Region\r\n\t\tStatus=Selected, Visible\r\n"
         "\tField=Units, Integer, Data, Units\r\n\t\tStatus=Selected, Visible\r\n"
         "\tField=Amount, Float, Data, Amount\r\n\t\tStatus=Selected, Visible\r\n"
         "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
         "\t\tField=Region, String, Data, Region\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
         "\t\tField=Units, Integer, Data, Units\r\n\t\t\tX=5\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
         "\t\tField=Amount, Float, Data, Amount\r\n\t\t\tX=8\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n")
# A 300-character text, a quote and the separator inside a value, a fraction.
ROWS = [("N" * 150 + "S" * 150, 3, "1.5"), ('Le "Grand"; quai', -1, "-7.25"), ("East", 0, "4")]
MODEL = ("Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n"
         "\tUnit=Cm\r\n\tPaperSize=A4\r\nREPORT\r\n\tBlock=PageFooter\r\n\t\tWidth=17\r\n"
         "\t\tHeight=0.8\r\n")


def csv_rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        return [row for row in csv.reader(f, delimiter=";") if row]


def as_number(value):
    return float(value.replace(",", "."))


def check_rows(rows, what):
    check(len(rows) == len(ROWS), f"{what}: {len(rows)} rows {rows!r:.200}")
    for got, want in zip(rows, ROWS):
        check(got[0] == want[0] and int(got[1]) == want[1] and as_number(got[2]) == float(want[2]),
              f"{what}: {got!r:.120} for {want!r:.120}")


def define_pipe(q, c, mode):
    check(q.QyPipeInit(c, mode) == 0, f"QyPipeInit {mode}: {q.error()}")
    for name, kind in [(b"Region", 0), (b"Units", 1), (b"Amount", 2)]:
        check(q.QyPipeDefine(c, name, kind) == 0, f"QyPipeDefine {name}: {q.error()}")
    check(q.QyPipeOpen(c) == 0, f"QyPipeOpen: {q.error()}")


def check_push(q, work):
    report = os.path.join(work, "Piped.qnd")
    with open(report, "w", newline="") as f:
        f.write(PIPED)
    out = os.path.join(work, "pushed.csv")
    q.QyConfigure(0, 0)
    c = q.component("", TEXT, f"FileName={out}\r\nSeparator=Semicolon\r\n")
    q.QySetStr(c, 23, b"")
    q.fails(q.QyPipeInit(c, 0), 143, "a pipe before the report name")
    q.QySetStr(c, 23, report.encode())
    q.fails(q.QyPipeDefine(c, b"Region", 0), 144, "a field before QyPipeInit")
    define_pipe(q, c, 0)
    q.fails(q.QyPipeDefine(c, b"Late", 0), 145, "a field after QyPipeOpen")
    q.fails(q.QyPipeAssign(c, 0, ctypes.cast(ctypes.c_char_p(b"x"), pointer)), 151, "a value before a row")
    # A second declaration replaces the first.
    define_pipe(q, c, 0)
    for region, units, amount in ROWS:
        check(q.QyPipeAppend(c) == 0, f"QyPipeAppend: {q.error()}")
        values = [ctypes.c_char_p(region.encode()), ctypes.c_int32(units), ctypes.c_char_p(amount.encode())]
        for i, value in enumerate(values):
            address = ctypes.cast(value, pointer) if isinstance(value, ctypes.c_char_p) else ctypes.addressof(value)
            check(q.QyPipeAssign(c, i, address) == 0, f"QyPipeAssign {i}: {q.error()}")
    q.fails(q.QyPipeAssign(c, 3, None), 1210, "a field number beyond the pipe")
    check(q.QyRun(c, b"") == 0, f"pushed rows run: {q.error()}")
    check_rows(csv_rows(out), "pushed rows")
    q.QyFree(c)


PIPE_ACTION = ctypes.CFUNCTYPE(None, i32, i32, ctypes.POINTER(i32))
PIPE_RETRIEVE = ctypes.CFUNCTYPE(None, i32, i32, pointer)


def check_pull(q, work):
    out = os.path.join(work, "pulled.csv")
    c = q.component(os.path.join(work, "Piped.qnd"), TEXT, f"FileName={out}\r\nSeparator=Semicolon\r\n")
    state = {"row": -1}

    def action(_, kind, success):
        if kind in (1, 2):  # first row, next row
            state["row"] = 0 if kind == 1 else state["row"] + 1
            success[0] = int(state["row"] < len(ROWS))

    def retrieve(_, index, value):
        field = ROWS[state["row"]][index]
        if index == 1:
            ctypes.cast(value, ctypes.POINTER(i32))[0] = field
        else:
            ctypes.memmove(value, field.encode() + b"\0", len(field.encode()) + 1)

    callbacks = [PIPE_ACTION(action), PIPE_RETRIEVE(retrieve)]
    q.QyTrapEvent(c, b"OnPipeAction", ctypes.cast(callbacks[0], pointer))
    q.QyTrapEvent(c, b"OnPipeRetrieve", ctypes.cast(callbacks[1], pointer))
    define_pipe(q, c, 1)
    q.fails(q.QyPipeAppend(c), 146, "a pushed row in pull mode")
    check(q.QyRun(c, b"") == 0, f"pulled rows run: {q.error()}")
    check_rows(csv_rows(out), "pulled rows")
    q.QyFree(c)


def check_structure(q, work):
    out = os.path.join(work, "built.pdf")
    c = q.component("", PDF, f"FileName={out}\r\n")
    check(q.QyInitEmptyReport(c) == 0, f"QyInitEmptyReport: {q.error()}")
    detail = q.QyDetailBlock(c)
    check(detail > 0 and q.QyGetDetailBlock(c) == detail, "the empty report's detail block")
    header = q.QyCreateStandardBlock(c, b"PageHeader")
    check(header > 0 and q.QyBlockCount(c) == 2, f"a page header created: {q.QyBlockCount(c)} blocks")
    check(q.QyBlocks(c, q.QyBlockCount(c) - 1) in (header, detail), "blocks by index")
    check(q.QyFindBlock(c, b"Nowhere") == 0 and q.error() == "", "an unknown block found as 0, no error")
    q.fails(q.QyBlockByName(c, b"Nowhere"), 1040, "an unknown block by name")
    title = q.QyCreateReportField(header, b"Heading", 0)
    first = q.QyCreateReportField(detail, b"First", 0)
    second = q.QyCreateReportField(detail, b"Second", 0)
    check(min(title, first, second) > 0 and q.QyFieldCount(detail) == 2, "fields created")
    check(q.QyFindField(detail, b"Second") == second, "a field found by name")
    check(q.QyFields(detail, 1) == second and q.QyGetField(detail, 0) == first, "fields by index")
    q.QySetText.argtypes = [i32, text]
    for field, value in [(title, b"Built"), (first, b"Left"), (second, b"Right")]:
        check(q.QyDefineSource(field, 1, 0, value, b"") == 0, f"QyDefineSource: {q.error()}")
        q.QySetNum(field, 212, 4000)  # width and height in thousandths of a centimetre
        q.QySetNum(field, 133, 500)
    q.fails(q.QySetAnchor(second, detail, 0), 1046, "a block as anchor base")
    # Anchored by its left side, the second field follows the first on the line.
    check(q.QySetAnchor(second, first, 0) == 0, f"QySetAnchor: {q.error()}")
    check(q.QyGetNum(second, 146) == first and q.QyGetNum(first, 146) == 0, "the link base field (146)")
    middle = q.QyCreateReportField(detail, b"Middle", 0)
    check(q.QySetMasters(middle, first, 0) == 0, f"QySetMasters with one master: {q.error()}")
    # Widths read back: common (None: not asserted), left, top, right, bottom;
    # the radius (a round border has one width all round) within a pixel.
    border = [((2, 2, 2, 2, 0), [2, 2, 2, 2, 2]), ((1, 2, 3, 4, 0), [None, 1, 2, 3, 4]),
              ((3, 3, 3, 3, 250), [3, 3, 3, 3, 3])]
    for values, widths in border:
        other = q.QyCreateReportField(header, ("Framed" + "".join(map(str, values))).encode(), 0)
        check(q.QySetBorder(other, *values) == 0, f"QySetBorder {values}: {q.error()}")
        got = [q.QyGetNum(other, n) for n in (270, 266, 269, 268, 265)]
        check(all(w is None or w == g for w, g in zip(widths, got)), f"QySetBorder {values}: widths {got}")
        check(abs(q.QyGetNum(other, 267) - values[4]) < 30, f"QySetBorder radius {q.QyGetNum(other, 267)}")
    check(q.QyDefineColor(c, b"Sea", 0, 64, 128) == 0, f"QyDefineColor: {q.error()}")
    colour = q.QyColorByName(c, b"Sea")
    check(colour in (0x804000, 0x004080) and q.QyFindColor(c, b"Sea") == colour, f"colour Sea: {colour:#x}")
    check(q.QyColorValues(c, q.QyFindColorIndex(c, b"Sea")) == colour, "colour by index")
    check(q.QyDefineFormat(c, b"Money", 2, b"#,##0.00") == 0 and q.QyFindFormatType(c, b"Money") == 2,
          f"format Money: {q.error()}")
    buffer = ctypes.create_string_buffer(64)
    check(q.QyFindFormatValue(c, b"Money", buffer) == 0 and buffer.value == b"#,##0.00", "format text")
    check(q.QyDefineGlossary(c, b"Shop", b"Corner") == 0 and q.QyFindGlossaryTermValue(c, b"Shop", buffer) == 0
          and buffer.value == b"Corner", f"glossary term: {buffer.value!r}")
    check(q.QyRun(c, b"") == 0, f"built report run: {q.error()}")
    written = subprocess.run(["pdftotext", "-layout", out, "-"], capture_output=True, text=True).stdout
    check(re.search(r"Built\s*\n(.*\n)*.*Left\s+Right", written), f"built report text: {written!r:.200}")
    extra = q.QyCreateUserBlock(c, b"Extra")
    gone = q.QyCreateReportField(extra, b"Gone", 0)
    # The calculation level: -1 before any calculation, a count's level as given.
    check(q.QyGetNum(gone, 108) == -1, f"108 of a plain field: {q.QyGetNum(gone, 108)}")
    check(q.QySetCalc(gone, 10, b"", b"-3") == 0 and q.QyGetNum(gone, 108) == 3,
          f"108 of a count at level 3: {q.QyGetNum(gone, 108)} {q.error()}")
    check(q.QyDelete(extra) == 0, f"QyDelete: {q.error()}")
    q.fails(q.QyFieldCount(extra), 1120, "a deleted block's handle")
    q.fails(q.QySetText(gone, b"x"), 1120, "a deleted block's field")
    q.fails(q.QyParams(c, q.QyParamCount(c)), 1215, "a parameter index at the count")
    q.QyFree(c)

def png(width, height, rgb):
    """A PNG file of one colour, in bytes."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def bmp(width, height, rgb):
    """A 24-bit bitmap file of one colour, in bytes."""
    row = bytes(reversed(rgb)) * width
    row += b"\0" * (-len(row) % 4)
    pixels = row * height
    return (b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
            + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0) + pixels)


def picture_handle(work, source, data):
    """A descriptor on a picture's bytes: of a file, of memory or of a pipe."""
    if source == "file":
        path = os.path.join(work, "picture.bin")
        with open(path, "wb") as f:
            f.write(data)
        return os.open(path, os.O_RDONLY)
    if source == "memory":
        fd = os.memfd_create("picture")
        os.write(fd, data)  # the library reads from the start, whatever the offset
        return fd
    read, write = os.pipe()
    os.write(write, data)
    os.close(write)
    return read


def check_pictures(q, work):
    """Image fields and a block given their pictures by descriptor, run to PDF (pdfimages)."""
    out = os.path.join(work, "pictures.pdf")
    c = q.component("", PDF, f"FileName={out}\r\n")
    check(q.QyInitEmptyReport(c) == 0, f"QyInitEmptyReport: {q.error()}")
    detail = q.QyDetailBlock(c)
    q.QySetNum(detail, 133, 3000)
    # Export, source of the descriptor, picture bytes, the size pdfimages shows;
    # an image field each, the last case the block's own picture.
    cases = [("QyAssignImage", "file", png(7, 5, (200, 30, 30)), (7, 5)),
             ("QySetImageHandle", "memory", bmp(9, 4, (30, 200, 30)), (9, 4)),
             ("QySetHandle", "pipe", png(6, 11, (30, 30, 200)), (6, 11)),
             ("QyAssignImage", "memory", png(4, 8, (90, 90, 90)), (4, 8))]
    for i, (export, source, data, _) in enumerate(cases):
        target = detail if i == len(cases) - 1 else q.QyCreateReportField(detail, f"Picture{i}".encode(), 6)
        if target != detail:
            q.QySetNum(target, 203, 3)  # set by the program: no file or data to load at print time
            for number, value in [(213, 3000 * i), (212, 2500), (133, 2500)]:
                q.QySetNum(target, number, value)
        fd = picture_handle(work, source, data)
        check(getattr(q, export)(target, fd) == 0, f"{export} from {source}: {q.error()}")
        os.close(fd)
        check(target == detail or q.QyGetNum(target, 141) == 0, f"{export}: the field holds a picture")
    spare = q.QyCreateReportField(detail, b"Spare", 6)
    q.QySetNum(spare, 203, 3)
    fd = picture_handle(work, "file", png(3, 3, (0, 0, 0)))
    q.QyAssignImage(spare, fd)
    os.close(fd)
    check(q.QyAssignImage(spare, 0) == 0 and q.QyGetNum(spare, 141) == 1, f"0 takes the picture away: {q.error()}")
    # Failures: a closed descriptor, bytes that are no picture, a component handle.
    q.fails(q.QyAssignImage(spare, fd), 1120, "a closed descriptor")
    junk = picture_handle(work, "memory", b"no picture at all")
    q.fails(q.QySetHandle(spare, junk), 1027, "bytes that are no picture")
    os.close(junk)
    q.fails(q.QyAssignImage(c, 0), 1046, "a component handle")
    check(q.QyRun(c, b"") == 0, f"pictures run: {q.error()}")
    listing = subprocess.run(["pdfimages", "-list", out], capture_output=True, text=True).stdout
    sizes = sorted((int(line.split()[3]), int(line.split()[4])) for line in listing.splitlines()[2:])
    check(sizes == sorted(size for *_, size in cases), f"the pictures in the PDF: {listing!r}")
    q.QyFree(c)


VIEWED = ("Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
          "\tDefaultLanguage=EN\r\n\tPaperSize=A4\r\nDATA\r\n\tSourceType=View\r\n\tConnector=TextFile\r\n"
          "\tDatabase=Shop\r\n\tDataset=BigOrders\r\n\tField=Id, Integer, Data, Id\r\n"
          "\t\tStatus=Selected, Visible\r\nREPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
          "\t\tField=Id, Integer, Data, Id\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n")


def make_shop(work, ini):
    """A text database "Shop" of one table, registered in the suite's settings."""
    folder = os.path.join(work, "shop")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "orders.csv"), "w") as f:
        f.write("Id;Amount\n1;5\n2;20\n3;30\n4;8\n")
    with open(os.path.join(folder, "Shop.cvn"), "w") as f:
        f.write("[*Database]\nFileExtension=.csv\nFieldSeparator=;\nDecimalSeparator=.\nHasHeader=1\n"
                "[orders]\nId=Integer\nAmount=Float\n")
    with open(ini, "a") as f:
        f.write(f"\n[DataConnectors\\TextFile\\Databases]\nShop={folder}\n")


DESIGNED = VIEWED.replace("\tSourceType=View\r\n", "\tSourceType=Sql\r\n").replace(
    "\tDataset=BigOrders\r\n", "\tSql=\"SELECT Id, Amount\"\r\n\tSql=FROM orders\r\n")


def check_design_values(q, work):
    """The design connector, database and query (33, 11, 12) of a report read
    from its file, before anything ran it: its data engine holds them."""
    report = os.path.join(work, "Designed.qnd")
    with open(report, "w", newline="") as f:
        f.write(DESIGNED)
    c = q.component(report, TEXT, f"FileName={os.path.join(work, 'designed.csv')}\r\n")
    design = []
    for number in (33, 11, 12):
        buffer = ctypes.create_string_buffer(1024)
        check(q.QyGetStr(c, number, buffer) == 0, f"property {number}: {q.error()}")
        design.append(buffer.value.decode())
    check(design == ["TextFile", "Shop", "SELECT Id, Amount\r\nFROM orders\r\n"],
          f"the report's design connector, database, query: {design}")
    q.QyFree(c)


def check_view(q, work):
    """A view defined by the program, its query on several lines, read by a report as its dataset."""
    report = os.path.join(work, "Viewed.qnd")
    with open(report, "w", newline="") as f:
        f.write(VIEWED)
    out = os.path.join(work, "viewed.csv")
    c = q.component(report, TEXT, f"FileName={out}\r\nSeparator=Semicolon\r\n")
    q.fails(q.QyDefineView(c, b"BigOrders", b"", b"SELECT Id FROM orders"), 1203, "a view without a database")
    q.QySetStr(c, 31, b"TextFile")
    q.QySetStr(c, 9, b"Shop")
    q.fails(q.QyDefineView(c, b"", b"", b"SELECT Id FROM orders"), 48, "a view without a name")
    for sql in [b"SELECT Id FROM orders", b"SELECT Id, Amount\r\nFROM orders\nWHERE Amount > 10"]:
        check(q.QyDefineView(c, b"BigOrders", b"Big orders", sql) == 0, f"QyDefineView: {q.error()}")
    # A query that does not read leaves the view as it was.
    check(q.QyDefineView(c, b"BigOrders", b"", b"SELECT Id FROM nowhere") == -1 and q.error(),
          "a view on a missing table refused")
    check(q.QyRun(c, b"") == 0, f"a report on the view: {q.error()}")
    rows = csv_rows(out) if os.path.exists(out) else []
    check(rows == [["2"], ["3"]], f"the view's rows (the second definition): {rows}")
    q.QyFree(c)


def check_batch(q, work, report):
    other = os.path.join(work, "Other.qnd")
    with open(report, encoding="latin-1") as f:
        content = f.read()
    with open(other, "w", encoding="latin-1", newline="") as f:
        f.write(content.replace('"Ligne"', '"Seconde"'))
    pdf = os.path.join(work, "batch.pdf")
    c = q.component("", PDF, f"FileName={pdf}\r\n")
    shutil.copy(report, os.path.join(work, "Blocks.qnd"))
    report = "Blocks.qnd"
    q.QySetStr(c, 20, work.encode())  # the entries are named within the report folder
    q.fails(q.QyAddBatch(c, report.encode(), 1, 0, 1), 1113, "an entry outside a batch")
    check(q.QyBeginBatch(c, b"") == 0 and q.QyBatchActive(c) == 1, f"QyBeginBatch: {q.error()}")
    q.fails(q.QyAddBatch(c, b"", 1, 0, 1), 48, "an entry without a report name")
    check(q.QyAddBatch(c, report.encode(), 1, 0, 0) == 0, f"QyAddBatch: {q.error()}")
    check(q.QyAddBatch(c, b"Other.qnd", 1, 1, 1) == 0, f"QyAddBatch: {q.error()}")
    check(q.QyEndBatch(c) == 0, "QyEndBatch")
    check(q.QyRun(c, b"") == 0, f"batch run: {q.error()}")
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    check(re.search(r"^Pages:\s+2$", info, re.M), f"one page for each report of the batch: {info[:300]!r}")
    pages = [subprocess.run(["pdftotext", "-f", str(p), "-l", str(p), pdf, "-"], capture_output=True,
                            text=True).stdout.split() for p in (1, 2)]
    check(pages == [["Ligne"], ["Seconde"]], f"each report on its page: {pages}")
    q.QyFree(c)


def check_design(q, work):
    bin_dir = os.path.dirname(q.path)
    stand_in = os.path.join(bin_dir, "quillory")
    if os.path.exists(stand_in):
        os.remove(stand_in)
    message = q.fails(q.QyDesign(b"a.qnd"), 4, "the designer missing")
    check(message.endswith(stand_in), f"the missing designer's path: {message!r}")
    record = os.path.join(work, "argv.txt")
    with open(stand_in, "w") as f:
        f.write(f'#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a"; done > "{record}.part"\n'
                f'mv "{record}.part" "{record}"\n')
    os.chmod(stand_in, 0o755)
    name = 'My "odd" report; rm -rf x.qnd'
    check(q.QyDesign(name.encode()) == 0, f"QyDesign: {q.error()}")
    for _ in range(400):
        if os.path.exists(record):
            break
        time.sleep(0.025)
    argv = open(record).read().splitlines() if os.path.exists(record) else []
    check(argv == [name, "Command=Design"], f"designer arguments {argv!r}")


def imageable_margins(ppd):
    """The default paper's unprintable margins in points (left, right, top, bottom), as the PPD says."""
    with open(ppd) as f:
        text = f.read()
    size = re.search(r"^\*DefaultPageSize:\s*(\S+)", text, re.M).group(1)
    area = [float(v) for v in re.search(rf'^\*ImageableArea {size}/[^:]*:\s*"([^"]+)"', text, re.M).group(1).split()]
    paper = [float(v) for v in re.search(rf'^\*PaperDimension {size}/[^:]*:\s*"([^"]+)"', text, re.M).group(1).split()]
    return area[0], paper[0] - area[2], paper[1] - area[3], area[1]


def check_margins(q, report, source, cups_run):
    """The unprintable margins of the component's printer, from the print server's default paper."""
    if not os.path.exists(os.path.join(cups_run, "cups.server")):
        print("skipped printer margins: no private CUPS server")
        return
    c = q.component(report, PRINTER, "")
    q.QySetStr(c, 38, b"LumiColor")
    # Blocks.qnd is in centimetres: thousandths of a centimetre, and the page's pixels to them.
    points = imageable_margins(os.path.join(source, "platform/printers/tests/cups/lumicapture.ppd"))
    want = [round(p / 72 * 2.54 * 1000) for p in points]
    got = [q.QyGetNum(c, n) for n in (218, 219, 220, 221)]
    check(all(abs(g - w) <= 2 for g, w in zip(got, want)), f"margins 218-221 {got} for {want}: {q.error()}")
    check([q.QyGetNum(c, n) for n in (162, 164)] == [got[0], got[2]], "162 and 164 read 218 and 220")
    px_per_unit = q.QyGetNum(c, 179) / q.QyGetNum(c, 212) * 1000
    pixels = [q.QyGetNum(c, n) for n in (222, 223, 224, 225)]
    check(all(abs(p - w / 1000 * px_per_unit) <= 1 for p, w in zip(pixels, want)), f"margins 222-225 {pixels}")
    check([q.QyGetNum(c, n) for n in (171, 172)] == [pixels[0], pixels[2]], "171 and 172 read 222 and 224")
    q.QyFree(c)


def check_print(q, report, cups_run):
    server_file = os.path.join(cups_run, "cups.server")
    if not os.path.exists(server_file):
        print("skipped printing: no private CUPS server")
        return
    jobs = os.path.join(cups_run, "jobs")
    seen = set(glob.glob(os.path.join(jobs, "*.pdf")))
    c = q.component(report, PRINTER, "")
    q.QySetStr(c, 23, report.encode())
    # Asking for the print dialog (208, the default) that the library does
    # not have fails before anything is printed; QyRun to the printer too.
    q.QySetNum(c, 208, 1)
    message = q.fails(q.QyPrint(c, b""), 124, "QyPrint asking for the print dialog")
    check("WantPrintDialog" in message, f"the failure names the switch: {message!r}")
    q.fails(q.QyRun(c, b""), 124, "QyRun to the printer asking for the print dialog")
    check(q.QyGetNum(c, 257) == 0, "the refused print leaves the component idle")
    q.QySetNum(c, 208, 0)
    check(q.QyPrint(c, b"") == 0, f"QyPrint: {q.error()}")
    fresh = []
    for _ in range(800):
        fresh = sorted(set(glob.glob(os.path.join(jobs, "*.pdf"))) - seen)
        if fresh and os.path.exists(fresh[0][:-4] + ".title"):
            break
        time.sleep(0.025)
    check(len(fresh) == 1, f"one job printed (none for the refused ones): {fresh}")
    if fresh:
        info = subprocess.run(["pdfinfo", fresh[0]], capture_output=True, text=True).stdout
        check("Pages:" in info, f"the job is a PDF: {info[:200]}")
    q.QyFree(c)


PATH_CHILD = """
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
size = lib.QyPath(None)
buffer = ctypes.create_string_buffer(size)
lib.QyModelPath(None)
print(lib.QyPath(buffer), buffer.value.decode(), lib.QyCreate() > 0)
"""


def check_paths(library):
    """The suite folder before any component, the environment kept for the first one."""
    run = subprocess.run([sys.executable, "-c", PATH_CHILD, library], capture_output=True, text=True)
    suite = os.path.dirname(os.path.dirname(library)) + "/"
    check(run.stdout.split() == ["0", suite, "True"], f"QyPath before QyCreate: {run.stdout!r} {run.stderr[-300:]}")


def check_exports(library, source):
    """The library exports exactly what its headers declare."""
    declared = set()
    folder = os.path.join(source, "api", "flat")
    for name in os.listdir(folder):
        if name.endswith(".h"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                declared |= set(re.findall(r"QY_FLAT_EXPORT\s+[\w:]+\s+(Qy\w+)\(", f.read()))
    nm = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True, text=True).stdout
    exported = {line.split()[-1] for line in nm.splitlines() if line.split()[1:2] == ["T"]}
    check(exported == declared, f"exports beyond the headers {sorted(exported - declared)}, "
                                f"declared but missing {sorted(declared - exported)}")
    print(f"{len(exported)} exports")


def main(suite, report, work, source, cups_run):
    # Without a display: the print dialog's refusal (124) is checked here,
    # the dialog itself under Xvfb (check_preview.py).
    os.environ.pop("DISPLAY", None)
    os.makedirs(work, exist_ok=True)
    library = private_suite.make(work, suite)
    os.makedirs(os.path.join(work, "suite", "Models"), exist_ok=True)
    with open(os.path.join(work, "suite", "Models", "Plain.qnd"), "w", newline="") as f:
        f.write(MODEL)
    make_shop(work, os.path.join(os.path.dirname(library), "Lumidesk.ini"))
    os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "xdg")
    server_file = os.path.join(cups_run, "cups.server")
    if os.path.exists(server_file):
        os.environ["CUPS_SERVER"] = open(server_file).read().strip()
    q = Flat(library, message_texts(source))
    q.path = library
    check_push(q, work)
    check_pull(q, work)
    check_structure(q, work)
    check_pictures(q, work)
    check_view(q, work)
    check_design_values(q, work)
    check_batch(q, work, report)
    check_design(q, work)
    check_print(q, report, cups_run)
    check_margins(q, report, source, cups_run)
    check_paths(library)
    check_exports(os.path.realpath(library), source)
    print(f"{len(failures)} failed" if failures else "rows, built reports, batches and the designer checked")
    return 1 if failures else 0


sys.exit(main(*sys.argv[1:6]))
