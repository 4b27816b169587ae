# Writes tests/vectors/keccak/large_file.txt: the SHA3-256 (python hashlib) of a file of 2^32 + 3 zero bytes,
# one past what a 32-bit size can hold, for the file-hash test that reads such a file made sparse.
# Run: /usr/bin/python3 tests/gen/keccak_large_file.py
import hashlib
import os

SIZE = (1 << 32) + 3

digest = hashlib.sha3_256()
zeros = bytes(1 << 24)
left = SIZE
while left > 0:
    take = min(left, len(zeros))
    digest.update(zeros[:take])
    left -= take

out = os.path.join(os.path.dirname(__file__), "..", "vectors", "keccak", "large_file.txt")
with open(out, "w") as f:
    f.write(f"{SIZE} {digest.hexdigest()}\n")
