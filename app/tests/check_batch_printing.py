#!/usr/bin/env python3
"""The designer's command-line run with "Format=Printer": the report is
printed on the private CUPS server's default capture printer (one job, its
pages with the report's text) and the program exits 0; with no print server
to reach it prints nothing and exits 1 with its numbered message (1079) in
the working log. A label sheet started at its fourth label prints its first
label where the PDF of the same run has it.

Usage: check_batch_printing.py SUITE_FOLDER DEMO_FOLDER WORK_FOLDER CUPS_RUN_FOLDER"""
import glob
import os
import re
import shutil
import subprocess
import sys
import time

suite, demo, work, cups_run = sys.argv[1:5]
if os.path.exists(os.path.join(cups_run, "unavailable")):
    print("no CUPS server here:", open(os.path.join(cups_run, "unavailable")).read())
    sys.exit(77)
server = open(os.path.join(cups_run, "cups.server")).read().strip()
jobs_folder = os.path.join(cups_run, "jobs")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


shutil.rmtree(work, ignore_errors=True)
bin_folder = os.path.join(work, "suite", "bin")
os.makedirs(bin_folder)
for name in os.listdir(os.path.join(suite, "bin")):
    if name == "quillory" or name.endswith(".so"):
        shutil.copy2(os.path.join(suite, "bin", name), bin_folder)
shutil.copytree(os.path.join(suite, "lang"), os.path.join(work, "suite", "lang"))
reports = os.path.join(work, "reports")
shutil.copytree(demo, reports, ignore=shutil.ignore_patterns("out"))
with open(os.path.join(bin_folder, "Lumidesk.ini"), "w") as f:
    f.write(f"[General]\nPath={work}/suite/\nWorkingLog=1\n[Languages]\nfr=Français\n"
            f"[DataConnectors\\TextFile\\Databases]\nDemo={reports}/data\n")
log = os.path.join(bin_folder, "quilloryLog.txt")
home = os.path.join(work, "home")
os.makedirs(home)
sales = os.path.join(reports, "SalesByRegion.qnd")
# The report as written on another machine, with that machine's printer: it
# prints on this one's default printer (only a name the caller gives that no
# printer has is refused).
with open(sales, encoding="utf-8", newline="") as f:
    text = f.read()
text = re.sub(r"(\tPaperSize=A4)(\r?\n)", r"\1\2\tPrinter=Bureau du second\2", text, count=1)
assert "Printer=Bureau" in text
with open(sales, "w", encoding="utf-8", newline="") as f:
    f.write(text)
# Labels of 6 x 3 cm, two across, the sheet's first three already used.
labels = os.path.join(reports, "Labels.qnd")
with open(labels, "w", encoding="utf-8") as f:
    f.write("Corvalen Report\nVersion=4.11\nDOCUMENT\n\tUnit=Cm\n\tPaperSize=A4\n"
            "\tLeftMargin=1.5\n\tRightMargin=1.5\n\tTopMargin=1.5\n\tBottomMargin=1.5\n"
            "\tFont=Arial, 10, Black\nDATA\n\tSourceType=Tables\n\tConnector=TextFile\n"
            "\tDatabase=Demo\n\tDataset=customers\n\tField=Nom, String, Data, customers, Nom\n"
            "\t\tStatus=Selected, Visible\nREPORT\n\tBlock=Detail\n\t\tWidth=6\n\t\tHeight=3\n"
            "\t\tLabel=1\n\t\tSpacing=0.5, 0.5, 0.5, 0.5\n\t\tStartLabel=4\n"
            "\t\tField=Client, String, Data, Nom\n\t\t\tWidth=5\n\t\t\tHeight=0.5\n")
period = ["PARAM_Du=01/01/2024", "PARAM_Au=30/06/2024"]


def command(report, output, *more):
    return [os.path.join(bin_folder, "quillory"), "-platform", "offscreen", report,
            "Format=" + output, *more]


args = command(sales, "Printer", *period)


def run(server_address, args=args):
    if os.path.exists(log):
        os.remove(log)
    env = dict(os.environ, CUPS_SERVER=server_address, HOME=home)
    env.pop("PRINTER", None)
    env.pop("LPDEST", None)
    result = subprocess.run(args, capture_output=True, env=env, timeout=300)
    text = open(log, encoding="utf-8", errors="replace").read() if os.path.exists(log) else ""
    return result.returncode, text


def jobs():
    return set(glob.glob(os.path.join(jobs_folder, "*.pdf")))


def wait_until_printed():
    for _ in range(1200):
        pending = subprocess.run(["lpstat", "-h", server, "-o"], capture_output=True, text=True).stdout
        if not pending.strip():
            return
        time.sleep(0.05)


before = jobs()
status, text = run(server)
wait_until_printed()
printed = sorted(jobs() - before)
check(status == 0, f"Format=Printer: exit {status}: {text[-400:]}")
check(len(printed) == 1 and printed[0].endswith("-LumiPdf.pdf"),
      f"one job on the default printer LumiPdf: {printed}")
for job in printed:
    content = subprocess.run(["pdftotext", job, "-"], capture_output=True).stdout.decode("utf-8")
    check("Auvergne-Rhône-Alpes" in content, f"{job}: the report's text is missing")



def first_word(pdf):
    """The first word of the first page and its corner, in points."""
    bbox = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"],
                          capture_output=True).stdout.decode("utf-8")
    found = re.search(r'<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>', bbox)
    return (found.group(3), float(found.group(1)), float(found.group(2))) if found else None


before = jobs()
status, text = run(server, command(labels, "Printer"))
wait_until_printed()
printed = sorted(jobs() - before)
check(status == 0 and len(printed) == 1, f"labels: exit {status}, jobs {printed}: {text[-400:]}")
status, text = run(server, command(labels, "PDF"))
pdf = os.path.splitext(labels)[0] + ".pdf"
check(status == 0 and os.path.exists(pdf), f"labels to PDF: exit {status}: {text[-400:]}")
if printed and os.path.exists(pdf):
    on_paper, in_pdf = first_word(printed[0]), first_word(pdf)
    # The printer fits the page to its printable area (a few points off the
    # PDF's); a label too far is 113 points down or 198 across.
    check(on_paper and in_pdf and on_paper[0] == in_pdf[0] and abs(on_paper[1] - in_pdf[1]) < 20 and
          abs(on_paper[2] - in_pdf[2]) < 20,
          f"the first label printed at {on_paper}, in the PDF at {in_pdf}")

# No server to reach: nothing printed, the reason numbered, exit 1.
before = jobs()
status, text = run("127.0.0.1:9")
check(status == 1 and "n° 1079]" in text, f"no print server: exit {status}: {text[-400:]}")
check(jobs() == before, "printed without a print server")
sys.exit(1 if failures else 0)
