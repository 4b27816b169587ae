#!/usr/bin/python3
"""The peer of bench_Imap: python's imaplib fetching `UID FETCH 1:* (ENVELOPE FLAGS UID)` of one
mailbox over TLS. imaplib only splits the answer into lines and literals, it parses nothing.
Prints the seconds of each of `repetitions` fetches (after one warm-up fetch), one per line.
Usage: imap_raw_fetch.py HOST PORT CA_FILE USER PASSWORD MAILBOX MESSAGES REPETITIONS"""
import imaplib, re, ssl, sys, time

host, port, ca, user, password, mailbox, messages, repetitions = sys.argv[1:9]
context = ssl.create_default_context(cafile=ca)
client = imaplib.IMAP4_SSL(host, int(port), ssl_context=context)
client.login(user, password)
client.select(mailbox, readonly=True)

def check(typ, data):
    # imaplib hands out "n (UID ...)" per message, a tuple where literals cut it, and the rest after them
    fetched = sum(1 for item in data if re.match(rb"\d+ \(", item[0] if isinstance(item, tuple) else item))
    if typ != "OK" or fetched != int(messages):
        sys.exit(f"fetched {fetched} of {messages}: {typ}")

check(*client.uid("FETCH", "1:*", "(ENVELOPE FLAGS UID)"))
for _ in range(int(repetitions)):
    start = time.perf_counter()
    answer = client.uid("FETCH", "1:*", "(ENVELOPE FLAGS UID)")
    print(time.perf_counter() - start)
    check(*answer)
client.logout()
