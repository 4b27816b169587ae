#!/usr/bin/python3
"""The peer of bench_Sync: python's imaplib doing the IMAP work of one synchronisation of an account,
as our Account::SynchronizeInbox does it: log in (STARTTLS), open "JUV" (made when missing), fetch the
envelopes, flags and sizes of INBOX, move its program mails into "JUV" with one UID MOVE of their set,
then in "JUV" expunge, fetch the envelopes again and fetch the ten newest program mails whole. It only
splits lines and literals: subjects are found in the raw answer, nothing is parsed or decrypted.
Usage: imap_sync.py HOST PORT CA_FILE USER PASSWORD (reset | sync)
  reset  empties INBOX and deletes "JUV"
  sync   prints the seconds the work took, from the connection on"""
import imaplib, re, ssl, sys, time

host, port, ca, user, password, command = sys.argv[1:7]


def connect():
    client = imaplib.IMAP4(host, int(port))
    client.starttls(ssl.create_default_context(cafile=ca))
    client.login(user, password)
    return client


def check(answer):
    typ, data = answer
    if typ != "OK":
        sys.exit(f"{typ}: {data}")
    return data


def program_uids(client):
    data = check(client.uid("FETCH", "1:*", "(UID FLAGS ENVELOPE RFC822.SIZE)"))
    lines = [item[0] if isinstance(item, tuple) else item for item in data if item]
    return [int(re.search(rb"UID (\d+)", line).group(1)) for line in lines if b'"[JUV_' in line]


def uid_set(uids):
    uids, ranges = sorted(uids), []
    for uid in uids:
        if ranges and ranges[-1][1] == uid - 1:
            ranges[-1][1] = uid
        else:
            ranges.append([uid, uid])
    return ",".join(f"{a}:{b}" if a != b else str(a) for a, b in ranges)


if command == "reset":
    client = connect()
    check(client.select("INBOX"))
    if check(client.uid("SEARCH", "ALL"))[0]:
        check(client.uid("STORE", "1:*", "+FLAGS.SILENT", "(\\Deleted)"))
        check(client.expunge())
    client.delete("JUV")
    client.logout()
elif command == "sync":
    start = time.perf_counter()
    client = connect()
    if client.select("JUV")[0] != "OK":
        check(client.create("JUV"))
    check(client.select("INBOX"))
    moved = program_uids(client)
    if moved:
        check(client.uid("MOVE", uid_set(moved), "JUV"))
    check(client.select("JUV"))
    check(client.expunge())
    page = sorted(program_uids(client), reverse=True)[:10]
    if page:
        fetched = check(client.uid("FETCH", uid_set(page), "(BODY.PEEK[])"))
        if sum(1 for item in fetched if isinstance(item, tuple)) != len(page):
            sys.exit("the page was not fetched whole")
    print(time.perf_counter() - start)
    client.shutdown()
else:
    sys.exit("unknown command " + command)
