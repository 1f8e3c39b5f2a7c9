#!/usr/bin/env python3
"""Reads every message file named on standard input (one path a line) with
Python's email package (policy=default) and writes one JSON object a line:
what the message test compares our parser against.

    {"file": path, "subject": str|null, "from": [[name, address], ...]|null,
     "date": seconds since the epoch (UTC)|null,
     "parts": [{"type": "text/plain", "charset": str|null,
                "filename": str|null, "text": str|null,
                "container": bool, "parent": int}, ...],
     "errors": [str, ...]}

A field the package cannot read is null and its reason goes to "errors".

"parts" lists every entity of the message in document order, containers
included (multiparts, and attached messages that the package parsed): a
container has "container" true, and "parent" is the index of the entity's
container in the list (-1 for the message itself). The reader decides which
of them count as leaves."""

import email
import email.policy
import json
import sys


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    out = {"file": path, "subject": None, "from": None, "date": None, "parts": [], "errors": []}
    msg = email.message_from_bytes(data, policy=email.policy.default)

    try:
        subject = msg["subject"]
        out["subject"] = None if subject is None else str(subject)
    except Exception as e:  # noqa: BLE001 - the oracle reports, never stops
        out["errors"].append("subject: %r" % e)

    try:
        sender = msg["from"]
        if sender is not None:
            out["from"] = [[a.display_name, a.addr_spec] for a in sender.addresses]
    except Exception as e:  # noqa: BLE001
        out["errors"].append("from: %r" % e)

    try:
        date = msg["date"]
        if date is not None and date.datetime is not None:
            dt = date.datetime
            if dt.tzinfo is None:
                out["errors"].append("date: no zone")
            else:
                out["date"] = int(dt.timestamp())
    except Exception as e:  # noqa: BLE001
        out["errors"].append("date: %r" % e)

    def visit(part, parent):
        index = len(out["parts"])
        container = part.is_multipart()
        entry = {"type": part.get_content_type(), "charset": None, "filename": None,
                 "text": None, "container": container, "parent": parent}
        out["parts"].append(entry)
        try:
            entry["charset"] = part.get_content_charset()
        except Exception as e:  # noqa: BLE001
            out["errors"].append("charset: %r" % e)
        try:
            entry["filename"] = part.get_filename()
        except Exception as e:  # noqa: BLE001
            out["errors"].append("filename: %r" % e)
        if container:
            for sub in part.get_payload():
                visit(sub, index)
        elif part.get_content_maintype() == "text":
            try:
                entry["text"] = part.get_content()
            except Exception as e:  # noqa: BLE001
                out["errors"].append("text: %r" % e)

    visit(msg, -1)
    return out


def main():
    for line in sys.stdin:
        path = line.rstrip("\n")
        if not path:
            continue
        try:
            result = read(path)
        except Exception as e:  # noqa: BLE001
            result = {"file": path, "errors": ["message: %r" % e]}
        sys.stdout.write(json.dumps(result, ensure_ascii=True) + "\n")


if __name__ == "__main__":
    main()
