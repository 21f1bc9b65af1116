#!/usr/bin/env python3
"""Table tests of the flat library through ctypes, in this process: the
frame's life cycle and last error text, the list routines, handle checks
(zero, random, stale, wrong class, after a reload), and the numbered
properties written through each kind of handle and read back. The release
at unload runs in a child process whose working log must show its three
components freed last first.

Usage: check_table.py SUITE_DIR REPORT WORK_DIR

The library runs from a suite folder of the test's own (private_suite.py)."""
import ctypes
import os
import re
import subprocess
import sys

import private_suite

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


class Flat:
    def __init__(self, path):
        self.lib = lib = ctypes.CDLL(path)
        i32, text = ctypes.c_int32, ctypes.c_char_p
        signatures = {
            "QyCreate": [], "QyFree": [i32], "QyGetErrorMsg": [ctypes.c_void_p], "QyConfigure": [i32, i32],
            "QyItemCount": [text], "QyItems": [text, i32, ctypes.c_void_p], "QyInitEmptyReport": [i32],
            "QyGetStr": [i32, i32, ctypes.c_void_p], "QySetStr": [i32, i32, text], "QyGetNum": [i32, i32],
            "QySetNum": [i32, i32, i32], "QyBlockByName": [i32, text], "QyFindBlock": [i32, text],
            "QyFieldByName": [i32, text], "QyParamByName": [i32, text], "QyGetText": [i32, ctypes.c_void_p],
            "QySetText": [i32, text], "QySetTimeOut": [i32], "QyCheckEvent": [i32], "QyEventDone": [i32],
            "QyGetEventBlock": [i32], "QyTrapEvent": [i32, text, ctypes.c_void_p],
            "QyCreateGraphicBlock": [i32, text], "QyCreateReportField": [i32, text, i32],
            "QyGetXField": [i32], "QyYFieldCount": [i32],
        }
        for name, args in signatures.items():
            function = getattr(lib, name)
            function.argtypes, function.restype = args, i32

    def __getattr__(self, name):
        return getattr(self.lib, name)

    def error(self):
        buffer = ctypes.create_string_buffer(256)
        self.lib.QyGetErrorMsg(buffer)
        return buffer.value.decode()

    def get_str(self, handle, number):
        size = self.lib.QyGetStr(handle, number, None)
        if size == -1:
            return None
        buffer = ctypes.create_string_buffer(size)
        check(self.lib.QyGetStr(handle, number, buffer) == 0, f"QyGetStr {number} into its buffer")
        return buffer.value.decode()

    def fails(self, result, message, what):
        """The call failed with -1 and the message's text."""
        text = self.error()
        check(result == -1 and text.startswith(message), f"{what}: {result}, {text!r}, expected {message!r}")


HANDLE = "Handle d'objet inexistant ou incorrect"
CLASS = "Handle correspondant à une classe d'objet inattendue"
TEXT_ID = "Identificateur de propriété texte incorrect"
NUM_ID = "Identificateur de propriété numérique incorrect"
PROP_ID = "Identificateur de propriété incorrect"


def check_frame(q):
    check(q.error() == "", "no error text before any failure")
    c = q.QyCreate()
    check(c > 0, f"QyCreate gives a handle: {c}")
    check(q.error() == "", "a success leaves no error text")
    q.fails(q.QyFree(0), HANDLE, "QyFree(0)")
    check(q.error() == "", "the error text is read once")
    check(q.QyFree(c) == 0, "QyFree")
    q.fails(q.QyFree(c), HANDLE, "QyFree twice")
    for bad in (0, 12345, 0x7FFFFFFF, -5, c):
        q.fails(q.QyGetNum(bad, 110), HANDLE, f"QyGetNum through handle {bad}")
    # Option 1 is refused without a number; option 0 switches to the internal format.
    check(q.QyConfigure(1, 0) == -1 and q.error() == "Appel de fonction incorrect: QyConfigure",
          "QyConfigure(1)")
    check(q.QySetTimeOut(-1) == -1 and q.error() == "Valeur de propriété incorrecte", "negative time-out")
    # A text export with a null buffer gives the size it needs.
    q.QyFree(0)
    check(q.QyGetErrorMsg(None) == len(HANDLE.encode()) + 1, "QyGetErrorMsg(NULL) gives the size needed")
    check(q.error() == HANDLE, "asking for the size leaves the text")


def check_items(q):
    cases = [(b"", 0, []), (b"one", 1, ["one"]), (b"a\r\nb\r\n", 2, ["a", "b"]), (b"\r\n", 1, [""]),
             (b"a\r\nb", 2, ["a", "b", ""]), (b"a\nb", 1, ["a\nb"]), (b"a\rb", 2, ["a", "b"]),
             (b"\n", 1, ["\n"]), (b"\r", 1, ["", ""])]
    for text, count, items in cases:
        check(q.QyItemCount(text) == count, f"QyItemCount({text!r}) = {q.QyItemCount(text)}, expected {count}")
        for index, item in enumerate(items):
            buffer = ctypes.create_string_buffer(64)
            result = q.QyItems(text, index, buffer)
            check(result == 0 and buffer.value.decode() == item,
                  f"QyItems({text!r}, {index}) = {result}, {buffer.value!r}, expected {item!r}")


# Writable numbers by handle kind, with a value to write and, where the
# engine keeps another, the value read back.
COMPONENT_NUMS = [(112, 3), (121, 4), (176, 2), (193, 2), (205, 0), (206, 0), (208, 0), (209, 0),
                  (210, 1), (211, 0), (228, 1), (229, 0), (251, 0), (252, 1), (258, 0), (284, 1), (285, 1)]
PAGE_NUMS = [(120, 2), (142, 2500), (148, 1200), (152, 1), (154, 3), (158, 4), (159, 5), (165, 40), (167, 41),
             (174, 42), (177, 43), (184, 1300), (200, 1400), (207, 0), (240, 4), (243, 1), (260, 7), (261, 0),
             (199, 1)]
OBJECT_NUMS = [(104, 0x123456), (105, 1), (124, 1), (125, 0x00FF00), (126, 1), (127, 12), (128, 1), (129, 1),
               (133, 800), (156, 0x0000FF), (157, 2), (161, 40), (179, 300), (212, 6000)]
ELEMENT_NUMS = [(180, 10), (182, 12), (213, 1000), (214, 300), (265, 2), (266, 3), (268, 4), (269, 5), (270, 6)]
# The style member Invisible follows the field's visibility formula, and a
# barcode is never compactable: those two are tested on their own.
FIELD_NUMS = [(101, 2), (111, 1), (131, 3), (194, 1), (195, 1), (196, 1), (204, 0), (236, 45),
              (237, 2), (249, 1), (250, 1), (277, 3)]
FLOAT_BLOCK_NUMS = [(103, 1), (111, 1), (134, 1), (154, 2), (160, 9), (166, 3), (168, 4), (175, 5), (178, 6),
                    (259, 3), (238, 1), (239, 1), (244, 1)]  # a start label needs label mode, not upstream
COMPONENT_STRS = [(5, "A=1\r\nB=2\r\n"), (9, "Base"), (20, "/tmp/rapports"), (23, "Autre.qnd"),
                  (24, "SELECT 1\r\n"), (27, "TextFile"), (28, "Base2"), (29, "SELECT 2\r\n"), (31, "TextFile"),
                  (48, "Mail=1\r\n")]
FIELD_STRS = [(10, "Montant"), (13, "Courier New"), (14, "0.00"), (18, "Champ"),
              (41, "http://exemple.fr"), (42, "1"), (50, "1+1"), (54, "Une description"), (55, "Standard")]
BLOCK_STRS = [(13, "Times New Roman"), (16, "fond.png"), (18, "Entete"), (51, "1"), (52, "0")]


# Lengths kept in pixels: thousandths of a centimetre read back within one
# pixel (2.54 cm / 96).
IN_PIXELS = {130, 133, 142, 148, 184, 200, 212, 213, 214}


def write_and_read(q, handle, kind, nums, strs=()):
    for number, value in nums:
        check(q.QySetNum(handle, number, value) == 0, f"{kind}: QySetNum {number} = {value}: {q.error()}")
        got = q.QyGetNum(handle, number)
        slack = 27 if number in IN_PIXELS else 0
        check(abs(got - value) <= slack, f"{kind}: number {number} reads {got} after writing {value}")
    for number, value in strs:
        check(q.QySetStr(handle, number, value.encode()) == 0, f"{kind}: QySetStr {number}: {q.error()}")
        got = q.get_str(handle, number)
        check(got == value, f"{kind}: text {number} reads {got!r} after writing {value!r}")


def check_properties(q, report):
    c = q.QyCreate()
    check(q.QySetStr(c, 23, report.encode()) == 0, "ReportName")
    # Numbers out of range fail before the handle is looked at.
    for number in (0, 58):
        q.fails(q.QyGetStr(0, number, None), TEXT_ID, f"QyGetStr {number}")
        q.fails(q.QySetStr(c, number, b"x"), TEXT_ID, f"QySetStr {number}")
    for number in (100, 289):
        q.fails(q.QyGetNum(0, number), NUM_ID, f"QyGetNum {number}")
        q.fails(q.QySetNum(c, number, 0), NUM_ID, f"QySetNum {number}")
    for number in (6, 7, 49):
        q.fails(q.QyGetStr(c, number, None), PROP_ID, f"QyGetStr {number} not assigned")
    for number in (107, 119, 151):
        q.fails(q.QyGetNum(c, number), PROP_ID, f"QyGetNum {number} not assigned")
    # Device values need a loaded report: a numbered failure, nothing touched.
    q.fails(q.QyGetNum(c, 150), "Manque propriété ReportName", "NumberOfPages without a loaded report")
    # The channel's +1 rule.
    for written, read in ((1, 0), (2, 2), (8, 8), (0, 0)):
        q.QySetNum(c, 110, written)
        check(q.QyGetNum(c, 110) == read, f"channel written {written} reads {q.QyGetNum(c, 110)}, expected {read}")
    write_and_read(q, c, "component", COMPONENT_NUMS, COMPONENT_STRS)
    check(q.get_str(c, 40) == "TextFile", "number 40 reads number 27")
    q.QySetStr(c, 23, report.encode())

    header = q.QyBlockByName(c, b"PageHeader")
    detail = q.QyBlockByName(c, b"Detail")
    check(header > 0 and detail > 0, f"blocks: {header}, {detail}, {q.error()}")
    check(q.QyFindBlock(c, b"Nothing") == 0 and q.error() == "", "QyFindBlock of a missing block gives 0")
    title = q.QyFieldByName(header, b"Titre")
    line = q.QyFieldByName(detail, b"Ligne")
    check(title > 0 and line > 0, f"fields: {title}, {line}, {q.error()}")
    # Wrong classes: 1046 with the class name.
    q.fails(q.QyFieldByName(title, b"x"), CLASS, "QyFieldByName through a field")
    q.fails(q.QyFieldByName(c, b"x"), CLASS, "QyFieldByName through a component")
    q.fails(q.QyGetText(header, None), CLASS, "QyGetText through a block")
    q.fails(q.QyFieldByName(0, b"x"), HANDLE, "QyFieldByName through 0")

    # Reading an interactive formula leaves a field as it is.
    check(q.get_str(title, 43) == "" and q.QyGetNum(title, 249) == 0, "reading 43 makes no field interactive")
    check(q.QySetStr(title, 37, b"Region = 'Est'") == 0 and q.QyGetNum(title, 249) == 1,
          "writing 37 makes the field interactive")
    # Only the low byte of a boolean counts; setting bold keeps the other styles.
    q.QySetNum(title, 126, 1)
    q.QySetNum(title, 124, 256)
    check(q.QyGetNum(title, 124) == 0 and q.QyGetNum(title, 126) == 1, "124 written 256 clears bold only")
    # Fields answer visibility like blocks do; 145 reads 131 on a float block.
    check(q.QyGetNum(detail, 145) == q.QyGetNum(detail, 131), "145 equals 131 on a float block")
    q.fails(q.QyGetNum(header, 145), PROP_ID, "145 on a fixed block")
    q.fails(q.QySetNum(header, 110, 0), PROP_ID, "a component number through a block")

    write_and_read(q, c, "page", PAGE_NUMS, [(19, "A5"), (25, "Titre du rapport")])
    # The page keeps its size from its paper: the engine refuses sizes there.
    write_and_read(q, c, "page as object", [(n, v) for n, v in OBJECT_NUMS if n not in (133, 161, 179, 212)])
    for handle, kind in ((header, "block"), (detail, "float block"), (title, "field")):
        write_and_read(q, handle, kind, OBJECT_NUMS)
    for handle, kind in ((header, "block"), (detail, "float block"), (title, "field")):
        write_and_read(q, handle, kind, ELEMENT_NUMS)
    write_and_read(q, header, "block", [(204, 0), (216, 1), (247, 250), (248, 500)], BLOCK_STRS)
    # The loaded report's own settings through the component.
    write_and_read(q, c, "component", [(217, 1), (282, 1)], [(56, "PageHeader\r\n")])
    # Numbers of one subclass: 1122 or 1046 with the class on the others.
    q.fails(q.QyGetNum(detail, 242), CLASS, "242 on a detail block")
    q.QyGetNum(detail, 242)
    check(q.error().endswith("TDetailBlock"), "1046 names the class")
    # Graphic blocks' numbers on a detail block: 1046 with its class, or 1122.
    for number in (15, 276, 288):
        get = q.QyGetStr(detail, number, None) if number < 100 else q.QyGetNum(detail, number)
        q.fails(get, CLASS, f"{number} read on a detail block")
    q.fails(q.QySetStr(detail, 15, b"x"), PROP_ID, "15 written on a detail block")
    q.fails(q.QySetNum(detail, 288, title), CLASS, "288 written on a detail block")
    for number in (138, 169, 192):
        q.fails(q.QyGetNum(detail, number), PROP_ID, f"{number} read on a detail block")
    check_graphic_block(q, c, title)
    # The older forms: a background's image placement, a float block's skip.
    background = q.QyBlockByName(c, b"Background")
    q.fails(q.QyGetNum(header, 135), PROP_ID, "135 on a page header")
    for written, read in ((3, 3), (2, 2), (0, 1), (1, 1)):
        q.QySetNum(background, 135, written)
        check(q.QyGetNum(background, 135) == read, f"135 written {written} reads {q.QyGetNum(background, 135)}")
    for written, reset in ((2, 1), (1, 0), (0, 0)):
        q.QySetNum(detail, 190, written)
        check((q.QyGetNum(detail, 190), q.QyGetNum(detail, 244)) == (written, reset),
              f"190 written {written} reads {q.QyGetNum(detail, 190)}, 244 {q.QyGetNum(detail, 244)}")
    # The component's colour mode is its page's: 207 follows it.
    for mode, color in ((1, 0), (2, 1)):
        q.QySetNum(c, 272, mode)
        check((q.QyGetNum(c, 272), q.QyGetNum(c, 207)) == (mode, color), f"272 written {mode}")
    # What the report was designed with, and margins no printer restricts.
    check(q.get_str(c, 36) == "FR" and q.get_str(c, 34) == "" and q.get_str(c, 35) == "",
          f"design language, model, printer: {q.get_str(c, 36)!r}, {q.get_str(c, 34)!r}, {q.get_str(c, 35)!r}")
    for number in (162, 164, 171, 172, 218, 219, 220, 221, 222, 223, 224, 225, 230, 231):
        check(q.QyGetNum(c, number) == 0, f"{number} reads {q.QyGetNum(c, number)}: {q.error()}")
    # Outside a sub-report, a preview and its links: none.
    check(q.get_str(c, 30) == "" and q.error() == "", f"30 outside a sub-report: {q.error()}")
    for number in (226, 287):
        check(q.QyGetNum(c, number) == 0 and q.error() == "", f"{number} without a preview: {q.error()}")
    check(q.get_str(c, 26) in q.get_str(c, 44).split(), f"user language {q.get_str(c, 26)!r}")
    if "fr" in q.get_str(c, 44).split():
        check(q.QySetStr(c, 26, b"French") == 0 and q.get_str(c, 26) == "fr", "the language named French")
    write_and_read(q, c, "component", [(113, 2), (113, 1), (188, 150), (286, 1)],
                   [(8, "SqlText"), (53, "Ligne = 'fin'")])
    # Numbers that designate an object give its handle.
    check(q.QyGetNum(title, 264) == header, "a field's block")
    check(q.QyGetNum(title, 139) == 0 and q.QyGetNum(detail, 139) == 1, "positions in their lists")
    write_and_read(q, detail, "float block", FLOAT_BLOCK_NUMS)
    write_and_read(q, line, "field", FIELD_NUMS, FIELD_STRS)
    # The common border width reads the common width, not a side's: a side
    # set on its own leaves no common width.
    q.QySetNum(line, 270, 1)
    q.QySetNum(line, 266, 5)
    check(q.QyGetNum(line, 270) == 0 and q.QyGetNum(line, 266) == 5 and q.QyGetNum(line, 269) == 1,
          "the common width after a left width")
    # A barcode field: compactable off first.
    write_and_read(q, line, "field", [(111, 0), (198, 1), (198, 0)])
    # RGB: the low three bytes are kept.
    q.QySetNum(line, 125, 0x7F112233)
    check(q.QyGetNum(line, 125) == 0x112233, "a colour keeps its low three bytes")

    # Parameters: their value as text and as numbers.
    p = q.QyParamByName(c, b"Seuil")
    check(p > 0 and q.QyParamByName(c, b"Seuil") == p, "a parameter keeps its handle")
    write_and_read(q, p, "parameter", [(254, 42)], [(4, "17")])
    check(q.get_str(p, 18) == "Seuil", "a parameter's name")
    q.fails(q.QySetStr(p, 18, b"x"), PROP_ID, "a parameter's name is read-only")

    # An object handle of a report reloaded is no longer valid.
    q.QySetStr(c, 23, report.encode())
    for handle in (header, detail, title, line):
        q.fails(q.QyGetNum(handle, 133), HANDLE, f"handle {handle} after the report was reloaded")
    again = q.QyBlockByName(c, b"Detail")
    check(again > 0 and again != detail, f"the reloaded report's Detail block: {again}, {q.error()}")
    # An empty report needs a visual model of the suite; one without fails
    # with a numbered message and leaves the loaded report as it was.
    if q.QyInitEmptyReport(c) == 0:
        q.fails(q.QyGetNum(again, 133), HANDLE, "a handle after the report was emptied")
    else:
        check(q.error().startswith("Aucun modèle visuel installé"), "QyInitEmptyReport without a model")
    check(q.QyGetNum(p, 254) == 17, "parameters outlive the report")
    check(q.QyFree(c) == 0, "free")
    q.fails(q.QyGetNum(p, 254), HANDLE, "a parameter handle of a freed component")


UNLOAD_CHILD = """
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
print(" ".join(str(lib.QyCreate()) for _ in range(3)))
"""


def check_graphic_block(q, c, foreign):
    """A chart block's numbers: read and written as stored, the type's range,
    the X field one of its own fields."""
    chart = q.QyCreateGraphicBlock(c, b"Chart1")
    check(chart > 0, f"QyCreateGraphicBlock: {q.error()}")
    label = q.QyCreateReportField(chart, b"Label", 0)
    amount = q.QyCreateReportField(chart, b"Amount", 2)
    check(label > 0 and amount > 0, f"fields of the chart block: {q.error()}")
    write_and_read(q, chart, "graphic block", [(276, 4), (138, 1), (192, 2)],
                   [(15, "Depth=10\r\nGrid=1\r\n")])
    check(q.QyGetNum(chart, 169) == 0, f"no point before a run: {q.QyGetNum(chart, 169)}")
    for bad in (-1, 6):
        q.fails(q.QySetNum(chart, 276, bad), "Valeur de propriété incorrecte", f"276 written {bad}")
    check(q.QyGetNum(chart, 276) == 4, "a refused type keeps the pie")
    check(q.QySetNum(chart, 288, label) == 0 and q.QyGetNum(chart, 288) == label, f"288 written: {q.error()}")
    check(q.QyGetXField(chart) == label, "288 is QyGetXField's field")
    for bad, what in ((foreign, "a field of another block"), (chart, "the block itself"), (0, "no handle")):
        q.fails(q.QySetNum(chart, 288, bad), HANDLE, f"288 written with {what}")
    check(q.QyGetNum(chart, 288) == label, "a refused X field keeps the one set")


def check_number_format(q):
    """Option 0 switches numbers as text to "." for every component, those
    made before included; there is no way back."""
    c = q.QyCreate()
    p = q.QyParamByName(c, b"Taux")
    check(q.QySetStr(p, 2, b"2,5") == 0 and q.get_str(p, 2) == "2,5", f"regional format: {q.get_str(p, 2)!r}")
    check(q.QyConfigure(0, 0) == 0, "QyConfigure(0)")
    check(q.get_str(p, 2) == "2.5", f"internal format: {q.get_str(p, 2)!r}")
    check(q.QySetStr(p, 2, b"3.25") == 0 and q.get_str(p, 2) == "3.25", "written in the internal format")
    q.QyFree(c)


def check_unload(library, work):
    log = os.path.join(os.path.dirname(library), "Quillcore41sLog.txt")
    before = os.path.getsize(log) if os.path.exists(log) else 0
    run = subprocess.run([sys.executable, "-c", UNLOAD_CHILD, library], capture_output=True, text=True, cwd=work)
    check(run.returncode == 0, "a process exits with three live components: " + run.stderr[-500:])
    handles = run.stdout.split()
    with open(log, encoding="utf-8", errors="replace") as f:
        f.seek(before)
        freed = re.findall(r"component (\d+) freed at unload", f.read())
    check(freed[-3:] == handles[::-1], f"freed at unload {freed}, created {handles}")


def main(suite, report, work):
    os.makedirs(work, exist_ok=True)
    library = private_suite.make(work, suite)
    os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "xdg")
    # No print server: no printer restricts the margins.
    os.environ["CUPS_SERVER"] = os.path.join(work, "no-cups.sock")
    q = Flat(library)
    check_frame(q)
    check_items(q)
    check_properties(q, report)
    check_number_format(q)
    check_unload(library, work)
    print(f"{len(failures)} failed" if failures else "flat library tables checked")
    return 1 if failures else 0


sys.exit(main(*sys.argv[1:4]))
