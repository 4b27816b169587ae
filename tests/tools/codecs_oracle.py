"""Oracle for the text codecs: reads one hex line per input and writes its base32, base64 and
base64url texts (python's base64 module), separated by spaces, one line per input."""
import base64
import sys

for line in sys.stdin:
    data = bytes.fromhex(line.strip())
    print(base64.b32encode(data).decode(), base64.b64encode(data).decode(), base64.urlsafe_b64encode(data).decode())
