"""Writes the installation package of a built suite: a zip archive of the
suite's files under their component folders, with the SHA-256 manifest the
installer checks first, and the defaults file config.ini beside it.

make_package.py SUITE_DIR DEMO_DIR PACKAGE_FILE
"""
import hashlib
import os
import shutil
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
# The program of each component; every other file is common to them.
PROGRAMS = {"quillory": "QY", "tidewell": "TW", "pagemender": "PM"}
# What the programs and tests write into the built suite while they run
# there: its configuration, machine store, temporary files, backups.
RUN_TIME_FOLDERS = ("settings", "Temp", "Backup")
RUN_TIME_FILES = ("bin/Lumidesk.ini",)


def items(suite, demo):
    """(item path, file) of everything the package holds."""
    for root, dirs, files in os.walk(suite):
        dirs[:] = sorted(d for d in dirs if root != suite or d not in RUN_TIME_FOLDERS)
        for name in sorted(files):
            full = os.path.join(root, name)
            rel = os.path.relpath(full, suite).replace(os.sep, "/")
            # The working logs ("<program>Log.txt") too.
            if rel in RUN_TIME_FILES or name.endswith("Log.txt"):
                continue
            # A link is packaged as the file it names (the build's
            # favourites link to the demo's reports); one that names no
            # file yet is left out.
            if name.endswith(("_tests", "_bench")) or not os.path.isfile(full):
                continue
            top = rel.split("/")[0]
            if top == "bin" and name in PROGRAMS:
                yield PROGRAMS[name] + "/" + rel, full
            elif top in ("Models", "Favorites"):
                yield "QY/" + rel, full
            else:
                yield "Base/" + rel, full
    for root, dirs, files in os.walk(demo):
        # What a demo run wrote (out/) is not part of the demo.
        dirs[:] = sorted(d for d in dirs if root != demo or d != "out")
        for name in sorted(files):
            full = os.path.join(root, name)
            yield "QY/Demo/" + os.path.relpath(full, demo).replace(os.sep, "/"), full
    for code in ("fr", "en"):
        yield "LANG_%s/Base/Licence.htm" % code, os.path.join(HERE, "Licence_%s.htm" % code)


def main():
    suite, demo, package = sys.argv[1:4]
    os.makedirs(os.path.dirname(os.path.abspath(package)), exist_ok=True)
    lines = []
    with zipfile.ZipFile(package + ".part", "w", zipfile.ZIP_DEFLATED) as pak:
        for item, full in items(suite, demo):
            data = open(full, "rb").read()
            info = zipfile.ZipInfo(item, zipfile.ZipInfo.from_file(full).date_time)
            info.external_attr = (os.stat(full).st_mode & 0o777) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            pak.writestr(info, data)
            lines.append("%s  %s" % (hashlib.sha256(data).hexdigest(), item))
        pak.writestr("Manifest.sha256", "\n".join(lines) + "\n")
    os.replace(package + ".part", package)
    shutil.copyfile(os.path.join(HERE, "config.ini"),
                    os.path.join(os.path.dirname(os.path.abspath(package)), "config.ini"))
    print("%s: %d items" % (package, len(lines)))


if __name__ == "__main__":
    main()
