#!/usr/bin/env python3
"""Lists the functions in the given folders longer than a limit, longest first.

    tools/long-functions.py [--limit N] [DIR...]     (default: 100 lines, src)

Reads the code as clang-format lays it out: a function's head ends its line
with "{" and its body ends at the first "}" at the head's own indent. Lambdas
and local classes count with the function around them. The exit status is 1
when any function is longer than the limit, so that a check can call it.
"""
import argparse
import os
import re
import sys

NOT_FUNCTIONS = re.compile(r"^\s*(namespace|struct|class|enum|union|extern)\b|=\s*\{$|^\s*(if|for|while|switch|do|else|try|catch)\b|^\s*#")


def functions(path):
    lines = open(path, encoding="utf-8", errors="replace").read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        head = " ".join(l.strip() for l in lines[max(0, i - 3):i + 1])
        if line.rstrip().endswith("{") and not NOT_FUNCTIONS.search(line) and ")" in head:
            indent = len(line) - len(line.lstrip())
            # The head's first line: go back over continuation lines.
            first = i
            while first > 0 and not lines[first - 1].rstrip().endswith((";", "{", "}", ":")) and lines[first - 1].strip() \
                    and not lines[first - 1].lstrip().startswith(("//", "#")):
                first -= 1
            indent = len(lines[first]) - len(lines[first].lstrip())
            if NOT_FUNCTIONS.search(lines[first]):
                i += 1
                continue
            j = i + 1
            close = " " * indent + "}"
            while j < len(lines) and not (lines[j].startswith(close) and (len(lines[j]) == indent or lines[j][indent] == "}")):
                j += 1
            m = re.search(r"([\w:~<>]+)\s*\(", " ".join(l.strip() for l in lines[first:i + 1]))
            yield j - first + 1, first + 1, m.group(1) if m else lines[first].strip()[:40]
            i = j
        i += 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--limit", type=int, default=100)
    ap.add_argument("dirs", nargs="*", default=["src"])
    args = ap.parse_args()
    found = []
    for top in args.dirs:
        for root, _, files in os.walk(top):
            for f in files:
                if f.endswith((".cpp", ".h", ".cc")):
                    p = os.path.join(root, f)
                    found += [(n, p, at, name) for n, at, name in functions(p) if n > args.limit]
    for n, p, at, name in sorted(found, reverse=True):
        print(f"{n:5d} {p}:{at} {name}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
