#!/usr/bin/env python3
"""Draws the program's built-in artwork: logo.png, resend.png and
round-nobackground-9696.ico. Standard library only; the produced files are
committed, so the build never runs this."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # supersampling per axis, for smooth edges


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) in 0..1 at a sample point; returns rows of 8-bit RGBA."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    r, g, b, a = shade(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [c / acc[3] for c in acc[:3]]
            else:
                rgb = [0.0, 0.0, 0.0]
            row.append(tuple(int(round(max(0.0, min(1.0, c)) * 255)) for c in rgb + [alpha]))
        rows.append(row)
    return rows


def over(top, bottom):
    """Porter-Duff 'over' for (r, g, b, a) tuples in 0..1."""
    ta = top[3]
    ba = bottom[3] * (1 - ta)
    a = ta + ba
    if a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    return tuple((top[i] * ta + bottom[i] * ba) / a for i in range(3)) + (a,)


def png_bytes(rows):
    height, width = len(rows), len(rows[0])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(c for px in row for c in px[:3]) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"sRGB", b"\x00")
            + chunk(b"gAMA", struct.pack(">I", 45455))
            + chunk(b"pHYs", struct.pack(">IIB", 3780, 3780, 1))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def png_rgba_bytes(rows):
    """The desktop's icon themes take PNG with alpha, not ICO."""
    height, width = len(rows), len(rows[0])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico_bytes(rows):
    """One 32-bit image stored as a DIB (colour rows with alpha, then the AND mask)."""
    size = len(rows)
    mask_stride = ((size + 31) // 32) * 4
    colour = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = header + colour + bytes(mask)
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22) + image


# 5 x 7 dot-matrix glyphs, enough for the banner's two words.
GLYPHS = {
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    "S": [".XXX.", "X...X", "X....", ".XXX.", "....X", "X...X", ".XXX."],
    "o": [".....", ".....", ".XXX.", "X...X", "X...X", "X...X", ".XXX."],
    "r": [".....", ".....", "X.XX.", "XX..X", "X....", "X....", "X...."],
    "v": [".....", ".....", "X...X", "X...X", "X...X", ".X.X.", "..X.."],
    "e": [".....", ".....", ".XXX.", "X...X", "XXXXX", "X....", ".XXX."],
    "l": ["XX.", ".X.", ".X.", ".X.", ".X.", ".X.", "XXX"],
    "c": [".....", ".....", ".XXX.", "X....", "X....", "X...X", ".XXX."],
    "a": [".....", ".....", ".XXX.", "....X", ".XXXX", "X...X", ".XXXX"],
    "n": [".....", ".....", "XXXX.", "X...X", "X...X", "X...X", "X...X"],
    " ": ["..", "..", "..", "..", "..", "..", ".."],
}


def text_cells(text):
    """Set of (column, row) dot positions of text, and its width in cells."""
    cells, x = set(), 0
    for ch in text:
        glyph = GLYPHS[ch]
        for gy, line in enumerate(glyph):
            for gx, mark in enumerate(line):
                if mark == "X":
                    cells.add((x + gx, gy))
        x += len(glyph[0]) + 1
    return cells, x - 1


BARS = [3, 1, 2, 1, 1, 3, 1, 2, 2, 1, 3, 1, 1, 2, 1, 3]  # widths, alternating bar and gap


def bar_at(u):
    """Whether position u in 0..1 across a barcode strip falls on a bar."""
    total = sum(BARS)
    pos = u * total
    for i, w in enumerate(BARS):
        if pos < w:
            return i % 2 == 0
        pos -= w
    return False


def logo():
    width, height = 323, 78
    cells, cols = text_cells("Korvel Scanner")
    dot = 3.0
    text_x, text_y = 78.0, 24.0
    emblem = (39.0, 39.0, 28.0)

    def shade(x, y):
        t = y / height
        base = (0.05 + 0.05 * t, 0.24 + 0.10 * t, 0.55 + 0.15 * t, 1.0)
        cx, cy, r = emblem
        d = math.hypot(x - cx, y - cy)
        if d < r:
            inner = (1.0, 1.0, 1.0, 1.0)
            if abs(x - cx) < r * 0.55 and abs(y - cy) < r * 0.45 and bar_at((x - cx + r * 0.55) / (r * 1.1)):
                inner = (0.05, 0.24, 0.55, 1.0)
            return inner
        col, row = int((x - text_x) // dot), int((y - text_y) // dot)
        if (col, row) in cells:
            return (1.0, 1.0, 1.0, 1.0)
        # a thin rule under the name
        if text_x <= x <= text_x + cols * dot and 52.0 <= y <= 54.0:
            return (0.55, 0.75, 1.0, 1.0)
        return base

    return render(width, height, shade)


def resend():
    width, height = 44, 51
    cx, cy, radius = 22.0, 25.5, 20.0
    ring, thick = 11.0, 3.6
    start, end = math.radians(60), math.radians(320)  # the arc's gap sits at the right
    tip_angle = end
    tip = (cx + ring * math.cos(tip_angle), cy - ring * math.sin(tip_angle))

    def in_arrow_head(x, y):
        # a triangle at the arc's end pointing along the direction of travel (anticlockwise)
        tx, ty = -math.sin(tip_angle), -math.cos(tip_angle)  # anticlockwise tangent, screen space
        nx, ny = math.cos(tip_angle), -math.sin(tip_angle)  # outward normal
        px, py = x - tip[0], y - tip[1]
        along, across = px * tx + py * ty, px * nx + py * ny
        return -0.5 <= along <= 7.0 and abs(across) <= (7.0 - along) * 0.85

    def shade(x, y):
        d = math.hypot(x - cx, y - cy)
        if d > radius:
            return (1.0, 1.0, 1.0, 1.0)
        rim = 0.1 * (d / radius)
        disc = (0.10 - rim, 0.40 - rim, 0.85 - rim, 1.0)
        angle = math.atan2(cy - y, x - cx) % (2 * math.pi)
        if abs(d - ring) <= thick / 2 and (angle >= start and angle <= end):
            return (1.0, 1.0, 1.0, 1.0)
        if in_arrow_head(x, y):
            return (1.0, 1.0, 1.0, 1.0)
        return disc

    return render(width, height, shade)


ICON_SIZES = (16, 22, 24, 32, 48, 64, 96, 128, 256)  # the hicolor theme's usual sizes


def app_icon(size=96):
    """Drawn on a 96-unit grid, scaled to size pixels."""
    scale = size / 96.0
    c, outer, rim = 48.0, 46.0, 4.0

    def shade(px, py):
        x, y = px / scale, py / scale
        d = math.hypot(x - c, y - c)
        if d > outer:
            return (0.0, 0.0, 0.0, 0.0)
        if d > outer - rim:
            return (0.04, 0.20, 0.48, 1.0)
        colour = (0.10, 0.40, 0.85, 1.0)
        half_w, half_h = 26.0, 20.0
        if abs(x - c) < half_w and abs(y - c) < half_h:
            colour = (1.0, 1.0, 1.0, 1.0)
            if abs(x - c) < half_w - 4 and abs(y - c) < half_h - 4 and bar_at((x - c + half_w - 4) / (2 * (half_w - 4))):
                colour = (0.04, 0.20, 0.48, 1.0)
        return colour

    return render(size, size, shade)


def main():
    with open(os.path.join(HERE, "logo.png"), "wb") as f:
        f.write(png_bytes(logo()))
    with open(os.path.join(HERE, "resend.png"), "wb") as f:
        f.write(png_bytes(resend()))
    with open(os.path.join(HERE, "round-nobackground-9696.ico"), "wb") as f:
        f.write(ico_bytes(app_icon()))
    icons = os.path.join(HERE, "..", "..", "packaging", "icons")
    os.makedirs(icons, exist_ok=True)
    for size in ICON_SIZES:
        with open(os.path.join(icons, "korvel-scanner-%d.png" % size), "wb") as f:
            f.write(png_rgba_bytes(app_icon(size)))


if __name__ == "__main__":
    main()
