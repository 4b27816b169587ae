"""A stand-in for the public mail-server database: an HTTPS server (tls_server.py) on 127.0.0.1 with
the TLS certificate of tls_test_ca.py in FOLDER. Prints its port on one line and stops when its
standard input ends. Writes every request target, exactly as received, as one line of the log file
before it answers. Each argument PATH=ANSWER sets the answer to that exact target:
  STATUS:FILE  that status with the file's bytes as the body
  silent       no answer at all
Any other target gets 404.
Usage: autoconfig_server.py FOLDER LOG [PATH=ANSWER ...]
"""
import sys
import threading

from tls_server import QuietHandler, serve

ROUTES = {}
LOG = None
LOG_LOCK = threading.Lock()


class Handler(QuietHandler):
    def do_GET(self):
        with LOG_LOCK, open(LOG, "a") as log:
            log.write(self.path + "\n")
        route = ROUTES.get(self.path, "404:")
        if route == "silent":
            threading.Event().wait()  # until the process ends with its standard input
            return
        status, _, file = route.partition(":")
        body = b"not here"
        if file:
            with open(file, "rb") as f:
                body = f.read()
        self.reply(int(status), "text/xml", body)


def main():
    global LOG
    folder, LOG = sys.argv[1], sys.argv[2]
    for argument in sys.argv[3:]:
        path, _, route = argument.partition("=")
        ROUTES[path] = route
    serve(folder, Handler, until_stdin_ends=True)


if __name__ == "__main__":
    main()
