"""Oracle for the identity and certificate tests, written from the formats alone. One command per input
line, one answer line per command:
  checkbits                  the 16 check bytes of the data nibbles 0..15 (d0 = bit 0), hexadecimal
  uid R1 R2 Y M D h m s      the 24 hexadecimal characters of the identifier of those numbers (decimal)
  uidok HEX                  1 when the three check bytes of the identifier hold, else 0
  pub HEX / prv HEX          the fields of the certificate or key-pair text whose UTF-8 bytes are HEX,
                             as JSON; "pub" adds whether the signature holds under the certificate's
                             own key, "prv" whether the public key belongs to the private one
  crl LIST CERT              the fields of the revocation list (its lines joined by LF, UTF-8, hex) and
                             whether its signature holds under the certificate (text, UTF-8, hex)
The check byte is the textbook extended Hamming (8,4) code: positions 1..7 hold p1 p2 d1 p3 d2 d3 d4,
parity bit p(2^i) covers the positions whose number has bit i set, and bit 7 is the parity of the seven."""
import hashlib
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from edwards_ref import ED25519_SYSTEM, ED511187_SYSTEM  # noqa: E402
import rsa_oracle  # noqa: E402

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


# algoCert / algoAuth: key bytes (the RSA modulus) and signature bytes
SIZES = {0: (32, 64), 1: (64, 128), 2: (256, 256), 3: (384, 384), 4: (512, 512)}
SCHEMES = {0: ED25519_SYSTEM, 1: ED511187_SYSTEM}


class Units:
    """A text read by UTF-16 units, the characters of the formats."""

    def __init__(self, text):
        self.data, self.pos = text.encode("utf-16-le", "surrogatepass"), 0

    def size(self):
        return len(self.data) // 2

    def take(self, n):
        assert self.pos + n <= self.size(), "text ends early"
        piece = self.data[2 * self.pos:2 * (self.pos + n)].decode("utf-16-le", "surrogatepass")
        self.pos += n
        return piece

    def until_tilde(self):
        out = ""
        while True:
            c = self.take(1)
            if c == "~":
                return out
            out += c

    def hex(self, n):
        return bytes.fromhex(self.take(2 * n))


def identity(units, marker):
    assert units.take(3) == marker
    f = {"notBefore": units.take(14), "notAfter": units.take(14)}
    for name in ("firstName", "lastName", "email"):
        f[name] = units.until_tilde()
    f["UID"] = units.take(24)
    for name in ("type", "rights", "algoCert", "signingAuth"):
        f[name] = int(units.take(1))
    f["SUID"] = units.take(24)
    f["algoAuth"] = int(units.take(1))
    return f


def low_bytes(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return bytes(data[i] for i in range(0, len(data), 2))


def signature_holds(algorithm, key, exponent, message, signature):
    digest = hashlib.sha256(message).digest()
    if algorithm in SCHEMES:
        return SCHEMES[algorithm].verify(key, digest, signature)
    bits = 8 * len(key)
    n, e = int.from_bytes(key, "little"), int.from_bytes(exponent, "little")
    return rsa_oracle.verify(bits, n, e, digest, int.from_bytes(signature, "little"))["code"] == 0


def certificate(text):
    units = Units(text)
    f = identity(units, "PUB")
    key_bytes = SIZES[f["algoCert"]][0]
    key = units.hex(key_bytes)
    exponent = units.hex(32) if f["algoCert"] >= 2 else b""
    signed_end = units.pos
    signature = units.hex(SIZES[f["algoAuth"]][1])
    signed = low_bytes(Units(text).take(signed_end))
    f.update(key=(key + exponent).hex().upper(), signature=signature.hex().upper(), length=units.size(),
             signature_holds=signature_holds(f["algoCert"], key, exponent, signed, signature))
    return f


def key_pair(text):
    units = Units(text)
    f = identity(units, "PRV")
    key_bytes = SIZES[f["algoCert"]][0]
    if f["algoCert"] in SCHEMES:
        public, private = units.hex(key_bytes), units.hex(key_bytes)
        match = SCHEMES[f["algoCert"]].public_key(private) == public
    else:
        n, e, d = (int.from_bytes(units.hex(size), "little") for size in (key_bytes, 32, key_bytes))
        match = all(pow(pow(m, e, n), d, n) == m for m in (2, 3, n - 2))
    f.update(length=units.size(), keys_match=match)
    return f


def revocation_list(text, authority_text):
    lines = text.split("\n")
    n = int(lines[0])
    entries, date, issuer, signature = lines[1:1 + n], lines[n + 2], lines[n + 3], bytes.fromhex(lines[n + 4])
    signed = low_bytes("%d~" % n + "".join(e + "~" for e in entries) + "~" + date + "~" + issuer + "~")
    units = Units(authority_text)
    f = identity(units, "PUB")
    key = units.hex(SIZES[f["algoCert"]][0])
    exponent = units.hex(32) if f["algoCert"] >= 2 else b""
    holds = issuer == f["UID"] and signature_holds(f["algoCert"], key, exponent, signed, signature)
    return {"count": n, "entries": entries, "date": date, "issuer": issuer, "signature_holds": holds}


def answer(words):
    if words[0] == "checkbits":
        assert min_distance() == 4
        return "".join("%02X" % check_byte([n >> i & 1 for i in range(4)]) for n in range(16))
    if words[0] == "uid":
        return uid(*[int(w) for w in words[1:]])
    if words[0] == "uidok":
        return "1" if uid_ok(words[1]) else "0"
    if words[0] == "pub":
        return json.dumps(certificate(bytes.fromhex(words[1]).decode("utf-8")))
    if words[0] == "prv":
        return json.dumps(key_pair(bytes.fromhex(words[1]).decode("utf-8")))
    if words[0] == "crl":
        texts = [bytes.fromhex(w).decode("utf-8") for w in words[1:3]]
        return json.dumps(revocation_list(*texts))
    raise ValueError(words[0])


if __name__ == "__main__":
    for line in sys.stdin:
        if line.strip():
            print(answer(line.split()))
