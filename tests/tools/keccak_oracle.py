# Oracle for the Keccak tests, built on python's hashlib and hmac only.
# Each input line: NAME OUTLEN KEYHEX MSGHEX ("-" for an empty field); prints one hex digest per line.
# NAME: SHA3-224 .. SHA3-512, SHAKE128, SHAKE256, HMAC-SHA3-224 .. HMAC-SHA3-512, HMAC-SHAKE128, HMAC-SHAKE256.
import hashlib
import hmac
import sys

SHA3 = {"SHA3-224": hashlib.sha3_224, "SHA3-256": hashlib.sha3_256,
        "SHA3-384": hashlib.sha3_384, "SHA3-512": hashlib.sha3_512}
SHAKE = {"SHAKE128": hashlib.shake_128, "SHAKE256": hashlib.shake_256}


def hmac_shake(shake, key, msg, n):
    # RFC 2104 over SHAKE with a 168-byte block for both versions and n-byte outputs throughout.
    block = 168
    if len(key) > block:
        key = shake(key).digest(n)
    key = key.ljust(block, b"\0")
    inner = shake(bytes(k ^ 0x36 for k in key) + msg).digest(n)
    return shake(bytes(k ^ 0x5C for k in key) + inner).digest(n)


def compute(name, n, key, msg):
    if name in SHA3:
        return SHA3[name](msg).digest()
    if name in SHAKE:
        return SHAKE[name](msg).digest(n)
    if name.startswith("HMAC-SHA3-"):
        return hmac.new(key, msg, SHA3[name[5:]]).digest()
    if name.startswith("HMAC-SHAKE"):
        return hmac_shake(SHAKE[name[5:]], key, msg, n)
    raise SystemExit("unknown function " + name)


def field(text):
    return b"" if text == "-" else bytes.fromhex(text)


if __name__ == "__main__":
    for line in sys.stdin:
        name, n, key, msg = line.split()
        print(compute(name, int(n), field(key), field(msg)).hex())
