#!/usr/bin/env python3
"""Writes src/resources/img/singer/default_normal.png, the avatar of a singer without an image,
and src/resources/img/home/login_default.png, the user's picture before login, in other colours.

A 64 x 64 RGBA picture drawn here from plain shapes (a grey disc with a head-and-shoulders
outline), encoded as PNG with the standard library only. Run from the repository root:

    python3 tools/data/singer/make_default_avatar.py
"""
import os
import struct
import zlib

SIZE = 64
# (output, background, figure)
PICTURES = [
    (os.path.join("src", "resources", "img", "singer", "default_normal.png"), (0xD9, 0xDC, 0xE3), (0xA4, 0xAB, 0xB8)),
    (os.path.join("src", "resources", "img", "home", "login_default.png"), (0xE6, 0xE0, 0xF5), (0x9C, 0x8F, 0xC4)),
]


def inside(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def pixel(x, y, background, figure):
    # Pixel centres, so the shapes are symmetric.
    px, py = x + 0.5, y + 0.5
    half = SIZE / 2
    if not inside(px, py, half, half, half):
        return (0, 0, 0, 0)
    head = inside(px, py, half, SIZE * 0.38, SIZE * 0.17)
    shoulders = py > SIZE * 0.62 and inside(px, py, half, SIZE * 0.98, SIZE * 0.36)
    colour = figure if head or shoulders else background
    return colour + (0xFF,)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write(output, background, figure):
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)  # filter type 0 (none)
        for x in range(SIZE):
            rows.extend(pixel(x, y, background, figure))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) \
        + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, "wb") as out:
        out.write(png)


def main():
    for output, background, figure in PICTURES:
        write(output, background, figure)


if __name__ == "__main__":
    main()
