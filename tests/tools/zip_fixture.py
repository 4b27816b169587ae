"""Writes a ZIP archive for the tests with python's zipfile, a writer apart from our reader.

usage: zip_fixture.py OUT ENTRY...
  file:NAME=TEXT    a regular Unix file (mode 0755) holding TEXT
  from:NAME=PATH    a regular Unix file (mode 0755) holding the bytes of PATH
  dos:NAME=TEXT     a file made on DOS, whose attributes carry no Unix type
  link:NAME=TARGET  a Unix symbolic link to TARGET
  dir:NAME          a folder entry (NAME ends with "/")
  zeros:NAME=N      N zero bytes, deflated, so a large file takes little room
"""
import stat
import sys
import warnings
import zipfile


def unix_info(name, mode):
    info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
    info.create_system = 3
    info.external_attr = mode << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main():
    warnings.simplefilter("ignore")  # a name given twice is a case the tests want
    with zipfile.ZipFile(sys.argv[1], "w") as archive:
        for entry in sys.argv[2:]:
            kind, _, rest = entry.partition(":")
            name, _, value = rest.partition("=")
            if kind == "file":
                archive.writestr(unix_info(name, stat.S_IFREG | 0o755), value.encode())
            elif kind == "from":
                with open(value, "rb") as source:
                    archive.writestr(unix_info(name, stat.S_IFREG | 0o755), source.read())
            elif kind == "dos":
                info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
                info.create_system = 0
                archive.writestr(info, value.encode())
            elif kind == "link":
                archive.writestr(unix_info(name, stat.S_IFLNK | 0o777), value.encode())
            elif kind == "dir":
                archive.writestr(unix_info(name, stat.S_IFDIR | 0o755), b"")
            elif kind == "zeros":
                archive.writestr(unix_info(name, stat.S_IFREG | 0o644), bytes(int(value)))
            else:
                sys.exit("unknown entry kind: " + kind)


if __name__ == "__main__":
    main()
