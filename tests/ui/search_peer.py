#!/usr/bin/python3
"""A test user's mailbox as another mail program handles it, through python's imaplib over TLS: the
search dialog's suite fills "JUV" and reads its flags apart from our client. Usage:
  search_peer.py HOST PORT CA_FILE USER PASSWORD COMMAND [ARGS]
Commands:
  reset MAILBOX                deletes the mailbox
  append MAILBOX FLAGS FILE    appends the message in FILE with the flags ("" or "\\Seen \\Flagged")
  flags MAILBOX                prints {"uidvalidity": n, "flags": {"uid": [flags sorted]}}
"""
import imaplib, json, re, ssl, sys

host, port, ca, user, password, command, *args = sys.argv[1:]
client = imaplib.IMAP4(host, int(port))
client.starttls(ssl.create_default_context(cafile=ca))
client.login(user, password)


def check(answer):
    typ, data = answer
    if typ != "OK":
        sys.exit(f"{typ}: {data}")
    return data


if command == "reset":
    client.delete(args[0])
elif command == "append":
    mailbox, flags, path = args
    client.create(mailbox)
    with open(path, "rb") as f:
        check(client.append(mailbox, f"({flags})", None, f.read()))
elif command == "flags":
    check(client.select(args[0], readonly=True))
    validity = re.search(rb"UIDVALIDITY (\d+)", b" ".join(check(client.status(args[0], "(UIDVALIDITY)"))))
    flags = {}
    for item in check(client.uid("FETCH", "1:*", "(UID FLAGS)")):
        if item:
            meta = item.decode()
            flags[re.search(r"UID (\d+)", meta).group(1)] = sorted(re.search(r"FLAGS \(([^)]*)\)", meta).group(1).split())
    print(json.dumps({"uidvalidity": int(validity.group(1)), "flags": flags}))
else:
    sys.exit("unknown command " + command)
client.logout()
