"""Checks a cube's front face saved as a delimited text file.

Usage: check_front_face.py FILE SEPARATOR EXPECTED.json

EXPECTED holds {"header": [...], "rows": [[y text, row total], ...]}: the file
must have that header, one line per Y value in that order, the numbers of
each line must add up to its "$Total", and "$Total" must be the row total.
"""
import csv
import json
import sys


def number(text):
    text = text.replace("\u00a0", "").replace(" ", "").replace(",", ".")
    return float(text) if text else 0.0


def main():
    path, sep, expected_path = sys.argv[1:4]
    sep = "\t" if sep == "TAB" else sep
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    with open(path, encoding="utf-8", newline="") as f:
        lines = list(csv.reader(f, delimiter=sep))
    errors = []
    if lines[0] != expected["header"]:
        errors.append(f"header {lines[0]} != {expected['header']}")
    body = lines[1:]
    if len(body) != len(expected["rows"]):
        errors.append(f"{len(body)} lines for {len(expected['rows'])} Y values")
    for line, (y, total) in zip(body, expected["rows"]):
        numbers = [number(cell) for cell in line[1:]]
        if line[0] != y:
            errors.append(f"{line[0]!r} where {y!r} was expected")
        if abs(sum(numbers[:-1]) - numbers[-1]) > 0.011 * len(numbers):
            errors.append(f"{y}: columns add up to {sum(numbers[:-1])}, $Total {numbers[-1]}")
        if abs(numbers[-1] - total) > 0.006:
            errors.append(f"{y}: $Total {numbers[-1]} where the row total is {total}")
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
