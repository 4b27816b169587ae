"""An HTTPS peer that answers what the test asks for, for the request-framing cases the authority
server never produces. Serves through tls_server.py with the certificate of tls_test_ca.py in the
folder, prints its port on one line and stops when its standard input ends. Requests:
  /answer/HEX/JUV/index.php?...    200 with the bytes HEX as the body
  /status/N/JUV/index.php?...      status N with a framed body
  /sleep/MS/JUV/index.php?...      200 after MS milliseconds
  /echo/JUV/index.php?request=R    200 with R (decoded) inside the 23 + 22 character frame
"""
import sys
import time
import urllib.parse

from tls_server import QuietHandler, serve

FRAME_BEFORE, FRAME_AFTER = "<html>\n<body><pre id=a>", "</pre>\n</body></html>\n"


class Handler(QuietHandler):
    def do_GET(self):
        target = urllib.parse.urlsplit(self.path)
        parts = target.path.split("/")
        code, body = 200, b""
        if parts[1] == "answer":
            body = bytes.fromhex(parts[2])
        elif parts[1] == "status":
            code, body = int(parts[2]), (FRAME_BEFORE + "status " + parts[2] + FRAME_AFTER).encode()
        elif parts[1] == "sleep":
            time.sleep(int(parts[2]) / 1000)
            body = (FRAME_BEFORE + "late" + FRAME_AFTER).encode()
        elif parts[1] == "echo":
            request = urllib.parse.parse_qs(target.query, keep_blank_values=True)["request"][0]
            body = (FRAME_BEFORE + request + FRAME_AFTER).encode("utf-8")
        self.reply(code, "text/html; charset=UTF-8", body)


def main():
    serve(sys.argv[1], Handler, until_stdin_ends=True)


if __name__ == "__main__":
    main()
