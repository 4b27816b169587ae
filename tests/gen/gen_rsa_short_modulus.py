#!/usr/bin/python3
"""Writes tests/pki/fixtures/rsa2048_2047bits.prv and .pub: an RSA-2048 key pair whose modulus has 2047
bits, as a conforming generator makes one in about half of its keys (two primes of 1024 bits each), and
its self-signed certificate, built here from python integers and the formats alone. e is drawn the
system's way (bits set by six random bytes until e >= 2^16, made odd, then the next prime), d is its
inverse modulo (p - 1)(q - 1), and the PSS signature comes from tests/tools/rsa_oracle.py. Both files
are the text in Windows-1252 followed by CR LF. Seeded: every run writes the same files.
Run: /usr/bin/python3 tests/gen/gen_rsa_short_modulus.py"""
import hashlib
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import certificate_oracle  # noqa: E402
import rsa_oracle  # noqa: E402

FIXTURES = os.path.join(HERE, "..", "pki", "fixtures")
BITS = 2048
SMALL_PRIMES = [p for p in range(3, 2000) if all(p % f for f in range(2, math.isqrt(p) + 1))]


def probable_prime(n, rng):
    if any(n % p == 0 for p in SMALL_PRIMES):
        return n in SMALL_PRIMES
    d, s = n - 1, 0
    while d % 2 == 0:
        d, s = d // 2, s + 1
    for _ in range(40):
        x = pow(rng.randrange(2, n - 1), d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def half_size_prime(rng):
    """A prime of BITS / 2 bits below 2^(BITS / 2 - 0.5), so that the product of two has BITS - 1 bits."""
    low, high = 1 << (BITS // 2 - 1), math.isqrt(1 << (BITS - 1))
    while True:
        candidate = rng.randrange(low, high) | 1
        if probable_prime(candidate, rng):
            return candidate


def public_exponent(rng):
    e = 0
    while e < 1 << 16:
        for v in rng.randbytes(6):
            e |= 1 << v
    e |= 1
    while not probable_prime(e, rng):
        e += 2
    return e


def key(rng):
    while True:
        e = public_exponent(rng)
        p, q = half_size_prime(rng), half_size_prime(rng)
        phi = (p - 1) * (q - 1)
        if abs(p - q) > 1 << (BITS // 2 - 100) and math.gcd(e, phi) == 1:
            return p * q, e, pow(e, -1, phi)


def hex_le(value, length):
    return value.to_bytes(length, "little").hex().upper()


def self_signature(rng, signed_text, n, d):
    digest = hashlib.sha256(certificate_oracle.low_bytes(signed_text)).digest()
    while True:  # an encoding above the short modulus cannot be signed; another salt can
        salt = (rng.getrandbits(255) | 1 << 255).to_bytes(32, "little")
        answer = rsa_oracle.sign(BITS, n, d, digest, "", salt)
        if "s" in answer:
            return answer["s"]


def write(name, text):
    with open(os.path.join(FIXTURES, name), "wb") as out:
        out.write(text.encode("cp1252") + b"\r\n")


def main():
    rng = random.Random(2047)
    n, e, d = key(rng)
    assert n.bit_length() == BITS - 1
    uid = certificate_oracle.uid(rng.getrandbits(31), rng.getrandbits(31), 2025, 6, 1, 8, 30, 0)
    identity = "20250601083000" + "20450601083000" + "Kai~Lindqvist~kai.lindqvist@example.se~"
    identity += uid + "0221" + uid + "2"  # human, both rights, rsa2048, signed by itself with rsa2048
    k = BITS // 8
    public = hex_le(n, k) + hex_le(e, 32)
    key_pair = "PRV" + identity + public + hex_le(d, k)
    signed = "PUB" + identity + public
    certificate = signed + self_signature(rng, signed, n, d)
    assert certificate_oracle.key_pair(key_pair)["keys_match"]
    assert certificate_oracle.certificate(certificate)["signature_holds"]
    assert certificate_oracle.uid_ok(uid)
    write("rsa2048_2047bits.prv", key_pair)
    write("rsa2048_2047bits.pub", certificate)


main()
