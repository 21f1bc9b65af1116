"""What the zip tests ask of Python's zipfile.

  zip_tool.py list <archive>          one "name<TAB>md5 of content" line per entry
  zip_tool.py hostile <folder>        writes archives whose entries would land
                                      outside their target: dotdot.zip ("../x"),
                                      deep.zip ("a/../../x"), absolute.zip ("/tmp/x"),
                                      backslash.zip ("..\\x"), link.zip (a link "l" to
                                      "/tmp", then "l/x"); each also holds a harmless
                                      "ok.txt" first
"""
import hashlib
import os
import sys
import zipfile

if sys.argv[1] == "list":
    with zipfile.ZipFile(sys.argv[2]) as z:
        for info in z.infolist():
            print(info.filename + "\t" + hashlib.md5(z.read(info)).hexdigest())
else:
    folder = sys.argv[2]

    def write(name, entries):
        with zipfile.ZipFile(os.path.join(folder, name), "w") as z:
            z.writestr("ok.txt", "ok")
            for entry, data, link in entries:
                info = zipfile.ZipInfo(entry)
                if link:
                    info.create_system = 3
                    info.external_attr = (0o120777 << 16)
                z.writestr(info, data)

    write("dotdot.zip", [("../x", "evil", False)])
    write("deep.zip", [("a/../../x", "evil", False)])
    write("absolute.zip", [("/tmp/x", "evil", False)])
    write("backslash.zip", [("..\\x", "evil", False)])
    write("link.zip", [("l", "/tmp", True), ("l/x", "evil", False)])
