#!/usr/bin/python3
"""Reads a mail from standard input with python's email package (an independent MIME parser) and
prints what it found as JSON: headers, addresses, the text body, every leaf part (name, type,
decoded bytes in hex) and the parser's list of defects."""
import email, email.policy, json, sys

msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)

def addresses(name):
    header = msg[name]
    return [[a.display_name, a.addr_spec] for a in header.addresses] if header is not None else []

body = msg.get_body(preferencelist=("plain",))
parts, defects = [], [str(d) for d in msg.defects]
for part in msg.walk():
    defects += [str(d) for d in part.defects]
    if part.is_multipart() or part is body:
        continue
    parts.append({"filename": part.get_filename(), "content_type": part.get_content_type(),
                  "transfer_encoding": part.get("Content-Transfer-Encoding", ""),
                  "data": part.get_payload(decode=True).hex()})
print(json.dumps({
    "subject": msg["subject"], "from": addresses("from"), "to": addresses("to"), "cc": addresses("cc"),
    "bcc_header": msg["bcc"] is not None, "content_type": msg.get_content_type(),
    "date": msg["date"].datetime.timestamp() if msg["date"] else None, "message_id": msg["message-id"],
    "text": body.get_content() if body is not None else None, "parts": parts, "defects": defects,
}))
