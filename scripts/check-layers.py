#!/usr/bin/env python3
"""Checks that the source folders include each other one way only.

Layers from the bottom: core (app/), message, store, the services (accounts,
filters, protocols, contacts, events, outgoing), the windows (ui), and the
program's start-up wiring and entry point (program/). Every folder belongs
to one layer, so a file's folder alone says what it may include: headers of
its own layer and of the layers below it; the folders of one layer must not
include each other in a cycle. Known upward includes that are still being
turned around are listed in a waiver file: the check fails on any upward
include missing from it, and also on a waiver that no longer occurs, so the
list only shrinks.

Usage: check-layers.py SRC_DIR [--waivers FILE]
Exit status 0 when the tree keeps to the layers, 1 otherwise.
"""

import argparse
import os
import re
import sys

LAYERS = ["core", "message", "store", "services", "ui", "program"]

FOLDER_LAYER = {
    "app": "core",
    "message": "message",
    "store": "store",
    "accounts": "services",
    "filters": "services",
    "protocols": "services",
    "contacts": "services",
    "events": "services",
    "outgoing": "services",
    "widgets": "ui",
    "appui": "ui",
    "transferui": "ui",
    "mainwindow": "ui",
    "folders": "ui",
    "viewer": "ui",
    "composer": "ui",
    "filterui": "ui",
    "addressbook": "ui",
    "settings": "ui",
    # with calendar/views/ and calendar/dialogs/: a subfolder takes the layer
    # of its top folder
    "calendar": "ui",
    "program": "program",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/([A-Za-z0-9_/]+\.h)"')


def folder_of(relative):
    """The top folder of a path relative to the source folder."""
    return relative.split("/", 1)[0]


def layer_of(relative):
    """The layer of a path relative to the source folder, or None."""
    return FOLDER_LAYER.get(folder_of(relative))


def scan(src):
    """Yields (file, line number, included header) for project includes."""
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as stream:
                for number, line in enumerate(stream, 1):
                    match = INCLUDE.match(line)
                    if match:
                        yield relative, number, match.group(1) + "/" + match.group(2)


def read_waivers(path):
    waivers = set()
    if not path:
        return waivers
    with open(path, encoding="utf-8") as stream:
        for line in stream:
            line = line.split("#", 1)[0].strip()
            if line:
                source, header = line.split()
                waivers.add((source, header))
    return waivers


def find_cycle(edges):
    """One cycle of the folder graph as a list of folders, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for target in sorted(edges.get(node, ())):
            if state.get(target) == "open":
                return stack[stack.index(target):] + [target]
            if target not in state:
                found = visit(target)
                if found:
                    return found
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("src")
    parser.add_argument("--waivers")
    options = parser.parse_args()

    waivers = read_waivers(options.waivers)
    used_waivers = set()
    problems = []
    edges = {}
    for source, number, header in scan(options.src):
        source_layer = layer_of(source)
        header_layer = layer_of(header)
        if source_layer is None:
            problems.append(f"{source}: its folder belongs to no layer")
            continue
        if header_layer is None:
            problems.append(f"{source}:{number}: includes {header} of a folder in no layer")
            continue
        if (source, header) in waivers:
            used_waivers.add((source, header))
            continue
        if LAYERS.index(header_layer) > LAYERS.index(source_layer):
            problems.append(f"{source}:{number}: includes {header}, a header of the "
                            f"{header_layer} layer above {source_layer}")
            continue
        source_folder = folder_of(source)
        header_folder = folder_of(header)
        if source_folder != header_folder:
            edges.setdefault(source_folder, set()).add(header_folder)

    for source, header in sorted(waivers - used_waivers):
        problems.append(f"waiver no longer needed: {source} {header}")
    cycle = find_cycle(edges)
    if cycle:
        problems.append("folders include each other in a cycle: " + " -> ".join(cycle))

    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} layer problem(s)")
        return 1
    print(f"layers kept; {len(waivers)} upward include(s) still waived")
    return 0


if __name__ == "__main__":
    sys.exit(main())
