#!/usr/bin/env python3
"""Seed corpus for the fuzz targets, made from the test tables.

Every table row in tests/*_test.cpp starts with its text as a C string
literal ({"1+2", ...}, All("1+2", ...), Masked(...), ...). Each distinct text
becomes one seed per target, in that target's input format, under a host
control word, settings and request value that rotate over the ones the tests
use.

    make_seeds.py TESTS_DIR OUT_DIR     (writes OUT_DIR/{expression,requests,records})
    make_seeds.py TESTS_DIR --batch FILE  (the texts as zecalc --batch lines)
"""
import hashlib
import pathlib
import re
import struct
import sys

ROW = re.compile(r'^\s+(?:\{|All\(|Masked\(|ExpectNearReference\(|ExpectOutcome\(|\{Text\()"')

# Host words the tests use: all masked at 64, 53 and 24 bits, three exceptions
# unmasked, the three other rounding modes, and everything unmasked.
CONTROL_WORDS = [0x037F, 0x027F, 0x007F, 0x1332, 0x0F7F, 0x077F, 0x0B7F, 0x0340]
DK_NONE, DK_INTEGER, DK_STRING, DK_REAL = 0, 1, 2, 7


def literal_at(line, start):
    """The bytes of the C string literal whose opening quote is at start."""
    out = bytearray()
    i = start + 1
    simple = {'n': 10, 't': 9, 'r': 13, '\\': 92, '"': 34, "'": 39, '?': 63, 'a': 7, 'b': 8,
              'f': 12, 'v': 11}
    while i < len(line) and line[i] != '"':
        c = line[i]
        if c != '\\':
            out += c.encode('latin-1', 'replace')
            i += 1
            continue
        e = line[i + 1]
        if e == 'x':
            m = re.match(r'[0-9A-Fa-f]+', line[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif e in '01234567':
            m = re.match(r'[0-7]{1,3}', line[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            out.append(simple.get(e, ord(e)))
            i += 2
    return bytes(out)


def table_texts(tests_dir):
    texts = []
    seen = set()
    for path in sorted(pathlib.Path(tests_dir).glob('*_test.cpp')):
        for line in path.read_text(encoding='latin-1').splitlines():
            m = ROW.match(line)
            if not m:
                continue
            text = literal_at(line, m.end() - 1)
            if text not in seen and len(text) <= 1024:
                seen.add(text)
                texts.append(text)
    return texts


def expression_seed(text, n):
    cw = CONTROL_WORDS[n % len(CONTROL_WORDS)]
    # RealResult, two arguments; every third seed with the links connected,
    # every second with a second Calculate.
    flags = 0x21 | (4 if n % 3 == 2 else 0) | (8 if n % 2 else 0)
    kind = [DK_INTEGER, DK_REAL, DK_STRING, DK_NONE][n % 4]
    payload = struct.pack('<d', 2.5) if kind == DK_REAL else b'5\0\0\0\0\0\0\0'
    default = struct.pack('<d', 7.0)
    return struct.pack('<HBB', cw, flags, kind) + payload + default + bytes([n & 0xFF]) + text


def requests_seed(text, n):
    cw = CONTROL_WORDS[n % len(CONTROL_WORDS)]
    t = text.split(b'\0')[0][:63]
    ops = struct.pack('<BH', 2, cw)                                   # load cw
    ops += bytes([0x04, DK_STRING, len(t)]) + t                       # method 1: the text
    ops += bytes([0x00, DK_INTEGER]) + struct.pack('<i', 5)           # method 0 with 5
    ops += bytes([0x00, DK_REAL]) + struct.pack('<d', 2.5)            # method 0 with 2.5
    ops += bytes([0x01, DK_INTEGER]) + struct.pack('<i', 7)           # GetVar
    return ops


def records_seed(text, n):
    cw = CONTROL_WORDS[n % len(CONTROL_WORDS)]
    t = text[:255]
    ops = struct.pack('<BBH', 3, n & 0xFF, cw)                        # event behaviour, cw
    # method 1: a dkString record with a counted block of the text
    ops += bytes([0x04, DK_STRING]) + bytes(12) + bytes([n & 0xFF, 2, len(t)]) + t
    # method 0: a dkInteger record, then the same with dkForward and a chain
    ops += bytes([0x00, DK_INTEGER]) + struct.pack('<i', 5) + bytes(8) + bytes([0, 0])
    ops += bytes([0x00, DK_REAL | 0x80]) + bytes(4) + struct.pack('<d', 2.5) + bytes([0, 0, 0x0E])
    return ops


def batch_lines(texts):
    """One zecalc --batch line per text that fits one: EXPR, a tab, a VALUE."""
    values = [b'i:5', b'r:2.5', b's:2.5', b'none', b'-3']
    lines = []
    for n, text in enumerate(texts):
        if b'\n' in text or b'\t' in text:
            continue
        lines.append(text + b'\t' + values[n % len(values)] + b'\n')
    return b''.join(lines)


def main():
    tests_dir = sys.argv[1]
    texts = table_texts(tests_dir)
    if sys.argv[2] == '--batch':
        pathlib.Path(sys.argv[3]).write_bytes(batch_lines(texts))
        return
    out_dir = pathlib.Path(sys.argv[2])
    makers = {'expression': expression_seed, 'requests': requests_seed, 'records': records_seed}
    for name, make in makers.items():
        d = out_dir / name
        d.mkdir(parents=True, exist_ok=True)
        for n, text in enumerate(texts):
            seed = make(text, n)
            (d / hashlib.sha1(seed).hexdigest()).write_bytes(seed)
    print(f'{len(texts)} texts from the test tables, {len(texts)} seeds per target in {out_dir}')


if __name__ == '__main__':
    main()
