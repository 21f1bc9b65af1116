#!/usr/bin/env python3
"""Runs demo/SalesByRegion.qnd to PDF through the flat library under both of
its names, from a C program built here with gcc (its own prototypes, the
library bound with dlopen, ONDETAIL by callback) and from the Python example
(ctypes). Each PDF must pass qpdf --check and show, in pdftotext, each
region's title followed by its total as sqlite3 computes it over the same
CSV files; the C program must see ONDETAIL once per row, the counting
pass aside.

The demo program runs first on the copy: it registers the "Demo" database
the report reads.

Usage: check_run.py LUMIDEMO LIBRARY_DIR SOURCE_DIR WORK_DIR"""
import os
import re
import shutil
import subprocess
import sys

PERIOD = ("2024-01-01", "2024-06-30")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def tool(*args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    check(result.returncode == 0, " ".join(args) + ": " + result.stderr.strip()[-2000:])
    return result.stdout


def sqlite(data, sql):
    script = [".mode csv", ".separator ;"]
    for table, columns in (("customers", "Id INTEGER, Nom TEXT, Adresse TEXT, CodePostal TEXT, Ville TEXT, Region TEXT"),
                           ("orders", "Id INTEGER, Client INTEGER, Produit INTEGER, Quantite INTEGER, Montant REAL, Jour TEXT")):
        script += [f"CREATE TABLE {table}({columns});", f".import --skip 1 {os.path.join(data, table + '.csv')} {table}"]
    script += [".mode list", ".separator \x1f", sql]
    out = subprocess.run(["sqlite3", ":memory:"], input="\n".join(script) + "\n", capture_output=True, text=True)
    check(out.returncode == 0, "sqlite3: " + out.stderr.strip())
    return [line.split("\x1f") for line in out.stdout.splitlines()]


def expected_totals(data):
    day = "substr(Jour, 7, 4) || '-' || substr(Jour, 4, 2) || '-' || substr(Jour, 1, 2)"
    where = f"{day} BETWEEN '{PERIOD[0]}' AND '{PERIOD[1]}'"
    totals = sqlite(data, "SELECT Region, printf('%.2f', SUM(Montant)) FROM orders JOIN customers "
                          f"ON orders.Client = customers.Id WHERE {where} GROUP BY Region ORDER BY Region;")
    rows = sqlite(data, f"SELECT COUNT(*) FROM orders JOIN customers ON orders.Client = customers.Id WHERE {where};")
    return [[r, t.replace(".", ",")] for r, t in totals], int(rows[0][0])


def check_pdf(pdf, totals):
    check(os.path.exists(pdf), f"{pdf} written")
    if not os.path.exists(pdf):
        return
    tool("qpdf", "--check", pdf)
    regions = {region for region, _ in totals}
    shown, current = [], None
    for line in tool("pdftotext", "-layout", pdf, "-").splitlines():
        line = re.sub(r"\s+\(suite\)$", "", line.strip())
        if line in regions:
            current = line
        elif line.startswith("Total") and current:
            shown.append([current, line.split()[-1]])
            current = None
    check(shown and shown == totals, f"{os.path.basename(pdf)}: region totals {shown} against {totals}")


def main(lumidemo, library_dir, source, work):
    shutil.rmtree(work, ignore_errors=True)
    copy = os.path.join(work, "demo")
    shutil.copytree(os.path.join(source, "demo"), copy, ignore=shutil.ignore_patterns("out"))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "xdg"))
    tool(lumidemo, copy, env=env)
    totals, rows = expected_totals(os.path.join(copy, "data"))
    report = os.path.join(copy, "SalesByRegion.qnd")
    program = os.path.join(work, "run_report")
    tool("gcc", "-std=c11", "-Wall", "-Werror", "-o", program,
         os.path.join(source, "api", "flat", "tests", "run_report.c"), "-ldl")
    example = os.path.join(source, "api", "flat", "examples", "run_report.py")
    for name in ("Quillcore41s.so", "Quillcore41c.so"):
        library = os.path.join(library_dir, name)
        pdf = os.path.join(copy, "out", "c-" + name + ".pdf")
        out = tool(program, library, report, pdf, env=env)
        # The report shows "Page n / N": a counting pass goes over the rows
        # before the printing pass, which alone raises ONDETAIL, once a row.
        check(out.strip() == f"{rows} details", f"{name}: ONDETAIL callbacks {out.strip()!r}, {rows} rows")
        check_pdf(pdf, totals)
        pdf = os.path.join(copy, "out", "python-" + name + ".pdf")
        tool(sys.executable, example, report, pdf, "--library", library, env=env)
        check_pdf(pdf, totals)
    print(f"{len(failures)} failed" if failures else "flat library runs checked")
    return 1 if failures else 0


sys.exit(main(*sys.argv[1:5]))
