#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes src/platform/dos/text_pairs.h: the pairs the DOS program's texts
are packed with (src/platform/dos/packed_text.h packs, format.cpp expands).

Each code stands for two earlier symbols (plain bytes or codes before it),
chosen as the pair met most often in the texts once the codes before it are
in place. The codes are the bytes no text holds: 0x80 to 0xFF, then the
control characters but the zero and the line feed; code c is row c ^ 0x80
of the table, whose rows for 0x00 and 0x0A are left empty. A conversion (from its '%' through
its letter) and a zero are never part of a pair, as host_text.h keeps them.
Run it after texts change much; a stale table still packs every text right,
only less well.

    tools/dos/make_text_pairs.py > src/platform/dos/text_pairs.h
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCES = ["src/driver", "src/console", "src/hostcfg", "src/filelayer", "src/confstore"]
# The calls whose literal format the DOS program packs (runtime.h,
# failure_report.h), and the blocks of words packed as they stand.
PACKED_CALL = re.compile(r'\b(?:rt_printf|rt_eprintf|report_line|report_log_note)\(\s*|PACKED_TEXT\(\s*')
CODES = list(range(0x80, 0x100)) + [c for c in range(0x01, 0x20) if c != 0x0A]
CONVERSION_FLAGS = set(b"-0123456789.*lh")

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def unescape(text):
    return text.encode("ascii").decode("unicode_escape").encode("latin-1")


def texts():
    """The literal texts the DOS program packs."""
    found = []
    for folder in SOURCES:
        for path in sorted((ROOT / folder).glob("*.cpp")):
            source = path.read_text()
            # Adjacent literals are one text.
            for call in PACKED_CALL.finditer(source):
                run = re.match(r'(?:"(?:[^"\\\n]|\\.)*"(?:\s|//[^\n]*)*)+', source[call.end():])
                if not run:
                    continue
                joined = b"".join(unescape(m.group(1)) for m in LITERAL.finditer(run.group(0)))
                found.append(joined)
    return found


def locks(text):
    locked = [False] * len(text)
    i = 0
    while i < len(text):
        if text[i] == 0:
            locked[i] = True
        elif text[i] == ord("%"):
            locked[i] = True
            i += 1
            while i < len(text) and text[i] in CONVERSION_FLAGS:
                locked[i] = True
                i += 1
            if i < len(text):
                locked[i] = True
        i += 1
    return locked


def merge(symbols, locked, pair, code):
    out, out_locked, i = [], [], 0
    while i < len(symbols):
        if (i + 1 < len(symbols) and not locked[i] and not locked[i + 1]
                and (symbols[i], symbols[i + 1]) == pair):
            out.append(code)
            out_locked.append(False)
            i += 2
        else:
            out.append(symbols[i])
            out_locked.append(locked[i])
            i += 1
    return out, out_locked


def main():
    corpus = [(list(t), locks(t)) for t in texts()]
    for text in texts():
        assert all(c == 0 or c == 0x0A or 0x20 <= c < 0x80 for c in text), text
    pairs = {}
    for code in CODES:
        counts = {}
        for symbols, locked in corpus:
            for i in range(len(symbols) - 1):
                if not locked[i] and not locked[i + 1]:
                    pair = (symbols[i], symbols[i + 1])
                    counts[pair] = counts.get(pair, 0) + 1
        if not counts:
            break
        pair = max(counts, key=lambda p: (counts[p], -p[0], -p[1]))
        if counts[pair] < 2:
            break
        pairs[code ^ 0x80] = pair
        corpus = [merge(s, lk, pair, code) for s, lk in corpus]
    out = sys.stdout
    out.write("// SPDX-License-Identifier: MIT\n")
    out.write("// Written by tools/dos/make_text_pairs.py: the pairs the DOS program's\n")
    out.write("// texts are packed with: code c stands for TEXT_PAIRS[c ^ 0x80], the codes\n")
    out.write("// being 0x80 to 0xFF, then the control characters but 0x00 and 0x0A.\n")
    out.write("#pragma once\n\n#include <cstdint>\n\n")
    rows = [pairs.get(i, (0, 0)) for i in range(max(pairs) + 1)]
    out.write("constexpr uint8_t TEXT_PAIR_COUNT = %d;\n" % len(rows))
    out.write("constexpr uint8_t TEXT_PAIRS[TEXT_PAIR_COUNT][2] = {\n")
    for i in range(0, len(rows), 6):
        row = ", ".join("{0x%02X, 0x%02X}" % p for p in rows[i:i + 6])
        out.write("    %s,\n" % row)
    out.write("};\n")


if __name__ == "__main__":
    main()
