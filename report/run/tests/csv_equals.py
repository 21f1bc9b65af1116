#!/usr/bin/env python3
"""Reads a CSV file with Python's csv module and compares its rows with the
rows expected (a JSON list of lists). Usage: csv_equals.py FILE DELIMITER EXPECTED_JSON"""
import csv
import json
import sys

path, delimiter, expected_path = sys.argv[1], sys.argv[2], sys.argv[3]
if delimiter == "TAB":
    delimiter = "\t"
with open(path, newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, delimiter=delimiter))
with open(expected_path, encoding="utf-8") as f:
    expected = json.load(f)
if rows != expected:
    print("read:    ", json.dumps(rows))
    print("expected:", json.dumps(expected))
    sys.exit(1)
