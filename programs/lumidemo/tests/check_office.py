#!/usr/bin/python3
"""Runs the demo program on a copy of demo/ and checks its office files with
outside tools. LibreOffice (headless, a private profile in the work folder)
turns the RTF files into PDF in one run, the DOCX files in another and the
workbooks into CSV in a third: the RTF's PDF shows the same words as our own
PDF on as many pages; unrtf's text of the RTF holds every word of our PDF;
openpyxl reads each workbook as the report's CSV export (header cells bold on row 1,
numbers as numbers, dates as dates, texts as texts) and LibreOffice's CSV
shows the same values; python-docx reads each Word table as the CSV export
and its PDF holds those texts.

Usage: check_office.py LUMIDEMO DEMO_FOLDER WORK_FOLDER"""
import collections
import csv
import datetime
import hashlib
import os
import re
import shutil
import subprocess
import sys

import docx
import openpyxl

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(*args, **kwargs):
    result = subprocess.run(args, capture_output=True, **kwargs)
    check(result.returncode == 0, " ".join(args[:3]) + ": " + str(result.stderr[-500:]))
    return result.stdout


def office_key(fmt, files):
    """What a conversion's result depends on: the format, the files' names and
    bytes, and the LibreOffice installed (its program files' sizes and times)."""
    key = hashlib.sha256(fmt.encode())
    program = os.path.dirname(os.path.realpath(shutil.which("soffice") or "soffice"))
    for part in ("soffice.bin", "libmergedlo.so"):
        try:
            st = os.stat(os.path.join(program, part))
            key.update(f"{part} {st.st_size} {st.st_mtime_ns}".encode())
        except OSError:
            key.update(part.encode())
    for name in files:
        key.update(os.path.basename(name).encode() + b"\0")
        with open(name, "rb") as f:
            key.update(hashlib.sha256(f.read()).digest())
    return key.hexdigest()


def office(work, fmt, outdir, files):
    """One LibreOffice run converting `files` to `fmt` into `outdir`. With
    LUMI_OFFICE_CACHE set (CI sets it for one run of its test passes), the
    result of the same conversion of the same bytes by the same LibreOffice is
    taken from there: the sanitized pass writes the release pass's files byte
    for byte, and the conversion is still the longest part of the check."""
    cache = os.environ.get("LUMI_OFFICE_CACHE")
    kept = os.path.join(cache, office_key(fmt, files)) if cache else None
    if kept and os.path.isdir(kept):
        for name in os.listdir(kept):
            shutil.copy(os.path.join(kept, name), outdir)
        print(f"LibreOffice's {fmt.split(':')[0]} of the same {len(files)} files taken from {kept}")
        return
    before = set(os.listdir(outdir))
    profile = "file://" + os.path.join(work, "office-profile")
    run("soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore", "--convert-to", fmt,
        "--outdir", outdir, *files)
    if kept and not failures:
        os.makedirs(kept + ".part", exist_ok=True)
        for name in set(os.listdir(outdir)) - before:
            shutil.copy(os.path.join(outdir, name), kept + ".part")
        os.replace(kept + ".part", kept)


def words(text):
    return collections.Counter(text.split())


def pdf_words(pdf):
    return words(run("pdftotext", pdf, "-", text=True))


def read_csv(path, delimiter=";"):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f, delimiter=delimiter))


def number(text):
    return float(text.replace("\u00a0", "").replace(" ", "").replace(",", "."))


def same_cell(value, shown):
    """A workbook value against the CSV export's text of the same cell."""
    if value is None:
        return shown == ""
    if isinstance(value, bool):
        return shown in ("Vrai", "Faux", "1", "0", "True", "False")
    if isinstance(value, (int, float)):
        try:
            return abs(value - number(shown)) < 0.005
        except ValueError:
            return False
    if isinstance(value, datetime.datetime):
        return value.strftime("%d/%m/%Y") == shown[:10]
    return value == shown


def check_workbook(name, xlsx, rows, office_csv):
    sheet = openpyxl.load_workbook(xlsx).worksheets[0]
    cells = [list(row) for row in sheet.iter_rows()]
    check(cells and [c.value for c in cells[0]] == rows[0], f"{name}: header {[c.value for c in cells[0]]}")
    check(cells and all(c.font.b for c in cells[0]), f"{name}: header cells bold")
    data = [[c.value for c in row] for row in cells[1:]]
    check(len(data) == len(rows) - 1, f"{name}: {len(data)} rows, {len(rows) - 1} in the CSV export")
    for i, (values, shown) in enumerate(zip(data, rows[1:]), 2):
        if not all(same_cell(v, s) for v, s in zip(values, shown)):
            check(False, f"{name} row {i}: {values} against {shown}")
            break
    check(any(isinstance(v, (int, float)) for row in data for v in row), f"{name}: numbers as numbers")
    # LibreOffice's reading of the same workbook: the same values.
    lo = read_csv(office_csv, ",")
    check(len(lo) == len(cells), f"{name}: LibreOffice reads {len(lo)} rows, openpyxl {len(cells)}")
    for i, (values, shown) in enumerate(zip(data, lo[1:]), 2):
        if not all(same_cell(v, s) for v, s in zip(values, shown)):
            check(False, f"{name} row {i}: LibreOffice shows {shown}, openpyxl {values}")
            break


def table_texts(table):
    """The texts of a Word table's cells, row by row. python-docx's row.cells
    lays out the whole table again for every row (quadratic: minutes for the
    demo's two thousand rows), so a table without merged cells is read cell by
    cell from its XML; one with merges goes through row.cells, which repeats a
    merged cell's text as Word shows it."""
    xml = table._tbl.xml
    if "gridSpan" in xml or "vMerge" in xml:
        return [[cell.text for cell in row.cells] for row in table.rows]
    return [[docx.table._Cell(tc, table).text for tc in tr.tc_lst] for tr in table._tbl.tr_lst]


def check_word(name, path, rows, office_pdf):
    tables = docx.Document(path).tables
    check(len(tables) == 1, f"{name}: one table")
    table = table_texts(tables[0]) if tables else []
    check(table == rows, f"{name}: table of {len(table)} rows against the CSV export's {len(rows)}")
    shown = pdf_words(office_pdf)
    missing = words(" ".join(" ".join(row) for row in rows)) - shown
    check(not missing, f"{name}: texts missing from LibreOffice's PDF: {list(missing)[:10]}")


def main(program, demo, work):
    shutil.rmtree(work, ignore_errors=True)
    copy = os.path.join(work, "demo")
    shutil.copytree(demo, copy, ignore=shutil.ignore_patterns("out"))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "xdg"))
    result = subprocess.run([program, copy], capture_output=True, text=True, env=env)
    check(result.returncode == 0, "the demo program: " + result.stderr)
    out = os.path.join(copy, "out")
    reports = sorted(m.group(1) for m in re.finditer(r"/(\w+)\.pdf: \d+ pages$", result.stdout, re.M))
    check(reports == ["Invoices", "SalesByRegion", "SalesChart"], f"reports run: {reports}")
    # Office files leave charts out: the chart report has nothing to compare.
    reports.remove("SalesChart")
    for report in reports:
        for ext in (".rtf", ".xlsx", ".docx"):
            check(f"{report}{ext}" in result.stdout, f"{report}{ext} printed as written")
    # The Word files under other names, so that their PDFs do not take the
    # RTFs' place. The RTFs have a run of their own: their bytes are the same
    # at every run (a workbook's or Word file's zip holds its writing time),
    # so their conversion is the one LUMI_OFFICE_CACHE can keep.
    converted = os.path.join(work, "office")
    os.makedirs(converted)
    tables = []
    for report in reports:
        tables.append(os.path.join(converted, report + "Table.docx"))
        shutil.copy(os.path.join(out, report + ".docx"), tables[-1])
    office(work, "pdf", converted, [os.path.join(out, report + ".rtf") for report in reports])
    office(work, "pdf", converted, tables)
    office(work, "csv:Text - txt - csv (StarCalc):44,34,76", converted,
           [os.path.join(out, r + ".xlsx") for r in reports])
    for report in reports:
        ours = os.path.join(out, report + ".pdf")
        theirs = os.path.join(converted, report + ".pdf")
        ours_words, theirs_words = pdf_words(ours), pdf_words(theirs)
        check(ours_words == theirs_words,
              f"{report}.rtf: words only in our PDF {list((ours_words - theirs_words).items())[:8]}, "
              f"only in LibreOffice's {list((theirs_words - ours_words).items())[:8]}")
        pages = [re.search(r"^Pages:\s+(\d+)", run("pdfinfo", p, text=True), re.M).group(1) for p in (ours, theirs)]
        check(pages[0] == pages[1], f"{report}.rtf: {pages[1]} pages, ours {pages[0]}")
        # unrtf writes its text in Latin-1 (other letters as look-alikes): the
        # words it can write.
        text = run("unrtf", "--text", os.path.join(out, report + ".rtf")).decode("latin-1")
        # unrtf writes a table cell's leading tab after the cell's first
        # character when that one is beyond ASCII ("É\tpicerie").
        text = re.sub(r"(^|\t)([^\x00-\x7f])\t", r"\1\2", text, flags=re.M)
        missing = {w for w in ours_words if all(ord(c) < 256 for c in w)} - set(text.split())
        check(not missing, f"{report}.rtf: unrtf misses {sorted(missing)[:10]}")
        rows = read_csv(os.path.join(out, report + ".csv"))
        check_workbook(report + ".xlsx", os.path.join(out, report + ".xlsx"), rows,
                       os.path.join(converted, report + ".csv"))
        check_word(report + ".docx", os.path.join(out, report + ".docx"), rows,
                   os.path.join(converted, report + "Table.pdf"))
    print(f"{len(failures)} failed" if failures else "office outputs checked")
    return 1 if failures else 0


sys.exit(main(*sys.argv[1:4]))
