"""Oracle for the identity and certificate tests, written from the formats alone. One command per input
line, one answer line per command:
  checkbits                  the 16 check bytes of the data nibbles 0..15 (d0 = bit 0), hexadecimal
  uid R1 R2 Y M D h m s      the 24 hexadecimal characters of the identifier of those numbers (decimal)
  uidok HEX                  1 when the three check bytes of the identifier hold, else 0
The check byte is the textbook extended Hamming (8,4) code: positions 1..7 hold p1 p2 d1 p3 d2 d3 d4,
parity bit p(2^i) covers the positions whose number has bit i set, and bit 7 is the parity of the seven."""
import sys

POSITIONS = {3: 0, 5: 1, 6: 2, 7: 3}  # code position -> data bit index


def check_byte(d):
    code = [0] * 8  # code[1..7]
    for position, index in POSITIONS.items():
        code[position] = d[index]
    for parity in (1, 2, 4):
        code[parity] = sum(code[p] for p in range(1, 8) if p & parity and p != parity) % 2
    byte = sum(code[p] << (p - 1) for p in range(1, 8))
    return byte | (bin(byte).count("1") % 2) << 7


def min_distance():
    words = [check_byte([n >> i & 1 for i in range(4)]) for n in range(16)]
    return min(bin(a ^ b).count("1") for a in words for b in words if a != b)


def bit(byte, i):
    return byte >> i & 1


# (first byte of the group, byte and bit of the fourth covered bit)
GROUPS = ((0, 2, 4), (4, 6, 3), (8, 9, 2))


def group_check(b, first, extra_byte, extra_bit):
    return check_byte([bit(b[first], 0), bit(b[first + 1], 0), bit(b[first + 2], 0), bit(b[extra_byte], extra_bit)])


def uid(r1, r2, year, month, day, hour, minute, second):
    b = [0] * 12
    b[0] = r1 & 0xFF
    b[1] = (year + 48) % 256
    b[2] = (month * 16 + minute // 4) % 256
    b[4] = (r1 // 256) % 256
    b[5] = (day * 8 + second // 8) % 256
    b[6] = (hour * 8 + second % 8) % 256
    b[8] = (r1 // 65536) % 256
    b[9] = ((r2 // 16) | (minute % 4)) % 256
    b[10] = ((r2 % 16) | ((r1 // 2 ** 24) % 256) // 16) % 256
    for first, extra_byte, extra_bit in GROUPS:
        b[first + 3] = group_check(b, first, extra_byte, extra_bit)
    return bytes(b).hex().upper()


def uid_ok(text):
    b = bytes.fromhex(text)
    return all(b[first + 3] == group_check(b, first, eb, ebit) for first, eb, ebit in GROUPS)


def answer(words):
    if words[0] == "checkbits":
        assert min_distance() == 4
        return "".join("%02X" % check_byte([n >> i & 1 for i in range(4)]) for n in range(16))
    if words[0] == "uid":
        return uid(*[int(w) for w in words[1:]])
    if words[0] == "uidok":
        return "1" if uid_ok(words[1]) else "0"
    raise ValueError(words[0])


for line in sys.stdin:
    if line.strip():
        print(answer(line.split()))
