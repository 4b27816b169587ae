"""Oracle for the master-password hash: reads one hex line per password (its UTF-8 bytes) and writes the
upper-case hex SHA3-256 of the low byte of each UTF-16 unit, up to the first zero byte, or REFUSED for a
password of more than 255 UTF-16 units."""
import hashlib
import sys

for line in sys.stdin:
    units = bytes.fromhex(line.strip()).decode("utf-8").encode("utf-16-le")
    low = units[0::2]
    if len(low) > 255:
        print("REFUSED")
        continue
    print(hashlib.sha3_256(low.split(b"\0")[0]).hexdigest().upper())
