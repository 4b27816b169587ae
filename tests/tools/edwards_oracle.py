"""Oracle for the Edwards-curve tests: one command per input line, numbers in hexadecimal, one answer
line per command (python integers through tools/edwards_ref.py).
  const CURVE                 p d L mu sqrt(-1) Bx By
  reduce CURVE v              the library's reduction of v modulo p
  mul CURVE a b               a b
  montmul CURVE x y m         x y 2^(-16 n) mod m, n the word length of m
  inv CURVE x                 x^-1 mod p (0 for 0)
  issquare CURVE a            1 when a mod p is a non-zero square, else 0
  recode CURVE s              the signed digits of s, in decimal
  smul CURVE k                encoding of (k mod L) B
  pmul CURVE k e              encoding of (k mod L) P, P the point of encoding e
  add CURVE e1 e2 / dbl CURVE e   encoding of P1 + P2 / 2P
  scalar CURVE v              v mod L
  decodes CURVE e             1 when e is the encoding of a point, else 0
  torsion CURVE               encoding of a point of order 8
  order CURVE e               the smallest of 1, 2, 4, 8, L, 2L, 4L, 8L that sends P to the neutral point"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from edwards_ref import CURVES  # noqa: E402


def answer(words):
    op, c, args = words[0], CURVES[words[1]], [int(w, 16) for w in words[2:]]
    if op == "const":
        return " ".join("%x" % v for v in (c.p, c.d, c.L, c.mu, c.sqrt_m1, c.B[0], c.B[1]))
    if op == "reduce":
        return "%x" % c.reduce_like_library(args[0])
    if op == "mul":
        return "%x" % (args[0] * args[1])
    if op == "montmul":
        x, y, m = args
        n = (m.bit_length() + 15) // 16
        return "%x" % (x * y * pow(2 ** (16 * n), -1, m) % m)
    if op == "inv":
        return "%x" % (pow(args[0], -1, c.p) if args[0] % c.p else 0)
    if op == "issquare":
        a = args[0] % c.p
        return "1" if a and pow(a, (c.p - 1) // 2, c.p) == 1 else "0"
    if op == "recode":
        return " ".join(str(d) for d in c.recode(args[0]))
    if op == "smul":
        return "%x" % c.encode(c.mul(args[0] % c.L, c.B))
    if op == "pmul":
        return "%x" % c.encode(c.mul(args[0] % c.L, c.decode(args[1])))
    if op == "add":
        return "%x" % c.encode(c.add(c.decode(args[0]), c.decode(args[1])))
    if op == "dbl":
        P = c.decode(args[0])
        return "%x" % c.encode(c.add(P, P))
    if op == "scalar":
        return "%x" % (args[0] % c.L)
    if op == "decodes":
        return "1" if c.decode(args[0]) is not None else "0"
    if op == "torsion":
        points = (c.decode(y) for y in range(2, 100))
        small = (c.mul(c.L, P) for P in points if P is not None)
        return "%x" % c.encode(next(T for T in small if c.mul(4, T) != c.O))
    if op == "order":
        P = c.decode(args[0])
        return "%x" % next(n for n in (1, 2, 4, 8, c.L, 2 * c.L, 4 * c.L, 8 * c.L) if c.mul(n, P) == c.O)
    raise ValueError(op)


for line in sys.stdin:
    if line.strip():
        print(answer(line.split()))
