#!/usr/bin/env python3
"""Draws Vostrel's program icon: the Windows icon file, and the PNG files of the icon
theme that Linux desktops read (hicolor).

The icon is a blue rounded square holding a light key cap marked with a "V" (the paste
keystroke Ctrl+V) and a small clipboard clip above it. It is drawn on a 128-unit grid and
rendered at any size from the same shapes.

The Windows icon file holds exactly one image: 128x128 pixels, 32 bits per pixel (RGBA,
8 bits per channel). The image is stored PNG-compressed, as Windows reads icons since
Vista: about 5 KB in the executable instead of 66 KB as an uncompressed bitmap. --dib
writes the uncompressed bitmap instead.

--hicolor DIR writes DIR/<n>x<n>/apps/vostrel.png for each of the theme's usual sizes.

Standard library only; the output is the same byte for byte on every run.

    python3 tools/make_icon.py [--dib] [output]   (default: resources/vostrel.ico)
    python3 tools/make_icon.py --hicolor DIR
"""

import concurrent.futures
import math
import os
import struct
import sys
import zlib

SIZE = 128  # the drawing grid, and the size of the Windows icon's image
SAMPLES = 4  # supersampling per axis, for smooth edges
HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def rounded_rect(x, y, left, top, right, bottom, radius):
    """Signed distance from (x, y) to a rounded rectangle (negative inside)."""
    cx = (left + right) / 2.0
    cy = (top + bottom) / 2.0
    hx = (right - left) / 2.0 - radius
    hy = (bottom - top) / 2.0 - radius
    qx = abs(x - cx) - hx
    qy = abs(y - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - radius


def segment(x, y, ax, ay, bx, by, half_width):
    """Signed distance from (x, y) to a thick line with round ends."""
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t) - half_width


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


BACK_TOP = (74, 144, 226)
BACK_BOTTOM = (22, 72, 160)
CAP_SHADOW = (14, 44, 104)
CAP_SIDE = (196, 208, 226)
CAP_FACE_TOP = (255, 255, 255)
CAP_FACE_BOTTOM = (232, 238, 246)
MARK = (24, 84, 184)
CLIP = (250, 196, 64)
CLIP_DARK = (190, 130, 20)


def sample(x, y):
    """Colour and coverage (0..1) of one sub-pixel sample, painted back to front."""
    colour = (0.0, 0.0, 0.0)
    alpha = 0.0

    def over(c, a):
        nonlocal colour, alpha
        if a <= 0.0:
            return
        out = a + alpha * (1.0 - a)
        colour = tuple((c[i] * a + colour[i] * alpha * (1.0 - a)) / out for i in range(3))
        alpha = out

    def cover(distance):
        return 1.0 if distance <= 0.0 else 0.0

    # The rounded square with a vertical gradient.
    over(mix(BACK_TOP, BACK_BOTTOM, y / SIZE), cover(rounded_rect(x, y, 4, 4, 124, 124, 26)))
    # A soft shadow under the key cap.
    over(CAP_SHADOW, 0.35 * cover(rounded_rect(x, y, 26, 40, 104, 114, 16)))
    # The key cap: its side, then its face.
    over(CAP_SIDE, cover(rounded_rect(x, y, 24, 34, 104, 110, 16)))
    over(mix(CAP_FACE_TOP, CAP_FACE_BOTTOM, (y - 34) / 66.0),
         cover(rounded_rect(x, y, 30, 36, 98, 100, 12)))
    # The "V" on the cap.
    v = min(segment(x, y, 48, 52, 64, 86, 6.5), segment(x, y, 80, 52, 64, 86, 6.5))
    over(MARK, cover(v))
    # The clipboard clip over the top edge of the cap.
    over(CLIP_DARK, cover(rounded_rect(x, y, 46, 18, 82, 42, 8)))
    over(CLIP, cover(rounded_rect(x, y, 48, 20, 80, 38, 6)))
    over(CLIP_DARK, cover(rounded_rect(x, y, 58, 24, 70, 30, 3)))
    return colour, alpha


def render(size=SIZE):
    """Rows top to bottom of (r, g, b, a) bytes, premultiplication undone: the drawing
    scaled to size x size pixels."""
    rows = []
    scale = SIZE / size
    step = 1.0 / SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c, cov = sample((px + (sx + 0.5) * step) * scale,
                                    (py + (sy + 0.5) * step) * scale)
                    r += c[0] * cov
                    g += c[1] * cov
                    b += c[2] * cov
                    a += cov
            n = SAMPLES * SAMPLES
            if a > 0.0:
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png_image(rows):
    """The image as a PNG: 8-bit RGBA, no interlace, fixed compression settings."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter type: none
        for pixel in row:
            raw += bytes(pixel)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def dib_image(rows):
    """The image as a 32-bit DIB: header, XOR bitmap bottom-up, then the AND mask."""
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_stride = ((SIZE + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def icon_file(image):
    """An .ico holding the one image: 128x128, 32 bits per pixel."""
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def write_hicolor(folder):
    """The theme's PNG files, one per size, rendered side by side."""
    with concurrent.futures.ProcessPoolExecutor(max_workers=2) as pool:
        sizes = sorted(HICOLOR_SIZES, reverse=True)  # the longest first
        for size, rows in zip(sizes, pool.map(render, sizes)):
            target = os.path.join(folder, f"{size}x{size}", "apps", "vostrel.png")
            os.makedirs(os.path.dirname(target), exist_ok=True)
            data = png_image(rows)
            with open(target, "wb") as out:
                out.write(data)
            print(f"{os.path.normpath(target)}: {len(data)} bytes")


def main():
    args = sys.argv[1:]
    if args[:1] == ["--hicolor"] and len(args) == 2:
        write_hicolor(args[1])
        return
    dib = "--dib" in args
    args = [a for a in args if a != "--dib"]
    here = os.path.dirname(os.path.abspath(__file__))
    target = args[0] if args else os.path.join(here, "..", "resources", "vostrel.ico")
    rows = render()
    data = icon_file(dib_image(rows) if dib else png_image(rows))
    with open(target, "wb") as out:
        out.write(data)
    print(f"{os.path.normpath(target)}: {len(data)} bytes")


if __name__ == "__main__":
    main()
