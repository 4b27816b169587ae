"""A local HTTPS peer for the HTTP client's tests.

Makes a test CA and a server certificate for the name "localhost" (no IP address) in the folder given
as first argument (ca.pem, server.pem, server.key), listens on 127.0.0.1 on a free port, prints the
port on one line and serves until killed:
  /status/N   answers status N with the body "status N";
  anything    answers 200 with "path=<the request target as received>", one "name=value" line per
              decoded query parameter, and "agent=<User-Agent>".
"""
import http.server
import os
import ssl
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from tls_test_ca import make_certificates  # noqa: E402


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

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
        self.send_response(code)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # clients that refuse our certificate on purpose are not worth a trace


def main():
    folder = sys.argv[1]
    make_certificates(folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    server = Server(("127.0.0.1", 0), Handler)
    # The handshake runs in each connection's thread, so a client that gives up cannot stall the others.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
