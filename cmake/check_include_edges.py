#!/usr/bin/env python3
"""Checks every quoted #include between the tree's folders against the table
in include_edges.txt. Prints each include that crosses to a folder it may not
and exits 1 when there is one.

    check_include_edges.py <source root> [<table>]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = ('.h', '.hpp', '.cpp', '.cc', '.c', '.in')


def read_table(path):
    allowed, extra = {}, {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            name, _, rest = line.partition(':')
            name = name.strip()
            target = extra if name.endswith('/tests') else allowed
            target[name.removesuffix('/tests') if target is extra else name] = set(rest.split())
    return allowed, extra


def closure(allowed):
    full = {}
    for folder in allowed:
        seen, todo = {folder}, [folder]
        while todo:
            for nxt in allowed.get(todo.pop(), ()):
                if nxt not in seen:
                    seen.add(nxt)
                    todo.append(nxt)
        full[folder] = seen
    return full


def folder_of(path, folders):
    for f in sorted(folders, key=len, reverse=True):
        if path == f or path.startswith(f + '/'):
            return f
    return None


def main():
    root = sys.argv[1]
    table = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), 'include_edges.txt')
    allowed, extra = read_table(table)
    reach = closure(allowed)
    folders = list(allowed)
    bad = []
    for dirpath, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith('.') and not d.startswith('build')]
        for name in files:
            if not name.endswith(SOURCES):
                continue
            path = os.path.relpath(os.path.join(dirpath, name), root)
            src = folder_of(path, folders)
            if src is None:
                continue
            in_tests = '/tests/' in '/' + path
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                inc = m.group(1)
                dst = folder_of(inc, folders)
                if dst is None:
                    continue  # a header beside the file, or a generated one
                to_tests = '/tests/' in '/' + inc
                ok = dst in reach[src] and (not to_tests or in_tests)
                if in_tests and not ok:
                    ok = dst == 'testkit' or dst in extra.get(src, ())
                if not ok:
                    line = text.count('\n', 0, m.start()) + 1
                    bad.append(f'{path}:{line}: {src}{"/tests" if in_tests else ""} may not include "{inc}"')
    for b in sorted(bad):
        print(b)
    print(f'{len(bad)} include(s) across a forbidden edge' if bad else 'every include keeps to the allowed edges')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
