#!/usr/bin/env python3
"""Writes resources/zelm.ico, the library's icon: a blue disc with a white
equals sign, at 16x16 and 32x32, 32-bit colour with an alpha channel and the
AND mask that older readers want. The output is committed; run this only to
change the picture."""
import struct
import sys


def pixel(x, y, size):
    """BGRA of the pixel at (x, y), y counted from the top."""
    c = (size - 1) / 2
    r = size / 2 - 0.5
    if (x - c) ** 2 + (y - c) ** 2 > r * r:
        return (0, 0, 0, 0)
    bar = max(1, size // 8)
    left, right = size // 4, size - size // 4
    upper = size // 2 - bar - max(1, size // 16)
    lower = size // 2 + max(1, size // 16)
    if left <= x < right and (upper <= y < upper + bar or lower <= y < lower + bar):
        return (255, 255, 255, 255)
    return (170, 90, 30, 255)


def image(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    stride = ((size + 31) // 32) * 4
    for y in reversed(range(size)):  # bottom-up rows
        row = bytearray(stride)
        for x in range(size):
            b, g, r, a = pixel(x, y, size)
            colour += bytes((b, g, r, a))
            if a == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    return header + bytes(colour) + bytes(mask)


def main(path):
    sizes = (16, 32)
    images = [image(s) for s in sizes]
    out = bytearray(struct.pack("<HHH", 0, 1, len(sizes)))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "zelm.ico")
