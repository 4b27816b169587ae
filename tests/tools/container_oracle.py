"""Independent reader of the ".jvf" container, an oracle for the container writer.

Usage: container_oracle.py CONTAINER KEY_HEX PLAIN_FILE
Decrypts the inner header and the payload with the given container key (python-cryptography,
AES-256-CBC with the IV in front and strict PKCS#7), checks every offset, digest, size and reserved
byte against the plain file, decodes the payload's Huffman data, and prints one JSON object: the
fields it read and "errors", the list of checks that failed (empty when the container is right).
"""
import hashlib
import json
import sys

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def aes_cbc_decrypt(key, data):
    iv, body = data[:16], data[16:]
    decryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor()
    padded = decryptor.update(body) + decryptor.finalize()
    unpadder = padding.PKCS7(128).unpadder()
    return unpadder.update(padded) + unpadder.finalize()


def be16(b, at):
    return int.from_bytes(b[at:at + 2], "big")


def le(b, at, n):
    return int.from_bytes(b[at:at + n], "little")


def huffman_decode(hfc):
    """The ".hfc" reader: header fields, code table, then the codes most significant bit first."""
    header_length, version, size = le(hfc, 0, 2), le(hfc, 2, 2), le(hfc, 4, 4)
    name_length = hfc[8]
    name = hfc[9:9 + name_length]
    pos = 9 + name_length
    symbols = le(hfc, pos, 2)
    pos += 2
    codes = {}
    for _ in range(symbols):
        value, length = hfc[pos], hfc[pos + 1]
        code_bytes = (length + 7) // 8
        word = int.from_bytes(hfc[pos + 2:pos + 2 + code_bytes].ljust(4, b"\0"), "big")
        codes[(length, word >> (32 - length))] = value
        pos += 2 + code_bytes
    coded_size = le(hfc, pos, 4)
    pos += 4
    out = bytearray()
    length, word = 0, 0
    for byte in hfc[header_length:]:
        for shift in range(7, -1, -1):
            length, word = length + 1, word << 1 | (byte >> shift & 1)
            if (length, word) in codes:
                out.append(codes[(length, word)])
                length, word = 0, 0
                if len(out) == size:
                    break
        if len(out) == size:
            break
    return {"version": version, "size": size, "name": name, "headerEnd": pos == header_length,
            "codedSize": coded_size, "plain": bytes(out)}


def main():
    container = open(sys.argv[1], "rb").read()
    key = bytes.fromhex(sys.argv[2])
    plain = open(sys.argv[3], "rb").read()
    errors = []

    def check(condition, what):
        if not condition:
            errors.append(what)

    check(container[0:4] == b".jvf", "magic")
    check(container[4:8] == b"3000", "version")
    check(container[8] == 0, "byte after the version")
    n = be16(container, 9)
    entries = []
    for i in range(n):
        at = 11 + 280 * i
        entries.append({"uid": container[at:at + 24].decode("ascii"),
                        "slot": container[at + 24:at + 280]})
    clear_length = 13 + 280 * n
    l_field = be16(container, 11 + 280 * n)
    inner = aes_cbc_decrypt(key, container[clear_length:clear_length + l_field])
    t = len(inner)
    check(l_field == 16 * (t // 16) + 32, "L = 16 floor(T / 16) + 32")
    check(inner[0:32] == hashlib.sha256(key).digest(), "key digest")
    check(be16(inner, 32) == t, "T field")
    sender = inner[34:58].decode("ascii")
    check(be16(inner, 58) == n, "inner N")
    for i, entry in enumerate(entries):
        at = 60 + 56 * i
        check(inner[at:at + 24].decode("ascii") == entry["uid"], "inner UID %d" % i)
        check(inner[at + 24:at + 56] == hashlib.sha256(entry["slot"]).digest(), "slot digest %d" % i)
    p = 60 + 56 * n
    check(inner[p:p + 2] == b"\0\0", "reserved after the entries")
    labels = list(inner[p + 2:p + 5])
    created = le(inner, p + 5, 4)
    check(inner[p + 9:p + 13] == b"\0" * 4, "reserved after the time")
    c = be16(inner, p + 13)
    comment = inner[p + 15:p + 15 + c]
    check(inner[p + 15 + c] == 0, "zero after the comment")
    check(inner[p + 16 + c:p + 48 + c] == hashlib.sha256(plain).digest(), "plain file digest")
    compressed_size = le(inner, p + 48 + c, 4)
    check(inner[p + 52 + c:p + 56 + c] == b"\0" * 4, "reserved after the compressed size")
    check(inner[p + 56 + c] == 1, "marker 0x01")
    check(inner[p + 57 + c:p + 60 + c] == b"\0" * 3, "reserved after the marker")
    check(t == p + 92 + c and t == 152 + 56 * n + c, "T = 152 + 56N + C")
    check(inner[p + 60 + c:] == hashlib.sha256(inner[:t - 33]).digest(), "header digest")

    hfc = aes_cbc_decrypt(key, container[clear_length + l_field:])
    check(len(hfc) == compressed_size, "compressed size")
    decoded = huffman_decode(hfc)
    check(decoded["version"] == 22, "hfc version")
    check(decoded["size"] == len(plain), "hfc uncompressed size")
    check(decoded["headerEnd"], "hfc header length")
    check(decoded["plain"] == plain, "decompressed content")

    print(json.dumps({
        "entries": [e["uid"] for e in entries], "clearHeaderBytes": clear_length, "L": l_field, "T": t,
        "sender": sender, "labels": labels, "time": created, "comment": comment.hex().upper(),
        "hfcName": decoded["name"].decode("cp1252", "replace"), "errors": errors,
    }))


main()
