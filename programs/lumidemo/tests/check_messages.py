#!/usr/bin/env python3
"""The demo program's messages: a period that does not read as a date or ends
before it starts stops with its numbered message and the usage line; a
failure prints "[number] text" with a binary file's control bytes escaped,
and a formula's error names the field, the formula and, with a caret, where
in it the error was found. A run that succeeds prints no numbered message.

Usage: check_messages.py LUMIDEMO DEMO_FOLDER WORK_FOLDER"""
import os
import shutil
import subprocess
import sys

lumidemo, demo, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def folder(name, reports):
    """A demo folder with the demo's data and the given report files."""
    path = os.path.join(work, name)
    shutil.copytree(os.path.join(demo, "data"), os.path.join(path, "data"))
    for file, data in reports.items():
        with open(os.path.join(path, file), "wb") as f:
            f.write(data)
    return path


def run(*args):
    return subprocess.run([lumidemo, *args], capture_output=True)


with open(os.path.join(demo, "SalesByRegion.qnd"), "rb") as f:
    sales = f.read()
plain = folder("plain", {"SalesByRegion.qnd": sales})
for args, number in ((["banana"], b"[26]"), (["banana", "30/06/2024"], b"[26]"), (["01/01/2024", "31/13/2024"], b"[26]"),
                     (["01/03/2024", "01/01/2024"], b"[9300]")):
    result = run(plain, *args)
    check(result.returncode == 2, f"{args}: exit {result.returncode}")
    check(result.stderr.startswith(number) and b"usage: lumidemo" in result.stderr, f"{args}: {result.stderr!r}")
    check(not os.path.exists(os.path.join(plain, "out")), f"{args}: the reports ran")

# A run that succeeds: no line of it reads as a numbered message.
built = folder("built", {})
result = run(built, "build", "list")
numbered = [l for l in (result.stdout + result.stderr).split(b"\n") if l.startswith(b"[")]
check(result.returncode == 0 and os.path.exists(os.path.join(built, "out", "List.pdf")),
      f"build list: exit {result.returncode}, {result.stdout[-300:]!r}")
check(not numbered, f"build list: {numbered!r}")

binary = folder("binary", {"Binary.qnd": b"Corvalen Report\r\nVersion=4.11\r\nDOCUMENT\r\n\t\x01\x1b[2J\x9d\x07zz\r\n"})
result = run(binary)
line = [l for l in result.stdout.split(b"\n") if l.startswith(b"Demo failed")]
check(result.returncode == 1 and len(line) == 1, f"binary: exit {result.returncode}, {result.stdout[-300:]!r}")
if line:
    check(line[0].startswith(b"Demo failed: [18] "), f"binary: {line[0]!r}")
    check(all(b >= 0x20 for b in line[0]) and b"\\x07" in line[0] and b"\\u009d" in line[0], f"binary: {line[0]!r}")

first = sales.index(b'Formula="(') + len(b'Formula="(')
formula = folder("formula", {"Bad.qnd": sales[:first] + b"1 + + " + sales[first:]})
result = run(formula)
text = result.stdout.decode("utf-8", "replace")
tail = text[text.find("Demo failed"):].splitlines()
check(result.returncode == 1 and len(tail) == 4, f"formula: exit {result.returncode}, {tail}")
if len(tail) == 4:
    check(tail[0].startswith("Demo failed: [1051] "), f"formula: {tail[0]}")
    field, _, written = tail[2].partition(" : ")
    check(field.count(".") == 1 and written.startswith("1 + + "), f"formula: {tail[2]}")
    check(tail[3].rstrip() == " " * (len(field) + 3 + 4) + "^", f"formula: caret {tail[3]!r}")

sys.exit(1 if failures else 0)
