"""Independent ECIES reference for the library's two Edwards curves: the curves of edwards_ref.py,
hashlib, and python3-cryptography for AES-ECB, PKCS#7 and AES-CMAC. One command per input line, byte
strings in hexadecimal ("-" for an empty one), one answer line per command.
  public CURVE seed               the public key of a seed
  encrypt CURVE key eseed msg     the blob of msg for the public key, with the ephemeral seed eseed
  encryptraw CURVE key eseed data the same without padding (data of whole blocks)
  decrypt CURVE seed blob         the plaintext, or "refused"
  forge CURVE seed point msg      a blob whose ephemeral key is the point's bytes, keyed with
                                  ((a mod L) P), a the seed's scalar: what a decryption that takes
                                  any point would accept
  torsion CURVE [point]           the bytes of P + j T for j = 0 .. 7, T a point of order 8 and P the
                                  point given, or the neutral point"""
import hashlib
import os
import sys

from cryptography.hazmat.primitives import cmac, padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from edwards_ref import ED25519_SYSTEM, ED511187_SYSTEM, from_bytes_words, to_bytes_words  # noqa: E402

# the signature scheme of the curve and the hash of the shared point's bytes into K (AES key, CMAC key)
SCHEMES = {
    "ed25519": (ED25519_SYSTEM, lambda b: hashlib.sha256(b).digest()),
    "ed511187": (ED511187_SYSTEM, lambda b: hashlib.sha3_512(b).digest()),
}


def point_bytes(scheme, P):
    return to_bytes_words(scheme.c.encode(P), scheme.size)


def point_of(scheme, data):
    return scheme.c.decode(from_bytes_words(data))


def keys(scheme, hash_, shared):
    k = hash_(point_bytes(scheme, shared))
    half = len(k) // 2
    return k[:half], k[half:]


def tag(key, data):
    mac = cmac.CMAC(algorithms.AES(key))
    mac.update(data)
    return mac.finalize()


def seal(scheme, hash_, ephemeral_bytes, shared, msg, pad=True):
    aes_key, mac_key = keys(scheme, hash_, shared)
    padded = msg
    if pad:
        padder = padding.PKCS7(128).padder()
        padded = padder.update(msg) + padder.finalize()
    enc = Cipher(algorithms.AES(aes_key), modes.ECB()).encryptor()
    cipher = enc.update(padded) + enc.finalize()
    return ephemeral_bytes + cipher + tag(mac_key, cipher)


def prime_order(c, P):
    return P != c.O and c.mul(c.L, P) == c.O


def decrypt(scheme, hash_, seed, blob):
    c, n = scheme.c, scheme.size
    if len(blob) < n + 32 or (len(blob) - n - 16) % 16:
        return None
    E = point_of(scheme, blob[:n])
    if E is None or not prime_order(c, E):
        return None
    aes_key, mac_key = keys(scheme, hash_, c.mul(scheme.expand(seed)[0], E))
    cipher, received = blob[n:-16], blob[-16:]
    if tag(mac_key, cipher) != received:
        return None
    dec = Cipher(algorithms.AES(aes_key), modes.ECB()).decryptor()
    unpadder = padding.PKCS7(128).unpadder()
    try:
        return unpadder.update(dec.update(cipher) + dec.finalize()) + unpadder.finalize()
    except ValueError:
        return None


def torsion(c, P):
    small = (c.mul(c.L, Q) for Q in (c.decode(y) for y in range(2, 100)) if Q is not None)
    T = next(T for T in small if c.mul(4, T) != c.O)
    return [c.add(P, c.mul(j, T)) for j in range(8)]


def answer(words):
    op, (scheme, hash_) = words[0], SCHEMES[words[1]]
    args = [b"" if w == "-" else bytes.fromhex(w) for w in words[2:]]
    c = scheme.c
    if op == "public":
        return scheme.public_key(args[0])
    if op in ("encrypt", "encryptraw"):
        key, eseed, msg = args
        e = scheme.expand(eseed)[0]
        shared = c.mul(e, point_of(scheme, key))
        return seal(scheme, hash_, scheme.public_key(eseed), shared, msg, op == "encrypt")
    if op == "decrypt":
        plain = decrypt(scheme, hash_, *args)
        return "refused" if plain is None else plain
    if op == "forge":
        seed, point, msg = args
        a = scheme.expand(seed)[0] % c.L
        return seal(scheme, hash_, point, c.mul(a, point_of(scheme, point)), msg)
    if op == "torsion":
        P = point_of(scheme, args[0]) if args else c.O
        return " ".join(point_bytes(scheme, T).hex() for T in torsion(c, P))
    raise ValueError(op)


for line in sys.stdin:
    if line.strip():
        result = answer(line.split())
        print(result if isinstance(result, str) else (result.hex() or "-"))
