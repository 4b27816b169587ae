"""Oracle for the password-protected key files. One command per input line, one answer line each:
  derive PASSWORDHEX SALTTEXT  the upper-case hex PBKDF2-HMAC-SHA-256 key (10,000 iterations, 32 bytes)
                               of the password and the 32 bytes of the salt text, or REFUSED
  open PASSWORDHEX PATHHEX     the hex of what `openssl enc -d -aes-256-cbc` gives for the file after its
                               64-character salt header and 16-byte IV, under the key of that header,
                               or FAIL
PASSWORDHEX is the password's UTF-8 bytes ("-" for none); it enters as the low byte of each UTF-16 unit, up to the
first zero byte, at most 255 of them. PATHHEX is the path's UTF-8 bytes."""
import hashlib
import subprocess
import sys


def derive(password_hex, salt_text):
    low = bytes.fromhex("" if password_hex == "-" else password_hex).decode("utf-8").encode("utf-16-le")[0::2].split(b"\0")[0]
    if len(low) > 255:
        return None
    return hashlib.pbkdf2_hmac("sha256", low, bytes.fromhex(salt_text), 10000, 32)


def open_file(password_hex, path_hex):
    with open(bytes.fromhex(path_hex).decode("utf-8"), "rb") as f:
        data = f.read()
    key = derive(password_hex, data[:64].decode("ascii"))
    run = subprocess.run(["openssl", "enc", "-d", "-aes-256-cbc", "-K", key.hex(), "-iv", data[64:80].hex()],
                         input=data[80:], capture_output=True)
    return run.stdout.hex().upper() if run.returncode == 0 else "FAIL"


for line in sys.stdin:
    command, password, argument = line.split()
    if command == "derive":
        key = derive(password, argument)
        print("REFUSED" if key is None else key.hex().upper())
    else:
        print(open_file(password, argument))
