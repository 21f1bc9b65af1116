#!/usr/bin/env python3
"""Checks that ARCHITECTURE.md names only what the tree holds: every path in
backquotes exists; every function in backquotes (`Name()`, `TClass::Name()`)
is in the file named last before it; every class of a table row (`TName`,
`EName`) is declared, and every function of a row found, in that row's
folders. Prints each name that is not found and exits 1 when there is one.

    check_architecture.py <source root> [<page>]
"""
import os
import re
import sys

SPAN = re.compile(r'`([^`]+)`')
PATH = re.compile(r'^[\w.-]+(/[\w.-]+)*/?$')
FUNCTION = re.compile(r'^(?:(\w+)::)?(\w+)\(\)$')
CLASS = re.compile(r'^[TE][A-Z]\w*$')
SOURCES = ('.h', '.hpp', '.cpp', '.cc', '.c')


def is_path(span):
    return PATH.match(span) and ('/' in span or span.endswith(('.md', '.txt', '.py')))


def read(root, path):
    with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
        return f.read()


def has_function(text, cls, name):
    if cls and f'{cls}::{name}(' in text:
        return True
    declared = not cls or re.search(rf'\b(class|struct)\s+{cls}\b', text)
    return bool(declared) and re.search(rf'\b{name}\(', text) is not None


def sources_under(root, folders):
    for folder in folders:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if name.endswith(SOURCES):
                    yield read(root, os.path.relpath(os.path.join(dirpath, name), root))


def check_row(root, spans, where):
    folders = [s for s in spans if is_path(s) and s.endswith('/')]
    bad = []
    for span in spans:
        cls = CLASS.match(span)
        fn = FUNCTION.match(span)
        if not (cls or fn) or not folders:
            continue
        texts = list(sources_under(root, folders))
        if cls and not any(re.search(rf'\b(class|struct)\s+{span}\b', t) for t in texts):
            bad.append(f'{where}: class {span} is declared in none of {", ".join(folders)}')
        if fn and not any(has_function(t, fn.group(1), fn.group(2)) for t in texts):
            bad.append(f'{where}: {span} is in none of {", ".join(folders)}')
    return bad


def main():
    root = sys.argv[1]
    page = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, 'ARCHITECTURE.md')
    bad, current, names = [], None, 0
    with open(page, encoding='utf-8') as f:
        lines = f.read().splitlines()
    for number, line in enumerate(lines, 1):
        where = f'{os.path.basename(page)}:{number}'
        spans = SPAN.findall(line)
        row = line.startswith('|')
        for span in spans:
            fn = FUNCTION.match(span)
            if is_path(span):
                names += 1
                if not os.path.exists(os.path.join(root, span)):
                    bad.append(f'{where}: no such path {span}')
                elif span.endswith(SOURCES):
                    current = span
            elif fn and not row:
                names += 1
                if not current or not has_function(read(root, current), fn.group(1), fn.group(2)):
                    bad.append(f'{where}: {span} is not in {current or "any file named before it"}')
        if row:
            bad += check_row(root, spans, where)
    for b in bad:
        print(b)
    print(f'{len(bad)} name(s) not found' if bad else f'the {names} paths and functions named are in the tree')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
