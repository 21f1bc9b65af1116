"""Prints the MD5 of a file's content. Usage: md5.py <file>"""
import hashlib
import sys

with open(sys.argv[1], "rb") as f:
    print(hashlib.md5(f.read()).hexdigest())
