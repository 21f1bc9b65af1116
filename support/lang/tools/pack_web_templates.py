"""Packs a language's web pages and pictures into its Pressvane.dat archive,
which the site builder extracts into a web site: the page template, the
sample site's template and logo, and the sample pages.

  /usr/bin/python3 pack_web_templates.py ARCHIVE FILE...

The entries are stored with a fixed date so that the archive is the same
at every build.
"""
import os
import sys
import zipfile

archive, files = sys.argv[1], sys.argv[2:]
os.makedirs(os.path.dirname(archive), exist_ok=True)
partial = archive + ".part"
with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as out:
    for path in sorted(files, key=os.path.basename):
        entry = zipfile.ZipInfo(os.path.basename(path), date_time=(2024, 1, 1, 0, 0, 0))
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = 0o644 << 16
        with open(path, "rb") as source:
            out.writestr(entry, source.read())
os.replace(partial, archive)
