#!/usr/bin/env python3
"""The installer's licence window on a desktop (the X display the test runs
under: testkit/run_under_xvfb.sh with LUMI_XVFB_SIZE=1600x1000
LUMI_XVFB_WM=1) whose right edge a dock keeps: from the contract page,
"Contrat de licence..." opens the licence beside the installer, all of its
frame inside the work area and most of its height.

Screenshots in the X run folder (LUMI_SCREENSHOT_RUN): contract_page.png,
contract_window.png.

Usage: check_contract.py INSTALLER MAKE_PAK LANGUAGE_LIBRARY WORK_FOLDER"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testkit"))
from desktop import (check, check_inside_work_area, click_in, failures, frame,  # noqa: E402
                     managed_named, panel, press, shot, wait, work_area)

installer, make_pak, library, work = sys.argv[1:5]

# The installer beside a small package of its own: the designer's component,
# the French texts and the licence in both languages.
shutil.rmtree(work, ignore_errors=True)
cd = os.path.join(work, "cd")
content = os.path.join(work, "content")
os.makedirs(cd)
os.makedirs(content)
shutil.copy2(installer, os.path.join(cd, "install"))
items = [("Base/bin/quillory", "#!/bin/sh\n"), ("QY/Models/Invoice.qmd", "model")]
for lang in ("fr", "en"):
    articles = "".join("<p>Article %d : conditions d'utilisation du logiciel.</p>" % n
                       for n in range(1, 41))
    page = "<html><body><h1>Contrat de licence (%s)</h1>%s</body></html>" % (lang, articles)
    items.append(("LANG_%s/Base/Licence.htm" % lang, page))
command = [sys.executable, make_pak, os.path.join(cd, "install.pak"), "good"]
for n, (name, text) in enumerate(items):
    path = os.path.join(content, str(n))
    with open(path, "w") as f:
        f.write(text)
    command += [name, path]
command += ["Base/lang/fr/qylang.so", library]
subprocess.run(command, check=True)
home = os.path.join(work, "home")
for folder in (".config", ".local/share"):
    os.makedirs(os.path.join(home, folder))
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
           XDG_DATA_HOME=os.path.join(home, ".local/share"))

dock = panel("right", 48)
log = open(os.path.join(work, "install.log"), "w")
process = subprocess.Popen([os.path.join(cd, "install")], env=env, stdout=log,
                           stderr=subprocess.STDOUT)


def finish():
    if process.poll() is None:
        process.kill()
        process.wait()
    if dock:
        dock.kill()
    sys.exit(1 if failures else 0)


wizard = wait(lambda: managed_named("^Bienvenue"), 30, process)
if not check(wizard is not None, "the installer did not open"):
    finish()
time.sleep(1)
check_inside_work_area(wizard, "the installer")
press(wizard, "Return")  # Suivant: the programs
time.sleep(1)
press(wizard, "Return")  # Suivant: the contract
time.sleep(1)
shot("contract_page.png")
# "Contrat de licence...", the wide button above the two choices.
click_in(wizard, 327, 216)
contract = wait(lambda: managed_named("^Contrat de licence"), 10, process)
if check(contract is not None, "no licence window"):
    time.sleep(1)
    shot("contract_window.png")
    check_inside_work_area(contract, "the licence window")
    height, area = frame(contract)[3], work_area()[3]
    check(height >= area * 3 // 4,
          "the licence window is %d high in a work area %d high" % (height, area))
finish()
