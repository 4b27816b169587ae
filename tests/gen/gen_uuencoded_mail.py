#!/usr/bin/python3
"""Writes tests/vectors/mime/: two mails carrying uuencoded files, encoded by python's binascii
(independent of GMime), and uuencoded.json with the name and hex bytes of every file they carry
and the text that remains once the files are taken out.
  uuencoded-inline.eml  a mail from before MIME: "begin 644 name" blocks inside the plain text
  uuencoded-part.eml    a MIME part with Content-Transfer-Encoding: x-uuencode
Run: /usr/bin/python3 tests/gen/gen_uuencoded_mail.py"""
import binascii, json, os, random

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "vectors", "mime")
os.makedirs(out, exist_ok=True)

def uuencode(name, data, mode="644"):
    lines = ["begin %s %s" % (mode, name)]
    for i in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[i:i + 45]).decode("ascii").rstrip("\n"))
    lines += ["`", "end"]
    return "\r\n".join(lines) + "\r\n"

first = bytes(range(256)) * 3
second = b"plain text file\r\nwith two lines\r\n"
third = random.Random(1).randbytes(1000)

inline = ("From: Old Client <old@example.test>\r\nTo: bob@example.test\r\nSubject: files\r\n"
          "Date: Mon, 4 Mar 1996 10:00:00 +0100\r\n\r\n"
          "Hello,\r\nsee the files.\r\n\r\n" + uuencode("first file.bin", first) +
          "\r\n" + uuencode("second.txt", second, "600") + "Bye\r\n")
part = ("From: bob@example.test\r\nTo: alice@example.test\r\nSubject: part\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
        "Content-Type: application/octet-stream; name=\"third.dat\"\r\n"
        "Content-Transfer-Encoding: x-uuencode\r\n\r\n" + uuencode("third.dat", third) + "--b1--\r\n")

with open(os.path.join(out, "uuencoded-inline.eml"), "w", newline="") as f:
    f.write(inline)
with open(os.path.join(out, "uuencoded-part.eml"), "w", newline="") as f:
    f.write(part)
with open(os.path.join(out, "uuencoded.json"), "w") as f:
    json.dump({
        "uuencoded-inline.eml": {"text": "Hello,\r\nsee the files.\r\n\r\n\r\nBye\r\n",
                                 "files": [["first file.bin", first.hex()], ["second.txt", second.hex()]]},
        "uuencoded-part.eml": {"files": [["third.dat", third.hex()]]},
    }, f, indent=1)
