#!/usr/bin/env python3
"""Publishes demo/SalesByRegion.qnd by mail through the flat library (ctypes):
the run's PDF and a CSV file go to two recipients in one zip archive, handed
to mailpost, which sends them to the SMTP sink of lib/net/tests/test_servers.sh.
Python's email and zipfile packages read what arrived; the end report must
be in the library's working log. The README's publish lines (no "Report")
mail the run's PDF as the attachment. Then the failures: an attachment that
is not there (refused, "not sent" in the log), no server (1085 in the
log, no mail), a port that is not a number and an address with brackets
(refused at once, no mail), a format that cannot be mailed (152).

Usage: check_publish.py LUMIDEMO LIBRARY_DIR SOURCE_DIR WORK_DIR NET_RUN_DIR"""
import ctypes
import email
import email.policy
import glob
import io
import os
import shutil
import subprocess
import sys
import time
import zipfile

import private_suite

CHANNEL_PARAMS, AS_STRING, PUBLISH_PARAMS, CHANNEL, WANT_PRINT_DIALOG = 5, 4, 48, 110, 208
CHANNEL_PDF = 8
SUBJECT = "Ventes de l'été — Île-de-France"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def load(path):
    lib = ctypes.CDLL(path)
    i32, text = ctypes.c_int32, ctypes.c_char_p
    for name, args in {"QyCreate": [], "QyFree": [i32], "QyGetErrorMsg": [text],
                       "QySetStr": [i32, i32, text], "QySetNum": [i32, i32, i32],
                       "QyParamByName": [i32, text], "QyPublish": [i32, text],
                       "QySend": [i32, text, text, text, text, i32]}.items():
        function = getattr(lib, name)
        function.argtypes, function.restype = args, i32
    return lib


def error_text(lib):
    buffer = ctypes.create_string_buffer(1024)
    lib.QyGetErrorMsg(buffer)
    return buffer.value.decode()


def mails(run):
    return sorted(glob.glob(os.path.join(run, "smtp", "*.eml")), key=lambda p: int(os.path.basename(p)[:-4]))


def wait_for(condition, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.1)
    return False


def log_text(library_dir):
    path = os.path.join(library_dir, "Quillcore41sLog.txt")
    return open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""


def publish(lib, report, lines):
    """QyPublish with the publish parameters; its result and error text."""
    c = lib.QyCreate()
    lib.QySetNum(c, CHANNEL, CHANNEL_PDF)
    lib.QySetNum(c, WANT_PRINT_DIALOG, 0)
    lib.QySetStr(c, CHANNEL_PARAMS, b"EmbedFonts=1\r\n")
    lib.QySetStr(c, PUBLISH_PARAMS, "\r\n".join(lines).encode())
    for name, value in (("Du", "01/01/2024"), ("Au", "30/06/2024")):
        lib.QySetStr(lib.QyParamByName(c, name.encode()), AS_STRING, value.encode())
    result = lib.QyPublish(c, report.encode())
    text = error_text(lib) if result == -1 else ""
    lib.QyFree(c)
    return result, text


def main(lumidemo, library_dir, source, work, run):
    shutil.rmtree(work, ignore_errors=True)
    copy = os.path.join(work, "demo")
    shutil.copytree(os.path.join(source, "demo"), copy, ignore=shutil.ignore_patterns("out"))
    os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "xdg")
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    subprocess.run([lumidemo, copy], capture_output=True, check=True)
    secret = os.path.join(work, "secret")
    with open(secret, "w") as f:
        f.write("courrier-7\n")
    os.chmod(secret, 0o600)
    csv = os.path.join(work, "chiffres régions.csv")
    with open(csv, "w", encoding="utf-8") as f:
        f.write("Région;Total\nNord;12\n")
    port = open(os.path.join(run, "smtp.port")).read().strip()

    def params(smtp_port, recipients="jean@exemple.fr;marie@exemple.fr"):
        return ["Recipient=" + recipients, "SmtpHost=127.0.0.1", "SmtpPort=" + smtp_port,
                "SmtpUser=lumi", "SmtpCaFile=" + os.path.join(run, "cert.pem"),
                "SmtpPasswordFile=" + secret, "SenderAddress=ventes@exemple.fr",
                "Subject=" + SUBJECT, "Body=Bonjour,", "Compress=1", "Report=2",
                "Attachment=" + csv]

    # The library runs from a suite folder of the test's own, whose settings
    # keep the working log the checks read, with the demo's database and the
    # mail program beside it.
    library = private_suite.make(work, os.path.dirname(library_dir))
    os.symlink(os.path.join(library_dir, "mailpost"),
               os.path.join(os.path.dirname(library), "mailpost"))
    library_dir = os.path.dirname(library)
    with open(os.path.join(library_dir, "Lumidesk.ini"), "a", encoding="utf-8") as f:
        f.write("\n[DataConnectors\\TextFile\\Databases]\nDemo=%s\n" % os.path.join(copy, "data"))
    lib = load(library)
    report = os.path.join(copy, "SalesByRegion.qnd")
    before = len(mails(run))
    log_before = len(log_text(library_dir))
    result, text = publish(lib, report, params(port))
    check(result == 0, "QyPublish: " + text)
    check(wait_for(lambda: len(mails(run)) == before + 1), "one mail arrived")
    check(wait_for(lambda: "sent: " in log_text(library_dir)[log_before:]), "end report logged")
    if len(mails(run)) == before + 1:
        with open(mails(run)[-1], "rb") as f:
            message = email.message_from_binary_file(f, policy=email.policy.default)
        check(str(message["To"]) == "jean@exemple.fr, marie@exemple.fr", "To: " + str(message["To"]))
        check(str(message["Subject"]) == SUBJECT, "Subject: " + str(message["Subject"]))
        parts = list(message.iter_attachments())
        check([p.get_filename() for p in parts] == ["SalesByRegion.zip"], "one zip attachment")
        if parts:
            with zipfile.ZipFile(io.BytesIO(parts[0].get_content())) as archive:
                names = archive.namelist()
                check(names == ["SalesByRegion.pdf", "chiffres régions.csv"], f"archive entries {names}")
                if names[:1] == ["SalesByRegion.pdf"]:
                    check(archive.read(names[0]).startswith(b"%PDF"), "the report's PDF")
    check("courrier-7" not in log_text(library_dir), "no password in the log")

    # The README's publish lines, without "Report": the report is the mail's
    # attachment.
    readme = [line for line in params(port) if not line.startswith(("Report=", "Compress=", "Attachment="))]
    log_before = len(log_text(library_dir))
    result, text = publish(lib, report, readme)
    check(result == 0, "QyPublish with the README's lines: " + text)
    check(wait_for(lambda: len(mails(run)) == before + 2), "the README's lines: one mail arrived")
    check(wait_for(lambda: '" sent: ' in log_text(library_dir)[log_before:]), "the README's lines: sent")
    if len(mails(run)) == before + 2:
        with open(mails(run)[-1], "rb") as f:
            message = email.message_from_binary_file(f, policy=email.policy.default)
        parts = list(message.iter_attachments())
        check([p.get_filename() for p in parts] == ["SalesByRegion.pdf"],
              f"the README's lines: the report attached ({[p.get_filename() for p in parts]})")
        check(parts and parts[0].get_content().startswith(b"%PDF"), "the README's lines: a PDF")
    # An attachment that is not there: no mail, and the log says so.
    log_before = len(log_text(library_dir))
    result, text = publish(lib, report, readme + ["Attachment=" + os.path.join(work, "absent.csv")])
    check(result == -1 and "absent.csv" in text, f"a missing attachment refused ({result} {text})")
    logged = log_text(library_dir)[log_before:]
    check('" not sent: ' in logged and "absent.csv" in logged, "the missing attachment logged: " + logged[-300:])
    before += 1

    # No server: the mail is handed over, then reported as not sent.
    log_before = len(log_text(library_dir))
    result, text = publish(lib, report, params("9"))
    check(result == 0, "QyPublish to no server hands over: " + text)
    check(wait_for(lambda: "not sent" in log_text(library_dir)[log_before:]), "failure logged")
    check("1085" in log_text(library_dir)[log_before:], "1085 in the log")
    # Refused before anything leaves.
    for lines, what in ((params("abc"), "port abc"),
                        (params(port, "Jean <jean@exemple.fr>"), "address with brackets")):
        result, text = publish(lib, report, lines)
        check(result == -1 and text, f"{what}: refused ({text})")
    c = lib.QyCreate()
    result = lib.QySend(c, report.encode(), b"jean@exemple.fr", b"x", b".prn", 0)
    text = error_text(lib) if result == -1 else ""  # read once: reading clears it
    check("incorrecte" in text and ".prn" in text, f"QySend .prn: {result} {text}")
    lib.QyFree(c)
    time.sleep(0.5)
    check(len(mails(run)) == before + 1, "no other mail arrived")
    print(f"{len(failures)} failed" if failures else "publishing by mail checked")
    return 1 if failures else 0


sys.exit(main(*sys.argv[1:6]))
