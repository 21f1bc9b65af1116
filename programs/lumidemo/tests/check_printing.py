#!/usr/bin/env python3
"""Prints the demo reports through the demo program on the private CUPS
server's capture printers and reads back what the printers received: the
number of pages of each job (pdfinfo), the pages' footers "Page n / N"
(pdftotext, page by page) and each job's option string and title.

The reports are copied with printer options: first page on tray 2, the
others on tray 1, monochrome, two-sided on the long edge.

Usage: check_printing.py LUMIDEMO DEMO_FOLDER WORK_FOLDER CUPS_RUN_FOLDER"""
import glob
import os
import re
import shutil
import subprocess
import sys
import time

failures = []
SKIP = 77


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(*args, env=None):
    result = subprocess.run(args, capture_output=True, text=True, env=env)
    check(result.returncode == 0, " ".join(args) + ": " + result.stdout[-500:] + result.stderr[-500:])
    return result.stdout


class Job:
    def __init__(self, base):
        self.pdf = base + ".pdf"
        self.title = open(base + ".title", encoding="utf-8").read().strip()
        self.options = dict(o.split("=", 1) for o in open(base + ".options").read().split() if "=" in o)
        info = run("pdfinfo", self.pdf)
        self.pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))

    def page_text(self, page):
        return run("pdftotext", "-f", str(page), "-l", str(page), "-layout", self.pdf, "-")

    def footer(self, page):
        found = re.search(r"Page\s+(\d+)\s*/\s*(\d+)", self.page_text(page))
        return int(found.group(1)) if found else None


def wait_until_printed(server):
    """Until the server has no job left to print (a job is kept by the
    capture backend before it counts as done)."""
    for _ in range(1200):
        pending = subprocess.run(["lpstat", "-h", server, "-o"], capture_output=True, text=True).stdout
        if not pending.strip():
            return
        time.sleep(0.05)
    check(False, "jobs still waiting: " + pending)


def new_jobs(jobs_folder, seen, server):
    """The jobs the printers kept since `seen`, in the order they were sent."""
    wait_until_printed(server)
    bases = sorted(p[:-4] for p in glob.glob(os.path.join(jobs_folder, "*.pdf")))
    fresh = [b for b in bases if b not in seen]
    seen.update(fresh)
    return [Job(b) for b in fresh]


def by_report(jobs):
    """The jobs grouped by title, in order."""
    groups = {}
    for job in jobs:
        groups.setdefault(job.title, []).append(job)
    return groups


def print_demo(lumidemo, demo, env, *options):
    out = run(lumidemo, demo, *options, env=env)
    return {m.group(1): int(m.group(2)) for m in re.finditer(r"^(\S+\.qnd): printed on .*, (\d+) pages$", out, re.M)}


def main():
    lumidemo, demo_source, work, cups_run = sys.argv[1:5]
    if os.path.exists(os.path.join(cups_run, "unavailable")):
        print("no CUPS server here:", open(os.path.join(cups_run, "unavailable")).read())
        return SKIP
    server = open(os.path.join(cups_run, "cups.server")).read().strip()
    jobs_folder = os.path.join(cups_run, "jobs")
    shutil.rmtree(work, ignore_errors=True)
    demo = os.path.join(work, "demo")
    shutil.copytree(demo_source, demo)
    for report in glob.glob(os.path.join(demo, "*.qnd")):
        text = open(report, encoding="utf-8", newline="").read()
        text = re.sub(r"(\tPaperSize=A4)(\r?\n)", r"\1\2\tPrinterOptions=2, 1, 0, 2\2", text, count=1)
        open(report, "w", encoding="utf-8", newline="").write(text)
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, CUPS_SERVER=server, HOME=home)
    env.pop("PRINTER", None)
    env.pop("LPDEST", None)
    seen = set(p[:-4] for p in glob.glob(os.path.join(jobs_folder, "*.pdf")))

    # Three copies of pages 1 to 13: each copy's first page alone on tray 2,
    # then its other twelve pages and a blank back on tray 1.
    printed = print_demo(lumidemo, demo, env, "--printer=lumic", "--copies=3", "--pages=1-13")
    check(len(printed) == 3 and printed.get("SalesChart.qnd") == 1, f"the three reports printed: {printed}")
    groups = by_report(new_jobs(jobs_folder, seen, server))
    # The chart report's one page reaches the printer with its charts drawn.
    charts = groups.pop("Ventes par région en graphiques", [])
    chart_text = " ".join(charts[0].page_text(1).split()) if charts else ""
    check("Part de chaque région" in chart_text and "Tendance" in chart_text,
          f"the chart report's page printed with its charts: {chart_text[:200]}")
    check(len(groups) == 2, f"the two lists' jobs: {list(groups)}")
    for title, jobs in groups.items():
        check([j.pages for j in jobs] == [1, 13] * 3, f"{title}: pages per job {[j.pages for j in jobs]}")
        check(sum(j.pages for j in jobs) == 3 * (13 + 1), f"{title}: 3 copies of 13 pages and a blank")
        check([j.options.get("media-source") for j in jobs] == ["tray-2", "tray-1"] * 3,
              f"{title}: trays {[j.options.get('media-source') for j in jobs]}")
        for job in jobs:
            for name, value in (("sides", "two-sided-long-edge"), ("media", "iso_a4_210x297mm"),
                                ("print-color-mode", "monochrome")):
                check(job.options.get(name) == value, f"{title}: {name}={job.options.get(name)}")
        if len(jobs) >= 2:
            footers = [jobs[0].footer(1)] + [jobs[1].footer(p) for p in range(1, jobs[1].pages + 1)]
            check(footers == list(range(1, 14)) + [None], f"{title}: first copy's footers {footers}")
            check(jobs[1].page_text(jobs[1].pages).strip() == "", f"{title}: the back of page 13 is blank")

    # Pages 2 to 7, even ones only, on the printer named by its position.
    print_demo(lumidemo, demo, env, "--printer=2", "--pages=2-7", "--parity=even")
    for title, jobs in by_report(new_jobs(jobs_folder, seen, server)).items():
        footers = [job.footer(p) for job in jobs for p in range(1, job.pages + 1)]
        check(footers == [2, 4, 6], f"{title}: even pages of 2 to 7 printed {footers}")
        check(all(os.path.basename(j.pdf).endswith("-LumiPdf.pdf") for j in jobs), f"{title}: printer 2 is LumiPdf")

    # A range that ends before it starts prints nothing.
    print_demo(lumidemo, demo, env, "--printer=LumiDraft", "--pages=3-2")
    left = new_jobs(jobs_folder, seen, server)
    check(not left, f"start 3 end 2 printed {[j.pdf for j in left]}")

    # A printer name that matches no printer prints nothing and says why.
    refused = subprocess.run([lumidemo, demo, "--printer=NoSuchPrinter"], capture_output=True,
                             text=True, env=env)
    check(refused.returncode != 0 and "[1022]" in refused.stdout and "printed on" not in refused.stdout,
          f"--printer=NoSuchPrinter: exit {refused.returncode}: {refused.stdout[-300:]}")
    left = new_jobs(jobs_folder, seen, server)
    check(not left, f"an unknown printer printed {[j.pdf for j in left]}")

    print("printing checked:", "FAILED" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
