#!/usr/bin/env python3
"""Checks the include lines of the source folders against the layering rule.

A folder includes only its own layer and those below it (crypto < platform < services < pki < mail < ui
< app), and only ui/ and app/ include Qt; tools/, tests/ and bench/ may include anything. Prints one
line per violation and exits 1 when there is any.

    check_layering.py [source root]
"""
import os
import re
import sys

LAYERS = ["crypto", "platform", "services", "pki", "mail", "ui", "app"]
QT_LAYERS = {"ui", "app"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Qt's module folders (<QtCore/QString>), class headers (<QWidget>) and lower-case headers (<qglobal.h>).
QT_HEADER = re.compile(r"^(Qt[A-Za-z]*/|Q[A-Z][A-Za-z0-9]*$|q[a-z0-9]+\.h$)")


def included_folder(root, including_dir, name):
    """The top folder of the project file an include names, or None when it names no project file."""
    for base in (including_dir, root):
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path) and not os.path.relpath(path, root).startswith(".."):
            return os.path.relpath(path, root).split(os.sep)[0]
    return None


def violations_in(root, layer, path):
    rank = LAYERS.index(layer)
    shown = os.path.relpath(path, root)
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(2).strip()
            folder = included_folder(root, os.path.dirname(path), name)
            if folder in LAYERS and LAYERS.index(folder) > rank:
                yield f"{shown}:{number}: includes {name}, but {folder}/ is above {layer}/"
            if layer not in QT_LAYERS and folder is None and QT_HEADER.match(name):
                yield f"{shown}:{number}: includes the Qt header {name}; only ui/ and app/ include Qt"


def violations(root):
    found = []
    for layer in LAYERS:
        for folder, _, files in os.walk(os.path.join(root, layer)):
            for file in sorted(files):
                if file.endswith(SOURCE_SUFFIXES):
                    found.extend(violations_in(root, layer, os.path.join(folder, file)))
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    found = violations(root)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
