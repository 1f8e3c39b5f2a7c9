#!/usr/bin/env python3
"""Reads one message file as a strict reader would and prints what it found
as JSON: every defect of every part, each leaf part with its type,
parameters, transfer encoding and decoded bytes (base64), and for each
multipart/signed its parameters, the signed part's bytes as the reader
gives them back and the signature. A message/rfc822 part is a leaf here:
its bytes are the enclosed message as it stands."""

import base64
import email
import json
import sys
from email import policy

RAW = policy.default.clone(linesep="\n", refold_source="none")


def leaves(part, out, defects, signed):
    defects.extend(type(d).__name__ + ": " + str(d) for d in part.defects)
    if part.get_content_type() == "multipart/signed":
        content, signature = part.get_payload()
        signed.append({
            "micalg": part.get_param("micalg") or "",
            "protocol": part.get_param("protocol") or "",
            "content": base64.b64encode(content.as_bytes(policy=RAW)).decode("ascii"),
            "signature": base64.b64encode(signature.get_payload(decode=True)).decode("ascii"),
        })
    if part.get_content_type() == "message/rfc822":
        inner = part.get_payload(0)
        defects.extend(type(d).__name__ + ": " + str(d) for d in inner.defects)
        data = inner.as_bytes(policy=RAW)
    elif part.is_multipart():
        for sub in part.iter_parts():
            leaves(sub, out, defects, signed)
        return
    else:
        data = part.get_payload(decode=True) or b""
    out.append({
        "type": part.get_content_type(),
        "charset": part.get_param("charset") or "",
        "filename": part.get_filename() or "",
        "name": part.get_param("name") or "",
        "encoding": str(part.get("Content-Transfer-Encoding", "")),
        "data": base64.b64encode(data).decode("ascii"),
    })


def main():
    with open(sys.argv[1], "rb") as handle:
        message = email.message_from_binary_file(handle, policy=policy.default)
    parts = []
    defects = []
    signed = []
    leaves(message, parts, defects, signed)
    json.dump({
        "type": message.get_content_type(),
        "headers": [str(k) for k in message.keys()],
        "defects": defects,
        "parts": parts,
        "signed": signed,
    }, sys.stdout)


main()
