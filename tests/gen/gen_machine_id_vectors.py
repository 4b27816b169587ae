#!/usr/bin/python3
"""Writes tests/vectors/machine_id.txt: hardware-address texts and their machine identifiers, the
base64url (with "=" padding) of the SHA3-256 of the text's bytes, from python's hashlib and base64.
Run: /usr/bin/python3 tests/gen/gen_machine_id_vectors.py"""
import base64
import hashlib
import os

VECTORS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "vectors")

# No qualifying adapter (the empty text), a six-byte address, and an eight-byte one (FireWire).
ADDRESSES = ["", "00-1A-2B-3C-4D-5E", "02-FC-00-00-00-01", "00-11-22-33-44-55-66-77"]


def machine_id(text):
    return base64.urlsafe_b64encode(hashlib.sha3_256(text.encode("ascii")).digest()).decode()


with open(os.path.join(VECTORS, "machine_id.txt"), "w") as out:
    out.write("# <hardware-address text, - for the empty text> <machine identifier>\n")
    for address in ADDRESSES:
        out.write("%s %s\n" % (address or "-", machine_id(address)))
