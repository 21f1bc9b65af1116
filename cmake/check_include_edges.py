#!/usr/bin/env python3
"""Checks every quoted #include between the tree's folders against the table
in include_edges.txt. Prints each include that crosses to a folder it may not,
and each cycle the table's edges make between folders, and exits 1 when there
is one.

A folder listed in the table is checked at its own level, a sub-folder too:
"dataengine/engine/passes" is neither "dataengine/engine" nor
"dataengine/engine/memory", and each may include the others only along listed
edges. A sub-folder that is not listed counts as the nearest listed folder
above it.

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


def cycles(allowed):
    """Each cycle of the table's edges once, as a list of folders."""
    found, done = [], set()

    def visit(folder, path):
        for nxt in sorted(allowed.get(folder, ())):
            if nxt in path:
                cycle = path[path.index(nxt):]
                key = frozenset(cycle)
                if key not in done:
                    done.add(key)
                    found.append(cycle + [nxt])
            elif nxt not in finished:
                visit(nxt, path + [nxt])
        finished.add(folder)

    finished = set()
    for folder in sorted(allowed):
        if folder not in finished:
            visit(folder, [folder])
    return found


def folder_of(path, folders):
    for f in sorted(folders, key=len, reverse=True):
        if path == f or path.startswith(f + '/'):
            return f
    return None


def test_reach(folder, folders, reach):
    """What the tests of `folder` may include: what the folder and its listed
    sub-folders may (the tests stay beside the folder when code moves down)."""
    subs = [f for f in folders if f == folder or f.startswith(folder + '/')]
    return set().union(*(reach[f] for f in subs))


def main():
    root = sys.argv[1]
    table = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), 'include_edges.txt')
    allowed, extra = read_table(table)
    unknown = sorted({f for edges in allowed.values() for f in edges} - set(allowed))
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
            may = test_reach(src, folders, reach) if in_tests else reach[src]
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                inc = m.group(1)
                dst = folder_of(inc, folders)
                if dst is None:
                    continue  # a header beside the file, or a generated one
                to_tests = '/tests/' in '/' + inc
                ok = dst in may and (not to_tests or in_tests)
                if in_tests and not ok:
                    ok = dst == 'testkit' or dst in extra.get(src, ())
                if not ok:
                    line = text.count('\n', 0, m.start()) + 1
                    bad.append(f'{path}:{line}: {src}{"/tests" if in_tests else ""} may not include "{inc}"')
    for b in sorted(bad):
        print(b)
    for folder in unknown:
        print(f'the table names "{folder}" but gives it no line of its own')
    loops = cycles(allowed)
    for loop in loops:
        print('cycle between folders: ' + ' -> '.join(loop))
    print(f'{len(bad)} include(s) across a forbidden edge' if bad else 'every include keeps to the allowed edges')
    return 1 if bad or loops or unknown else 0


if __name__ == '__main__':
    sys.exit(main())
