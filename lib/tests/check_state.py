#!/usr/bin/env python3
"""Refuses mutable state outside the process state and the run context.

The process state (lib/process_state.h) and the run context (lib/run_context.h)
hold what the suite's code keeps between calls; any other variable of static or
thread storage would be shared by two runs. The compiler knows every such
variable, however it is spelt: this check lists the data symbols that the
suite's built objects place in writable sections (.bss, .data, .tbss, .tdata
and their named variants; not .data.rel.ro, which the loader seals after
relocation) and reports each one that is neither

  - made by the compiler or a library for its own use (COMPILER_MADE below),
  - declared const in the sources: a table built at its first use, then only
    read, lands in .bss all the same (its constructor writes it once),
  - nor named with its reason in the allow-list (ALLOWED below).

Usage: check_state.py <source root> <object file, archive, or @file listing them one a line>...
"""
import pathlib
import re
import subprocess
import sys

FOLDERS = ["platform", "lib", "env", "dataengine", "connectors", "output", "support", "programs", "report"]

# Symbol (as printed: parameter lists shortened to "()"): why it may stay.
ALLOWED = {
    "qy::(anonymous namespace)::currentContext": "the thread's run context: the one per-thread pointer",
    "qy::DefaultRunContext()::context": "the default run context of programs that open none",
    "qy::ProcessSetup()::state": "the process state itself",
    "qy::(anonymous namespace)::ProgramOverride()::value": "program name: set once at start-up",
    "qy::(anonymous namespace)::Title()::value": "program title: set once at start-up",
    "qy::(anonymous namespace)::ArgumentsOverride()::value": "program arguments: set once at start-up",
    "qy::special::(anonymous namespace)::SettingsOverride()::value": "the settings folder, looked up once",
    "qy::(anonymous namespace)::HiveOverride()::machine": "hive file: set once at start-up (tests: per case)",
    "qy::(anonymous namespace)::HiveOverride()::user": "hive file: set once at start-up (tests: per case)",
    "qy::(anonymous namespace)::RandomSuffix()::random": "per-thread random source of temporary file names",
    "qy::paths::(anonymous namespace)::Maps()::m": "folder mappings read once from the environment",
    "qy::fonts::(anonymous namespace)::Lock()::m": "the lock of the font service",
    "qy::fonts::FontService::Instance()::service": "fontconfig and FreeType: process-wide, locked",
    "qy::Picture::NewHandle()::next": "atomic counter of picture ids",
    "qy::TRealDataset::NewFieldListStamp()::last": "atomic counter of datasets' field-list stamps",
    "qy::TRealDataset::PlanRowRead()::plans": "atomic counter of datasets' row-read plans (kept rows name theirs)",
    "qy::page::TCanvas::Stamped()::last": "atomic counter of canvas font stamps",
    "qy::pdfcp::(anonymous namespace)::Table()::m": "the lock of the code-page table cache",
    "qy::pdfcp::(anonymous namespace)::Table()::tables": "code-page tables: a cache under its lock",
    "qy::pdfcp::(anonymous namespace)::forcedAnsiCodePage": "atomic test switch of the code page",
    "qy::(anonymous namespace)::Rtl()::tables": "right-to-left tables built once, then read",
    "qy::Library()::library": "the connector library's own state",
    "qy::(anonymous namespace)::Registered()::r": "the connector's registration object",
    "qy::PrivateTempFolder()::folder": "the private temporary folder of the library",
    "qy::TableLockWaitSeconds": "lock wait, set once (tests shorten it)",
    "qy::(anonymous namespace)::AdoDatabases()::databases": "the connector library's ADO databases, under their mutex",
    "qy::(anonymous namespace)::JetDatabases()::databases": "the connector library's Jet databases, under their mutex",
    "qy::(anonymous namespace)::Cache()::cache": "Jet files copied to SQLite, a cache under its mutex",
    "qy::(anonymous namespace)::OdbcLibrary()::library": "the ODBC driver manager, bound once per library",
    "qy::(anonymous namespace)::DigestKey()::key": "the pool's digest key, drawn once per process",
    "qy::(anonymous namespace)::DigestKey()::once": "guards the drawing of the pool's digest key",
    "qy::CupsPrintSystem()::system": "the CUPS print system: no data, each call opens what it needs",
    "qy::(anonymous namespace)::Xlib()::{lambda()#1}::operator()::library": "libX11, loaded once when first needed",
    "qy::(anonymous namespace)::Cairo()::{lambda()#1}::operator()::library": "libcairo, loaded once when first needed",
    "qy::(anonymous namespace)::gXError": "the last X error: Xlib's error handler is process-wide",
}

# Writable data that no code of the suite declares: (name pattern, why it is no state of ours).
COMPILER_MADE = [
    (r"^guard variable for ", "the once-flag of a static's initialisation; the static itself is checked"),
    (r"^DW\.ref\.", "the address of an exception personality routine, for the unwinder"),
    (r"^__odr_asan\.", "AddressSanitizer's one-definition marker of a global; the global itself is checked"),
    (r"^std::__ioinit$", "<iostream>'s initialiser of the standard streams"),
    (r"^QtPrivate::QMetaTypeInterfaceWrapper<.*>::metaType$",
     "Qt's record of a meta-type: Qt sets its id once, atomically"),
    (r"::qt_metatype_id\(\)::metatype_id$", "Qt's atomic cache of a registered meta-type id"),
    (r"^\(anonymous namespace\)::dummy$",
     "the resource compiler's registration object of compiled-in pictures (ours live in qy::)"),
]

WRITABLE_SECTION = re.compile(r"^(?:\.(?:bss|tbss|data|tdata)(?:\.|$)(?!rel\.ro)|\*COM\*$)")


def strip(text):
    """Comments and literals out, line structure kept."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r'R"([^(]*)\(.*?\)\1"', lambda m: '""' + "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)
    return re.sub(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.M)


def writable_symbols(files):
    """{symbol: set of object names} for the data symbols in writable sections."""
    found = {}
    for start in range(0, len(files), 200):
        batch = files[start:start + 200]
        out = subprocess.run(["nm", "-C", "--defined-only", "--format=sysv", *batch],
                             capture_output=True, text=True, check=True).stdout
        where = batch[0]
        for line in out.splitlines():
            if line.startswith("Symbols from "):
                where = line[len("Symbols from "):].rstrip(":")
                continue
            fields = line.rsplit("|", 6)
            if len(fields) != 7 or fields[3].strip() not in ("OBJECT", "TLS"):
                continue
            if WRITABLE_SECTION.match(fields[6].strip()):
                found.setdefault(fields[0].strip(), set()).add(where)
    return found


def scope_parts(symbol):
    """"a::f(int)::b" gives ["a", "f(int)", "b"]: the "::" inside brackets do not split."""
    parts, depth, start, i = [], 0, 0, 0
    while i < len(symbol):
        c = symbol[i]
        if c in "(<[{":
            depth += 1
        elif c in ")>]}":
            depth = max(0, depth - 1)
        elif depth == 0 and symbol.startswith("::", i):
            parts.append(symbol[start:i])
            i += 2
            start = i
            continue
        i += 1
    return parts + [symbol[start:]]


def function_name(part):
    """The name of a function scope ("Table(int) const" gives "Table"), or None."""
    if part.startswith("(anonymous namespace)") or part.startswith("{lambda") or "(" not in part:
        return None
    return part[:part.index("(")]


def short_name(symbol):
    """The symbol without ABI tags and with "()" for each parameter list."""
    symbol = symbol.replace("[abi:cxx11]", "")
    parts = []
    for part in scope_parts(symbol):
        name = function_name(part)
        parts.append(part if name is None else name + "()")
    return "::".join(parts)


def balanced_end(text, i):
    """The index after the bracket group opening at text[i]."""
    pairs = {"(": ")", "{": "}", "[": "]"}
    stack = []
    for j in range(i, len(text)):
        if text[j] in pairs:
            stack.append(pairs[text[j]])
        elif stack and text[j] == stack[-1]:
            stack.pop()
            if not stack:
                return j + 1
    return len(text)


def balanced_start(text, j):
    """The index of the bracket opening the group that closes at text[j]."""
    pairs = {")": "(", "}": "{", "]": "["}
    stack = []
    for i in range(j, -1, -1):
        if text[i] in pairs:
            stack.append(pairs[text[i]])
        elif stack and text[i] == stack[-1]:
            stack.pop()
            if not stack:
                return i
    return 0


def function_bodies(text, name):
    """The bodies of the functions called name that the text defines."""
    for m in re.finditer(r"(?<![\w.>])" + re.escape(name) + r"\s*\(", text):
        after = balanced_end(text, m.end() - 1)
        brace = re.match(r"(?:\s|\bconst\b|\bnoexcept\b|\boverride\b|\bfinal\b|&|->\s*[\w:<>,*&\s]+?)*\{", text[after:])
        if brace:
            open_at = after + brace.end() - 1
            yield text[open_at:balanced_end(text, open_at)]


def statement_head(text, pos):
    """The statement text before pos: a declaration's specifiers and earlier declarators."""
    i = pos - 1
    while i >= 0:
        c = text[i]
        if c in ";{(":
            break
        if c in ")]":
            i = balanced_start(text, i) - 1
            continue
        if c == "}":
            # An initialiser of an earlier declarator ("x = {...}, name") belongs to the statement.
            if not text[i + 1:pos].lstrip().startswith(","):
                break
            i = balanced_start(text, i) - 1
            continue
        i -= 1
    return text[i + 1:pos]


def template_free(text):
    while re.search(r"<[^<>]*>", text):
        text = re.sub(r"<[^<>]*>", "", text)
    return text


def declared_const(head, local):
    """Whether a declaration whose text before the name is head declares a constant.

    None when head is no declaration. local: the declaration is in a function body,
    where only statics and thread-locals are variables of ours.
    """
    head = template_free(re.sub(r"\[\[.*?\]\]", "", head))
    head = re.sub(r"(?:\w+\s*::\s*)+$", "", head.strip())  # the class of a static member's definition
    while re.search(r"\{[^{}]*\}|\([^()]*\)", head):
        head = re.sub(r"\{[^{}]*\}|\([^()]*\)", "", head)  # initialisers of earlier declarators
    pieces = head.split(",")
    if len(pieces) == 1:
        m = re.match(r"^(.*?)((?:[*&\s]|\bconst\b)*)$", head, re.S)
        specifiers, declarator = m.group(1), m.group(2)
    else:
        specifiers = re.sub(r"[*&\s]*\w+\s*$", "", pieces[0].split("=")[0])
        declarator = pieces[-1]
    if not re.match(r"^\s*(?:::)?[A-Za-z_]", specifiers) or re.search(r"[=;?!|+\-/%^~*&<>]|::\s*$", specifiers):
        return None  # an expression, not the type of a declaration
    if re.match(r"^\s*(?:return|case|goto|delete|new|throw|using|typedef|co_\w+|else|do)\b", specifiers):
        return None
    if local and not re.search(r"\b(?:static|thread_local)\b", specifiers):
        return None
    if "*" in declarator:
        return bool(re.search(r"\bconst\b", declarator[declarator.rindex("*"):]))
    return bool(re.search(r"\b(?:const|constexpr)\b", specifiers + " " + declarator))


def declarations(text, name, local):
    """Constness of each declaration of name in text."""
    for m in re.finditer(r"(?<![\w.>])" + re.escape(name) + r"\s*(?=[=({\[;,])", text):
        verdict = declared_const(statement_head(text, m.start()), local)
        if verdict is not None:
            yield verdict


class Sources:
    """The suite's sources, stripped, for looking declarations up."""

    def __init__(self, root):
        self.texts = []
        for folder in FOLDERS:
            for file in sorted((root / folder).rglob("*")):
                parts = file.relative_to(root).parts
                if file.suffix in (".h", ".cpp") and not {"tests", "fuzz", "bench"} & set(parts):
                    self.texts.append(strip(file.read_text(encoding="utf-8", errors="replace")))

    def verdict(self, symbol):
        """"const", "mutable", or "unknown" when the sources declare no such variable."""
        parts = scope_parts(symbol.replace("[abi:cxx11]", ""))
        variable = template_free(parts[-1])
        # A lambda's static is looked for in the function that holds the lambda.
        functions = [function_name(p) for p in parts[:-1] if function_name(p)]
        functions = [f for f in functions if not f.startswith("operator")]
        found = []
        for text in self.texts:
            if functions:
                name = template_free(functions[-1])
                for body in function_bodies(text, name):
                    found.extend(declarations(body, variable, True))
            else:
                found.extend(declarations(text, variable, False))
        if not found:
            return "unknown"
        return "const" if all(found) else "mutable"


def object_files(arguments):
    files = []
    for argument in arguments:
        if argument.startswith("@"):
            files.extend(line.strip() for line in open(argument[1:], encoding="utf-8") if line.strip())
        else:
            files.append(argument)
    missing = [f for f in files if not pathlib.Path(f).exists()]
    if missing:
        sys.exit("Not built yet (build the suite before this check):\n" + "\n".join(missing))
    return files


def target_of(path):
    """The target an object belongs to: "lib/CMakeFiles/qylib.dir/x.o" gives "qylib"."""
    m = re.search(r"CMakeFiles/([^/]+)\.dir/", path)
    return m.group(1) if m else pathlib.Path(path.split("[")[0]).name


def main():
    root = pathlib.Path(sys.argv[1])
    symbols = writable_symbols(object_files(sys.argv[2:]))
    sources = Sources(root)
    bad = []
    for symbol, where in symbols.items():
        name = short_name(symbol)
        if name in ALLOWED or any(re.search(p, symbol) for p, _ in COMPILER_MADE):
            continue
        verdict = sources.verdict(symbol)
        if verdict != "const":
            note = "" if verdict == "mutable" else " (no declaration found in the sources)"
            objects = sorted({target_of(w) for w in where})
            bad.append(f"{name}{note}  [{', '.join(objects)}]")
    if bad:
        print("Mutable state outside the process state and the run context:")
        print("\n".join(sorted(bad)))
        print("Put it in TProcessState or TRunContext, or name it with its reason in the allow-list.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
