"""Oracle for PBKDF2: each input line NAME ITERATIONS DKLEN PASSWORDHEX SALTHEX ("-" for an empty field);
prints the derived key in hex, one line per input.
NAME: a hashlib name (sha256, sha512, sha3_256 ...) for hashlib.pbkdf2_hmac, or SHAKE128-<bits> for RFC 8018
over HMAC-SHAKE128 with bits of output, built as keccak_oracle builds that HMAC."""
import hashlib
import sys

from keccak_oracle import hmac_shake


def pbkdf2_shake(bits, password, salt, iterations, dklen):
    def prf(message):
        return hmac_shake(hashlib.shake_128, password, message, bits // 8)

    out = b""
    index = 1
    while len(out) < dklen:
        u = prf(salt + index.to_bytes(4, "big"))
        block = u
        for _ in range(iterations - 1):
            u = prf(u)
            block = bytes(a ^ b for a, b in zip(block, u))
        out += block
        index += 1
    return out[:dklen]


def field(text):
    return b"" if text == "-" else bytes.fromhex(text)


for line in sys.stdin:
    name, iterations, dklen, password, salt = line.split()
    iterations, dklen, password, salt = int(iterations), int(dklen), field(password), field(salt)
    if name.startswith("SHAKE128-"):
        key = pbkdf2_shake(int(name[len("SHAKE128-"):]), password, salt, iterations, dklen)
    else:
        key = hashlib.pbkdf2_hmac(name, password, salt, iterations, dklen)
    print(key.hex())
