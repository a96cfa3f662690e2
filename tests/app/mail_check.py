#!/usr/bin/env python3
"""Reads captured mails (smtp-sink dumps or raw files) with Python's email package and
prints one JSON object per mail: envelope, headers, decoded text and attachments, the
decoded HTML part, the inline parts it refers to and the tree of content types."""
import email
import email.policy
import hashlib
import json
import sys


def split_dump(raw):
    # smtp-sink puts X-* envelope lines and its own Received header before the message.
    env = {"mail_from": "", "rcpt_to": []}
    lines = raw.split(b"\n")
    i = 0
    while i < len(lines) and lines[i].startswith(b"X-"):
        key, _, value = lines[i].partition(b":")
        value = value.strip().decode()
        if key == b"X-Mail-Args":
            env["mail_from"] = value
        elif key == b"X-Rcpt-Args":
            env["rcpt_to"].append(value)
        i += 1
    if i < len(lines) and lines[i].startswith(b"Received:"):
        i += 1
        while i < len(lines) and lines[i][:1] in (b"\t", b" "):
            i += 1
    return env, b"\n".join(lines[i:])


def shape(part):
    if part.is_multipart():
        return part.get_content_type() + "(" + ",".join(shape(p) for p in part.get_payload()) + ")"
    return part.get_content_type()


def describe(path):
    with open(path, "rb") as f:
        env, raw = split_dump(f.read())
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    text = None
    html = None
    inline = []
    attachments = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        if part.get_filename():
            data = part.get_payload(decode=True)
            attachments.append({"name": part.get_filename(), "sha256": hashlib.sha256(data).hexdigest(),
                                "size": len(data)})
        elif part.get_content_type() == "text/plain" and text is None:
            text = part.get_content()
        elif part.get_content_type() == "text/html" and html is None:
            html = part.get_content()
        elif part["Content-ID"] is not None:
            data = part.get_payload(decode=True)
            inline.append({"content_id": str(part["Content-ID"]).strip(), "type": part.get_content_type(),
                           "sha256": hashlib.sha256(data).hexdigest()})
    return {
        "envelope": env,
        "to": str(msg["To"]),
        "from": str(msg["From"]),
        "subject": str(msg["Subject"]),
        "date": str(msg["Date"]),
        "date_ok": msg["Date"] is not None and msg["Date"].datetime is not None,
        "message_id": str(msg["Message-ID"]),
        "defects": [type(d).__name__ for p in msg.walk() for d in p.defects],
        "text": text,
        "html": html,
        "inline": inline,
        "structure": shape(msg),
        "attachments": attachments,
    }


print(json.dumps([describe(p) for p in sys.argv[1:]]))
