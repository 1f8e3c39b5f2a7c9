#!/usr/bin/python3
"""Prints the fields of every vCard in a file as python3-vobject reads them.

One line per field, "KEY=VALUE", sorted; a value has its backslashes,
tabs, line feeds and carriage returns written as "\\\\", "\\t", "\\n" and
"\\r", so each field stays on one line. Cards are numbered from 0 in the
keys ("0.N.family"). Usage: vcard_fields.py FILE
"""

import sys

import vobject


def escaped(value):
    if isinstance(value, list):
        value = ",".join(value)
    return (str(value).replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


def types(line):
    words = [w.lower() for w in line.params.get("TYPE", [])]
    words += [w.lower() for w in line.singletonparams]
    return ",".join(sorted(words))


def fields(number, card):
    out = []

    def add(key, value):
        out.append("%d.%s=%s" % (number, key, escaped(value)))

    for line in card.lines():
        name = line.name.upper()
        if name in ("BEGIN", "END", "VERSION"):
            continue
        if name == "N":
            n = line.value
            add("N.family", n.family)
            add("N.given", n.given)
            add("N.additional", n.additional)
            add("N.prefix", n.prefix)
            add("N.suffix", n.suffix)
        elif name == "ADR":
            a = line.value
            where = types(line)
            for part in ("box", "extended", "street", "city", "region", "code", "country"):
                add("ADR[%s].%s" % (where, part), getattr(a, part))
        elif name == "ORG":
            add("ORG", ";".join(line.value))
        elif name in ("TEL", "EMAIL", "URL"):
            add("%s[%s]" % (name, types(line)), line.value)
        else:
            add(name, line.value)
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as stream:
        text = stream.read()
    lines = []
    for number, card in enumerate(vobject.readComponents(text)):
        lines += fields(number, card)
    sys.stdout.write("".join(line + "\n" for line in sorted(lines)))


if __name__ == "__main__":
    main()
