"""An HTTPS peer that answers what the test asks for, for the request-framing cases the authority
server never produces. Serves with folder/server.pem and folder/server.key (tls_test_ca.py) on
127.0.0.1, prints its port on one line and stops when its standard input ends. Requests:
  /answer/HEX/JUV/index.php?...    200 with the bytes HEX as the body
  /status/N/JUV/index.php?...      status N with a framed body
  /sleep/MS/JUV/index.php?...      200 after MS milliseconds
  /echo/JUV/index.php?request=R    200 with R (decoded) inside the 23 + 22 character frame
"""
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse

FRAME_BEFORE, FRAME_AFTER = "<html>\n<body><pre id=a>", "</pre>\n</body></html>\n"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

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
        self.send_response(code)
        self.send_header("Content-Type", "text/html; charset=UTF-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that refuse the certificate or give up on purpose


def stop_when_stdin_ends():
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    folder = sys.argv[1]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    server = Server(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=stop_when_stdin_ends, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
