#!/usr/bin/env python3
"""Draws the window icons assets/app_icon.png and assets/tallyrook.ico, and the
desktop icon in the hicolor theme's sizes under packaging/icons.

The artwork is ours: a white chess rook on a rounded blue square, with a
tally of five cut into its body. Pure Python (no imaging library): every pixel
is sampled on a fine grid against the shapes below, which gives smooth edges
at every size. Run from the repository root: python3 tools/make_app_icon.py
"""

import struct
import sys
import zlib
from pathlib import Path

TOP = (0x2B, 0x82, 0xC9)
BOTTOM = (0x17, 0x52, 0x7F)
INK = (0xFF, 0xFF, 0xFF)
APP_ID = "org.tallyrook.Tallyrook"
# The 256-pixel size of the theme is app_icon.png itself.
HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128)


def in_round_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_trapezoid(x, y, y0, y1, top_x0, top_x1, bot_x0, bot_x1):
    if y < y0 or y > y1:
        return False
    t = (y - y0) / (y1 - y0)
    return top_x0 + (bot_x0 - top_x0) * t <= x <= top_x1 + (bot_x1 - top_x1) * t


def near_segment(x, y, ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= r * r


def in_background(x, y):
    return in_round_rect(x, y, 0.03, 0.03, 0.97, 0.97, 0.22)


def in_rook(x, y):
    crown = in_round_rect(x, y, 0.29, 0.17, 0.71, 0.35, 0.025)
    notch = 0.17 <= y <= 0.255 and (0.405 <= x <= 0.465 or 0.535 <= x <= 0.595)
    shape = (
        (crown and not notch)
        or in_round_rect(x, y, 0.27, 0.33, 0.73, 0.41, 0.025)
        or in_trapezoid(x, y, 0.40, 0.70, 0.355, 0.645, 0.325, 0.675)
        or in_round_rect(x, y, 0.28, 0.68, 0.72, 0.76, 0.02)
        or in_round_rect(x, y, 0.22, 0.74, 0.78, 0.84, 0.03)
    )
    if not shape:
        return False
    # The tally: four strokes and the fifth across them.
    w = 0.021
    for bar_x in (0.415, 0.472, 0.529, 0.586):
        if near_segment(x, y, bar_x, 0.465, bar_x, 0.625, w):
            return False
    return not near_segment(x, y, 0.385, 0.605, 0.615, 0.485, w)


def render(size):
    grid = 8 if size <= 64 else 4
    step = 1.0 / (size * grid)
    rows = []
    for py in range(size):
        row = bytearray()
        t = (py + 0.5) / size
        bg = tuple(round(TOP[i] + (BOTTOM[i] - TOP[i]) * t) for i in range(3))
        for px in range(size):
            covered = ink = 0
            for sy in range(grid):
                y = (py * grid + sy + 0.5) * step
                for sx in range(grid):
                    x = (px * grid + sx + 0.5) * step
                    if in_background(x, y):
                        covered += 1
                        if in_rook(x, y):
                            ink += 1
            n = grid * grid
            alpha = covered / n
            if covered == 0:
                row += bytes((0, 0, 0, 0))
                continue
            mix = ink / covered
            rgb = [round(bg[i] + (INK[i] - bg[i]) * mix) for i in range(3)]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png_bytes(rows, size):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def dib_bytes(rows, size):
    # 32-bit BGRA bottom-up, then the 1-bit AND mask (all opaque: alpha rules).
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for r in reversed(rows):
        for i in range(0, len(r), 4):
            pixels += bytes((r[i + 2], r[i + 1], r[i], r[i + 3]))
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(pixels) + bytes(mask_row * size)


def ico_bytes(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    blobs = b""
    for size, blob in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs += blob
    return head + entries + blobs


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    assets = root / "assets"
    assets.mkdir(exist_ok=True)
    big = render(256)
    (assets / "app_icon.png").write_bytes(png_bytes(big, 256))
    images = []
    for size in (16, 24, 32, 48, 64):
        images.append((size, dib_bytes(render(size), size)))
    images.append((256, png_bytes(big, 256)))
    (assets / "tallyrook.ico").write_bytes(ico_bytes(images))
    # Drawn at each size rather than scaled down from the large one, so the
    # small icons of menus and panels keep crisp strokes.
    for size in HICOLOR_SIZES:
        folder = root / "packaging" / "icons" / "hicolor" / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / f"{APP_ID}.png").write_bytes(png_bytes(render(size), size))


if __name__ == "__main__":
    main()
