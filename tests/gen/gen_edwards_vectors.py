#!/usr/bin/python3
"""Writes tests/vectors/edwards/ed25519_words.txt and ed511187.txt: key pairs and signatures of the
system's own Ed25519 (16-bit words high byte first, S before R) and Ed511187, from the independent
python reference tests/tools/edwards_ref.py. One line per case, "seed:public key:message:signature" in
lower-case hexadecimal (an empty message is an empty field).
Run: /usr/bin/python3 tests/gen/gen_edwards_vectors.py"""
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from edwards_ref import ED25519_SYSTEM, ED511187_SYSTEM  # noqa: E402

VECTORS = os.path.join(HERE, "..", "vectors", "edwards")
LENGTHS = [0, 0, 1, 2, 3, 31, 32, 33, 64, 127, 128, 129, 200, 1000]


def write(name, scheme, seed_value):
    rng = random.Random(seed_value)
    lines = []
    for length in LENGTHS:
        seed = bytes(rng.getrandbits(8) for _ in range(scheme.size))
        message = bytes(rng.getrandbits(8) for _ in range(length))
        public = scheme.public_key(seed)
        signature = scheme.sign(seed, message)
        assert scheme.verify(public, message, signature)
        lines.append(":".join(x.hex() for x in (seed, public, message, signature)))
    with open(os.path.join(VECTORS, name), "w") as out:
        out.write("\n".join(lines) + "\n")


os.makedirs(VECTORS, exist_ok=True)
write("ed25519_words.txt", ED25519_SYSTEM, 25519)
write("ed511187.txt", ED511187_SYSTEM, 511187)
