#!/usr/bin/env python3
"""Prints several reports one after the other into one PDF through the flat
library: a batch. Each report starts on a new page with its own page
numbers; the demo's period parameters (Du, Au) are given to every entry.

  batch.py REPORT.qnd [REPORT.qnd]... OUT.pdf [--library PATH]

The reports are named within the folder of the first one, as the batch's
entries are; the demo's reports read the "Demo" database that the suite's
demo program registers (lumidemo)."""
import ctypes
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_LIBRARY = os.path.join(HERE, "..", "..", "..", "build", "suite", "bin", "Quillcore41s.so")

# Property numbers used here.
CHANNEL_PARAMS, AS_STRING, REPORT_DIR, CHANNEL, WANT_PRINT_DIALOG = 5, 4, 20, 110, 208
CHANNEL_PDF = 8  # the PDF channel as property 110 reads and writes it
PERIOD = {"Du": "01/01/2024", "Au": "30/06/2024"}


def load(path):
    lib = ctypes.CDLL(path)
    i32, text = ctypes.c_int32, ctypes.c_char_p
    for name, args in {"QyCreate": [], "QyFree": [i32], "QyGetErrorMsg": [ctypes.c_char_p],
                       "QySetStr": [i32, i32, text], "QySetNum": [i32, i32, i32], "QyRun": [i32, text],
                       "QyBeginBatch": [i32, text], "QyAddBatch": [i32, text, i32, i32, i32],
                       "QyEndBatch": [i32], "QyFindBatchParam": [i32, text]}.items():
        function = getattr(lib, name)
        function.argtypes, function.restype = args, i32
    return lib


def check(lib, result):
    if result == -1:
        buffer = ctypes.create_string_buffer(256)
        lib.QyGetErrorMsg(buffer)
        raise RuntimeError(buffer.value.decode())
    return result


def run_batch(lib, reports, pdf):
    folder = os.path.dirname(os.path.abspath(reports[0]))
    c = check(lib, lib.QyCreate())
    try:
        check(lib, lib.QySetNum(c, CHANNEL, CHANNEL_PDF))
        check(lib, lib.QySetNum(c, WANT_PRINT_DIALOG, 0))
        options = "EmbedFonts=1\r\nFileName=" + os.path.abspath(pdf) + "\r\n"
        check(lib, lib.QySetStr(c, CHANNEL_PARAMS, options.encode()))
        check(lib, lib.QySetStr(c, REPORT_DIR, folder.encode()))
        check(lib, lib.QyBeginBatch(c, b"Batch"))
        for report in reports:
            for name, value in PERIOD.items():
                param = check(lib, lib.QyFindBatchParam(c, name.encode()))
                check(lib, lib.QySetStr(param, AS_STRING, value.encode()))
            entry = os.path.relpath(os.path.abspath(report), folder)
            check(lib, lib.QyAddBatch(c, entry.encode(), 1, 1, 1))  # new page, numbers restarted
        check(lib, lib.QyEndBatch(c))
        check(lib, lib.QyRun(c, b""))
    finally:
        check(lib, lib.QyFree(c))


def main(argv):
    library = DEFAULT_LIBRARY
    if "--library" in argv:
        at = argv.index("--library")
        library = argv[at + 1]
        del argv[at:at + 2]
    if len(argv) < 3:
        print(__doc__)
        return 2
    os.makedirs(os.path.dirname(os.path.abspath(argv[-1])), exist_ok=True)
    run_batch(load(library), argv[1:-1], argv[-1])
    print(argv[-1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
