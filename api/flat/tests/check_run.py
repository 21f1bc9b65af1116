#!/usr/bin/env python3
"""Runs demo/SalesByRegion.qnd to PDF through the flat library under both of
its names, from a C program built here with gcc (its own prototypes, the
library bound with dlopen, ONDETAIL by callback) and from the Python example
(ctypes). Each PDF must pass qpdf --check and show, in pdftotext, each
region's title followed by its total as sqlite3 computes it over the same
CSV files; the C program must see ONDETAIL once per row, the counting
pass aside.

Run from a suite folder whose configuration knows no "Demo" database, the
example fails and names the command that registers it. The demo program
then runs on the copy: it registers the "Demo" database the report reads. The batch example then prints the sales and the invoices
into one PDF from a suite folder of the test's own that holds a visual
model: every invoice line and every sales row of the reports run alone is
in it.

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


PLAIN_MODEL = ("Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
               "\tPaperSize=A4\r\nREPORT\r\n\tBlock=PageFooter\r\n\t\tWidth=17\r\n\t\tHeight=0.8\r\n")


def check_batch(library_dir, source, work, copy, env):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import private_suite
    library = private_suite.make(os.path.join(work, "batch"), os.path.dirname(library_dir))
    suite = os.path.dirname(os.path.dirname(library))
    os.makedirs(os.path.join(suite, "Models"), exist_ok=True)
    with open(os.path.join(suite, "Models", "Plain.qnd"), "w", newline="") as f:
        f.write(PLAIN_MODEL)
    with open(os.path.join(suite, "bin", "Lumidesk.ini"), "a") as f:
        f.write(f"\n[DataConnectors\\TextFile\\Databases]\nDemo={os.path.join(copy, 'data')}\n")
    examples = os.path.join(source, "api", "flat", "examples")
    reports = [os.path.join(copy, name) for name in ("SalesByRegion.qnd", "Invoices.qnd")]
    batch = os.path.join(copy, "out", "batch.pdf")
    tool(sys.executable, os.path.join(examples, "batch.py"), *reports, batch, "--library", library, env=env)
    pages = re.search(r"^Pages:\s+(\d+)", tool("pdfinfo", batch), re.M)
    check(pages and int(pages.group(1)) > 2, f"batch pages: {pages and pages.group(1)}")
    batch_lines = tool("pdftotext", "-layout", batch, "-").splitlines()
    for report in reports:
        alone = os.path.join(copy, "out", "alone-" + os.path.basename(report) + ".pdf")
        tool(sys.executable, os.path.join(examples, "run_report.py"), report, alone, "--library", library, env=env)
        # Rows: lines that end in an amount, as both reports print them.
        rows = [" ".join(l.split()) for l in tool("pdftotext", "-layout", alone, "-").splitlines()
                if re.search(r"\d+,\d\d$", l.strip()) and len(l.split()) > 3]
        found = [" ".join(l.split()) for l in batch_lines]
        missing = [r for r in rows if r not in found]
        check(rows and not missing, f"{os.path.basename(report)}: {len(missing)} of {len(rows)} rows "
                                    f"missing from the batch, {missing[:3]}")


def check_design_params(library, report, env):
    """The component takes the report's design-time connector and database."""
    child = ("import ctypes, sys\n"
             "lib = ctypes.CDLL(sys.argv[1]); c = lib.QyCreate()\n"
             "lib.QySetStr(c, 23, sys.argv[2].encode())\n"
             "status = lib.QyLoadDesignParams(c)\n"
             "texts = [ctypes.create_string_buffer(256) for _ in range(2)]\n"
             "lib.QyGetStr(c, 31, texts[0]); lib.QyGetStr(c, 9, texts[1])\n"
             "print(status, *(t.value.decode() for t in texts))\n")
    out = tool(sys.executable, "-c", child, library, report, env=env)
    check(out.split() == ["0", "TextFile", "Demo"], f"QyLoadDesignParams: {out!r}")


def check_unregistered(library_dir, source, work, copy, env):
    """Before the demo database is registered, the example fails with the
    library's error and names the command that registers it."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import private_suite
    library = private_suite.make(os.path.join(work, "unregistered"), os.path.dirname(library_dir))
    example = os.path.join(source, "api", "flat", "examples", "run_report.py")
    pdf = os.path.join(work, "unregistered", "flat.pdf")
    run = subprocess.run([sys.executable, example, os.path.join(copy, "SalesByRegion.qnd"), pdf,
                          "--library", library], capture_output=True, text=True, env=env)
    check(run.returncode == 1 and "Demo (TextFile)" in run.stderr
          and "run build/suite/bin/lumidemo demo once" in run.stderr and not os.path.exists(pdf)
          and "Traceback" not in run.stderr,
          f"the example without the demo database: {run.returncode} {run.stderr[-600:]!r}")


def main(lumidemo, library_dir, source, work):
    shutil.rmtree(work, ignore_errors=True)
    copy = os.path.join(work, "demo")
    shutil.copytree(os.path.join(source, "demo"), copy, ignore=shutil.ignore_patterns("out"))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "xdg"))
    check_unregistered(library_dir, source, work, copy, env)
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
    check_batch(library_dir, source, work, copy, env)
    check_design_params(os.path.join(library_dir, "Quillcore41s.so"), report, env)
    print(f"{len(failures)} failed" if failures else "flat library runs checked")
    return 1 if failures else 0


sys.exit(main(*sys.argv[1:5]))
