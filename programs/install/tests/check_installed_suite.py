#!/usr/bin/env python3
"""The built suite packaged as `./suite.sh package` does, its self-installing
program run with "--prefix" into a new folder, with a HOME and XDG folders of
its own: the installed programs find what the installer wrote.

- the settings are in the store the installed programs read (bin/Lumidesk.ini
  of the prefix); nothing is written beside the installer;
- the demo reports' database ("Demo" of the text-file connector) is declared
  at a folder that exists, and so is every other declared database;
- the language written has its library, so has every language listed;
- the favourites' demo folder holds the demo reports;
- every launcher and file type is a valid desktop entry whose Icon= exists;
- the uninstall entry names a program that exists and a list of the installed
  files, each of them in the prefix or the XDG folders, the prefix's files all
  listed;
- the installed designer runs the demo report to PDF over those settings;
- the uninstaller removes the listed files and keeps that PDF.

Usage: check_installed_suite.py SUITE_FOLDER DEMO_FOLDER INSTALLER MKAUTOINSTALL WORK_FOLDER"""
import configparser
import os
import shutil
import subprocess
import sys

suite, demo, installer, mkautoinstall, work = sys.argv[1:6]
here = os.path.dirname(os.path.abspath(__file__))
shutil.rmtree(work, ignore_errors=True)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)
    return condition


def ini(file):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    parser.read(file, encoding="utf-8")
    return parser


# The package as `./suite.sh package` writes it, the installer beside it.
package = os.path.join(work, "package")
os.makedirs(package)
shutil.copy2(installer, os.path.join(package, "install"))
subprocess.run([sys.executable, os.path.join(here, "..", "package", "make_package.py"), suite, demo,
                os.path.join(package, "install.pak")], check=True, stdout=subprocess.DEVNULL)
run = os.path.join(package, "Lumidesk-install.run")
subprocess.run([mkautoinstall, run, os.path.join(package, "install"),
                os.path.join(package, "install.pak"), os.path.join(package, "config.ini")],
               check=True, stdout=subprocess.DEVNULL)

home = os.path.join(work, "home")
env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "LUMI"))}
env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
           XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
           XDG_RUNTIME_DIR=os.path.join(home, "runtime"), TMPDIR=os.path.join(work, "tmp"),
           LANG="C.UTF-8")
for folder in ("runtime", "config", "data"):
    os.makedirs(os.path.join(home, folder), mode=0o700)
os.makedirs(env["TMPDIR"])
prefix = os.path.join(work, "inst")
installed = subprocess.run([run, "--prefix", prefix], env=env, capture_output=True, text=True,
                           timeout=120)
if not check(installed.returncode == 0, f"install: exit {installed.returncode}: "
             f"{installed.stdout}{installed.stderr}"):
    sys.exit(1)
check(not os.path.exists(os.path.join(work, "settings")), "settings written beside the installer")
check(os.listdir(env["TMPDIR"]) == [], "the installer's temporary files are left")

# The store the installed programs read.
store = os.path.join(prefix, "bin", "Lumidesk.ini")
check(os.path.isfile(store), f"no {store}")
config = ini(store)
check(config.get("General", "Path", fallback="") == prefix + "/", "Path is not the prefix")

databases = {}
for section in config.sections():
    if section.startswith("DataConnectors\\") and section.endswith("\\Databases"):
        for name, value in config[section].items():
            databases[section.split("\\")[1] + ":" + name] = value
check(databases.get("TextFile:Demo") == os.path.join(prefix, "Demo", "data"),
      f"the demo database: {databases}")
for name, value in databases.items():
    check(os.path.exists(value), f"database {name} at {value}: no such file or folder")

language = config.get("General", "UserLanguage", fallback="")
library = os.path.join(prefix, "lang", language, "qylang.so")
check(language and os.path.isfile(library), f"UserLanguage={language!r} without {library}")
for code in config["Languages"] if config.has_section("Languages") else []:
    check(os.path.isfile(os.path.join(prefix, "lang", code, "qylang.so")),
          f"language {code} listed without its library")

favorites = os.path.join(prefix, "Favorites", "Live", "Demo")
for name in ("SalesByRegion.qnd", "Invoices.qnd", "SalesChart.qnd", "logo.png", "Folder.ini"):
    check(os.path.isfile(os.path.join(favorites, name)), f"the demo favourites lack {name}")

entries = []
for root, _, files in os.walk(home):
    entries += [os.path.join(root, f) for f in files if f.endswith(".desktop")]
check(len(entries) >= 5, f"desktop entries: {entries}")
for entry in entries:
    validated = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
    check(validated.returncode == 0 and not validated.stdout.strip(),
          f"desktop-file-validate {entry}: {validated.stdout}")
    icon = ini(entry).get("Desktop Entry", "Icon", fallback="")
    check(os.path.isfile(icon) and icon.endswith((".png", ".svg")), f"{entry}: Icon={icon}")
    exec_line = ini(entry).get("Desktop Entry", "Exec", fallback="").split(" ")[0]
    check(os.path.isfile(exec_line) and os.access(exec_line, os.X_OK), f"{entry}: Exec={exec_line}")

uninstall_folder = os.path.join(env["XDG_DATA_HOME"], "lumidesk", "uninstall")
entry_files = os.listdir(uninstall_folder) if os.path.isdir(uninstall_folder) else []
check([f for f in entry_files if f.endswith(".ini")] == ["Corvalen_Quillory.ini"],
      f"uninstall entries: {entry_files}")
listed = set()
if "Corvalen_Quillory.ini" in entry_files:
    entry = ini(os.path.join(uninstall_folder, "Corvalen_Quillory.ini"))["Uninstall"]
    program = entry.get("UninstallString", "").split(" ")[0]
    check(os.path.isfile(program) and os.access(program, os.X_OK),
          f"UninstallString {entry.get('UninstallString')}: no program")
    manifest = entry.get("Manifest", "")
    if check(os.path.isfile(manifest), f"the uninstall entry's manifest {manifest!r}"):
        listed = set(open(manifest, encoding="utf-8").read().splitlines())
    for file in sorted(listed):
        check(os.path.isfile(file) and file.startswith((prefix + "/", home + "/")),
              f"listed for uninstalling: {file}")
    for root, _, files in os.walk(prefix):
        for name in files:
            check(os.path.join(root, name) in listed, f"not listed: {os.path.join(root, name)}")

# The installed designer runs the demo report over the installed settings.
report = os.path.join(prefix, "Demo", "SalesByRegion.qnd")
result = subprocess.run([os.path.join(prefix, "bin", "quillory"), "-platform", "offscreen", report,
                         "Format=PDF", "PARAM_Du=01/01/2024", "PARAM_Au=30/06/2024"],
                        env=env, capture_output=True, text=True, timeout=120)
check(result.returncode == 0, f"quillory: exit {result.returncode}: {result.stdout}{result.stderr}")
pdf = os.path.join(prefix, "Demo", "SalesByRegion.pdf")
if check(os.path.isfile(pdf), f"no {pdf}"):
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True).stdout.decode("utf-8")
    for title in ("Ventes par région", "Île-de-France"):
        check(title in text, f"{pdf}: no {title!r}")

# The uninstaller its entry names removes what was listed and keeps the
# document the designer wrote since.
if listed:
    command = entry.get("UninstallString", "").split(" ")
    removed = subprocess.run(command + ["--yes"], env=env, capture_output=True, text=True,
                             timeout=60)
    check(removed.returncode == 0, f"{command}: exit {removed.returncode}: {removed.stderr}")
    check(not any(os.path.exists(f) for f in listed), "listed files left after uninstalling")
    check(os.listdir(uninstall_folder) == [], "the uninstall entry is left")
    check(os.path.isfile(pdf), "the user's document went with the installation")
    mimeapps = os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list")
    check("lumidesk" not in (open(mimeapps).read() if os.path.exists(mimeapps) else ""),
          "mimeapps.list still names the removed file types")
sys.exit(1 if failures else 0)
