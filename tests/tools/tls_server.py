"""What the local HTTPS test peers share: a threading HTTP server on a free port of 127.0.0.1 with the
certificate of tls_test_ca.py (folder/server.pem, folder/server.key), which prints its port on one
line, then serves until killed or, when asked, until its standard input ends; and the base of their
request handlers."""
import http.server
import os
import ssl
import sys
import threading


class QuietHandler(http.server.BaseHTTPRequestHandler):
    """HTTP/1.1 answers of a stated length, and no log line for each request."""
    protocol_version = "HTTP/1.1"

    def reply(self, code, content_type, body):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # clients that refuse the certificate or give up on purpose are not worth a trace


def exit_when_stdin_ends():
    sys.stdin.buffer.read()
    os._exit(0)


def serve(folder, handler, until_stdin_ends):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    server = QuietServer(("127.0.0.1", 0), handler)
    # The handshake runs in each connection's thread, so a client that gives up cannot stall the others.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    if until_stdin_ends:
        threading.Thread(target=exit_when_stdin_ends, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()
