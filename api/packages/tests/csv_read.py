#!/usr/bin/env python3
"""Compares the rows Python's csv module reads from a file with the rows
expected (a JSON list of lists). Usage: csv_read.py FILE SEPARATOR_CODE EXPECTED_JSON"""
import csv
import json
import sys

path, separator, expected_path = sys.argv[1], chr(int(sys.argv[2])), sys.argv[3]
with open(path, newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, delimiter=separator))
with open(expected_path, encoding="utf-8") as f:
    expected = json.load(f)
if rows != expected:
    print("read:    ", json.dumps(rows)[:400])
    print("expected:", json.dumps(expected)[:400])
    sys.exit(1)
