#!/usr/bin/env python3
"""Writes the small PNG pictures the logo tests read. Run from this folder."""
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, depth, color, raw, interlace=0, extra=b""):
    head = struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + extra +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def rows(pixel_rows, filter_type=0):
    return b"".join(bytes([filter_type]) + bytes(r) for r in pixel_rows)


def adam7(width, height, pixel):
    """Raw data of an interlaced 8-bit grey picture; pixel(x, y) gives the sample."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    out = b""
    for x0, y0, dx, dy in passes:
        xs = list(range(x0, width, dx))
        ys = list(range(y0, height, dy))
        if not xs or not ys:
            continue
        for y in ys:
            out += b"\x00" + bytes(pixel(x, y) for x in xs)
    return out


files = {
    # Opaque grey 128 (just above half) and 127 (just below).
    "grey_mid.png": png(2, 1, 8, 0, rows([[128, 127]])),
    # Red, green, blue, alpha: transparent black, opaque black, opaque white, half-transparent black.
    "rgba_transparency.png": png(4, 1, 8, 6, rows([[0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 128]])),
    # Ten dots wide, white but for dot 9 of row 0.
    "wide10.png": png(10, 2, 8, 0, rows([[255] * 9 + [0], [255] * 10])),
    # Palette with a transparent black entry, then opaque black and white.
    "palette_trns.png": png(3, 1, 8, 3, rows([[0, 1, 2]]),
                            extra=chunk(b"PLTE", bytes([0, 0, 0, 0, 0, 0, 255, 255, 255])) +
                            chunk(b"tRNS", bytes([0]))),
    # Interlaced 9 x 9 grey chequer.
    "interlaced.png": png(9, 9, 8, 0, adam7(9, 9, lambda x, y: 0 if (x + y) % 2 == 0 else 255), interlace=1),
    # Sixteen-bit grey with alpha: dark opaque, dark transparent.
    "grey_alpha16.png": png(2, 1, 16, 4, rows([[0x10, 0x00, 0xFF, 0xFF, 0x10, 0x00, 0x00, 0x00]])),
    # Not a picture at all.
    "not_a_picture.png": b"GIF89a this is not a PNG",
}

for name, data in files.items():
    with open(name, "wb") as f:
        f.write(data)
# A PNG cut short in the middle of its data.
with open("truncated.png", "wb") as f:
    f.write(files["interlaced.png"][:40])
