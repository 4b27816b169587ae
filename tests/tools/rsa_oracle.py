"""Independent oracle for the system's RSA encodings (OAEP-style encryption, PSS-style signatures over
SHA-256, numbers least significant byte first), built on hashlib and python integers, plus key
generation and factor recovery through python3-cryptography.

Reads one JSON request per line and writes one JSON answer per line. Byte strings travel as hex,
in the order the system stores them (least significant byte first), upper-case on output. Requests:
  {"op": "keygen", "bits": B}                         -> {"n", "e", "d"}  (e = 65537, d mod lcm,
                                                         the top 16 bits of n above 0x8001)
  {"op": "encrypt", "bits", "n", "e", "m", "label", "fault"}  -> {"c"} or {"code"}
  {"op": "decrypt", "bits", "n", "d", "c", "label"}   -> {"m", "seed_high"} or {"code"}
  {"op": "sign", "bits", "n", "d", "m", "fault"}      -> {"s"} or {"code"}
  {"op": "verify", "bits", "n", "e", "m", "s"}        -> {"code", "salt_high"}
  {"op": "factors", "n", "e", "d"}                    -> {"p", "q", "dp", "dq", "qinv", "pinv"} (hex of
                                                         the integers: d mod (p - 1), d mod (q - 1),
                                                         q^-1 mod p, p^-1 mod q)
"fault" (optional) builds a damaged encoding: for encrypt "top" (top octet 1), "separator" (0x02),
"noseparator" (no 0x01), "lhash" (a changed label hash); for sign "trailer" (not 0xBC), "separator"
(0x02), "padding" (a non-zero octet after the separator), "topbit" (bit emBits set), "nolimit" (no
refusal of a message longer than the encoding). "seed_high"/"salt_high" tell whether the recovered
seed or salt has its top bit set, as every seed the system draws does.
"""
import hashlib
import json
import secrets
import sys

from cryptography.hazmat.primitives.asymmetric import rsa

TOO_LONG, DECRYPT_FAILS, ENCODE_FAILS, INCONSISTENT = -311, -314, -315, -316


def num(hex_text):
    return int.from_bytes(bytes.fromhex(hex_text), "little")


def octets(value, length):
    return value.to_bytes(length, "little")


def sha256(data):
    return hashlib.sha256(data).digest()


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def random_seed():
    """256 random bits, the top one set, as 32 octets least significant first."""
    return octets(secrets.randbits(255) | (1 << 255), 32)


def mask(seed, length):
    """The top octet is zero; digest c of (c as two octets, low first) + seed fills the 32 octets
    ending just below the part filled by digest c - 1, going down; octets below 0 are dropped."""
    out = bytearray(length)
    end = length - 1  # exclusive end of the next digest's place
    counter = 0
    while end > 0:
        digest = sha256(bytes([counter & 0xFF, (counter >> 8) & 0xFF]) + seed)
        start = end - 32
        for j in range(32):
            if start + j >= 0:
                out[start + j] = digest[j]
        end = start
        counter += 1
    return bytes(out)


def encrypt(bits, n, e, message, label, fault):
    k = bits // 8
    if len(message) > k - 66:
        return {"code": TOO_LONG}
    db_len = k - 33
    separator = {"separator": b"\x02", "noseparator": b"\x00"}.get(fault, b"\x01")
    label_hash = sha256(label)
    if fault == "lhash":
        label_hash = bytes([label_hash[0] ^ 1]) + label_hash[1:]
    db = message + separator + bytes(db_len - 32 - len(message) - 1) + label_hash
    seed = random_seed()
    masked_db = xor(db, mask(seed, db_len))
    masked_seed = xor(seed, mask(masked_db, 32))
    em = masked_db + masked_seed + (b"\x01" if fault == "top" else b"\x00")
    return {"c": octets(pow(int.from_bytes(em, "little"), e, n), k).hex().upper()}


def decrypt(bits, n, d, ciphertext, label):
    k = bits // 8
    db_len = k - 33
    em = octets(pow(ciphertext, d, n), k)
    good = em[k - 1] == 0 and len(label) <= 32
    masked_db, masked_seed = em[:db_len], em[db_len:k - 1]
    seed = xor(masked_seed, mask(masked_db, 32))
    db = xor(masked_db, mask(seed, db_len))
    good = good and db[db_len - 32:] == sha256(label)
    rest = db[:db_len - 32].rstrip(b"\x00")
    good = good and rest.endswith(b"\x01")
    return {"m": rest[:-1].hex().upper(), "seed_high": seed[31] >= 0x80} if good else {"code": DECRYPT_FAILS}


def clear_from(value, bit):
    return value & ((1 << bit) - 1)


def sign(bits, n, d, message, fault, salt=None):
    em_bits = bits - 1
    em_len = (em_bits + 7) // 8
    if len(message) > em_len and fault != "nolimit":
        return {"code": TOO_LONG}
    if em_len < 66:
        return {"code": ENCODE_FAILS}
    salt = salt or random_seed()
    h = sha256(salt + sha256(message))
    db = bytearray(salt + {"separator": b"\x02"}.get(fault, b"\x01") + bytes(em_len - 33 - 33))
    if fault == "padding":
        db[40] = 1
    masked = int.from_bytes(xor(db, mask(h, em_len - 33)), "little")
    trailer = b"\xbd" if fault == "trailer" else b"\xbc"
    em = trailer + h + octets(clear_from(masked, em_bits - 264), em_len - 33)
    value = int.from_bytes(em, "little") | ((1 << em_bits) if fault == "topbit" else 0)
    if value > n:
        return {"code": TOO_LONG}
    return {"s": octets(pow(value, d, n), bits // 8).hex().upper()}


def verify(bits, n, e, message, signature):
    k = bits // 8
    em_bits = bits - 1
    em_len = (em_bits + 7) // 8
    if signature > n:
        return {"code": TOO_LONG}
    em = octets(pow(signature, e, n), k)
    h = em[1:33]
    masked = int.from_bytes(em[33:em_len], "little")
    good = len(message) <= k and em[0] == 0xBC and masked >> (em_bits - 264) == 0
    db = xor(octets(masked, em_len - 33), mask(h, em_len - 33))
    db = octets(clear_from(int.from_bytes(db, "little"), em_bits - 264), em_len - 33)
    good = good and db[32] == 1 and not any(db[33:])
    good = good and sha256(db[:32] + sha256(message)) == h
    return {"code": 0 if good else INCONSISTENT, "salt_high": db[31] >= 0x80}


def keygen(bits):
    # A margin below the top lets an encoding with bit emBits set stay below n.
    numbers = None
    while numbers is None or numbers.public_numbers.n >> (bits - 16) <= 0x8001:
        numbers = rsa.generate_private_key(public_exponent=65537, key_size=bits).private_numbers()
    k = (bits + 7) // 8
    n = numbers.public_numbers.n
    return {"n": octets(n, k).hex().upper(), "e": octets(65537, 32).hex().upper(), "d": octets(numbers.d, k).hex().upper()}


def factors(n, e, d):
    p, q = rsa.rsa_recover_prime_factors(n, e, d)
    values = {"p": p, "q": q, "dp": rsa.rsa_crt_dmp1(d, p), "dq": rsa.rsa_crt_dmq1(d, q),
              "qinv": rsa.rsa_crt_iqmp(p, q), "pinv": rsa.rsa_crt_iqmp(q, p)}
    return {name: format(value, "X") for name, value in values.items()}


def answer(r):
    op = r["op"]
    label = r.get("label", "").encode("latin-1")
    if op == "keygen":
        return keygen(r["bits"])
    if op == "encrypt":
        return encrypt(r["bits"], num(r["n"]), num(r["e"]), bytes.fromhex(r["m"]), label, r.get("fault", ""))
    if op == "decrypt":
        return decrypt(r["bits"], num(r["n"]), num(r["d"]), num(r["c"]), label)
    if op == "sign":
        return sign(r["bits"], num(r["n"]), num(r["d"]), bytes.fromhex(r["m"]), r.get("fault", ""))
    if op == "verify":
        return verify(r["bits"], num(r["n"]), num(r["e"]), bytes.fromhex(r["m"]), num(r["s"]))
    if op == "factors":
        return factors(num(r["n"]), num(r["e"]), num(r["d"]))
    raise ValueError("unknown request " + op)


if __name__ == "__main__":
    for line in sys.stdin:
        if line.strip():
            print(json.dumps(answer(json.loads(line))), flush=True)
