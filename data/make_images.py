#!/usr/bin/env python3
"""Draws the images that lie beside the program: the window icon, the four supporter badges of
the launcher, the program logo of the About window and the tick image.

Only the standard library is used (zlib + struct for PNG, a small ICO container around PNG
images). Every shape is drawn at four times its size and averaged down, so edges are smooth.
Run from anywhere: python3 data/make_images.py  (writes into the folder of this script).
"""

import math
import os
import struct
import zlib

SS = 4  # supersampling factor


class Canvas:
    """An RGBA canvas drawn at SS times the final size."""

    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.W, self.H = w * SS, h * SS
        self.px = [list(bg) for _ in range(self.W * self.H)]

    def _blend(self, x, y, c):
        if 0 <= x < self.W and 0 <= y < self.H:
            p = self.px[y * self.W + x]
            a = c[3] / 255.0
            for i in range(3):
                p[i] = round(c[i] * a + p[i] * (1 - a)) if p[3] else c[i]
            p[3] = max(p[3], c[3]) if p[3] else c[3]

    def fill(self, pred, color):
        """Colours every (supersampled) pixel whose centre, in final-size units, satisfies pred."""
        for Y in range(self.H):
            fy = (Y + 0.5) / SS
            for X in range(self.W):
                if pred((X + 0.5) / SS, fy):
                    self._blend(X, Y, color)

    def rect(self, x0, y0, x1, y1, color, radius=0.0):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            if radius <= 0:
                return True
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius

        self.fill(inside, color)

    def circle(self, cx, cy, r, color, inner=0.0):
        self.fill(lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color)

    def line(self, xa, ya, xb, yb, width, color):
        dx, dy = xb - xa, yb - ya
        ll = dx * dx + dy * dy

        def near(x, y):
            t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / ll))
            px, py = xa + t * dx, ya + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (width / 2.0) ** 2

        self.fill(near, color)

    def polygon(self, pts, color):
        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c

        self.fill(inside, color)

    def pixels(self):
        """The final-size RGBA rows (premultiplied averaging over each SS x SS block)."""
        rows = []
        n = SS * SS
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                acc = [0, 0, 0, 0]
                for sy in range(SS):
                    base = (y * SS + sy) * self.W + x * SS
                    for sx in range(SS):
                        p = self.px[base + sx]
                        a = p[3]
                        acc[0] += p[0] * a
                        acc[1] += p[1] * a
                        acc[2] += p[2] * a
                        acc[3] += a
                if acc[3] == 0:
                    row += bytes(4)
                else:
                    row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]),
                                  round(acc[2] / acc[3]), round(acc[3] / n)])
            rows.append(bytes(row))
        return rows


def png_bytes(canvas):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + r for r in canvas.pixels())
    ihdr = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico_bytes(canvases):
    """An ICO container whose entries are PNG images (supported by Windows Vista and later and
    by Qt's ICO reader)."""
    images = [png_bytes(c) for c in canvases]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, data in zip(canvases, images):
        out += struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


# ---- the pictures ----

TEAL = (0, 121, 140, 255)
NAVY = (24, 52, 98, 255)
WHITE = (255, 255, 255, 255)
GOLD = (237, 174, 73, 255)
GREEN = (46, 160, 67, 255)
CORAL = (209, 73, 91, 255)
PLUM = (106, 76, 147, 255)


def icon(size):
    c = Canvas(size, size)
    s = size / 32.0
    c.rect(1 * s, 1 * s, 31 * s, 31 * s, TEAL, radius=6 * s)
    # a "K" built from three strokes
    w = 4.2 * s
    c.line(10 * s, 7 * s, 10 * s, 25 * s, w, WHITE)
    c.line(11 * s, 17 * s, 22 * s, 7 * s, w, WHITE)
    c.line(14 * s, 14.5 * s, 23 * s, 25 * s, w, WHITE)
    c.circle(25 * s, 25 * s, 3 * s, GOLD)
    return c


def spectrum(c, x0, base, heights, bar_w, gap, color):
    x = x0
    for h in heights:
        c.rect(x, base - h, x + bar_w, base, color)
        x += bar_w + gap


def banner():
    # IM1: the widest supporter image
    c = Canvas(140, 65)
    c.rect(0, 0, 140, 65, NAVY, radius=6)
    c.rect(0, 48, 140, 54, TEAL)
    spectrum(c, 12, 44, [10, 26, 14, 34, 8, 20, 30, 12, 18, 6], 4, 3, WHITE)
    c.circle(108, 24, 16, GOLD)
    c.circle(108, 24, 9, NAVY)
    c.rect(0, 57, 140, 60, GOLD)
    return c


def badge(color, accent, motif):
    c = Canvas(140, 50)
    c.rect(0, 0, 140, 50, color, radius=8)
    c.rect(4, 4, 136, 46, (255, 255, 255, 60), radius=6)
    if motif == "triangles":
        for i in range(5):
            x = 14 + i * 24
            c.polygon([(x, 38), (x + 10, 14), (x + 20, 38)], accent)
    elif motif == "circles":
        for i in range(5):
            c.circle(22 + i * 24, 25, 9 - (i % 2) * 3, accent)
    else:
        for i in range(5):
            x = 14 + i * 24
            c.rect(x, 15 + (i % 2) * 4, x + 16, 35 - (i % 2) * 4, accent, radius=2)
    return c


def logo():
    c = Canvas(120, 120)
    c.circle(60, 60, 57, TEAL)
    c.circle(60, 60, 51, WHITE)
    spectrum(c, 27, 84, [14, 38, 22, 50, 10, 30, 18], 6, 3, NAVY)
    c.rect(22, 84, 98, 88, NAVY)
    c.circle(60, 60, 57, GOLD, inner=53)
    return c


def tick():
    c = Canvas(20, 20)
    c.circle(10, 10, 9.5, GREEN)
    c.line(5, 10.5, 8.5, 14, 2.6, WHITE)
    c.line(8.5, 14, 15, 6, 2.6, WHITE)
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    files = {
        "IM1.png": png_bytes(banner()),
        "IM2.png": png_bytes(badge(GREEN, WHITE, "triangles")),
        "IM3.png": png_bytes(badge(CORAL, WHITE, "circles")),
        "IM4.png": png_bytes(badge(PLUM, GOLD, "squares")),
        "KELVAlogo.png": png_bytes(logo()),
        "True.png": png_bytes(tick()),
        "KELVAico.ico": ico_bytes([icon(32), icon(16)]),
    }
    for name, data in files.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)
        print("wrote", name, len(data), "bytes")


if __name__ == "__main__":
    main()
