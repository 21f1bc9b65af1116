"""Builds an installation package: a zip of the items named on the command
line, with the SHA-256 manifest the installer checks first.

make_pak.py PACKAGE MODE [ITEM CONTENT_FILE]...
MODE: good, wrong (one digest altered), missing (no manifest), unlisted (one
item left out of the manifest), truncated (the archive cut short).
"""
import hashlib
import sys
import zipfile

package, mode, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
items = [(rest[i], open(rest[i + 1], "rb").read()) for i in range(0, len(rest), 2)]
lines = ["%s  %s" % (hashlib.sha256(data).hexdigest(), name) for name, data in items]
if mode == "wrong":
    lines[-1] = ("0" if lines[-1][0] != "0" else "1") + lines[-1][1:]
if mode == "unlisted":
    lines = lines[:-1]
with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as pak:
    for name, data in items:
        info = zipfile.ZipInfo(name)
        info.external_attr = (0o755 if "/bin/" in name else 0o644) << 16
        pak.writestr(info, data, zipfile.ZIP_DEFLATED)
    if mode != "missing":
        pak.writestr("Manifest.sha256", "\n".join(lines) + "\n")
if mode == "truncated":
    data = open(package, "rb").read()
    open(package, "wb").write(data[: len(data) - 30])
