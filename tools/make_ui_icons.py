#!/usr/bin/env python3
"""Draws the workshop's button shapes and icons (white on transparent) as PNG files.

Usage: make_ui_icons.py OUT_DIR   (the game reads them from content/textures/ui)
Each icon is a signed distance field of a few primitives, antialiased over one pixel.
"""
import math
import os
import struct
import sys
import zlib

S = 128  # icon side in pixels


def png(path, size, alpha, colour=None):
    """alpha: coverage per pixel; colour: an (r, g, b) per pixel, white when absent."""
    colour = colour or [(255, 255, 255)] * len(alpha)
    rows = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *colour[i], alpha[i]) for i in range(y * size[0], (y + 1) * size[0])) for y in range(size[1]))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size[0], size[1], 8, 6, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, w):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w / 2


def box(cx, cy, hw, hh, rad=0.0, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)
    def f(x, y):
        dx, dy = x - cx, y - cy
        dx, dy = c * dx + s * dy, -s * dx + c * dy
        qx, qy = abs(dx) - hw + rad, abs(dy) - hh + rad
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - rad
    return f


def segment(ax, ay, bx, by, w):
    def f(x, y):
        px, py, ex, ey = x - ax, y - ay, bx - ax, by - ay
        h = max(0.0, min(1.0, (px * ex + py * ey) / (ex * ex + ey * ey)))
        return math.hypot(px - ex * h, py - ey * h) - w / 2
    return f


def tri(ax, ay, bx, by, cx, cy):
    pts = [(ax, ay), (bx, by), (cx, cy)]
    def f(x, y):
        d = 1e9
        signs = set()
        for i in range(3):
            (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % 3]
            ex, ey = x1 - x0, y1 - y0
            px, py = x - x0, y - y0
            h = max(0.0, min(1.0, (px * ex + py * ey) / (ex * ex + ey * ey)))
            d = min(d, math.hypot(px - ex * h, py - ey * h))
            signs.add(ex * py - ey * px > 0)
        return -d if len(signs) == 1 else d
    return f


def union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def cut(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def arc(cx, cy, r, w, a0, a1):
    def f(x, y):
        a = math.atan2(y - cy, x - cx)
        if a0 <= a <= a1 or a0 <= a + 2 * math.pi <= a1:
            return abs(math.hypot(x - cx, y - cy) - r) - w / 2
        e0 = (cx + r * math.cos(a0), cy + r * math.sin(a0))
        e1 = (cx + r * math.cos(a1), cy + r * math.sin(a1))
        return min(math.hypot(x - e0[0], y - e0[1]), math.hypot(x - e1[0], y - e1[1])) - w / 2
    return f


def render(f, size=(S, S)):
    out = []
    for y in range(size[1]):
        for x in range(size[0]):
            d = f(x + 0.5, y + 0.5)
            out.append(int(round(255 * max(0.0, min(1.0, 0.5 - d)))))
    return out


def gear():
    body = circle(64, 64, 34)
    teeth = [box(64 + 40 * math.cos(k * math.pi / 4), 64 + 40 * math.sin(k * math.pi / 4), 9, 11, 3, k * math.pi / 4 + math.pi / 2) for k in range(8)]
    return cut(union(body, *teeth), circle(64, 64, 15))


def target():
    return union(ring(64, 64, 48, 9), ring(64, 64, 28, 9), circle(64, 64, 10))


def bullet():  # pointing up: tip, case, rim
    tip = union(circle(64, 38, 20), box(64, 52, 20, 14))
    case = box(64, 84, 22, 22, 2)
    rim = box(64, 110, 25, 5, 1.5)
    return union(cut(tip, box(64, 65, 30, 1.5)), case, rim)


def magazine():
    body = box(56, 62, 20, 40, 5, -0.18)
    arrow = union(segment(100, 30, 100, 84, 9), tri(84, 78, 116, 78, 100, 100))
    return union(body, arrow)


def bolt():  # a charging handle pulled back: a bar and an arrow to the left
    bar = box(80, 48, 30, 10, 4)
    knob = box(46, 48, 8, 18, 4)
    arrow = union(segment(100, 88, 40, 88, 9), tri(44, 72, 44, 104, 20, 88))
    return union(bar, knob, arrow)


def selector():
    dial = ring(64, 70, 36, 10)
    lever = segment(64, 70, 92, 42, 12)
    marks = union(circle(22, 30, 7), circle(64, 14, 7), circle(106, 30, 7))
    return union(dial, lever, circle(64, 70, 10), marks)


def magnifier(plus):
    glass = ring(54, 54, 30, 10)
    handle = segment(76, 76, 108, 108, 16)
    signs = [segment(40, 54, 68, 54, 8)] + ([segment(54, 40, 54, 68, 8)] if plus else [])
    return union(glass, handle, *signs)


def wrench():
    head = cut(circle(44, 44, 28), union(box(34, 34, 11, 30, 0, -math.pi / 4), circle(44, 44, 10)))
    shaft = segment(56, 56, 104, 104, 18)
    return union(head, shaft, circle(104, 104, 11))


def chevron_left():
    return union(segment(76, 28, 40, 64, 14), segment(40, 64, 76, 100, 14))


def chevron_right():
    return union(segment(52, 28, 88, 64, 14), segment(88, 64, 52, 100, 14))


def cross():
    return union(segment(34, 34, 94, 94, 13), segment(94, 34, 34, 94, 13))


ICONS = {
    "round": lambda: circle(64, 64, 62),
    "round_ring": lambda: ring(64, 64, 60, 4),
    "pill": lambda: box(64, 64, 62, 62, 40),
    "fire": bullet,
    "reload": magazine,
    "load": bolt,
    "switch": selector,
    "zoom_in": lambda: magnifier(True),
    "zoom_out": lambda: magnifier(False),
    "settings": gear,
    "build": wrench,
    "range": target,
    "back": chevron_left,
    "next": chevron_right,
    "close": cross,
}


def switch_on():
    """The on state of a switch, in its colours: an orange track with the white knob at the right."""
    w, h = 224, 112
    track = box(w / 2, h / 2, w / 2 - 1, h / 2 - 1, h / 2 - 1)
    knob = circle(w - h / 2, h / 2, h / 2 - 10)
    alpha = render(track, (w, h))
    cover = render(knob, (w, h))
    orange, white = (255, 148, 41), (255, 255, 255)
    colour = [tuple(int(o + (wt - o) * c / 255) for o, wt in zip(orange, white)) for c in cover]
    return (w, h), alpha, colour


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, make in ICONS.items():
        png(os.path.join(sys.argv[1], name + ".png"), (S, S), render(make()))
    size, alpha, colour = switch_on()
    png(os.path.join(sys.argv[1], "switch_on.png"), size, alpha, colour)
    return 0


if __name__ == "__main__":
    sys.exit(main())
