"""What the zip tests ask of Python's zipfile.

  zip_tool.py list <archive>          one "name<TAB>md5 of content" line per entry
  zip_tool.py hostile <folder>        writes archives whose entries would land
                                      outside their target: dotdot.zip ("../x"),
                                      deep.zip ("a/../../x"), absolute.zip ("/tmp/x"),
                                      backslash.zip ("..\\x"), link.zip (a link "l" to
                                      "/tmp", then "l/x"); each also holds a harmless
                                      "ok.txt" first
  zip_tool.py corrupt <archive>       writes "ok.txt" and a stored 300 KB "big.bin"
                                      whose last byte is changed after its CRC
                                      was taken, so it fails only at its end
  zip_tool.py liar <archive>          writes "ok.txt" and a deflated "bomb.bin" whose
                                      headers declare 1 KB but whose data inflates
                                      to 4 MB of zeros
"""
import hashlib
import os
import sys
import zipfile

if sys.argv[1] == "list":
    with zipfile.ZipFile(sys.argv[2]) as z:
        for info in z.infolist():
            print(info.filename + "\t" + hashlib.md5(z.read(info)).hexdigest())
elif sys.argv[1] == "corrupt":
    with zipfile.ZipFile(sys.argv[2], "w") as z:
        z.writestr("ok.txt", "ok")
        z.writestr("big.bin", bytes(range(256)) * 1200)
        info = z.getinfo("big.bin")
    with open(sys.argv[2], "r+b") as f:
        f.seek(info.header_offset + 26)
        name_len, extra_len = int.from_bytes(f.read(2), "little"), int.from_bytes(f.read(2), "little")
        f.seek(info.header_offset + 30 + name_len + extra_len + info.file_size - 1)
        last = f.read(1)[0]
        f.seek(-1, os.SEEK_CUR)
        f.write(bytes([last ^ 0xFF]))
elif sys.argv[1] == "liar":
    with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("ok.txt", "ok")
        z.writestr("bomb.bin", bytes(4 << 20))
        info = z.getinfo("bomb.bin")
    with open(sys.argv[2], "rb") as f:
        data = bytearray(f.read())
    declared = (1024).to_bytes(4, "little")
    # The uncompressed size of its local header, then of its central entry (the last).
    data[info.header_offset + 22:info.header_offset + 26] = declared
    central = data.rindex(b"PK\x01\x02")
    data[central + 24:central + 28] = declared
    with open(sys.argv[2], "wb") as f:
        f.write(data)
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
