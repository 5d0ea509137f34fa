#!/usr/bin/env python3
"""Makes data/mlw_data/hosts.dat, the block list that the local update server serves,
from the sample ad host list in tests/data.

Usage: tools/make-blocklist.py [source] [target]

The file has the program's own block list layout: comment lines, two empty lines,
then one "127.0.0.1 host" line per host, every line ended by CR LF. The block list
editor keeps only "#" and two words of a comment line, so the credit that the
source's licence asks for is written two words to a line and survives an edit.
"""
import os
import sys

HEADER = [
    "AdAway default",
    "blocklist, CC",
    "BY 3.0",
    "License: https://creativecommons.org/licenses/by/3.0/",
    "Source: https://github.com/AdAway/adaway.github.io/",
    "Changes: reformatted",
]


def hosts_of(lines):
    for line in lines:
        fields = line.split(" ")
        if fields == [""]:
            continue
        if fields[0].startswith("#") or fields[-1].lower() == "localhost":
            continue
        yield fields[-1]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "tests", "data", "ad-hosts-sample.txt")
    target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        root, "data", "mlw_data", "hosts.dat")
    with open(source, "rb") as f:
        text = f.read().decode("latin-1")
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    out = "".join("# %s\r\n" % h for h in HEADER) + "\r\n\r\n"
    out += "".join("127.0.0.1 %s\r\n" % h for h in hosts_of(lines) if h)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(out.encode("latin-1"))


if __name__ == "__main__":
    main()
