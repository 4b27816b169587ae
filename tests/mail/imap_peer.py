#!/usr/bin/python3
"""What another mail program does to a test user's mailboxes, through python's imaplib over TLS:
an oracle of our IMAP work apart from our client. Usage:
  imap_peer.py HOST PORT CA_FILE USER PASSWORD COMMAND [ARGS]
Commands:
  reset                      deletes every message of INBOX and the mailbox "JUV"
  flag MAILBOX TEXT FLAGS    adds the flags ("\\Seen \\Flagged") to the messages whose subject holds TEXT
  dump MAILBOX               prints {"uidvalidity": n, "mails": [{"uid", "subject", "flags"}]} in UID
                             order, subjects decoded; {"missing": true} when the mailbox does not exist
  delete MAILBOX             deletes the mailbox
  append MAILBOX FLAGS FILE  appends the message in FILE with the flags ("" or "\\Seen \\Flagged")
  flags MAILBOX              prints {"uidvalidity": n, "flags": {"uid": [flags sorted]}}
  parts MAILBOX              prints {"mails": [{"uid", "messageId", "parts": [[type, name, sha256 of the
                             decoded bytes]]}]} in UID order, every leaf part in message order
  fill MAILBOX COUNT         copies the mailbox's messages into it, again and again, until it holds COUNT or
                             more: their order repeats, so mails that alternate go on alternating
"""
import email.header, email.policy, hashlib, imaplib, json, re, ssl, sys

host, port, ca, user, password, command, *args = sys.argv[1:]
client = imaplib.IMAP4(host, int(port))
client.starttls(ssl.create_default_context(cafile=ca))
client.login(user, password)


def check(answer):
    typ, data = answer
    if typ != "OK":
        sys.exit(f"{typ}: {data}")
    return data


def subject_of(header):
    text = header.decode().split(":", 1)[1].strip() if b":" in header else ""
    return str(email.header.make_header(email.header.decode_header(re.sub(r"\r?\n[ \t]", " ", text))))


def mails():
    data = check(client.uid("FETCH", "1:*", "(UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT)])"))
    found = []
    for item in data:
        if not isinstance(item, tuple):
            continue
        meta = item[0].decode()
        found.append({"uid": int(re.search(r"UID (\d+)", meta).group(1)),
                      "flags": re.search(r"FLAGS \(([^)]*)\)", meta).group(1).split(),
                      "subject": subject_of(item[1].strip())})
    return sorted(found, key=lambda m: m["uid"])


def uid_validity(mailbox):
    status = b" ".join(check(client.status(mailbox, "(UIDVALIDITY)")))
    return int(re.search(rb"UIDVALIDITY (\d+)", status).group(1))


if command == "reset":
    check(client.select("INBOX"))
    if check(client.uid("SEARCH", "ALL"))[0]:
        check(client.uid("STORE", "1:*", "+FLAGS.SILENT", "(\\Deleted)"))
        check(client.expunge())
    client.delete("JUV")
elif command == "flag":
    mailbox, text, flags = args
    check(client.select(mailbox))
    for mail in mails():
        if text in mail["subject"]:
            check(client.uid("STORE", str(mail["uid"]), "+FLAGS.SILENT", f"({flags})"))
elif command == "dump":
    typ, data = client.select(args[0], readonly=True)
    if typ != "OK":
        print(json.dumps({"missing": True}))
    else:
        print(json.dumps({"uidvalidity": uid_validity(args[0]), "mails": mails() if int(data[0]) else []}))
elif command == "delete":
    client.delete(args[0])
elif command == "append":
    mailbox, flags, path = args
    client.create(mailbox)
    with open(path, "rb") as f:
        check(client.append(mailbox, f"({flags})", None, f.read()))
elif command == "flags":
    check(client.select(args[0], readonly=True))
    flags = {str(mail["uid"]): sorted(mail["flags"]) for mail in mails()}
    print(json.dumps({"uidvalidity": uid_validity(args[0]), "flags": flags}))
elif command == "parts":
    found = []
    if int(check(client.select(args[0], readonly=True))[0]):
        for item in check(client.uid("FETCH", "1:*", "(UID BODY.PEEK[])")):
            if not isinstance(item, tuple):
                continue
            message = email.message_from_bytes(item[1], policy=email.policy.default)
            parts = [[part.get_content_type(), part.get_filename(),
                      hashlib.sha256(part.get_payload(decode=True) or b"").hexdigest()]
                     for part in message.walk() if not part.is_multipart()]
            found.append({"uid": int(re.search(r"UID (\d+)", item[0].decode()).group(1)),
                          "messageId": message["Message-ID"], "parts": parts})
    print(json.dumps({"mails": sorted(found, key=lambda m: m["uid"])}))
elif command == "fill":
    mailbox, count = args[0], int(args[1])
    held = int(check(client.select(mailbox))[0])
    while 0 < held < count:
        check(client.uid("COPY", "1:*", mailbox))
        held *= 2
else:
    sys.exit("unknown command " + command)
client.logout()
