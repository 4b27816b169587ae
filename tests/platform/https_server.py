"""A local HTTPS peer for the HTTP client's tests.

Makes a test CA and a server certificate for the name "localhost" (no IP address) in the folder given
as first argument (ca.pem, server.pem, server.key), listens on 127.0.0.1 on a free port, prints the
port on one line and serves until killed:
  /status/N   answers status N with the body "status N";
  anything    answers 200 with "path=<the request target as received>", one "name=value" line per
              decoded query parameter, and "agent=<User-Agent>".
"""
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from tls_server import QuietHandler, serve  # noqa: E402
from tls_test_ca import make_certificates  # noqa: E402


class Handler(QuietHandler):
    def do_GET(self):
        target = urllib.parse.urlsplit(self.path)
        if target.path.startswith("/status/"):
            code = int(target.path[len("/status/"):])
            body = f"status {code}"
        else:
            code = 200
            query = urllib.parse.parse_qsl(target.query, keep_blank_values=True)
            body = "path=" + self.path + "\n" + "".join(f"{k}={v}\n" for k, v in query)
            body += "agent=" + self.headers.get("User-Agent", "")
        data = body.encode("utf-8")
        self.reply(code, "text/plain; charset=utf-8", data)


def main():
    folder = sys.argv[1]
    make_certificates(folder)
    serve(folder, Handler, until_stdin_ends=False)


if __name__ == "__main__":
    main()
