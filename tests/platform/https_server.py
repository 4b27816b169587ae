"""A local HTTPS peer for the HTTP client's tests.

Makes a test CA and a server certificate for the name "localhost" (no IP address) in the folder given
as first argument (ca.pem, server.pem, server.key), listens on 127.0.0.1 on a free port, prints the
port on one line and serves until killed:
  /status/N   answers status N with the body "status N";
  anything    answers 200 with "path=<the request target as received>", one "name=value" line per
              decoded query parameter, and "agent=<User-Agent>".
"""
import datetime
import http.server
import os
import ssl
import sys
import urllib.parse

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID


def name(common):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)])


def certificate(subject, subject_key, issuer, issuer_key, is_ca):
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder()
               .subject_name(name(subject)).issuer_name(name(issuer))
               .public_key(subject_key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(now - datetime.timedelta(days=1))
               .not_valid_after(now + datetime.timedelta(days=2))
               .add_extension(x509.BasicConstraints(ca=is_ca, path_length=None), critical=True)
               .add_extension(x509.SubjectKeyIdentifier.from_public_key(subject_key.public_key()), critical=False)
               .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer_key.public_key()),
                              critical=False))
    if is_ca:
        builder = builder.add_extension(x509.KeyUsage(
            digital_signature=True, content_commitment=False, key_encipherment=False, data_encipherment=False,
            key_agreement=False, key_cert_sign=True, crl_sign=True, encipher_only=False, decipher_only=False),
            critical=True)
    else:
        builder = (builder.add_extension(x509.SubjectAlternativeName([x509.DNSName("localhost")]), critical=False)
                   .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False))
    return builder.sign(issuer_key, hashes.SHA256())


def write_pem(path, data):
    with open(path, "wb") as f:
        f.write(data)


def make_certificates(folder):
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = certificate("Juvelane test CA", ca_key, "Juvelane test CA", ca_key, True)
    key = ec.generate_private_key(ec.SECP256R1())
    leaf = certificate("localhost", key, "Juvelane test CA", ca_key, False)
    write_pem(os.path.join(folder, "ca.pem"), ca.public_bytes(serialization.Encoding.PEM))
    write_pem(os.path.join(folder, "server.pem"), leaf.public_bytes(serialization.Encoding.PEM))
    write_pem(os.path.join(folder, "server.key"), key.private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))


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
