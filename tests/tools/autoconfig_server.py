"""A stand-in for the public mail-server database: an HTTPS server on 127.0.0.1 with the TLS
certificate of tls_test_ca.py (folder/server.pem, folder/server.key). Prints its port on one line and
stops when its standard input ends. Writes every request target, exactly as received, as one line of
the log file before it answers. Each argument PATH=ANSWER sets the answer to that exact target:
  STATUS:FILE  that status with the file's bytes as the body
  silent       no answer at all
Any other target gets 404.
Usage: autoconfig_server.py FOLDER LOG [PATH=ANSWER ...]
"""
import http.server
import os
import ssl
import sys
import threading

ROUTES = {}
LOG = None
LOG_LOCK = threading.Lock()
STOP = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with LOG_LOCK, open(LOG, "a") as log:
            log.write(self.path + "\n")
        route = ROUTES.get(self.path, "404:")
        if route == "silent":
            STOP.wait()
            return
        status, _, file = route.partition(":")
        body = b"not here"
        if file:
            with open(file, "rb") as f:
                body = f.read()
        self.send_response(int(status))
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that give up on purpose


def stop_when_stdin_ends():
    sys.stdin.buffer.read()
    STOP.set()
    os._exit(0)


def main():
    global LOG
    folder, LOG = sys.argv[1], sys.argv[2]
    for argument in sys.argv[3:]:
        path, _, route = argument.partition("=")
        ROUTES[path] = route
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    server = Server(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=stop_when_stdin_ends, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
