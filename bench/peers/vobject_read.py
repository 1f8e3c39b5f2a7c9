#!/usr/bin/python3
"""The contact import's second yardstick: python3-vobject reads every card
of a file and every property of each card, its value and parameters.

Prints "<cards> <seconds>", timed inside Python without its start-up.
Usage: vobject_read.py FILE
"""

import sys
import time

import vobject


def main():
    started = time.perf_counter()
    with open(sys.argv[1], encoding="utf-8", errors="replace") as stream:
        text = stream.read()
    cards = 0
    touched = 0
    for card in vobject.readComponents(text):
        cards += 1
        for line in card.lines():
            touched += len(line.name) + len(str(line.value))
            for name, values in line.params.items():
                touched += len(name) + sum(len(v) for v in values)
    seconds = time.perf_counter() - started
    print("%d %.6f" % (cards, seconds))
    return 0 if touched else 1


if __name__ == "__main__":
    sys.exit(main())
