"""Prints what Python's email package reads in a message file, one item a
line: "To", "Subject" (decoded), "Body" (the text part), then "Attachment"
with the file name and the MD5 of its content.

Usage: mail_parts.py <message file>
"""
import email
import email.policy
import hashlib
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)
print("To\t" + str(message["To"]))
print("Subject\t" + str(message["Subject"]))
print("Body\t" + message.get_body(("plain",)).get_content().replace("\r\n", "\n").replace("\n", "|"))
for part in message.iter_attachments():
    print("Attachment\t" + part.get_filename() + "\t" + hashlib.md5(part.get_content()).hexdigest())
