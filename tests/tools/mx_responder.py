"""A DNS responder on UDP 127.0.0.1 for the name lookups' tests. Prints its port on one line and stops
when its standard input ends. Each argument NAME=ANSWER sets how a name is answered (names compared
without regard to case; any other name gets NXDOMAIN):
  host1,host2,...  one MX record per host, in that order, with preferences that rise from the last to
                   the first (so the answer's order is the opposite of the preferences' order)
  @a.b.c.d         one A record with that IPv4 address (other types: NOERROR without answers)
  (empty)          no record (NOERROR without answers)
  !nxdomain        the name does not exist
  !servfail        the server failed
  !garbled         an answer cut in the middle of its record
  !silent          no answer at all
"""
import os
import socket
import struct
import sys
import threading

A, MX, IN = 1, 15, 1


def encode_name(name):
    out = b""
    for label in name.split(".") if name else []:
        data = label.encode()
        out += bytes([len(data)]) + data
    return out + b"\0"


def question_end(packet):
    i = 12
    while packet[i] != 0:
        i += 1 + packet[i]
    return i + 5  # the zero label, then type and class


def question_name(packet):
    labels, i = [], 12
    while packet[i] != 0:
        labels.append(packet[i + 1:i + 1 + packet[i]].decode("ascii", "replace"))
        i += 1 + packet[i]
    return ".".join(labels).lower()


def answer(packet, zone):
    query_id = struct.unpack(">H", packet[:2])[0]
    end = question_end(packet)
    qtype = struct.unpack(">H", packet[end - 4:end - 2])[0]
    setting = zone.get(question_name(packet), "!nxdomain")
    if setting == "!silent":
        return None
    rcode = {"!nxdomain": 3, "!servfail": 2}.get(setting, 0)
    is_address = setting.startswith("@")
    hosts = [h for h in setting.split(",") if h] if not setting.startswith(("!", "@")) and qtype == MX else []
    if setting == "!garbled":
        hosts = ["cut.example"]
    records = b""
    if is_address and qtype == A:
        records = b"\xc0\x0c" + struct.pack(">HHIH", A, IN, 60, 4) + socket.inet_aton(setting[1:])
    for index, host in enumerate(hosts):
        rdata = struct.pack(">H", 10 * (len(hosts) - index)) + encode_name(host)
        records += b"\xc0\x0c" + struct.pack(">HHIH", MX, IN, 60, len(rdata)) + rdata
    count = len(hosts) + (1 if is_address and qtype == A else 0)
    header = struct.pack(">HHHHHH", query_id, 0x8180 | rcode, 1, count, 0, 0)
    reply = header + packet[12:end] + records
    return reply[:-4] if setting == "!garbled" else reply


def stop_when_stdin_ends():
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    zone = {}
    for argument in sys.argv[1:]:
        name, _, setting = argument.partition("=")
        zone[name.lower()] = setting
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 0))
    threading.Thread(target=stop_when_stdin_ends, daemon=True).start()
    print(server.getsockname()[1], flush=True)
    while True:
        packet, client = server.recvfrom(4096)
        try:
            reply = answer(packet, zone)
        except (IndexError, struct.error):
            continue  # not a query we can read
        if reply is not None:
            server.sendto(reply, client)


if __name__ == "__main__":
    main()
