"""Prints the fields of a form body as Python's urllib.parse reads them,
one "name<TAB>value" line each, in order.

Usage: form_fields.py <body file>
"""
import sys
import urllib.parse

with open(sys.argv[1], encoding="ascii") as f:
    for name, value in urllib.parse.parse_qsl(f.read(), keep_blank_values=True, strict_parsing=True):
        print(name + "\t" + value)
