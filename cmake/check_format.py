#!/usr/bin/env python3
"""Checks that every C and C++ source of the tree is as clang-format leaves it
under the tree's .clang-format. Prints each file that is not and exits 1;
exits 125 (skipped) when clang-format is missing.

Usage: check_format.py SOURCE_DIR"""
import os
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

root = sys.argv[1]
tool = shutil.which("clang-format")
if not tool:
    print("clang-format is not installed")
    sys.exit(125)
listed = subprocess.run(["git", "-C", root, "ls-files", "*.c", "*.cpp", "*.h"],
                        capture_output=True, text=True)
if listed.returncode != 0:
    print("not a git checkout: " + listed.stderr.strip())
    sys.exit(125)
files = [f for f in listed.stdout.splitlines() if f]


def unformatted(name):
    result = subprocess.run([tool, "--dry-run", "-Werror", os.path.join(root, name)],
                            capture_output=True, text=True)
    return name if result.returncode != 0 else None


with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
    bad = sorted(f for f in pool.map(unformatted, files) if f)
for name in bad:
    print(f"{name}: not in the tree's style (clang-format -i {name})")
print(f"{len(files)} files checked, {len(bad)} not formatted")
sys.exit(1 if bad else 0)
