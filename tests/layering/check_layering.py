#!/usr/bin/env python3
"""Checks the include lines of the source folders against the layering rule.

A folder includes only its own layer and those below it (crypto < platform < services < pki < mail
< ui/presenters < ui < app), and only the windows (ui/ outside ui/presenters/) and app/ include Qt.
testing/ (the test doubles) may include every layer below app/ but no Qt, and only tools/, tests/ and
bench/ include it. ui/ and tools/ reach the mail servers only through mail/'s operations: none of their
files includes the IMAP client, the SMTP sender or the MIME layer of platform/, directly or through a
header of the layers, testing/ or tools/. Otherwise tools/, tests/ and bench/ may include anything.
Prints one line per violation and exits 1 when there is any.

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
# What only mail/ (and tests/ and bench/, which measure them against peers) may reach of platform/.
MAIL_INTERNALS = ("platform/ImapClient.h", "platform/SmtpSender.h", "platform/MimeMessage.h")
SHIELDED = ("ui", "tools")
# The folders whose headers pass on what they include; tests/ and bench/ are not followed.
FOLLOWED = {layer.split("/")[0] for layer in RANKS} | {"tools"}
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


def includes_of(root, path):
    """(line number, name as written, project file or None) of each include line of a file."""
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                name = match.group(2).strip()
                yield number, name, project_file(root, os.path.dirname(path), name)


def followed(relative):
    return relative is not None and relative.split("/")[0] in FOLLOWED


class MailReach:
    """Which of MAIL_INTERNALS a file of FOLLOWED is or reaches, through includes of FOLLOWED files."""

    def __init__(self, root):
        self.root = root
        self.reached = {}

    def of(self, relative):
        if relative not in self.reached:
            found, seen, todo = set(), {relative}, [relative]
            while todo:
                current = todo.pop()
                if current in MAIL_INTERNALS:
                    found.add(current)
                    continue
                for _, _, included in includes_of(self.root, os.path.join(self.root, current)):
                    if followed(included) and included not in seen:
                        seen.add(included)
                        todo.append(included)
            self.reached[relative] = sorted(found)
        return self.reached[relative]


def shielded_violations_in(root, path, reach):
    """The includes of a ui/ or tools/ file that reach MAIL_INTERNALS. One that goes through another
    file of ui/ or tools/ is left to that file's own line."""
    shown = os.path.relpath(path, root)
    for number, name, included in includes_of(root, path):
        if not followed(included) or included.split("/")[0] in SHIELDED:
            continue
        internals = reach.of(included)
        if internals:
            through = "" if internals == [included] else ", which reaches " + ", ".join(internals)
            yield (f"{shown}:{number}: includes {name}{through}; ui/ and tools/ reach the mail servers only "
                   f"through mail/'s operations")


def violations_in(root, layer, path):
    rank = RANKS.index(layer)
    shown = os.path.relpath(path, root)
    for number, name, included in includes_of(root, path):
        folder = layer_of(included) if included else None
        if folder == TESTING and layer != TESTING:
            yield f"{shown}:{number}: includes {name}, but {TESTING}/ serves only tests/, tools/ and bench/"
        elif folder and RANKS.index(folder) > rank:
            yield f"{shown}:{number}: includes {name}, but {folder}/ is above {layer}/"
        if layer not in QT_LAYERS and included is None and QT_HEADER.match(name):
            yield f"{shown}:{number}: includes the Qt header {name}; only the windows (ui/) and app/ include Qt"


def source_files(root, top):
    for folder, _, files in os.walk(os.path.join(root, top)):
        for file in sorted(files):
            if file.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, file)


def violations(root):
    found = []
    for top in sorted({layer.split("/")[0] for layer in RANKS}):
        for path in source_files(root, top):
            found.extend(violations_in(root, layer_of(relative_to(root, path)), path))
    reach = MailReach(root)
    for top in SHIELDED:
        for path in source_files(root, top):
            found.extend(shielded_violations_in(root, path, reach))
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    found = violations(root)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
