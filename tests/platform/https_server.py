"""A local HTTPS peer for the HTTP client's tests.

Makes a test CA and a server certificate for the name "localhost" (no IP address) in the folder given
as first argument (ca.pem, server.pem, server.key), listens on 127.0.0.1 on a free port, prints the
port on one line and serves until killed:
  /status/N   answers status N with the body "status N";
  /bytes/N    answers N bytes (byte i is i mod 251) with their Content-Length;
  /chunked/N  the same bytes chunked, with no length announced;
  /stall/N    announces 2N bytes, sends N of them and then nothing for a minute;
  /redirect/PATH, /redirect-http/PATH
              answer 302 towards /PATH on this server, over https:// or plain http://;
  anything    answers 200 with "path=<the request target as received>", one "name=value" line per
              decoded query parameter, and "agent=<User-Agent>".
"""
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from tls_server import QuietHandler, serve  # noqa: E402
from tls_test_ca import make_certificates  # noqa: E402


class Handler(QuietHandler):
    def send_bytes(self, path):
        kind, count = path.split("/")[1:3]
        data = bytes(i % 251 for i in range(int(count)))
        if kind == "bytes":
            return self.reply(200, "application/octet-stream", data)
        self.send_response(200)
        if kind == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for start in range(0, len(data), 1000):
                piece = data[start:start + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            return
        self.send_header("Content-Length", str(2 * len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()
        time.sleep(60)
        self.close_connection = True

    def redirect(self, path):
        kind, rest = path[1:].split("/", 1)
        scheme = "http" if kind == "redirect-http" else "https"
        self.send_response(302)
        self.send_header("Location", f"{scheme}://localhost:{self.server.server_address[1]}/{rest}")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        target = urllib.parse.urlsplit(self.path)
        first = target.path.split("/")[1]
        if first in ("bytes", "chunked", "stall"):
            return self.send_bytes(target.path)
        if first in ("redirect", "redirect-http"):
            return self.redirect(target.path)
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
