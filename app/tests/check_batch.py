#!/usr/bin/env python3
"""A main-window program's command-line runs with a "Format": a report run to
PDF exits 0 with a PDF that qpdf accepts and whose text holds the region
titles; a missing file, an unknown format and a run that stops (a parameter
without value, a database this computer does not know, where no box can ask)
end without waiting and exit non-zero with their numbered message in the
working log. A report path with blanks and quotes is one
argument; a value for a parameter the report does not declare is no error. Nothing is written beside the reports but their output.

The program runs from a private copy of the suite folder (its own
configuration, with the demo database, and its own working log).

The retouching program names the format the short way ("/PDF"). The
designer's workbook and Word table (read by openpyxl and python-docx) start
with the row of the columns' names the demo program writes, and LibreOffice
turns its RTF into a PDF within two minutes (it took four before) with the
PDF's pages, words and logo.

Usage: check_batch.py SUITE_FOLDER DEMO_FOLDER WORK_FOLDER [PROGRAM]"""
import os
import shutil
import signal
import subprocess
import sys

suite, demo, work = sys.argv[1:4]
program = sys.argv[4] if len(sys.argv) > 4 else "quillory"


def output(name):
    return "/" + name if program == "pagemender" else "Format=" + name

shutil.rmtree(work, ignore_errors=True)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


bin_folder = os.path.join(work, "suite", "bin")
os.makedirs(bin_folder)
for name in os.listdir(os.path.join(suite, "bin")):
    if name == program or name.endswith(".so"):
        shutil.copy2(os.path.join(suite, "bin", name), bin_folder)
shutil.copytree(os.path.join(suite, "lang"), os.path.join(work, "suite", "lang"))
reports = os.path.join(work, "reports")
shutil.copytree(demo, reports, ignore=shutil.ignore_patterns("out"))
with open(os.path.join(bin_folder, "Lumidesk.ini"), "w") as f:
    f.write(f"[General]\nPath={work}/suite/\nWorkingLog=1\n[Languages]\nfr=Français\n"
            f"[DataConnectors\\TextFile\\Databases]\nDemo={reports}/data\n")
log = os.path.join(bin_folder, program + "Log.txt")
sales = os.path.join(reports, "SalesByRegion.qnd")
quoted = os.path.join(reports, 'Ventes 2024 "T1".qnd')
shutil.copy(sales, quoted)
# The same report on a database this computer does not know.
elsewhere = os.path.join(reports, "Ailleurs.qnd")
with open(sales, encoding="utf-8") as f:
    text = f.read()
with open(elsewhere, "w", encoding="utf-8", newline="") as f:
    f.write(text.replace("Database=Demo", "Database=Nulle"))
period = ["PARAM_Du=01/01/2024", "PARAM_Au=30/06/2024"]
before = set(os.listdir(reports))

# Arguments, whether it succeeds, the text the working log must hold.
cases = [
    ([sales, output("PDF"), *period], True, "RunReport"),
    ([quoted, output("PDF"), *period], True, "RunReport"),
    ([sales, output("PDF"), "PARAM_Undeclared=1", *period], True, "RunReport"),
    ([os.path.join(reports, "missing.qnd"), output("PDF")], False, "n° 4]"),
    ([sales, output("Nope"), *period], False, "n° 1285]"),
    ([sales, output("PDF")], False, "n° 21]"),
    # No database to choose from a box: the run ends on the unknown one.
    ([elsewhere, output("PDF"), *period], False, "n° 1203]"),
]
for args, succeeds, logged in cases:
    if os.path.exists(log):
        os.remove(log)
    what = " ".join(os.path.basename(a) for a in args)
    try:
        result = subprocess.run([os.path.join(bin_folder, program), "-platform", "offscreen", *args],
                                capture_output=True, timeout=300)
    except subprocess.TimeoutExpired:
        check(False, f"{what}: still running after 300 s (waiting on a box?)")
        continue
    check((result.returncode == 0) == succeeds, f"{what}: exit {result.returncode}")
    text = open(log, encoding="utf-8", errors="replace").read() if os.path.exists(log) else ""
    check(logged in text, f"{what}: the log lacks {logged!r}:\n{text[-600:]}")

for report in (sales, quoted):
    pdf = os.path.splitext(report)[0] + ".pdf"
    check(os.path.exists(pdf), f"no {pdf}")
    if not os.path.exists(pdf):
        continue
    checked = subprocess.run(["qpdf", "--check", pdf], capture_output=True)
    check(checked.returncode == 0, f"qpdf --check {pdf}: {checked.stdout[-300:]!r}")
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True).stdout.decode("utf-8")
    for title in ("Ventes par région", "Auvergne-Rhône-Alpes", "Île-de-France"):
        check(title in text, f"{pdf}: no {title!r}")

# The designer's office files: the workbook and the Word table start with the
# row of the columns' names the demo program writes; LibreOffice opens the RTF
# in seconds, on the PDF's pages, with the same words and the logo.
office = program == "quillory"
if office:
    import time
    import docx
    import openpyxl
    header = ["Client", "Commande", "Jour", "Montant"]
    for name in ("Excel", "Word", "RTF"):
        result = subprocess.run([os.path.join(bin_folder, program), "-platform", "offscreen", sales,
                                 output(name), *period], capture_output=True, timeout=300)
        check(result.returncode == 0, f"Format={name}: exit {result.returncode}")
    xlsx = os.path.splitext(sales)[0] + ".xlsx"
    if os.path.exists(xlsx):
        sheet = openpyxl.load_workbook(xlsx).worksheets[0]
        first = next(sheet.iter_rows(max_row=1))
        check([c.value for c in first] == header, f"the workbook's first row {[c.value for c in first]}")
        check(all(c.font.b for c in first), "the workbook's header cells bold")
        second = [c.value for c in next(sheet.iter_rows(min_row=2, max_row=2))]
        check(isinstance(second[1], int), f"the data below the header {second}")
    else:
        check(False, "no " + xlsx)
    docx_file = os.path.splitext(sales)[0] + ".docx"
    if os.path.exists(docx_file):
        tables = docx.Document(docx_file).tables
        # The first row's cells from the XML: python-docx lays out the whole
        # table for each row it reads.
        first = [docx.table._Cell(tc, tables[0]).text for tc in tables[0]._tbl.tr_lst[0].tc_lst] if tables else []
        check(first == header, f"the Word table's first row {first}")
    else:
        check(False, "no " + docx_file)
    rtf = os.path.splitext(sales)[0] + ".rtf"
    converted = os.path.join(work, "office")
    os.makedirs(converted)
    started = time.monotonic()
    # In a session of its own: LibreOffice's program outlives the script
    # that starts it, and a conversion still running after the bound goes
    # with its whole group.
    office_run = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "office-profile"),
                                   "--headless", "--norestore", "--convert-to", "pdf", "--outdir", converted, rtf],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        office_run.wait(timeout=120)
    except subprocess.TimeoutExpired:
        os.killpg(office_run.pid, signal.SIGKILL)
        office_run.wait()
    took = time.monotonic() - started
    theirs = os.path.join(converted, "SalesByRegion.pdf")
    check(os.path.exists(theirs), f"LibreOffice converts the RTF within 120 s (stopped after {took:.0f} s)")
    if os.path.exists(theirs):
        ours = os.path.splitext(sales)[0] + ".pdf"

        def pages(pdf):
            info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
            return next((line.split()[-1] for line in info.splitlines() if line.startswith("Pages:")), "")

        def words(pdf):
            return sorted(subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout.split())

        check(pages(theirs) == pages(ours), f"the RTF's pages: {pages(theirs)}, the PDF's {pages(ours)}")
        # The print date is the same day in both.
        check(words(theirs) == words(ours), "the RTF shows the PDF's words")
        images = subprocess.run(["pdfimages", "-list", theirs], capture_output=True, text=True).stdout
        logos = [line for line in images.splitlines()[2:] if line.split()[2:3] == ["image"]]
        check(len(logos) == int(pages(ours) or 0), f"the logo on each page: {len(logos)} pictures")
    print(f"LibreOffice took {took:.1f} s over the RTF")

written = set(os.listdir(reports)) - before
expected = {"SalesByRegion.pdf", 'Ventes 2024 "T1".pdf'}
if office:
    expected |= {"SalesByRegion.xlsx", "SalesByRegion.docx", "SalesByRegion.rtf"}
check(written == expected, f"written beside the reports: {written}")
sys.exit(1 if failures else 0)
