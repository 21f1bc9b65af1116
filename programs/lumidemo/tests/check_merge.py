#!/usr/bin/python3
"""Merges the demo's invoices into its Word letter through the demo program,
once on a printer named and once on the default one, both capture printers
of the private CUPS server, and reads back what the printers received: one
job per invoice, in order, titled after the letter, each showing its
invoice number (pdftotext).

Usage: check_merge.py LUMIDEMO DEMO_FOLDER WORK_FOLDER CUPS_RUN_FOLDER"""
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


def wait_until_printed(server):
    """Until the server has no job left to print (a job is kept by the
    capture backend before it counts as done)."""
    for _ in range(1200):
        pending = subprocess.run(["lpstat", "-h", server, "-o"], capture_output=True, text=True).stdout
        if not pending.strip():
            return
        time.sleep(0.05)
    check(False, "jobs still waiting: " + pending)


def merge(lumidemo, demo, env, server, jobs_folder, seen, printer):
    """The jobs (file base names, in job order) a merge on `printer` sent."""
    args = [lumidemo, demo, "merge"] + ([printer] if printer else [])
    result = subprocess.run(args, capture_output=True, text=True, env=env)
    check(result.returncode == 0, f"the merge on {printer or 'the default'}: "
          + result.stdout[-500:] + result.stderr[-500:])
    wait_until_printed(server)
    fresh = sorted(p[:-4] for p in glob.glob(os.path.join(jobs_folder, "*.pdf")) if p[:-4] not in seen)
    seen.update(fresh)
    return fresh


def check_jobs(jobs, printer):
    check(jobs, f"{printer}: no job")
    check(all(j.endswith("-" + printer) for j in jobs), f"jobs on {printer}: {[os.path.basename(j) for j in jobs]}")
    titles = [open(j + ".title", encoding="utf-8").read().strip() for j in jobs]
    check(titles == [f"InvoiceLetter {n}" for n in range(1, len(jobs) + 1)], f"{printer}: titles {titles[:3]}")
    numbers = []
    for job in jobs:
        text = " ".join(subprocess.run(["pdftotext", job + ".pdf", "-"], capture_output=True, text=True).stdout.split())
        found = re.search(r"facture n° (\d+) ", text)
        numbers.append(found.group(1) if found else None)
    check(numbers == [str(n) for n in range(1, len(numbers) + 1)], f"{printer}: merged invoices {numbers}")


def main():
    lumidemo, demo_source, work, cups_run = sys.argv[1:5]
    if os.path.exists(os.path.join(cups_run, "unavailable")):
        print("no CUPS server here:", open(os.path.join(cups_run, "unavailable")).read())
        return SKIP
    server = open(os.path.join(cups_run, "cups.server")).read().strip()
    jobs_folder = os.path.join(cups_run, "jobs")
    shutil.rmtree(work, ignore_errors=True)
    demo = os.path.join(work, "demo")
    shutil.copytree(demo_source, demo, ignore=shutil.ignore_patterns("out"))
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, CUPS_SERVER=server, HOME=home, XDG_CONFIG_HOME=os.path.join(work, "xdg"))
    env.pop("PRINTER", None)
    env.pop("LPDEST", None)
    seen = set(p[:-4] for p in glob.glob(os.path.join(jobs_folder, "*.pdf")))

    check_jobs(merge(lumidemo, demo, env, server, jobs_folder, seen, "LumiColor"), "LumiColor")
    check_jobs(merge(lumidemo, demo, env, server, jobs_folder, seen, ""), "LumiPdf")

    print("merge printing checked:", "FAILED" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
