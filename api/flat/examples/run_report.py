#!/usr/bin/env python3
"""Runs a report to PDF through the flat library, as any program with a C
foreign-function interface would: create a component, set the channel
(property 110), its options (property 5) and the report's parameters, run
the report, read the error text after a failure, free the component.

  run_report.py REPORT.qnd OUT.pdf [NAME=VALUE]... [--library PATH]

The demo's reports read the "Demo" database that the suite's demo program
registers: run `build/suite/bin/lumidemo demo` once after the build (a
failed run says so while the suite does not know that database). The
parameters Du and Au default to 2024's first half."""
import ctypes
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_LIBRARY = os.path.join(HERE, "..", "..", "..", "build", "suite", "bin", "Quillcore41s.so")

# Property numbers used here.
CHANNEL_PARAMS, AS_STRING, CHANNEL, WANT_PRINT_DIALOG = 5, 4, 110, 208
CHANNEL_PDF = 8  # the PDF channel as property 110 reads and writes it


def load(path):
    lib = ctypes.CDLL(path)
    i32, text = ctypes.c_int32, ctypes.c_char_p
    for name, args in {"QyCreate": [], "QyFree": [i32], "QyGetErrorMsg": [ctypes.c_char_p],
                       "QySetStr": [i32, i32, text], "QySetNum": [i32, i32, i32],
                       "QyDatabaseNames": [i32, text, ctypes.c_char_p],
                       "QyParamByName": [i32, text],  "QyRun": [i32, text]}.items():
        function = getattr(lib, name)
        function.argtypes, function.restype = args, i32
    return lib


def check(lib, result):
    if result == -1:
        buffer = ctypes.create_string_buffer(256)
        lib.QyGetErrorMsg(buffer)
        raise RuntimeError(buffer.value.decode())
    return result


def text_of(lib, get):
    """A text the library hands back, its buffer sized by a first call
    without one."""
    size = get(None)
    if size <= 0:
        return ""
    buffer = ctypes.create_string_buffer(size)
    get(buffer)
    return buffer.value.decode()


def demo_database_known(lib):
    """Whether the suite knows the text-file database "Demo" that the demo's
    reports read."""
    c = lib.QyCreate()
    try:
        names = text_of(lib, lambda b: lib.QyDatabaseNames(c, b"TextFile", b))
        return "DEMO" in (name.upper() for name in names.split("\r\n"))
    finally:
        lib.QyFree(c)


def run_report(lib, report, pdf, params):
    c = check(lib, lib.QyCreate())
    try:
        check(lib, lib.QySetNum(c, CHANNEL, CHANNEL_PDF))
        check(lib, lib.QySetNum(c, WANT_PRINT_DIALOG, 0))
        options = "EmbedFonts=1\r\nFileName=" + os.path.abspath(pdf) + "\r\n"
        check(lib, lib.QySetStr(c, CHANNEL_PARAMS, options.encode()))
        for name, value in params.items():
            param = check(lib, lib.QyParamByName(c, name.encode()))
            check(lib, lib.QySetStr(param, AS_STRING, value.encode()))
        check(lib, lib.QyRun(c, os.path.abspath(report).encode()))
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
    params = {"Du": "01/01/2024", "Au": "30/06/2024"}
    params.update(arg.split("=", 1) for arg in argv[3:])
    os.makedirs(os.path.dirname(os.path.abspath(argv[2])), exist_ok=True)
    lib = load(library)
    try:
        run_report(lib, argv[1], argv[2], params)
    except RuntimeError as failure:
        print(f"{argv[1]}: {failure}", file=sys.stderr)
        if not demo_database_known(lib):
            print('The demo\'s reports read the text-file database "Demo", which this suite does not '
                  "know yet: run build/suite/bin/lumidemo demo once (the demo program registers it).",
                  file=sys.stderr)
        return 1
    print(argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
