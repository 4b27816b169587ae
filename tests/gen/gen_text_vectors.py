#!/usr/bin/python3
"""Writes the text-conversion vectors from python's own codecs:
tests/vectors/cp1252.txt      python's cp1252 codec, both directions over the whole BMP;
tests/vectors/utf8_repair.txt seeded byte strings decoded by python's UTF-8 decoder with "replace".
Run: /usr/bin/python3 tests/gen/gen_text_vectors.py"""
import codecs
import os
import random

VECTORS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "vectors")


def write_cp1252(path):
    with open(path, "w") as out:
        out.write("# python cp1252 codec.\n")
        out.write("# D <byte> <code point>, or <byte> - when the codec leaves the byte undefined.\n")
        out.write("# E <code point> <byte> for every BMP code point the codec encodes; any other is not encoded.\n")
        for b in range(256):
            try:
                cp = "%04X" % ord(codecs.decode(bytes([b]), "cp1252"))
            except UnicodeDecodeError:
                cp = "-"
            out.write("D %02X %s\n" % (b, cp))
        for cp in range(0x10000):
            if 0xD800 <= cp <= 0xDFFF:
                continue
            try:
                encoded = codecs.encode(chr(cp), "cp1252")
            except UnicodeEncodeError:
                continue
            out.write("E %04X %02X\n" % (cp, encoded[0]))


def utf16_units(text):
    data = text.encode("utf-16-le")
    return [data[i] | data[i + 1] << 8 for i in range(0, len(data), 2)]


def samples(rng):
    pieces = [b"a", b"\xc3\xa9", b"\xc5\x81", b"\xe2\x82\xac", b"\xf0\x9f\x98\x80", b"\xf4\x8f\xbf\xbf",
              b"\xed\x9f\xbf", b"\xee\x80\x80", b"\xef\xbf\xbd"]
    for _ in range(300):  # bytes of any value: mostly ill-formed
        yield bytes(rng.randrange(256) for _ in range(rng.randrange(1, 24)))
    for _ in range(300):  # well-formed text with one byte changed, cut or dropped
        data = bytearray(b"".join(rng.choice(pieces) for _ in range(rng.randrange(1, 8))))
        i = rng.randrange(len(data))
        action = rng.randrange(3)
        if action == 0:
            data[i] = rng.choice([0x80, 0xBF, 0xC0, 0xC1, 0xE0, 0xED, 0xF0, 0xF4, 0xF5, 0xFF, rng.randrange(256)])
        elif action == 1:
            del data[i:]
            data += b"z"
        else:
            del data[i]
        yield bytes(data)


def write_utf8(path):
    rng = random.Random(20240517)
    with open(path, "w") as out:
        out.write("# <input hex> <python decode(utf-8, replace) as UTF-8 hex> <UTF-16 units> <low byte of each unit, hex>\n")
        for data in samples(rng):
            text = data.decode("utf-8", "replace")
            units = utf16_units(text)
            low = bytes(u & 0xFF for u in units)
            out.write("%s %s %d %s\n" % (data.hex().upper(), text.encode("utf-8").hex().upper() or "-",
                                         len(units), low.hex().upper() or "-"))


if __name__ == "__main__":
    os.makedirs(VECTORS, exist_ok=True)
    write_cp1252(os.path.join(VECTORS, "cp1252.txt"))
    write_utf8(os.path.join(VECTORS, "utf8_repair.txt"))
