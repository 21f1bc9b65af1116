#!/usr/bin/env python3
"""Refuses mutable state at namespace scope and in function statics.

The process state (lib/process_state.h) and the run context
(lib/run_context.h) hold what the suite's code keeps between calls; a
variable outside them would be shared by two runs on two threads. This check
reads the sources (not the tests) and lists every declaration of a mutable
variable at namespace scope, and every mutable function or class static,
that the allow-list below does not name with its reason.

Usage: check_state.py <source root>
"""
import pathlib
import re
import sys

FOLDERS = ["platform", "lib", "env", "dataengine", "connectors", "output", "support", "programs", "report"]

# (file, variable): why it may stay.
ALLOWED = {
    ("lib/run_context.cpp", "currentContext"): "the thread's run context: the one per-thread pointer",
    ("lib/run_context.cpp", "context"): "the default run context of programs that open none",
    ("lib/process_state.cpp", "state"): "the process state itself",
    ("platform/app_info.cpp", "value"): "program name, title and arguments: set once at start-up",
    ("platform/special_folders.cpp", "value"): "a folder of this computer, looked up once",
    ("platform/registry.cpp", "machine"): "hive files: set once at start-up (tests: per case)",
    ("platform/paths.cpp", "m"): "folder mappings read once from the environment",
    ("platform/fonts/font_service.cpp", "m"): "the lock of the font service",
    ("platform/fonts/font_service.cpp", "service"): "fontconfig and FreeType: process-wide, locked",
    ("platform/picture/picture.cpp", "next"): "atomic counter of picture ids",
    ("output/pdf/pdf_codepage.cpp", "m"): "the lock of the code-page table cache",
    ("output/pdf/pdf_codepage.cpp", "tables"): "code-page tables: a cache under its lock",
    ("output/pdf/pdf_codepage.cpp", "forcedAnsiCodePage"): "atomic test switch of the code page",
    ("output/pdf/pdf_font.cpp", "tables"): "right-to-left tables built once, then read",
    ("connectors/framework/connector_info.cpp", "library"): "the connector library's own state",
    ("connectors/file/generic_reader.cpp", "r"): "the connector's registration object",
    ("connectors/file/disk_index.cpp", "folder"): "the private temporary folder of the library",
    ("connectors/file/fast_table.cpp", "TableLockWaitSeconds"): "lock wait, set once (tests shorten it)",
    ("connectors/native/ado_reader.cpp", "databases"): "the connector library's ADO databases, under their mutex",
    ("connectors/native/jet_reader.cpp", "databases"): "the connector library's Jet databases, under their mutex",
    ("connectors/native/jet_database.cpp", "cache"): "Jet files copied to SQLite, a cache under its mutex",
    ("connectors/native/odbc_reader.cpp", "library"): "the ODBC driver manager, bound once per library",
    ("connectors/native/connection_pool.cpp", "key"): "the pool's digest key, drawn once per process",
    ("connectors/native/connection_pool.cpp", "once"): "guards the drawing of the pool's digest key",
}

SKIP_START = ("using ", "typedef ", "class ", "struct ", "enum ", "union ", "namespace ", "template",
              "return ", "friend ", "case ", "default:", "public:", "private:", "protected:", "}", "{",
              "#", "//", "*", "/*", "extern \"C\"", "static_assert", "else", "if ", "for ", "while ")
CONSTANT = re.compile(r"^(?:(?:inline|static|extern|thread_local)\s+)*(?:const|constexpr|constinit\s+const)\b")
NAME = re.compile(r"([A-Za-z_]\w*)\s*(?:\[[^\]]*\]\s*)*(?:=|\{|;|,)")


def strip(text):
    """Comments and literals out, line structure kept."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r'R"([^(]*)\(.*?\)\1"', lambda m: '""' + "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)


def declared_name(statement):
    """The variable a declaration statement names, or None for anything else."""
    while re.search(r"<[^<>]*>", statement):
        statement = re.sub(r"<[^<>]*>", "", statement)  # template arguments may hold "(" and ","
    head = re.split(r"=|\{", statement, maxsplit=1)[0]
    if "(" in head:
        return None  # a function, a call
    m = NAME.search(statement)
    return m.group(1) if m else None


def findings(path, text):
    lines = strip(text).split("\n")
    for number, line in enumerate(lines, 1):
        code = line.rstrip()
        if not code.strip() or code.strip().startswith(SKIP_START):
            continue
        indented = code[0] in " \t"
        body = code.strip()
        if indented:
            # Inside a function or class: only statics and thread-locals count.
            if not re.match(r"(static|thread_local)\s", body):
                continue
        elif not re.match(r"[A-Za-z_]", body) or body.startswith("extern ") or re.match(r"[A-Z][A-Z0-9_]+\s", body):
            continue  # not a declaration, a declaration of a definition found elsewhere, a macro
        if CONSTANT.match(body) or re.match(r"^(?:static\s+)?(?:inline\s+)?const\b", body):
            continue
        if not re.search(r"[;={]\s*$|;\s*$|\{[^}]*\}\s*;", body):
            continue
        name = declared_name(body)
        if name and name not in ("operator",):
            yield number, name, body


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    bad = []
    for folder in FOLDERS:
        for file in sorted((root / folder).rglob("*")):
            if file.suffix not in (".h", ".cpp") or "tests" in file.parts or "fuzz" in file.parts:
                continue
            rel = file.relative_to(root).as_posix()
            for number, name, body in findings(rel, file.read_text(encoding="utf-8", errors="replace")):
                if (rel, name) not in ALLOWED:
                    bad.append(f"{rel}:{number}: {body}")
    if bad:
        print("Mutable state outside the process state and the run context:")
        print("\n".join(bad))
        print("Put it in TProcessState or TRunContext, or name it with its reason in the allow-list.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
