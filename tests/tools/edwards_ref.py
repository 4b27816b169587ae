"""Independent reference for the library's Edwards curves, with python integers and hashlib only:
affine point arithmetic (one inversion per operation), the curve constants derived from their
definitions, the 16-bit word byte order, and the system's Ed25519 and Ed511187 signatures.
Shared by tools/edwards_oracle.py (runtime checks) and gen/gen_edwards_vectors.py (fixtures)."""
import hashlib


def _sqrt(a, p):
    """A square root modulo p = 5 mod 8, or None."""
    x = pow(a, (p + 3) // 8, p)
    if (x * x - a) % p != 0:
        x = x * pow(2, (p - 1) // 4, p) % p
    return x if (x * x - a) % p == 0 else None


class Curve:
    def __init__(self, name, p, d, L, base_y, base_x_parity, fold):
        self.name, self.p, self.d, self.L = name, p, d % p, L
        self.bits = p.bit_length()          # 255 or 511: the sign bit of an encoding
        self.half = (self.bits + 1) // 16   # words of a reduced element
        self.words = 2 * self.half
        self.fold = fold
        self.sqrt_m1 = pow(2, (p - 1) // 4, p)
        self.mu = 2 ** (32 * ((L.bit_length() + 15) // 16)) // L
        x = self.recover_x(base_y, base_x_parity)
        self.B = (x, base_y % p)
        self.O = (0, 1)

    def on_curve(self, P):
        x, y = P
        return (-x * x + y * y - 1 - self.d * x * x * y * y) % self.p == 0

    def add(self, P, Q):
        (x1, y1), (x2, y2), p = P, Q, self.p
        t = self.d * x1 * x2 * y1 * y2
        x3 = (x1 * y2 + x2 * y1) * pow(1 + t, -1, p)
        y3 = (y1 * y2 + x1 * x2) * pow(1 - t, -1, p)
        return (x3 % p, y3 % p)

    def neg(self, P):
        return ((-P[0]) % self.p, P[1])

    def mul(self, k, P):
        R = self.O
        while k > 0:
            if k & 1:
                R = self.add(R, P)
            P = self.add(P, P)
            k >>= 1
        return R

    def recover_x(self, y, parity):
        p = self.p
        x = _sqrt((y * y - 1) * pow(self.d * y * y + 1, -1, p) % p, p)
        if x is None:
            return None
        return p - x if x % 2 != parity else x

    def encode(self, P):
        return P[1] | (P[0] & 1) << self.bits

    def decode(self, n):
        """The point of an encoding (RFC 8032 rules: y below p, no x = 0 with the sign bit), or None."""
        y, sign = n & ((1 << self.bits) - 1), n >> self.bits
        if y >= self.p:
            return None
        x = self.recover_x(y, sign)
        if x is None or (x == 0 and sign):
            return None
        return (x, y)

    def reduce_like_library(self, v):
        """The library's reduction: fold the high half with 2^(16 half) mod p until it is empty, then
        subtract p while above it (Ed25519) or while not below it (Ed511187)."""
        shift = 16 * self.half
        while v >> shift:
            v = (v & ((1 << shift) - 1)) + self.fold * (v >> shift)
        while v > self.p or (v == self.p and self.name == "ed511187"):
            v -= self.p
        return v

    def recode(self, s):
        """The 4 x half signed digits of s below L, by the library's rule word by word."""
        digits, carry = [], 0
        for i in range(self.half):
            w = (s >> (16 * i)) & 0xFFFF
            t = (w - 65536 if w > 0x7777 else w) + carry
            carry = 1 if w > 0x7777 else 0
            b, h = _split(t, 256, 119, -136)
            digits += list(_split(b, 16, 7, -8)) + list(_split(h, 16, 7, -8))
        return digits


def _split(x, base, upper, lower):
    hi = abs(x) // base * (1 if x >= 0 else -1)
    lo = x - hi * base
    if lo > upper:
        lo, hi = lo - base, hi + 1
    elif lo < lower:
        lo, hi = lo + base, hi - 1
    return lo, hi


P25519 = 2 ** 255 - 19
P511187 = 2 ** 511 - 187
ED25519 = Curve("ed25519", P25519, -121665 * pow(121666, -1, P25519),
                2 ** 252 + 27742317777372353535851937790883648493, 4 * pow(5, -1, P25519), 0, 38)
ED511187 = Curve("ed511187", P511187, -530436 * pow(530440, -1, P511187),
                 2 ** 508 + 10724754759635747624044531514068121842070756627434833028965540808827675062043,
                 2 * pow(3, -1, P511187), 1, 374)
CURVES = {c.name: c for c in (ED25519, ED511187)}


# ---- Byte orders ----

def to_bytes_words(n, size):
    """n as 16-bit words, least significant first, each written high byte first (pairs swapped)."""
    le = n.to_bytes(size, "little")
    return bytes(b for i in range(0, size, 2) for b in (le[i + 1], le[i]))


def from_bytes_words(data):
    return int.from_bytes(to_bytes_words(int.from_bytes(data, "little"), len(data)), "little")


# ---- Signatures ----

class Scheme:
    """The system's signature over a curve: digests read in the word order, S' before R'."""

    def __init__(self, curve, secret_hash, challenge_hash, little_endian=False):
        self.c, self.secret_hash, self.challenge_hash = curve, secret_hash, challenge_hash
        self.size = curve.words          # bytes of a seed, a key, S' and R'
        self.le = little_endian

    def _out(self, n):
        return n.to_bytes(self.size, "little") if self.le else to_bytes_words(n, self.size)

    def _in(self, data):
        return int.from_bytes(data, "little") if self.le else from_bytes_words(data)

    def expand(self, seed):
        h = self.secret_hash(seed)
        a = int.from_bytes(h[:self.size], "little")
        top = 8 * self.size - 1
        a = (a & ((1 << (top - 1)) - 8)) | (1 << (top - 1))
        return a, h[self.size:]

    def public_key(self, seed):
        a, _ = self.expand(seed)
        return self._out(self.c.encode(self.c.mul(a, self.c.B)))

    def sign(self, seed, message):
        c = self.c
        a, prefix = self.expand(seed)
        public = self.public_key(seed)
        r = self._in(self.secret_hash(prefix + message)) % c.L
        r_bytes = self._out(c.encode(c.mul(r, c.B)))
        k = self._in(self.challenge_hash(r_bytes + public + message)) % c.L
        s = (a * k + r) % c.L
        return self._out(s) + r_bytes if not self.le else r_bytes + self._out(s)

    def verify(self, public, message, signature):
        c, n = self.c, self.size
        s_bytes, r_bytes = (signature[:n], signature[n:]) if not self.le else (signature[n:], signature[:n])
        A, R, s = c.decode(self._in(public)), c.decode(self._in(r_bytes)), self._in(s_bytes)
        if A is None or R is None or s > c.L:
            return False
        k = self._in(self.challenge_hash(r_bytes + public + message)) % c.L
        left = c.mul(8 * s % c.L, c.B)
        right = c.mul(8, c.add(R, c.mul(k, A)))
        return left == right


ED25519_SYSTEM = Scheme(ED25519, lambda m: hashlib.sha512(m).digest(), lambda m: hashlib.sha512(m).digest())
ED25519_RFC = Scheme(ED25519, lambda m: hashlib.sha512(m).digest(), lambda m: hashlib.sha512(m).digest(), True)
ED511187_SYSTEM = Scheme(ED511187, lambda m: hashlib.shake_256(m).digest(128),
                         lambda m: hashlib.shake_128(m).digest(128))
