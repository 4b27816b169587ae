#!/usr/bin/env python3
"""Checks the include lines of the source folders against the layering rule.

A folder includes only its own layer and those below it (crypto < platform < services < pki < mail
< ui/presenters < ui < app), and only the windows (ui/ outside ui/presenters/) and app/ include Qt.
testing/ (the test doubles) may include every layer below app/ but no Qt, and only tools/, tests/ and
bench/ include it; they may include anything. Prints one line per violation and exits 1 when there is
any.

    check_layering.py [source root]
"""
import os
import re
import sys

# A layer is a folder; ui/presenters/ is a layer of its own inside ui/, below the windows.
LAYERS = ["crypto", "platform", "services", "pki", "mail", "ui/presenters", "ui", "app"]
QT_LAYERS = {"ui", "app"}
# The test doubles rank between the windows and app/; beside that, no layer may include them.
TESTING = "testing"
RANKS = LAYERS[:LAYERS.index("app")] + [TESTING, "app"]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Qt's module folders and headers (<QtCore/QString>, <QtWidgets>), class headers (<QWidget>) and
# lower-case headers (<qglobal.h>).
QT_HEADER = re.compile(r"^(Qt[A-Za-z0-9]*(/|$)|Q[A-Z][A-Za-z0-9]*$|q[a-z0-9]+\.h$)")


def relative_to(root, path):
    return os.path.relpath(path, root).replace(os.sep, "/")


def project_file(root, including_dir, name):
    """The path from the root of the project file an include names, or None when it names no project file."""
    for base in (including_dir, root):
        path = os.path.normpath(os.path.join(base, name))
        relative = relative_to(root, path)
        if os.path.isfile(path) and not relative.startswith(".."):
            return relative
    return None


def layer_of(relative):
    """The innermost layer holding a file (ui/presenters before ui), testing, or None outside them."""
    for layer in sorted(RANKS, key=len, reverse=True):
        if relative.startswith(layer + "/"):
            return layer
    return None


def violations_in(root, layer, path):
    rank = RANKS.index(layer)
    shown = os.path.relpath(path, root)
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(2).strip()
            included = project_file(root, os.path.dirname(path), name)
            folder = layer_of(included) if included else None
            if folder == TESTING and layer != TESTING:
                yield f"{shown}:{number}: includes {name}, but {TESTING}/ serves only tests/, tools/ and bench/"
            elif folder and RANKS.index(folder) > rank:
                yield f"{shown}:{number}: includes {name}, but {folder}/ is above {layer}/"
            if layer not in QT_LAYERS and included is None and QT_HEADER.match(name):
                yield f"{shown}:{number}: includes the Qt header {name}; only the windows (ui/) and app/ include Qt"


def violations(root):
    found = []
    for top in sorted({layer.split("/")[0] for layer in RANKS}):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                path = os.path.join(folder, file)
                if file.endswith(SOURCE_SUFFIXES):
                    found.extend(violations_in(root, layer_of(relative_to(root, path)), path))
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    found = violations(root)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
