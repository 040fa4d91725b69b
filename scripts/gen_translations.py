#!/usr/bin/env python3
"""Turns the translation data files (TSV: key and seven languages) into the C++ table.

Cells may hold the escapes \\n, \\t, \\\\, \\s (a blank, for a blank that ends a
line, which editors like to strip) and \\uXXXX (a character that shows no glyph, such as
the word joiner U+2060 that keeps a key range like F1-F24 on one line). The build fails
on a duplicate key, a row with the wrong number of cells, or an empty cell, so a broken
table never compiles.
"""
import sys

LANGS = ["zh_CN", "zh_TW", "en", "ja", "ko", "fr", "de"]


def unescape(cell):
    out, i = [], 0
    while i < len(cell):
        c = cell[i]
        if c == "\\" and cell[i + 1:i + 2] == "u" and len(cell) >= i + 6:
            out.append(chr(int(cell[i + 2:i + 6], 16)))
            i += 6
            continue
        if c == "\\" and i + 1 < len(cell):
            nxt = cell[i + 1]
            out.append({"n": "\n", "t": "\t", "s": " ", "\\": "\\"}.get(nxt, "\\" + nxt))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def c_literal(text):
    # Octal escapes for every non-ASCII byte keep the generated file plain ASCII.
    out = []
    for b in text.encode("utf-8"):
        ch = chr(b)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif 32 <= b < 127:
            out.append(ch)
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def main(sources, dst):
    rows, seen, errors = [], set(), []
    for src in sources:
        read_file(src, rows, seen, errors)
    if errors:
        sys.exit("\n".join(errors))
    with open(dst, "w", encoding="ascii") as out:
        out.write("// Generated from the translation data files; edit those instead.\n")
        for row in rows:
            out.write("{" + ", ".join(c_literal(c) for c in row) + "},\n")


def read_file(src, rows, seen, errors):
    with open(src, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        if header != ["key"] + LANGS:
            sys.exit(f"{src}: unexpected header {header}")
        for number, line in enumerate(f, start=2):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            cells = line.split("\t")
            if len(cells) != 8:
                errors.append(f"{src}:{number}: {len(cells)} cells instead of 8")
                continue
            key = cells[0]
            if key in seen:
                errors.append(f"{src}:{number}: duplicate key {key}")
            if any(not c for c in cells):
                errors.append(f"{src}:{number}: empty cell in {key}")
            seen.add(key)
            rows.append([key] + [unescape(c) for c in cells[1:]])


if __name__ == "__main__":
    main(sys.argv[1:-1], sys.argv[-1])
