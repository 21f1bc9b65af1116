#!/usr/bin/env python3
"""The events of the flat library through ctypes: callbacks (that call the
library back), message mode on a socket pair (each event one copy-data frame
answered with a 64-bit result), polling from a second thread, the polling
time-out (the run goes on, message 1128 in the working log) and a component
freed while one of its events waits or from inside a callback.

Usage: check_events.py SUITE_DIR REPORT WORK_DIR

The library runs from a suite folder of the test's own (private_suite.py)."""
import ctypes
import os
import socket
import struct
import sys

import private_suite
import threading
import time

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


i32 = ctypes.c_int32
BLOCK_CALLBACK = ctypes.CFUNCTYPE(None, i32, i32)
PLAIN_CALLBACK = ctypes.CFUNCTYPE(None, i32)
ON_START, ON_DETAIL, ON_END = 14, 3, 4


def load(path):
    lib = ctypes.CDLL(path)
    text, pointer = ctypes.c_char_p, ctypes.c_void_p
    for name, args in {"QyCreate": [], "QyFree": [i32], "QyGetErrorMsg": [pointer], "QySetStr": [i32, i32, text],
                       "QySetNum": [i32, i32, i32], "QyGetNum": [i32, i32], "QyRun": [i32, text],
                       "QyTrapEvent": [i32, text, pointer], "QySetEventMessages": [i32, i32, i32],
                       "QySetTimeOut": [i32], "QyCheckEvent": [i32], "QyGetEventBlock": [i32],
                       "QyEventDone": [i32]}.items():
        function = getattr(lib, name)
        function.argtypes, function.restype = args, i32
    return lib


def error(lib):
    buffer = ctypes.create_string_buffer(256)
    lib.QyGetErrorMsg(buffer)
    return buffer.value.decode()


def component(lib, report, pdf):
    c = lib.QyCreate()
    lib.QySetNum(c, 110, 8)
    lib.QySetNum(c, 208, 0)
    lib.QySetStr(c, 5, f"FileName={pdf}\r\n".encode())
    lib.QySetStr(c, 23, report.encode())
    return c


def run_in_thread(lib, c):
    result = {}
    thread = threading.Thread(target=lambda: result.setdefault("status", lib.QyRun(c, b"")))
    thread.start()
    return thread, result


def wait_for_event(lib, c, thread):
    """Polls as a program would, a little pause between looks."""
    while thread.is_alive():
        event = lib.QyCheckEvent(c)
        if event:
            return event
        time.sleep(0.002)
    return 0


def check_callbacks(lib, report, work):
    c = component(lib, report, os.path.join(work, "callbacks.pdf"))
    heights, starts = [], []

    def on_detail(component_handle, block):
        check(component_handle == c, "the callback's first argument is the component")
        heights.append(lib.QyGetNum(block, 133))  # calls back into the library

    def on_start(component_handle):
        starts.append(component_handle)

    detail_callback, start_callback = BLOCK_CALLBACK(on_detail), PLAIN_CALLBACK(on_start)
    check(lib.QyTrapEvent(c, b"ondetail", ctypes.cast(detail_callback, ctypes.c_void_p)) == 0, "ONDETAIL in lower case")
    check(lib.QyTrapEvent(c, b"OnStart", ctypes.cast(start_callback, ctypes.c_void_p)) == 0, "ONSTART")
    lib.QyTrapEvent(c, b"OnStart", None)  # trapped too: the callback still wins
    check(lib.QyTrapEvent(c, b"OnNothing", None) == -1 and
          error(lib).startswith("Affectation d'événement incorrecte"), "an unknown event name: 1121")
    check(lib.QyRun(c, b"") == 0, "run with callbacks: " + error(lib))
    check(heights and all(h > 0 for h in heights), f"ONDETAIL callbacks read their block: {heights}")
    check(starts == [c], f"ONSTART once by callback: {starts}")
    check(lib.QyCheckEvent(c) == 0, "no event pending after callbacks")
    lib.QyFree(c)


def check_messages(lib, report, work):
    c = component(lib, report, os.path.join(work, "messages.pdf"))
    ours, theirs = socket.socketpair()
    lib.QyTrapEvent(c, b"ONDETAIL", None)
    lib.QyTrapEvent(c, b"ONEND", None)
    check(lib.QySetEventMessages(c, ours.fileno(), 0) == 0, "QySetEventMessages")
    thread, result = run_in_thread(lib, c)
    frames = []
    theirs.settimeout(60)
    while True:
        header = theirs.recv(8, socket.MSG_WAITALL)
        if len(header) < 8:
            break
        code, size = struct.unpack("<II", header)
        data = theirs.recv(size, socket.MSG_WAITALL) if size else b""
        value = struct.unpack("<i", data)[0] if size == 4 else None
        # Like a sent window message: the event is pending while it is handled.
        frames.append((code, value, lib.QyCheckEvent(c), lib.QyGetEventBlock(c)))
        theirs.sendall(struct.pack("<q", 1))
        if code == 1024 + ON_END:
            break
    thread.join(60)
    check(result.get("status") == 0, "run in message mode: " + error(lib))
    details = [f for f in frames if f[0] == 1024 + ON_DETAIL]
    check(details and all(v > 0 and pending == ON_DETAIL and block == v for _, v, pending, block in details),
          f"ONDETAIL as message 1027 with the block handle: {details[:3]}")
    check(frames and frames[-1][:3] == (1024 + ON_END, c, ON_END), f"ONEND as message 1028 with the component: {frames[-1:]}")
    check(lib.QyCheckEvent(c) == ON_END, "the last message's event stays pending")
    check(lib.QyEventDone(c) == 0 and lib.QyCheckEvent(c) == 0, "QyEventDone ends it")
    check(lib.QyEventDone(0) == 0 and lib.QyCheckEvent(0) == 0, "zero handles")
    lib.QyFree(c)
    ours.close()
    theirs.close()


def check_polling(lib, report, work):
    c = component(lib, report, os.path.join(work, "polling.pdf"))
    lib.QyTrapEvent(c, b"ONSTART", None)
    lib.QyTrapEvent(c, b"ONDETAIL", None)
    lib.QyTrapEvent(c, b"ONEND", None)
    lib.QySetTimeOut(0)  # waits for ever: each event ends by QyEventDone
    thread, result = run_in_thread(lib, c)
    seen = []
    while True:
        event = wait_for_event(lib, c, thread)
        if not event:
            break
        seen.append((event, lib.QyGetEventBlock(c)))
        check(lib.QyEventDone(c) == 0, "QyEventDone from another thread")
    thread.join(60)
    check(result.get("status") == 0, "polled run: " + error(lib))
    events = [e for e, _ in seen]
    check(events[:1] == [ON_START] and events[-1:] == [ON_END] and ON_DETAIL in events, f"polled events {events}")
    check(all(block > 0 for e, block in seen if e == ON_DETAIL), "ONDETAIL carries its block")
    lib.QyFree(c)


def check_time_out(lib, report, work, log):
    c = component(lib, report, os.path.join(work, "timeout.pdf"))
    lib.QyTrapEvent(c, b"ONEND", None)
    check(lib.QySetTimeOut(200) == 0, "QySetTimeOut(200)")
    before = os.path.getsize(log) if os.path.exists(log) else 0
    check(lib.QyRun(c, b"") == 0, "a run whose event is left undone goes on: " + error(lib))
    with open(log, encoding="utf-8", errors="replace") as f:
        f.seek(before)
        check("Timer d'événement de l'application non actif" in f.read(), "message 1128 in the working log")
    lib.QyFree(c)


def check_free_while_waiting(lib, report, work):
    c = component(lib, report, os.path.join(work, "freed.pdf"))
    lib.QyTrapEvent(c, b"ONSTART", None)
    lib.QySetTimeOut(0)
    thread, result = run_in_thread(lib, c)
    check(wait_for_event(lib, c, thread) == ON_START, "ONSTART waits")
    check(lib.QyFree(c) == 0, "QyFree during a polled wait returns 0: " + error(lib))
    thread.join(60)
    check(not thread.is_alive(), "the run ends once its component is freed")
    check(lib.QyGetNum(c, 110) == -1 and error(lib).startswith("Handle d'objet"), "the handle is gone")
    lib.QySetTimeOut(5000)


def check_free_in_callback(lib, report, work):
    c = component(lib, report, os.path.join(work, "freed-in-callback.pdf"))
    freed = []

    def on_start(component_handle):
        freed.append(lib.QyFree(component_handle))

    callback = PLAIN_CALLBACK(on_start)
    lib.QyTrapEvent(c, b"ONSTART", ctypes.cast(callback, ctypes.c_void_p))
    lib.QyRun(c, b"")
    check(freed == [0], f"QyFree inside a callback returns 0: {freed}")
    check(lib.QyCheckEvent(c) == 0 and lib.QyGetNum(c, 110) == -1, "the component is gone after its run")


def main(suite, report, work):
    os.makedirs(work, exist_ok=True)
    library = private_suite.make(work, suite)
    os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "xdg")
    lib = load(library)
    log = os.path.join(os.path.dirname(library), "Quillcore41sLog.txt")
    check_callbacks(lib, report, work)
    check_messages(lib, report, work)
    check_polling(lib, report, work)
    check_time_out(lib, report, work, log)
    check_free_while_waiting(lib, report, work)
    check_free_in_callback(lib, report, work)
    print(f"{len(failures)} failed" if failures else "flat library events checked")
    return 1 if failures else 0


sys.exit(main(*sys.argv[1:4]))
