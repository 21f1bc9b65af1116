"""Prints what Python's email package reads in a message file, one item a
line: "To", "Subject" (decoded), "Body" (the text part), "Attachment" with
its file name, and for a zip attachment each "Entry" with its size.

Usage: mail_archive.py <message file>
"""
import email
import email.policy
import io
import sys
import zipfile

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)
print("To\t" + str(message["To"]))
print("Subject\t" + str(message["Subject"]))
print("Body\t" + message.get_body(("plain",)).get_content().replace("\r\n", "\n").replace("\n", "|"))
for part in message.iter_attachments():
    print("Attachment\t" + part.get_filename())
    if part.get_filename().endswith(".zip"):
        with zipfile.ZipFile(io.BytesIO(part.get_content())) as archive:
            for entry in archive.infolist():
                print("Entry\t%s\t%d" % (entry.filename, entry.file_size))
